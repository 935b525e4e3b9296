#!/usr/bin/env bash
# Takes the user guide's screenshots (docs/help/images) from the built
# program under a virtual display, in a throw-away working folder.
# usage: scripts/help-screenshots.sh [BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}
out=$src/docs/help/images
corpus=$src/tests/corpus/eml/shirasagi_shirasagi
mkdir -p "$out"

# One session: THEME, then the message file, then the steps (a step is
# "shot NAME", "keys KEY...", or "sleep N").
session() {
  local theme=$1 file=$2; shift 2
  local root; root=$(mktemp -d)
  mkdir -p "$root/data/Kestrova/QuillboxDB" "$root/run"
  chmod 700 "$root/run"
  printf '[Condition]\r\nTheme=%s\r\nDispTAB1=1\r\n' "$theme" > "$root/data/Kestrova/QuillboxDB/quillbox.ini"
  local steps; steps=$(printf '%s\n' "$@")
  XDG_DATA_HOME=$root/data QUILLBOX_SHARED_DIR=$root/shared QUILLBOX_INSTANCE_NAME=help-shots \
  XDG_RUNTIME_DIR=$root/run QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox \
  xvfb-run -a -s "-screen 0 1024x720x24" bash -c '
    "$0" "$1" & pid=$!
    sleep 10
    while read -r what arg rest; do
      case $what in
        shot) import -window root "$2/$arg.tmp.png" ;;
        # No window manager gives the keyboard to a window: the newest
        # visible one of the program takes it before each key.
        keys) for k in $arg $rest; do
                w=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | tail -1)
                [ -n "$w" ] && xdotool windowfocus "$w" 2>/dev/null
                xdotool key "$k"; sleep 0.6
              done; sleep 1.5 ;;
        sleep) sleep "$arg" ;;
      esac
    done <<< "$3"
    kill $pid; wait $pid || true' "$build/bin/quillbox" "$file" "$out" "$steps"
  rm -rf "$root"
}

session 0 "$corpus/mail_page/basic/ISO-2022-JP.eml" \
  "shot viewer" \
  "keys alt+c" "shot menu-operations" "keys Escape" \
  "keys alt+s" "shot menu-settings" "keys Escape" \
  "keys alt+c d" "sleep 3" "shot db-list" \
  "keys alt+c r" "shot db-search" "keys Escape" \
  "keys alt+c b" "shot backup" "keys alt+c b" \
  "keys alt+c s" "shot massmail" "keys alt+c s" \
  "keys alt+s z" "shot themes" "keys Escape Escape Escape" \
  "keys alt+h v" "shot about" "keys Escape"
session 0 "$corpus/mail_page/basic/UTF-8_2.eml" "shot viewer-html"
session 2 "$corpus/mail_page/basic/ISO-2022-JP.eml" "shot dark"

# Small files: the window's part of the screen, 640 pixels wide, few colours.
for f in "$out"/*.tmp.png; do
  convert "$f" -trim +repage -resize '640x>' -colors 96 -strip "${f%.tmp.png}.png"
  rm -f "$f"
done
ls -l "$out"
