#!/usr/bin/env bash
# Installs what is missing, builds, and runs Vaporvale from the repository root.
# With an X display it runs in the foreground until its window is closed.
# Without one it runs in a private Xvfb for VAPORVALE_RUN_SECONDS seconds
# (default 8) after its window appears, saves a picture of the window to
# out/screenshot.png, closes the window as a window manager would and exits
# with the program's status.
set -euo pipefail
tag=run
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/drive-program.sh
source "$root/tools/drive-program.sh"

install_packages
drive_build
if [[ -n "${DISPLAY:-}" ]] && "$control" probe 2>/dev/null; then
  exec "$build/vaporvale"
fi
if [[ -n "${DISPLAY:-}" ]]; then
  echo "run: the display $DISPLAY does not answer; using Xvfb" >&2
  unset DISPLAY
fi

drive_begin
"$build/vaporvale" &
drive_watch $!
# Start-up builds the terrain and the clouds before the first frame.
drive_wait_for_window 60
sleep "${VAPORVALE_RUN_SECONDS:-8}"

mkdir -p out
if "$control" capture Vaporvale "$log/window.ppm" && convert "$log/window.ppm" out/screenshot.png; then
  echo "run: screenshot saved to $root/out/screenshot.png"
else
  echo "run: could not take a screenshot" >&2
fi
drive_close 30
echo "run: the program exited with status $program_status"
exit "$program_status"
