#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests and runs them.
# Without an X display the OpenGL and end-to-end tests get a private Xvfb.
# Extra arguments go to ctest, e.g. tools/test.sh -L unit
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

tools/install-deps.sh
tools/build.sh

if [[ -z "${DISPLAY:-}" ]]; then
  source "$root/tools/xvfb.sh"
  trap stop_xvfb EXIT
  trap 'exit 130' INT TERM
  start_xvfb
  export DISPLAY="$XVFB_DISPLAY"
  echo "test: running in Xvfb on $DISPLAY"
fi

ctest --test-dir "$root/build" --output-on-failure "$@"
