#!/usr/bin/env bash
# Runs one test program with a private HOME and XDG folders, a fresh current folder and a fixed
# environment, so nothing touches the real per-user data. --xvfb runs it inside a virtual X server.
set -u
xvfb=0
if [ "${1:-}" = "--xvfb" ]; then xvfb=1; shift; fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvex-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/cwd"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
export ORVEX_TEST_TMP="$tmp/cwd"
export SDL_AUDIODRIVER=dummy LANG=C.UTF-8 LC_ALL=C.UTF-8 MESA_SHADER_CACHE_DISABLE=true
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}
cd "$tmp/cwd"
if [ "$xvfb" = 1 ]; then
  unset DISPLAY
  # -noreset: the server would otherwise reset whenever its last client leaves, and refuse the
  # next test's connection while it does.
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96 -noreset" "$@"
else
  unset DISPLAY
  "$@"
fi
