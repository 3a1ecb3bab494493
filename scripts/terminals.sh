#!/usr/bin/env bash
# The reader in a real xterm on a virtual X display (Xvfb): the menu, an
# article, Esc and the error end, each checked by the colours of a few
# blank cells in a screenshot, with and without COLORTERM=truecolor. The
# terminal's own colours are set to ones no PC colour has, so a cell the
# reader failed to paint shows. A developer's check, not part of CI (it
# needs X packages CI does not install); tmux and GNU screen run in the
# end-to-end tests.
#   scripts/terminals.sh [BUILD_DIR]     BUILD_DIR holds qel-reader (build/)
# Needs: apt-get install xvfb xterm xdotool imagemagick xfonts-base
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in Xvfb xterm xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "terminals.sh: needs $tool (apt-get install xvfb xterm xdotool imagemagick xfonts-base)" >&2; exit 2; }
done
reader=$(realpath "${1:-build}/qel-reader")
[ -x "$reader" ] || { echo "terminals.sh: no $reader; build first" >&2; exit 2; }

work=$(mktemp -d)
xvfb=""
term=""
cleanup() {
  [ -n "$term" ] && kill "$term" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number no one uses.
for n in $(seq 90 130); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
export DISPLAY=$display

failures=0
check() {  # check NAME SHOT ROW COLUMN CLASS: the blank cell's colour is of CLASS
  local name=$1 shot=$2 row=$3 column=$4 want=$5 x y rgb got
  x=$(( (column - 1) * cell_w + cell_w / 2 ))
  y=$(( (row - 1) * cell_h + 1 ))
  rgb=$(convert "$shot" -format "%[fx:int(255*p{$x,$y}.r)] %[fx:int(255*p{$x,$y}.g)] %[fx:int(255*p{$x,$y}.b)]" info:)
  got=$(echo "$rgb" | awk '{ r=$1; g=$2; b=$3
    if (r < 40 && g < 40 && b < 40) print "black";
    else if (b > 120 && r < 80 && g < 80) print "blue";
    else if (r > 120 && g < 80 && b < 80) print "red";
    else if (r > 140 && r < 240 && (r - g) < 20 && (g - r) < 20 && (r - b) < 20 && (b - r) < 20) print "grey";
    else print "other"; }')
  if [ "$got" = "$want" ]; then
    echo "ok   $name: ($row,$column) $want"
  else
    echo "FAIL $name: ($row,$column) is $got (rgb $rgb), want $want"
    failures=$((failures + 1))
  fi
}

# run LABEL ISSUE_FILE COLORTERM KEYS...: starts xterm on the issue, then for
# each KEYS word types it and takes a screenshot named LABEL-N.png.
run() {
  local label=$1 issue=$2 colorterm=$3
  shift 3
  mkdir -p "$work/$label"
  cp "$issue" "$work/$label/NEWS0001.QEL"
  rm -f "$work/$label/status"
  # -b 0: no inner border, so cells start at pixel 0; odd default colours.
  env COLORTERM="$colorterm" LANG=C.UTF-8 xterm -b 0 -geometry 80x25+0+0 -u8 -bg '#203050' -fg '#e0c080' \
    -T "qel-$label" -e sh -c 'cd "$1" && "$0"; echo $? > status; exec sleep 30' "$reader" "$work/$label" &
  term=$!
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name "qel-$label" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { echo "FAIL $label: no xterm window"; failures=$((failures + 1)); return; }
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$window")
  cell_w=$(( $(echo "$geometry" | sed -n 's/^WIDTH=//p') / 80 ))
  cell_h=$(( $(echo "$geometry" | sed -n 's/^HEIGHT=//p') / 25 ))
  sleep 0.5
  local n=0
  for keys in "" "$@"; do
    # shellcheck disable=SC2086 # one key name a word
    [ -n "$keys" ] && xdotool key --delay 100 $keys
    sleep 0.5
    import -window "$window" "$work/$label-$n.png"
    n=$((n + 1))
  done
}

broken=$work/broken.qel
printf 'Not an index at all\r\n' > "$broken"
for colorterm in "" truecolor; do
  tag=${colorterm:-16colours}
  run "menu-$tag" examples/NEWS0001.QEL "$colorterm" "Return" "Escape" "Escape"
  check "menu ($tag)" "$work/menu-$tag-0.png" 5 40 blue
  check "menu title row ($tag)" "$work/menu-$tag-0.png" 1 3 blue
  check "article body ($tag)" "$work/menu-$tag-1.png" 10 79 black
  check "article prompt row ($tag)" "$work/menu-$tag-1.png" 25 2 blue
  check "after Esc ($tag)" "$work/menu-$tag-3.png" 12 40 black
  [ "$(cat "$work/menu-$tag/status" 2>/dev/null)" = 0 ] || { echo "FAIL exit status after Esc ($tag)"; failures=$((failures + 1)); }
  kill "$term" 2>/dev/null || true
  run "error-$tag" "$broken" "$colorterm"
  check "error window ($tag)" "$work/error-$tag-0.png" 11 22 grey
  [ "$(cat "$work/error-$tag/status" 2>/dev/null)" = 1 ] || { echo "FAIL exit status after the error ($tag)"; failures=$((failures + 1)); }
  kill "$term" 2>/dev/null || true
done

echo "$failures failed"
[ "$failures" -eq 0 ]
