#!/usr/bin/env bash
# scripts/run as a user without a display starts it: afterwards no program of
# the sandbox machine runs, and the last line says what was stopped.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT

(unset DISPLAY WAYLAND_DISPLAY; "$top/scripts/run" > "$out" 2>&1)
status=$?
machine_tool="$top/build/default/standin/machine/vantiqo-machine"
left=$(VANTIQO_MACHINE="$top/machine" "$machine_tool" ps)
last=$(tail -n 1 "$out")

fail=0
if [ "$status" -ne 0 ]; then echo "scripts/run ended with status $status"; fail=1; fi
if [ -n "$left" ]; then
  echo "still running on the sandbox machine:"
  echo "$left"
  VANTIQO_MACHINE="$top/machine" "$machine_tool" kill-all > /dev/null
  fail=1
fi
case "$last" in
  "stopped: the stand-in service and the sandbox machine's programs ("*")") ;;
  *) echo "last line: $last"; fail=1 ;;
esac
if [ "$fail" -ne 0 ]; then
  echo "--- output of scripts/run ---"
  cat "$out"
fi
exit "$fail"
