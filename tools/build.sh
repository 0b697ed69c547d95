#!/usr/bin/env bash
# Configures and builds into build/ (optimised, with debug information).
# Usage: tools/build.sh [TARGET...]   (default: everything)
# VAPORVALE_TESTS=1 turns the tests on (they stay on in build/ once on).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[[ -z "${VAPORVALE_TESTS:-}" ]] || options+=(-DBUILD_TESTING=ON)
cmake -S "$root" -B "$root/build" "${options[@]}"
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
cmake --build "$root/build" "${targets[@]}" -j"$(nproc)"
