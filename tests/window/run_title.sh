#!/usr/bin/env bash
# Runs inside xvfb-run: starts the game and writes the names its window has, one a line, each
# time the name changes, until the game ends (its script quits) or 30 s pass.
#   run_title.sh MINDI DATA_DIR OUT_FILE [extra mindi arguments...]
set -u
mindi=$1 data=$2 out=$3
shift 3
"$mindi" --data-dir "$data" "$@" >"$out.stdout" 2>"$out.stderr" &
pid=$!
: >"$out"
wid="" last=""
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  [ -z "$wid" ] && wid=$(xdotool search --pid "$pid" 2>/dev/null | head -1)
  if [ -n "$wid" ]; then
    name=$(xprop -id "$wid" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME([^)]*) = "\(.*\)"$/\1/p')
    if [ -n "$name" ] && [ "$name" != "$last" ]; then
      echo "$name" >>"$out"
      last=$name
    fi
  fi
  sleep 0.1
done
kill "$pid" 2>/dev/null
wait "$pid"
exit 0
