#!/usr/bin/env bash
# Configures and builds into build/ (optimised, with debug information).
# Usage: tools/build.sh [TARGET...]   (default: everything, tests included)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
cmake --build "$root/build" "${targets[@]}" -j"$(nproc)"
