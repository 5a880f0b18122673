#!/usr/bin/env bash
# How long Stop takes to show, as a user sees it: the milliseconds from a
# click on Stop to the button showing "Start" on the screen of a real X
# server (Xvfb), read from outside by screenwatch. Runs on the sample garden
# at 10000x and as fast as possible, without a stall and after the X server
# stalled (stopped, then continued) for 100 and 300 ms just before the
# click; five tries each, and the median and the largest.
#
#   bench/stop_latency.sh [VERDANO [SCREENWATCH]]
#
# (defaults: build/ui/verdano and build/tests/ui/screenwatch)
set -euo pipefail
cd "$(dirname "$0")/.."
verdano=$(realpath "${1:-build/ui/verdano}")
screenwatch=$(realpath "${2:-build/tests/ui/screenwatch}")
tries=${TRIES:-5}

unset QT_QPA_PLATFORM
export LC_ALL=C
work=$(mktemp -d)
app=
xvfb=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    if [ -n "$xvfb" ]; then
        kill -CONT "$xvfb" 2>/dev/null || true
        kill "$xvfb" 2>/dev/null || true
    fi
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

settle() {
    import -window "$1" "$work/a.png"
    for _ in $(seq 20); do
        sleep 0.3
        import -window "$1" "$work/b.png"
        [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" = 0 ] && return 0
        mv "$work/b.png" "$work/a.png"
    done
}

printf '%-22s %-8s %s\n' "pace" "stall" "Stop to caption, ms: median, largest (tries)"
for pace in 10000 0; do
    rm -rf "$XDG_CONFIG_HOME"
    (cd "$work" && exec "$verdano" 2>"$work/verdano.err") &
    app=$!
    win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Verdano Simulation$' | head -1)
    settle "$win"
    # The client area's top: where the lawn's first row shows.
    import -window "$win" "$work/shot.png"
    top=0
    for y in $(seq 0 80); do
        if convert "$work/shot.png" -crop "1x1+60+$y" -depth 8 txt:- | grep -q '#28AA28'; then
            top=$((y - 8))
            break
        fi
    done
    # The pace, chosen in its selector as a user does: two or three down
    # from the default 100x.
    xdotool mousemove --window "$win" 545 $((461 + top)) click 1
    sleep 0.5
    [ "$pace" = 0 ] && xdotool key Down
    xdotool key Down Down Return
    [ -n "${STOP_LATENCY_SHOTS:-}" ] && import -window "$win" "$STOP_LATENCY_SHOTS/pace-$pace.png"
    button=484,$((88 + top)),75,25
    press=521,$((100 + top))
    xdotool mousemove --window "$win" 244 $((258 + top)) click 1
    # Start as it shows after a stop: focused, under the pointer.
    xdotool mousemove --window "$win" 521 $((100 + top)) click 1
    sleep 0.5
    xdotool mousemove --window "$win" 521 $((100 + top)) click 1
    settle "$win"
    "$screenwatch" save "$win" "$button" "$work/start.raw"
    name=$([ "$pace" = 0 ] && echo "as fast as possible" || echo "${pace}x")
    for stall in 0 100 300; do
        times=()
        attempts=0
        while [ "${#times[@]}" -lt "$tries" ] && [ "$attempts" -lt $((3 * tries)) ]; do
            attempts=$((attempts + 1))
            xdotool mousemove --window "$win" 521 $((100 + top)) click 1
            sleep 1.5
            # Running, unless the mower got stuck (in a corner of the garden
            # the run may end by itself): then placed again, and again.
            "$screenwatch" save "$win" "$button" "$work/now.raw"
            if cmp -s "$work/now.raw" "$work/start.raw"; then
                echo "(not running: placed again)" >&2
                xdotool mousemove --window "$win" 244 $((258 + top)) click 1
                settle "$win"
                continue
            fi
            if [ "$stall" -gt 0 ]; then
                kill -STOP "$xvfb"
                sleep "$(awk -v ms="$stall" 'BEGIN { print ms / 1000 }')"
                kill -CONT "$xvfb"
            fi
            times+=("$("$screenwatch" click "$win" "$button" "$press" "$work/start.raw" 20000 || echo 20000)")
            settle "$win"
        done
        summary=$(printf '%s\n' "${times[@]}" | sort -g |
            awk '{ t[NR] = $1 } END { printf "%.1f, %.1f", t[int((NR + 1) / 2)], t[NR] }')
        printf '%-22s %-8s %s (%s)\n' "$name" "${stall} ms" "$summary" "${times[*]}"
    done
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=
done
