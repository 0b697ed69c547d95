# shellcheck shell=bash disable=SC2154  # root (common.sh) and tag come from the sourcing script
# Sourced after common.sh by the scripts that run the real program in its
# window and drive it through the X server (run.sh, valgrind-run.sh,
# soak.sh). The sourcing script sets `tag` (its name, for messages) first.
#
#   drive_build            builds vaporvale and x11_control into build/ (or
#                          takes the ready build named by VAPORVALE_BUILD_DIR);
#                          sets $build and $control (the x11_control binary)
#   drive_begin            drive_build unless done, empties the log folder
#                          $log (<build>/<tag>/), starts a private Xvfb when
#                          there is no display and kills the program and
#                          that Xvfb on exit
#   drive_watch PID        the program's process
#   drive_alive            the program still runs
#   drive_wait_for_window SECONDS
#                          waits for the window, then moves its top-left
#                          corner to the screen's, so that a capture reads
#                          all of it
#   drive_close SECONDS    asks the window to close as a window manager does
#                          and waits for the exit; sets program_status
#   drive_fail MESSAGE     reports and exits 1

program_pid=""
# shellcheck disable=SC2034  # read by the scripts that source this file
program_status=""
control=""

drive_build() {
  if [[ -n "${VAPORVALE_BUILD_DIR:-}" ]]; then
    build="$(cd "$VAPORVALE_BUILD_DIR" && pwd)"
  else
    build_preset default
    build="$root/build"
  fi
  control="$build/tools/x11_control/x11_control"
}

drive_begin() {
  [[ -n "$control" ]] || drive_build
  log="$build/$tag"
  mkdir -p "$log"
  rm -f "$log"/*
  use_xvfb_without_display "$tag"
  trap drive_cleanup EXIT
}

# shellcheck disable=SC2317  # called by the EXIT trap
drive_cleanup() {
  if [[ -n "$program_pid" ]] && kill -0 "$program_pid" 2>/dev/null; then
    kill -KILL "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  stop_xvfb
}

drive_fail() {
  echo "$tag: $*" >&2
  echo "$tag: files of the run in $log" >&2
  exit 1
}

drive_watch() {
  program_pid="$1"
}

drive_alive() {
  kill -0 "$program_pid" 2>/dev/null
}

drive_wait_for_window() {
  local deadline=$((SECONDS + $1))
  until "$control" wait Vaporvale 1000 >/dev/null 2>&1; do
    if ! drive_alive || ((SECONDS >= deadline)); then
      drive_fail "the window did not appear"
    fi
  done
  "$control" move Vaporvale 0 0 >/dev/null || drive_fail "the window could not be moved"
}

drive_close() {
  local deadline=$((SECONDS + $1))
  drive_alive || drive_fail "the program ended before its window was closed"
  "$control" close Vaporvale >/dev/null || drive_fail "the close request was not delivered"
  while drive_alive; do
    ((SECONDS < deadline)) || drive_fail "the program did not exit within $1 s of the close request"
    sleep 0.2
  done
  program_status=0
  # shellcheck disable=SC2034
  wait "$program_pid" || program_status=$?
  program_pid=""
}
