#!/usr/bin/env bash
# Installs what is missing, builds, and runs Vaporvale from the repository root.
# With an X display it runs in the foreground until its window is closed.
# Without one it runs in a private Xvfb for VAPORVALE_RUN_SECONDS seconds
# (default 8) after its window appears, saves a picture of the window to
# out/screenshot.png, closes the window as a window manager would and exits
# with the program's status.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

tools/install-deps.sh
tools/build.sh vaporvale x11_control

control="$root/build/tools/x11_control/x11_control"
if [[ -n "${DISPLAY:-}" ]] && "$control" probe 2>/dev/null; then
  exec build/vaporvale
fi
if [[ -n "${DISPLAY:-}" ]]; then
  echo "run: the display $DISPLAY does not answer; using Xvfb" >&2
fi

run_seconds="${VAPORVALE_RUN_SECONDS:-8}"
window_timeout_seconds=60
exit_timeout_tenths=300
screenshot="$root/out/screenshot.png"

source "$root/tools/xvfb.sh"
program_pid=""
# shellcheck disable=SC2317  # called by the EXIT trap
cleanup() {
  if [[ -n "$program_pid" ]] && kill -0 "$program_pid" 2>/dev/null; then
    kill -KILL "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  stop_xvfb
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb
export DISPLAY="$XVFB_DISPLAY"
echo "run: no X display; running in Xvfb on $DISPLAY"

build/vaporvale &
program_pid=$!

# Start-up builds the terrain and the clouds before the first frame.
deadline=$((SECONDS + window_timeout_seconds))
until "$control" wait Vaporvale 500 >/dev/null 2>&1; do
  if ! kill -0 "$program_pid" 2>/dev/null || ((SECONDS >= deadline)); then
    echo "run: the window did not appear" >&2
    exit 1
  fi
done
sleep "$run_seconds"
if ! kill -0 "$program_pid" 2>/dev/null; then
  status=0
  wait "$program_pid" || status=$?
  program_pid=""
  echo "run: the program ended before it was closed, with status $status" >&2
  exit $((status == 0 ? 1 : status))
fi

mkdir -p "$root/out"
raw="$(mktemp --suffix=.ppm)"
if "$control" capture Vaporvale "$raw" && convert "$raw" "$screenshot"; then
  echo "run: screenshot saved to $screenshot"
else
  echo "run: could not take a screenshot" >&2
fi
rm -f "$raw"

"$control" close Vaporvale
for ((i = 0; i < exit_timeout_tenths; ++i)); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "run: the program did not exit after its window was closed" >&2
  exit 1
fi
status=0
wait "$program_pid" || status=$?
program_pid=""
echo "run: the program exited with status $status"
exit "$status"
