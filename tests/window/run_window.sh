#!/usr/bin/env bash
# Runs inside xvfb-run: opens the game's window, takes the screen as it is, presses F11, takes it
# again, presses F11 once more, takes it a third time, then asks the game to end.
#   run_window.sh MINDI DATA_DIR OUT_DIR [extra mindi arguments...]
# Leaves in OUT_DIR: geometry-{1,2,3}.txt (x y width height of the window) and screen-{1,2,3}.ppm.
set -u
mindi=$1 data=$2 out=$3
shift 3
"$mindi" --data-dir "$data" "$@" >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!
wid=""
for _ in $(seq 1 200); do
  wid=$(xdotool search --name '^Mindi$' 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  sleep 0.1
done
if [ -z "$wid" ]; then echo "no window" >"$out/error.txt"; kill "$pid"; wait "$pid"; exit 1; fi
shot() {
  sleep 1.5
  xwininfo -id "$wid" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                              /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}' >"$out/geometry-$1.txt"
  xwd -root -silent | xwdtopnm 2>/dev/null | pamdepth 255 2>/dev/null | pamtopnm 2>/dev/null >"$out/screen-$1.ppm"
}
shot 1
xdotool windowfocus --sync "$wid" 2>/dev/null; xdotool key F11
shot 2
xdotool windowfocus --sync "$wid" 2>/dev/null; xdotool key F11
shot 3
kill -TERM "$pid"
wait "$pid"
echo $? >"$out/exit.txt"
