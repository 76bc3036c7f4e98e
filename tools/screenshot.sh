#!/usr/bin/env bash
# The main window under the running X server (./dev screenshot runs this under xvfb-run):
#   tools/screenshot.sh <build folder> <out.png> [UR|CAN] [--run] [quvexa_screenshot's options]
set -euo pipefail
build="${1:?usage: tools/screenshot.sh <build folder> <out.png>}"
out="${2:?usage: tools/screenshot.sh <build folder> <out.png>}"
# A picture of the whole screen (--raise-main) shows how a window manager stacks the windows: openbox, where the
# machine has it, manages them as an operator's desktop does.
wm=""
if [[ " ${*:3} " == *" --raise-main "* ]] && command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
fi
status=0
QT_QPA_PLATFORM=xcb "$build/quvexa_screenshot" "$build" "$out" "${@:3}" || status=$?
[ -n "$wm" ] && kill "$wm" 2>/dev/null
exit "$status"
