#!/usr/bin/env bash
# The built program in a real X server (Xvfb), driven as a user would with
# xdotool: place the mower, Start, Stop, at the default pace and in fast
# mode; a lanes run with a battery to its end; a large lawn named on the
# command line; and an error box at start-up left with OK and with Cancel. Screenshots go to the third argument's folder.
#
#   window_test.sh VERDANO LAWN.bmp SCREENSHOT_FOLDER
set -euo pipefail

verdano=$(realpath "$1")
lawn=$(realpath "$2")
shots=$3
mkdir -p "$shots"
shots=$(realpath "$shots")

if [ -z "${VERDANO_IN_XVFB:-}" ]; then
    export VERDANO_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
# The window's own platform, whatever the tests around set.
unset QT_QPA_PLATFORM
export LC_ALL=C

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The id of the one visible window named exactly $1, waiting for it.
window_named() {
    timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}

# Number of pixels of colour $3 in region $2 (WxH+X+Y) of picture $1.
count_colour() {
    convert "$1" -crop "$2" +repage txt:- | grep -ci "$3" || true
}

# The colour of pixel ($2, $3) of picture $1, as #RRGGBB.
pixel_at() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1
}

# Number of pixels that differ between two pictures inside region $3.
differing() {
    convert "$1" -crop "$3" +repage "$work/a.png"
    convert "$2" -crop "$3" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}

# Screenshots of window $1 into $2 until two in a row are the same (the
# window has settled), at most 30 tries half a second apart.
settled_shot() {
    import -window "$1" "$2"
    for _ in $(seq 30); do
        sleep 0.5
        import -window "$1" "$work/again.png"
        if [ "$(compare -metric AE "$2" "$work/again.png" null: 2>&1 || true)" = 0 ]; then
            return 0
        fi
        mv "$work/again.png" "$2"
    done
    return 1
}

# Window-relative places (the window has no frame under Xvfb).
lawn_area=425x513+44+8        # Image1
readouts=120x100+560+216      # time, path, angle, mowed
start_button=75x25+484+88
calendar=130x14+560+312
lawn_green='#28AA28'          # the sample garden's lawn
marker_colour='#FF4500'

echo "== a run on the sample lawn"
mkdir "$work/garden"
cp "$lawn" "$work/garden/area2.bmp"
(cd "$work/garden" && exec "$verdano" 2>"$work/garden.err") &
pids+=($!)
win=$(window_named "Verdano Simulation")
[ -n "$win" ] || fail "no main window"
settled_shot "$win" "$shots/start.png" || fail "the window does not settle"
[ "$(count_colour "$shots/start.png" "$lawn_area" '#0000FF')" -eq 0 ] || fail "blue before any run"

# Place the mower on open lawn at picture pixel (200, 250), then Start.
xdotool mousemove --window "$win" 244 258 click 1
xdotool mousemove --window "$win" 521 100 click 1
sleep 3
import -window "$win" "$shots/running.png"
xdotool mousemove --window "$win" 521 100 click 1
# Stopped means stopped: nothing moves any more.
settled_shot "$win" "$shots/stopped.png" || fail "the run went on after Stop"

blue=$(count_colour "$shots/stopped.png" "$lawn_area" '#0000FF')
echo "blue lawn pixels after the run: $blue"
[ "$blue" -gt 100 ] || fail "the run painted no blue on the lawn"
[ "$(count_colour "$shots/running.png" "$lawn_area" "$marker_colour")" -gt 0 ] ||
    fail "no marker shows the mower"
changed=$(differing "$shots/start.png" "$shots/stopped.png" "$readouts")
echo "changed readout pixels: $changed"
[ "$changed" -gt 0 ] || fail "the readouts did not change"
[ "$(differing "$shots/start.png" "$shots/running.png" "$start_button")" -gt 0 ] ||
    fail "the button did not turn into Stop"
! grep '^verdano:' "$work/garden.err" || fail "errors reported during the run"

echo "== normal mode against fast mode"
# The same three seconds with Fast simulation on: at the default pace the
# run above could be followed, fast mode mows most of the lawn.
xdotool mousemove --window "$win" 605 100 click 1   # Reset
xdotool mousemove --window "$win" 584 410 click 1   # Fast simulation
xdotool mousemove --window "$win" 244 258 click 1
xdotool mousemove --window "$win" 521 100 click 1
sleep 3
xdotool mousemove --window "$win" 521 100 click 1
settled_shot "$win" "$shots/fast.png" || fail "the fast run went on after Stop"
fast_blue=$(count_colour "$shots/fast.png" "$lawn_area" '#0000FF')
echo "blue lawn pixels after 3 s: $blue at the default pace, $fast_blue in fast mode"
[ "$fast_blue" -gt $((5 * blue)) ] || fail "fast mode is not much faster than the default pace"

