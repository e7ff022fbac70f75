#!/usr/bin/env bash
# Runs one test program with a private HOME and XDG folders, a fresh current folder and a fixed
# environment, so nothing touches the real per-user data. --xvfb runs it inside a virtual X server;
# --xvfb-wm does so with a window manager (openbox) running on that server, as on a desktop.
#
# CTest marks a test skipped when its output matches GoogleTest's "[  SKIPPED ]" line, and a skip
# wins over a failing exit status: a program that skips one case and fails or crashes in another
# would be reported as skipped. So the skip lines are passed on in place with the mark in lower
# case, and repeated with the real mark at the end only when the program exited with 0.
set -u
xvfb=0
wm=0
if [ "${1:-}" = "--xvfb" ]; then xvfb=1; shift; fi
if [ "${1:-}" = "--xvfb-wm" ]; then xvfb=1; wm=1; shift; fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvex-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/cwd"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
export ORVEX_TEST_TMP="$tmp/cwd"
export SDL_AUDIODRIVER=dummy LANG=C.UTF-8 LC_ALL=C.UTF-8 MESA_SHADER_CACHE_DISABLE=true
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}
skips="$tmp/skipped-lines"
cd "$tmp/cwd"
unset DISPLAY
if [ "$xvfb" = 1 ]; then
  # -noreset: the server would otherwise reset whenever its last client leaves, and refuse the
  # next test's connection while it does.
  if [ "$wm" = 1 ]; then
    # The window manager runs beside the test and ends with it; the test waits until it has
    # taken the screen (it owns the WM_S0 selection then).
    set -- sh -c 'openbox --sm-disable >/dev/null 2>&1 & wm=$!
      for i in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
      "$@"; status=$?; kill $wm 2>/dev/null; exit $status' wm "$@"
  fi
  set -- xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96 -noreset" "$@"
fi
"$@" 2>&1 | awk -v skips="$skips" \
  '/\[  SKIPPED \]/ { print > skips; sub(/\[  SKIPPED \]/, "[  skipped ]") } { print; fflush() }'
status=${PIPESTATUS[0]}
if [ "$status" = 0 ] && [ -s "$skips" ]; then
  cat "$skips"
fi
exit "$status"
