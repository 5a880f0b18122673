#!/usr/bin/env bash
# Takes docs/window.png: the window on the sample garden in a real X server
# (Xvfb), a little larger than the form, during a lanes run with a battery
# of 30 minutes and charges of an hour, at 1000x.
#
# With --grass, docs/grass-window.png instead: the Grass height view on day
# four of a random run with the station below the terrace door, working
# hours from nine to five and a growth of 4 mm a day, as fast as possible.
#
#   scripts/screenshot.sh [--grass] [VERDANO [OUTPUT.png]]
set -euo pipefail
cd "$(dirname "$0")/.."
grass=
if [ "${1:-}" = --grass ]; then
    grass=1
    shift
fi
verdano=$(realpath "${1:-build/ui/verdano}")
output=$(realpath -m "${2:-docs/$([ -n "$grass" ] && echo grass-window || echo window).png}")

unset QT_QPA_PLATFORM
export LC_ALL=C
work=$(mktemp -d)
app=
xvfb=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export XDG_CONFIG_HOME="$work/config"
cp examples/area2.bmp "$work/"

mkfifo "$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r display <"$work/display"
export DISPLAY=":$display"

# The pace starts at 1000x, as a kept setting; with --grass as fast as
# possible, with the Mower... choice kept as well.
mkdir -p "$XDG_CONFIG_HOME/Verdano"
if [ -n "$grass" ]; then
    printf '[General]\npace=0\n[mower]\nstation="115, 192"\nhours=09:00-17:00\ngrowth=4\n' \
        >"$XDG_CONFIG_HOME/Verdano/verdano.conf"
else
    printf '[General]\npace=1000\n' >"$XDG_CONFIG_HOME/Verdano/verdano.conf"
fi
(cd "$work" && exec "$verdano" 2>"$work/verdano.err") &
app=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Verdano Simulation$' | head -1)
sleep 1
# Larger than the form: the lawn fitted into the larger view.
xdotool windowsize "$win" 860 760
sleep 1
import -window "$win" "$work/shot.png"
top=0 # the menu bar: where the lawn starts, a column into the (centred) picture
for y in $(seq 0 80); do
    if convert "$work/shot.png" -crop "1x1+200+$y" -depth 8 txt:- | grep -q '#28AA28'; then
        top=$((y - 8))
        break
    fi
done
right=$((860 - 693 - 12)) # the right-hand column's move
if [ -n "$grass" ]; then
    # View, Grass height; then Start from the station.
    xdotool windowfocus --sync "$win"
    xdotool key --window "$win" alt+v
    sleep 0.5
    xdotool key g
    sleep 0.5
    xdotool mousemove --window "$win" $((521 + right)) $((100 + top)) click 1
    sleep "${GRASS_SECONDS:-40}"
    xdotool mousemove --window "$win" 700 $((740 + top))
    import -window "$win" "$output"
    echo "wrote $output"
    exit 0
fi
# Mower...: Lanes, a battery of 30 minutes with charges of 60.
xdotool mousemove --window "$win" $((653 + right)) $((462 + top)) click 1
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Mower$' | head -1)
xdotool windowfocus --sync "$dialog"
xdotool key Down Tab Tab Tab
xdotool type 30
xdotool key Tab
xdotool type 60
xdotool key Return
sleep 0.5
# Place the mower in the upper garden and Start.
xdotool mousemove --window "$win" 120 $((300 + top)) click 1
xdotool mousemove --window "$win" $((521 + right)) $((100 + top)) click 1
sleep 3
xdotool mousemove --window "$win" 700 $((740 + top))
import -window "$win" "$output"
echo "wrote $output"
