# shellcheck shell=bash
# Sourced by the scripts that need an X display: a private Xvfb for machines
# without one. start_xvfb sets XVFB_DISPLAY (":N") once the server accepts
# clients; stop_xvfb ends it; use_xvfb_without_display does both for a script
# that may run with or without a display.

XVFB_PID=""
# shellcheck disable=SC2034  # read by the scripts that source this file
XVFB_DISPLAY=""

start_xvfb() {
  local number_file log
  number_file="$(mktemp)"
  log="$(mktemp)"
  # -displayfd picks a free display number and writes it once the server is
  # ready. GLX is on by default; Mesa renders with llvmpipe.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$number_file" >"$log" 2>&1 &
  XVFB_PID=$!
  local tries=0
  while [[ "$(wc -l <"$number_file")" -eq 0 ]]; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || ((++tries > 600)); then
      echo "Xvfb did not start:" >&2
      cat "$log" >&2
      stop_xvfb
      rm -f "$number_file" "$log"
      return 1
    fi
    sleep 0.05
  done
  # shellcheck disable=SC2034
  XVFB_DISPLAY=":$(head -n 1 "$number_file")"
  rm -f "$number_file" "$log"
}

stop_xvfb() {
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# Without an X display: starts a private Xvfb, points DISPLAY at it and stops
# it when the script exits. $1 names the script in the message. A script with
# an EXIT trap of its own sets that trap afterwards and calls stop_xvfb there.
use_xvfb_without_display() {
  [[ -z "${DISPLAY:-}" ]] || return 0
  trap stop_xvfb EXIT
  trap 'exit 130' INT TERM
  start_xvfb
  export DISPLAY="$XVFB_DISPLAY"
  echo "$1: running in Xvfb on $DISPLAY"
}
