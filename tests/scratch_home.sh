#!/usr/bin/env bash
# Runs one test (the command given) with a home folder of its own, removed when it ends, so no test
# writes into the home of whoever runs the tests: the game's data and cache folders, npm's cache,
# the browser's profile and every other program's dot-files go to the scratch home instead.
#   tests/scratch_home.sh COMMAND [ARGS...]      (ctest runs every test through it)
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

# npm keeps reading the user's own settings (where its registry is), but writes nothing beside them.
if [ -z "${NPM_CONFIG_USERCONFIG:-}" ] && [ -n "${HOME:-}" ] && [ -f "$HOME/.npmrc" ]; then
  export NPM_CONFIG_USERCONFIG="$HOME/.npmrc"
fi

base=${TMPDIR:-/tmp}
# A run killed outright (ctest's time-out kills with SIGKILL) cannot remove its home: the homes of
# launchers that are gone go now. Each home is named by its launcher's process id.
for old in "$base"/mindi-test-home.*.*; do
  [ -d "$old" ] || continue
  pid=${old##*/mindi-test-home.}
  pid=${pid%%.*}
  if [[ "$pid" =~ ^[0-9]+$ ]] && ! kill -0 "$pid" 2>/dev/null; then
    rm -rf "$old" 2>/dev/null || true
  fi
done
home=$(mktemp -d "$base/mindi-test-home.$$.XXXXXX") || exit 1
cleanup() {
  # A read-only folder (a package cache's) must not keep the scratch home from going.
  rm -rf "$home" 2>/dev/null || { chmod -R u+w "$home" 2>/dev/null; rm -rf "$home"; }
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The XDG folders at their default places under the scratch home, so a test that reads them and one
# that derives them from HOME agree.
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
export XDG_STATE_HOME="$home/.local/state"
export npm_config_cache="$home/.npm"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"

# Not exec: the trap removes the scratch home once the test is over.
"$@"
