#!/usr/bin/env bash
# playfile under a real X server: a recording made from the simulated device is handed
# to playfile the way the desktop does it (the Exec line of the installed desktop entry),
# the player's window appears on Xvfb with the xcb platform, its picture moves, a
# screenshot is taken, and the window closed by the close protocol ends the program with
# status 0.
#   playfile_xvfb.sh BUILD_DIR KWXSHOT WORK_DIR
#   playfile_xvfb.sh --skip REASON
# Exit 77 (skipped) when Xvfb is not installed, or when asked to skip.
set -euo pipefail
if [ "$1" = --skip ]; then echo "skipped: $2"; exit 77; fi
build=$1 kwxshot=$2 work=$3
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }

rm -rf "$work" && mkdir -p "$work/tmp" "$work/config" "$work/data"
export TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# In the address-sanitizer build: memory that the desktop libraries keep to the end.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/../.." && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# A recording of the simulated device.
"$build/bin/kwsim" --port 0 >"$work/kwsim.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 300); do
  port=$(sed -n 's/^kwsim listening on 127.0.0.1 port \([0-9]*\).*/\1/p' "$work/kwsim.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "kwsim did not start"; cat "$work/kwsim.log"; exit 1; }
"$build/bin/kwcli" record --seconds 6 --out "$work/rec" --port "$port" >"$work/record.log" 2>&1
file=$(find "$work/rec" -name '*.ra2' | head -n 1)
[ -n "$file" ] || { echo "no recording"; cat "$work/record.log"; exit 1; }

# The installation, as the desktop sees it.
cmake --install "$build" --prefix "$work/inst" >"$work/install.log"
entry=$work/inst/share/applications/playfile.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "playfile %F" ] || { echo "unexpected Exec line: $exec_line"; exit 1; }

# The X server; -displayfd tells which display it took.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(head -n 1 "$work/display")
[ -n "$display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$display QT_QPA_PLATFORM=xcb

# The desktop runs the Exec line with %F replaced by the file.
"$work/inst/bin/${exec_line%% *}" "$file" >"$work/playfile.log" 2>&1 &
player=$!
pids+=($player)
title="Files player"
shown=""
for _ in $(seq 60); do
  kill -0 "$player" 2>/dev/null || break
  if "$kwxshot" wait "$title" 1; then shown=1; break; fi
done
[ -n "$shown" ] || { echo "no window titled '$title'"; cat "$work/playfile.log"; exit 1; }
"$kwxshot" moving "$title" 30 || { echo "the picture does not move"; cat "$work/playfile.log"; exit 1; }
"$kwxshot" shot "$work/playfile.png"
echo "screenshot: $work/playfile.png"

"$kwxshot" close "$title"
for _ in $(seq 150); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$player" 2>/dev/null; then
  echo "playfile did not end after its window was closed"
  exit 1
fi
status=0
wait "$player" || status=$?
[ "$status" -eq 0 ] || { echo "playfile ended with status $status"; cat "$work/playfile.log"; exit 1; }
echo "playfile closed cleanly"
