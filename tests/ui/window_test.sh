#!/usr/bin/env bash
# The built program in a real X server (Xvfb) with a window manager
# (openbox), driven as a user would with xdotool: place the mower, Start,
# Stop, at the default pace and in fast mode; a lanes run with a battery to
# its end; a large lawn named on the command line; the window maximised;
# Stop after the X server stalled; the menu bar's Quit; a kept growth shown
# with View, Grass height; and an error box at
# start-up left with OK, with Escape and with Cancel. Screenshots go to the
# third argument's folder.
#
#   window_test.sh VERDANO LAWN.bmp SCREENSHOT_FOLDER SCREENWATCH
set -Eeuo pipefail

verdano=$(realpath "$1")
lawn=$(realpath "$2")
shots=$3
screenwatch=$(realpath "$4")
mkdir -p "$shots"
rm -f "$shots/failure.png"
shots=$(realpath "$shots")

# The window's own platform, whatever the tests around set.
unset QT_QPA_PLATFORM
export LC_ALL=C

work=$(mktemp -d)
pids=()
xvfb=
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    if [ -n "$xvfb" ]; then
        kill -CONT "$xvfb" 2>/dev/null || true
        kill "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
# Kept settings of these windows only.
export XDG_CONFIG_HOME="$work/config"

# Every failure says what failed, with the screen as it was and the
# program's last words, once (a failure inside $(...) is not told again by
# the assignment around it).
step="start-up"
fail() {
    trap - ERR
    if [ ! -e "$work/failed" ]; then
        : >"$work/failed"
        echo "FAIL in \"$step\": $*" >&2
        if [ -n "${DISPLAY:-}" ] && import -window root "$shots/failure.png" 2>/dev/null; then
            echo "the screen at the failure: $shots/failure.png" >&2
            echo "the windows that show:" >&2
            for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
                echo "  $id \"$(xdotool getwindowname "$id" 2>/dev/null)\"" >&2
            done
        fi
        for log in "$work"/*.err; do
            if [ -s "$log" ]; then
                echo "--- $(basename "$log"):" >&2
                tail -5 "$log" >&2
            fi
        done
    fi
    exit 1
}
on_error() {
    local status=$?
    fail "line $1: '$2' ended with status $status"
}
trap 'on_error $LINENO "$BASH_COMMAND"' ERR

section() {
    step=$1
    echo "== $1"
}

# Runs the command after $1 until it succeeds, at most $1 seconds.
wait_until() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# A display of our own, whose process a stall stops.
mkfifo "$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r display <"$work/display"
export DISPLAY=":$display"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# Windows are placed and framed only once the window manager runs.
wm_runs() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
wait_until 30 wm_runs || fail "openbox did not start: $(tail -3 "$work/openbox.log")"

# The id of the one visible window named exactly $1, waiting for it.
# (xdotool may list a window twice, and a pipe into head would end it early.)
window_named() {
    local ids
    ids=$(timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null) || true
    echo "${ids%%$'\n'*}"
}

# True while no window named exactly $1 shows.
no_window_named() {
    ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# Ends program $1 and waits until it has gone, with its windows.
end_program() {
    kill "$1" 2>/dev/null || true
    timeout 30 tail --pid="$1" -f /dev/null || fail "process $1 did not end"
    wait "$1" 2>/dev/null || true
}

# Number of pixels of colour $3 in region $2 (WxH+X+Y) of picture $1.
count_colour() {
    convert "$1" -crop "$2" +repage txt:- | grep -ci "$3" || true
}

# The colour of pixel ($2, $3) of picture $1, as #RRGGBB.
pixel_at() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1
}

# Number of pixels that differ between two pictures inside region $3 (and
# region $4 of the second picture, when given).
differing() {
    convert "$1" -crop "$3" +repage "$work/a.png"
    convert "$2" -crop "${4:-$3}" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}

# Screenshots of window $1 into $2 until two in a row are the same (the
# window has settled), at most 60 tries a quarter of a second apart.
settled_shot() {
    import -window "$1" "$2"
    for _ in $(seq 60); do
        sleep 0.25
        import -window "$1" "$work/again.png"
        if [ "$(compare -metric AE "$2" "$work/again.png" null: 2>&1 || true)" = 0 ]; then
            return 0
        fi
        mv "$work/again.png" "$2"
    done
    return 1
}

# The window $win now, in $work/now.png.
now() {
    import -window "$win" "$work/now.png"
}
# True when region $1 of the window shows colour $2 (at least $3 pixels).
shows() {
    now && [ "$(count_colour "$work/now.png" "$1" "$2")" -ge "${3:-1}" ]
}
# True when region $1 of the window shows no pixel of colour $2.
shows_no() {
    now && [ "$(count_colour "$work/now.png" "$1" "$2")" -eq 0 ]
}
# True when region $1 of the window shows what region $1 of picture $2 does.
shows_as() {
    now && [ "$(differing "$2" "$work/now.png" "$1")" -eq 0 ]
}
# True when region $1 of the window differs from region $1 of picture $2.
differs_from() {
    now && [ "$(differing "$2" "$work/now.png" "$1")" -gt 0 ]
}
# True when region $1 of the window changes within a second.
moving() {
    now
    cp "$work/now.png" "$work/before.png"
    local end=$((SECONDS + 2))
    while [ "$SECONDS" -lt "$end" ]; do
        sleep 0.1
        differs_from "$1" "$work/before.png" && return 0
    done
    return 1
}

# Clicks at ($2, $3) of the client area of window $1.
click() {
    xdotool mousemove --window "$1" "$2" $(($3 + top)) click 1
}

# Starts the program on the garden with kept settings of their own (the
# text of verdano.conf in $1), its errors into $2.
start_with_settings() {
    rm -rf "$XDG_CONFIG_HOME"
    mkdir -p "$XDG_CONFIG_HOME/Verdano"
    printf '%b' "$1" >"$XDG_CONFIG_HOME/Verdano/verdano.conf"
    (cd "$work/garden" && exec "$verdano" 2>"$2") &
    pids+=($!)
}

lawn_green='#28AA28'          # the sample garden's lawn
marker_colour='#FF4500'

section "a run on the sample lawn"
mkdir "$work/garden"
cp "$lawn" "$work/garden/area2.bmp"
(cd "$work/garden" && exec "$verdano" 2>"$work/garden.err") &
garden=$!
pids+=($garden)
win=$(window_named "Verdano Simulation")
[ -n "$win" ] || fail "no main window"
settled_shot "$win" "$shots/start.png" || fail "the window does not settle"
# The client area begins below the menu bar: where the lawn's first row shows.
top=
for y in $(seq 0 80); do
    if [ "$(pixel_at "$shots/start.png" 60 "$y")" = "$lawn_green" ]; then
        top=$((y - 8))
        break
    fi
done
[ -n "$top" ] && [ "$top" -gt 10 ] || fail "no menu bar above the lawn"
echo "the client area starts $top pixels below the window's top"
# Window-relative places.
lawn_area=425x513+44+$((8 + top))          # Image1
readouts=120x100+560+$((216 + top))        # time, path, angle, mowed
start_button=75x25+484+$((88 + top))
fast_box=87x17+576+$((402 + top))
calendar=130x14+560+$((312 + top))
placed=40x40+224+$((238 + top))            # about picture pixel (200, 250)
[ "$(count_colour "$shots/start.png" "$lawn_area" '#0000FF')" -eq 0 ] || fail "blue before any run"

# Places the mower on open lawn at picture pixel (200, 250), where its
# marker then shows.
place_mower() {
    click "$win" 244 258
    wait_until 10 shows "$placed" "$marker_colour" || fail "no marker where the mower was placed"
}
# Start, and the run going on: the lawn changes.
start_run() {
    click "$win" 521 100
    started=$EPOCHREALTIME
    wait_until 10 moving "$lawn_area" || fail "the run does not show on the lawn after Start"
}
# Stop, and the window settled into $1 with Start shown again.
stop_run() {
    click "$win" 521 100
    ran=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    settled_shot "$win" "$1" || fail "the run went on after Stop"
}
# Reset: the lawn green again.
reset() {
    click "$win" 605 100
    wait_until 10 shows_no "$lawn_area" '#0000FF' || fail "Reset left blue on the lawn"
}

place_mower
start_run
# A second of the run at the default pace.
sleep 1
import -window "$win" "$shots/running.png"
stop_run "$shots/stopped.png"

# Cut pixels: the lawn's own green no more (the blues of the cut lawn
# differ with how it was cut).
lawn_pixels=$(count_colour "$shots/start.png" "$lawn_area" "$lawn_green")
blue=$(count_colour "$shots/stopped.png" "$lawn_area" '#0000FF')
cut=$((lawn_pixels - $(count_colour "$shots/stopped.png" "$lawn_area" "$lawn_green")))
echo "lawn pixels cut by the run: $cut of $lawn_pixels, $blue of them blue"
[ "$blue" -gt 100 ] || fail "the run painted no blue on the lawn"
[ "$(count_colour "$shots/running.png" "$lawn_area" "$marker_colour")" -gt 0 ] ||
    fail "no marker shows the mower"
changed=$(differing "$shots/start.png" "$shots/stopped.png" "$readouts")
echo "changed readout pixels: $changed"
[ "$changed" -gt 0 ] || fail "the readouts did not change"
[ "$(differing "$shots/start.png" "$shots/running.png" "$start_button")" -gt 0 ] ||
    fail "the button did not turn into Stop"
! grep '^verdano:' "$work/garden.err" || fail "errors reported during the run"
normal_ran=$ran
# From here on, Start with the keyboard's focus and the pointer over it
# shows as in this shot.
cp "$shots/stopped.png" "$work/idle.png"

section "normal mode against fast mode"
# The same second with Fast simulation on: at the default pace the run
# above could be followed, fast mode mows most of the lawn.
reset
click "$win" 584 410   # Fast simulation
wait_until 10 differs_from "$fast_box" "$work/idle.png" || fail "Fast simulation does not show as checked"
place_mower
start_run
sleep 1
stop_run "$shots/fast.png"
[ "$(differing "$work/idle.png" "$shots/fast.png" "$start_button")" -eq 0 ] ||
    fail "the fast run did not end with Start"
fast_cut=$((lawn_pixels - $(count_colour "$shots/fast.png" "$lawn_area" "$lawn_green")))
echo "lawn pixels cut: $cut in $normal_ran s at the default pace, $fast_cut in $ran s in fast mode"
[ "$fast_cut" -ge $((lawn_pixels * 9 / 10)) ] || fail "fast mode did not cut most of the lawn"
[ "$cut" -lt $((fast_cut / 2)) ] || fail "fast mode is not much faster than the default pace"

section "a lanes run to its end, with a battery"
# Mower...: Lanes, a battery of 60 minutes with charges of 30. Fast mode is
# still on, so the whole route takes a moment.
reset
click "$win" 653 462   # Mower...
dialog=$(window_named Mower)
[ -n "$dialog" ] || fail "no Mower dialog"
xdotool windowfocus --sync "$dialog"
xdotool key Down Tab Tab Tab
xdotool type 60
xdotool key Tab
xdotool type 30
xdotool key Return
wait_until 10 no_window_named Mower || fail "OK did not close the Mower dialog"
wait_until 10 shows "$calendar" '#000000' || fail "no calendar readout after the dialog"
place_mower
click "$win" 521 100
# The route's end ends the run by itself, the whole lawn cut: the button
# says Start again.
wait_until 120 shows_no "$lawn_area" "$lawn_green" || fail "the lanes run does not cut the whole lawn"
wait_until 30 shows_as "$start_button" "$work/idle.png" || fail "the lanes run did not end with Start"
settled_shot "$win" "$shots/lanes.png" || fail "the window does not settle after the lanes run"
green=$(count_colour "$shots/lanes.png" "$lawn_area" "$lawn_green")
echo "lawn pixels left uncut by lanes: $green"
[ "$green" -eq 0 ] || fail "lanes left $green lawn pixels uncut"
[ "$(count_colour "$shots/fast.png" "$calendar" '#000000')" -eq 0 ] || fail "a calendar without a battery"
[ "$(count_colour "$shots/lanes.png" "$calendar" '#000000')" -gt 0 ] || fail "no calendar readout"
! grep '^verdano:' "$work/garden.err" || fail "errors reported during the lanes run"

section "a 900 x 700 lawn named on the command line"
# Green with a red frame 10 pixels wide, black inside the lower right quarter.
mkdir "$work/big"
convert -size 900x700 xc:'#FF0000' -fill '#00FF00' -draw 'rectangle 10,10 889,689' \
    -fill black -draw 'rectangle 450,350 889,689' "$work/big/big.png"
(cd "$work/big" && exec "$verdano" big.png 2>"$work/big.err") &
big=$!
pids+=($big)
bigwin=$(window_named "Verdano Simulation - big.png")
[ -n "$bigwin" ] || fail "no main window captioned with the lawn's name"
settled_shot "$bigwin" "$shots/big.png" || fail "the window does not settle"
# Scaled to 425 x 331 at the view's place: the frame at all four corners (the
# marker stands on the first, where the mower starts).
for corner in "46 30" "466 10" "46 335" "466 335"; do
    # shellcheck disable=SC2086
    set -- $corner
    [ "$(pixel_at "$shots/big.png" "$1" $(($2 + top)))" = '#FF0000' ] || fail "no frame at $corner: not whole"
done
[ "$(pixel_at "$shots/big.png" 400 $((300 + top)))" = '#000000' ] || fail "the black quarter is missing"
# Nothing of it beyond the picture: below it, and under the controls.
[ "$(count_colour "$shots/big.png" 425x150+44+$((345 + top)) '#FF0000')" -eq 0 ] || fail "the lawn runs below its view"
[ "$(count_colour "$shots/big.png" 223x585+470+$top '#FF0000')" -eq 0 ] || fail "the lawn runs under the controls"
! grep '^verdano:' "$work/big.err" || fail "errors reported for the large lawn"
# Its window stood over the first one: gone before the first is clicked.
end_program "$big"
wait_until 10 no_window_named "Verdano Simulation - big.png" || fail "the large lawn's window stays"

section "maximised, the lawn fills the larger view"
reset
wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
large() {
    local width height
    read -r width height <<<"$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')"
    [ "$width" -ge 1200 ] && [ "$height" -ge 900 ]
}
wait_until 10 large || fail "the window is not maximised: $(xdotool getwindowgeometry "$win")"
settled_shot "$win" "$shots/maximised.png" || fail "the maximised window does not settle"
read -r width height <<<"$(convert "$shots/maximised.png" -format "%w %h" info:)"
echo "maximised: $width x $height"
[ "$width" -ge 1200 ] && [ "$height" -ge 900 ] || fail "the window is not maximised"
# The column on the right moved with the right edge, keeping its layout:
# the legend shows there as it did.
dx=$((width - 693 - 12))  # the first 12 pixels widen the right margin
[ "$(differing "$shots/lanes.png" "$shots/maximised.png" 200x64+484+$((128 + top)) \
    200x64+$((484 + dx))+$((128 + top)))" -eq 0 ] || fail "the legend did not move with the right edge"
# The lawn fitted into the view, which grew with the window: its pixels
# where the scale puts them, and five times the pixels of the default size.
# The view's height: the client area's (the window's less the menu bar and
# the status bar) less the form's 585 - 513 rows below and above the view.
read -r _ default_height <<<"$(convert "$shots/start.png" -format "%w %h" info:)"
status_bar=$((default_height - top - 585))
view_h=$((height - top - status_bar - 72))
scale=$(awk -v w=$((425 + dx)) -v h="$view_h" 'BEGIN { s = w / 425; if (h / 513 < s) s = h / 513; print s }')
echo "the lawn shows at $scale screen pixels a picture pixel"
awk -v s="$scale" 'BEGIN { exit !(s > 1.5) }' || fail "the lawn is not enlarged"
# Where it is narrower (lower) than the view it shows in the view's middle,
# or moved from the upper left by what the view grew, whichever is less.
placed() { # picture pixels, view pixels, designed view pixels
    awk -v s="$scale" -v n="$1" -v v="$2" -v d="$3" 'BEGIN {
        c = n * s - 0.5; shown = (c == int(c)) ? c : int(c) + 1; if (shown < 1) shown = 1
        m = int((v - shown) / 2); g = v - d; if (g < 0) g = 0
        print (shown <= v) ? ((m < g) ? m : g) : 0 }'
}
left=$(placed 425 $((425 + dx)) 425)
upper=$(placed 513 "$view_h" 513)
echo "the lawn shows from ($left, $upper) of the view"
for p in "16 0" "424 512" "200 250" "100 400"; do
    # shellcheck disable=SC2086
    set -- $p
    x=$(awk -v s="$scale" -v p="$1" -v l="$left" 'BEGIN { printf "%d", 44 + l + (p + 0.5) * s }')
    y=$(awk -v s="$scale" -v p="$2" -v t="$top" -v u="$upper" 'BEGIN { printf "%d", 8 + t + u + (p + 0.5) * s }')
    want=$(pixel_at "$lawn" "$1" "$2")
    [ "$(pixel_at "$shots/maximised.png" "$x" "$y")" = "$want" ] ||
        fail "picture pixel ($1, $2) is not at ($x, $y) of the maximised window"
done
big_green=$(count_colour "$shots/maximised.png" "${width}x${height}+0+0" "$lawn_green")
small_green=$(count_colour "$shots/start.png" "$lawn_area" "$lawn_green")
echo "lawn pixels on screen: $small_green at the form's size, $big_green maximised"
[ "$big_green" -gt $((2 * small_green)) ] || fail "the lawn does not fill the larger view"

section "the menu bar's Quit"
pid=$garden
import -window root "$work/no-menu.png"
xdotool mousemove --window "$win" 16 $((top / 2)) click 1   # File
# A menu shows over the screen taken into no-menu.png.
menu_open() {
    import -window root "$work/root.png"
    [ "$(compare -metric AE "$work/no-menu.png" "$work/root.png" null: 2>&1 || true)" != 0 ]
}
wait_until 10 menu_open || fail "the File menu does not open"
settled_shot root "$shots/file-menu.png" || fail "the File menu does not settle"
xdotool key q                                               # Quit
status=0
timeout 30 tail --pid="$pid" -f /dev/null || fail "Quit did not end the program"
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "Quit ended the program with exit code $status"
# The window's place and size are kept for the next start.
grep -q '^geometry=' "$XDG_CONFIG_HOME/Verdano/verdano.conf" || fail "the window's geometry was not kept"

section "Stop after the X server stalled for 300 ms, at 10000x"
wait_until 10 no_window_named "Verdano Simulation" || fail "the window stays after Quit"
start_with_settings '[General]\npace=10000\n' "$work/stall.err"
stalled=${pids[-1]}
win=$(window_named "Verdano Simulation")
[ -n "$win" ] || fail "no main window"
settled_shot "$win" "$work/stall-start.png" || fail "the window does not settle"
button=484,$((88 + top)),75,25
press=521,$((100 + top))
place_mower
# A short run first, so that Start shows as it will after the stop: with the
# keyboard's focus and the pointer over it.
start_run
stop_run "$work/stall-idle.png"
"$screenwatch" save "$win" "$button" "$work/start-caption.raw"
start_run
import -window "$win" "$shots/stall-running.png"
kill -STOP "$xvfb"
sleep 0.3
kill -CONT "$xvfb"
ms=$("$screenwatch" click "$win" "$button" "$press" "$work/start-caption.raw" 10000) ||
    fail "Stop did not show within 10 s of the stall"
echo "Stop showed $ms ms after the click"
# The figure belongs in the benchmark; this catches a window that waits
# seconds for a frame after a stall.
awk -v ms="$ms" 'BEGIN { exit !(ms < 1000) }' || fail "Stop took $ms ms to show"
settled_shot "$win" "$shots/stall-stopped.png" || fail "the run went on after Stop"
! grep '^verdano:' "$work/stall.err" || fail "errors reported during the stalled run"

section "a kept growth, and View, Grass height"
end_program "$stalled"
wait_until 10 no_window_named "Verdano Simulation" || fail "the stalled run's window stays"
start_with_settings '[mower]\ngrowth=4\n' "$work/grass.err"
win=$(window_named "Verdano Simulation")
[ -n "$win" ] || fail "no main window"
settled_shot "$win" "$work/grass-start.png" || fail "the window does not settle"
xdotool windowfocus --sync "$win"
import -window root "$work/no-menu.png"
xdotool key alt+v
wait_until 10 menu_open || fail "Alt+V does not open the View menu"
xdotool key g
# Before any run the whole lawn stands at the tolerance: deep green.
wait_until 10 shows "$lawn_area" '#1B6E20' 100000 || fail "no grass at the tolerance in the Grass height view"
settled_shot "$win" "$shots/grass-view.png" || fail "the window does not settle"
deep_green=$(count_colour "$shots/grass-view.png" "$lawn_area" '#1B6E20')
echo "lawn pixels at the tolerance: $deep_green"
[ "$(count_colour "$shots/grass-view.png" "$lawn_area" "$lawn_green")" -eq 0 ] ||
    fail "the lawn's own green under the Grass height view"
! grep '^verdano:' "$work/grass.err" || fail "errors reported with a kept growth"
end_program "${pids[-1]}"

section "no lawn: the error box, then OK"
mkdir "$work/empty"
(cd "$work/empty" && exec "$verdano" 2>"$work/ok.err") &
pids+=($!)
box=$(window_named verdano)
[ -n "$box" ] || fail "no error box"
settled_shot "$box" "$shots/error-box.png" || fail "the error box does not settle"
xdotool windowfocus --sync "$box"
xdotool key Return
win=$(window_named "Verdano Simulation")
[ -n "$win" ] || fail "no main window after OK"
grep -qx 'verdano: Unable to open file "area2.bmp".' "$work/ok.err" || fail "no report on the console"
end_program "${pids[-1]}"

section "no lawn: the error box, then Escape, which goes on as OK"
(cd "$work/empty" && exec "$verdano" 2>"$work/escape.err") &
pids+=($!)
box=$(window_named verdano)
[ -n "$box" ] || fail "no error box"
xdotool windowfocus --sync "$box"
xdotool key Escape
win=$(window_named "Verdano Simulation")
[ -n "$win" ] || fail "Escape ended the program"
end_program "${pids[-1]}"

section "no lawn: the error box, then Cancel"
(cd "$work/empty" && exec "$verdano" 2>"$work/cancel.err") &
pid=$!
pids+=($pid)
box=$(window_named verdano)
[ -n "$box" ] || fail "no error box"
xdotool windowfocus --sync "$box"
# From OK, the default, to Cancel, and press it.
xdotool key Tab space
status=0
timeout 30 tail --pid="$pid" -f /dev/null || fail "Cancel did not end the program"
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "Cancel ended the program with exit code $status"
grep -qx 'verdano: Unable to open file "area2.bmp".' "$work/cancel.err" || fail "no report on the console"

echo "PASS"
