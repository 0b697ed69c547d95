#!/usr/bin/env bash
# Makes the pictures shown in README.md (docs/*.png, 1920x1080): the scene at
# several times of day from the first view, once from above the terrain and
# once toward the sunset. The
# program's own frame loop runs with '+' or '-' held for exactly as many
# frames as each time of day needs, so the pictures are the same on every
# run but for the wind. Takes a few minutes on a software rasterizer.
# Without an X display it runs in a private Xvfb.
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# NAME=TIME@VIEW, in the order taken; the time of day starts at 0.65 and
# moves 0.01 a frame, so ascending times need the fewest frames.
shots=(
  morning=0.0@start
  noon=0.35@start
  above=0.45@above
  evening=0.8@start
  sunset=0.8@sunward
)

install_packages
build_preset default scene_pictures
use_xvfb_without_display make-doc-pictures
raw="$(mktemp -d)"
# shellcheck disable=SC2317  # called by the EXIT trap
cleanup() {
  rm -rf "$raw"
  stop_xvfb
}
trap cleanup EXIT

build/bench/scene_pictures "$raw" "${shots[@]}" >/dev/null
mkdir -p docs
for shot in "${shots[@]}"; do
  name="${shot%%=*}"
  convert "$raw/$name.ppm" "docs/$name.png"
  echo "make-doc-pictures: docs/$name.png"
done
