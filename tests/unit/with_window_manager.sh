#!/bin/sh
# Runs the command under openbox on the X display that xvfb-run made, for the window tests
# that minimise, restore, resize and close a window as a user's window manager does. The
# command starts once openbox has taken the display (it names itself on the root window).
set -eu
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
deadline=$(($(date +%s) + 30))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  if [ "$(date +%s)" -ge "$deadline" ]; then
    echo "with_window_manager.sh: openbox did not take the display" >&2
    exit 1
  fi
  sleep 0.05
done
status=0
"$@" || status=$?
kill "$wm" 2>/dev/null || true
exit "$status"