echo "== a lanes run to its end, with a battery"
# Mower...: Lanes, a battery of 60 minutes with charges of 30. Fast mode is
# still on, so the whole route takes a moment.
xdotool mousemove --window "$win" 605 100 click 1   # Reset
xdotool mousemove --window "$win" 653 462 click 1   # Mower...
dialog=$(window_named Mower)
[ -n "$dialog" ] || fail "no Mower dialog"
xdotool windowfocus --sync "$dialog"
xdotool key Down Tab Tab Tab
xdotool type 60
xdotool key Tab
xdotool type 30
xdotool key Return
xdotool mousemove --window "$win" 244 258 click 1
xdotool mousemove --window "$win" 521 100 click 1
# The route's end ends the run by itself: the button says Start again.
settled_shot "$win" "$shots/lanes.png" || fail "the lanes run does not end"
[ "$(differing "$shots/stopped.png" "$shots/lanes.png" "$start_button")" -eq 0 ] ||
    fail "the lanes run did not end with Start"
green=$(count_colour "$shots/lanes.png" "$lawn_area" "$lawn_green")
echo "lawn pixels left uncut by lanes: $green"
[ "$green" -eq 0 ] || fail "lanes left $green lawn pixels uncut"
[ "$(count_colour "$shots/fast.png" "$calendar" '#000000')" -eq 0 ] || fail "a calendar without a battery"
[ "$(count_colour "$shots/lanes.png" "$calendar" '#000000')" -gt 0 ] || fail "no calendar readout"
! grep '^verdano:' "$work/garden.err" || fail "errors reported during the lanes run"

echo "== a 900 x 700 lawn named on the command line"
# Green with a red frame 10 pixels wide, black inside the lower right quarter.
mkdir "$work/big"
convert -size 900x700 xc:'#FF0000' -fill '#00FF00' -draw 'rectangle 10,10 889,689' \
    -fill black -draw 'rectangle 450,350 889,689' "$work/big/big.png"
(cd "$work/big" && exec "$verdano" big.png 2>"$work/big.err") &
pids+=($!)
win=$(window_named "Verdano Simulation - big.png")
[ -n "$win" ] || fail "no main window captioned with the lawn's name"
settled_shot "$win" "$shots/big.png" || fail "the window does not settle"
# Scaled to 425 x 330 at the view's place: the frame at all four corners (the
# marker stands on the first, where the mower starts).
for corner in "46 30" "466 10" "46 335" "466 335"; do
    # shellcheck disable=SC2086
    [ "$(pixel_at "$shots/big.png" $corner)" = '#FF0000' ] || fail "no frame at $corner: not whole"
done
[ "$(pixel_at "$shots/big.png" 400 300)" = '#000000' ] || fail "the black quarter is missing"
# Nothing of it beyond the view: below it, and under the controls.
[ "$(count_colour "$shots/big.png" 425x150+44+345 '#FF0000')" -eq 0 ] || fail "the lawn runs below its view"
[ "$(count_colour "$shots/big.png" 223x585+470+0 '#FF0000')" -eq 0 ] || fail "the lawn runs under the controls"
! grep '^verdano:' "$work/big.err" || fail "errors reported for the large lawn"

echo "== no lawn: the error box, then OK"
mkdir "$work/empty"
(cd "$work/empty" && exec "$verdano" 2>"$work/ok.err") &
pids+=($!)
box=$(window_named verdano)
[ -n "$box" ] || fail "no error box"
sleep 1
import -window "$box" "$shots/error-box.png"
xdotool windowfocus --sync "$box"
xdotool key Return
win=$(window_named "Verdano Simulation")
[ -n "$win" ] || fail "no main window after OK"
grep -qx 'verdano: Unable to open file "area2.bmp".' "$work/ok.err" || fail "no report on the console"

echo "== no lawn: the error box, then Cancel"
(cd "$work/empty" && exec "$verdano" 2>"$work/cancel.err") &
pid=$!
pids+=($pid)
box=$(window_named verdano)
[ -n "$box" ] || fail "no error box"
xdotool windowfocus --sync "$box"
xdotool key Escape
status=0
timeout 30 tail --pid="$pid" -f /dev/null || fail "Cancel did not end the program"
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "Cancel ended the program with exit code $status"
grep -qx 'verdano: Unable to open file "area2.bmp".' "$work/cancel.err" || fail "no report on the console"

echo "PASS"
