#!/usr/bin/env bash
# Starts the panel under Xvfb, answers the start-up file list with "新規" (by keyboard) and saves
# a screenshot of the screen: scripts/screenshot.sh OUT.png [panel arguments]
# The window's language follows the environment as ever (LANGUAGE=en for English).
# KR7_AFTER_KEYS: more key presses for the main window before the picture (xdotool key syntax).
set -euo pipefail
cd "$(dirname "$0")/.."
KR7_WITH_SCREENSHOT_TOOLS=1 ./scripts/install-deps.sh
out=$(realpath -m "$1"); shift
export KR7_BIN=$(realpath "${KR7_BIN:-build/run/app/kr7panel}") OUT="$out"
export NEW_KEYS=${KR7_NEW_KEYS:-"Tab Tab Tab space"} AFTER_KEYS=${KR7_AFTER_KEYS:-}
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$KR7_BIN" "$@" & pid=$!
  w=
  for i in $(seq 50); do sleep 0.2; w=$(xdotool search --name "設定ファイルリスト|settings files" 2>/dev/null | head -1) && [ -n "$w" ] && break; done
  sleep 0.5
  [ -n "$w" ] && xdotool key --window "$w" $NEW_KEYS
  sleep 1.5
  [ -n "$AFTER_KEYS" ] && xdotool key $AFTER_KEYS && sleep 1
  import -window root "$OUT"
  kill $pid' _ "$@"
