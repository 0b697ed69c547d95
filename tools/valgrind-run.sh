#!/usr/bin/env bash
# Runs the real program under valgrind's memcheck: start-up, the first frame
# and some more, then a close of its window as a window manager does it.
# Fails on any memcheck error (invalid access, use of uninitialised memory,
# bad free), on a definitely or indirectly lost block, when no frame is drawn,
# or when the program does not exit with 0. Only errors of the C library's
# loader and of Mesa are suppressed (tools/valgrind/mesa.supp). Without an X
# display it runs in a private Xvfb.
#
# Usage: tools/valgrind-run.sh [SECONDS_AFTER_THE_FIRST_FRAME]   (default 15)
# Set VAPORVALE_BUILD_DIR to use a ready build instead of building build/.
# The console output and valgrind's report stay in <build>/valgrind-run/.
set -euo pipefail
tag=valgrind-run
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/drive-program.sh
source "$root/tools/drive-program.sh"

more_seconds="${1:-15}"
# Everything runs some 30 to 50 times slower under memcheck: the window shows
# after about 15 s here and the first frame a minute later.
window_timeout=600
frame_timeout=900
exit_timeout=600

drive_begin

# Mesa's shader cache would compress and store every compiled shader on a
# thread of its own: Mesa's work, not ours, and slow under memcheck.
# --keep-debuginfo keeps the names of libraries that are unloaded before the
# leak check (Mesa's driver), so that their frames can be told from ours.
echo "$tag: starting the program under memcheck on $DISPLAY"
MESA_SHADER_CACHE_DISABLE=true valgrind --tool=memcheck --error-exitcode=99 \
  --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  --keep-debuginfo=yes --num-callers=40 --suppressions="$root/tools/valgrind/mesa.supp" \
  --log-file="$log/memcheck.txt" \
  "$build/vaporvale" >"$log/stdout.txt" 2>"$log/stderr.txt" &
drive_watch $!
started=$SECONDS

drive_wait_for_window "$window_timeout"
echo "$tag: window after $((SECONDS - started)) s"
# A drawn frame shows the terrain and the sky, not one flat colour.
deadline=$((SECONDS + frame_timeout))
while :; do
  drive_alive || drive_fail "the program ended before its window was closed"
  "$control" capture Vaporvale "$log/window.ppm" >/dev/null || drive_fail "could not capture the window"
  (($(convert "$log/window.ppm" -format '%k' info:) > 1)) && break
  ((SECONDS < deadline)) || drive_fail "no frame was drawn within $frame_timeout s"
  sleep 5
done
echo "$tag: first frame after $((SECONDS - started)) s; $more_seconds s more"
sleep "$more_seconds"

closed=$SECONDS
drive_close "$exit_timeout"
echo "$tag: exited $((SECONDS - closed)) s after the close request, with status $program_status"
grep -E 'ERROR SUMMARY|definitely lost:|indirectly lost:' "$log/memcheck.txt" | sed "s/^==[0-9]*== */$tag: /"
if ((program_status == 99)); then
  # Each unsuppressed report, up to the blank line that ends it.
  sed -n '/^==[0-9]*== [A-Z0-9]/,/^==[0-9]*== $/p' "$log/memcheck.txt" |
    grep -v -E '^==[0-9]*== +(HEAP|LEAK|ERROR|For |Memcheck|Copyright|Using|Command|Parent|in use|total heap)' |
    head -n 200 >&2
  drive_fail "memcheck found errors"
fi
((program_status == 0)) || drive_fail "the program exited with status $program_status"
echo "$tag: passed"
