#!/usr/bin/env bash
# Soak test: scripts/soak.sh [MINUTES]   (default 10)
#
# Builds the release tree, starts the simulated controller (paced at 38400 baud) and the console
# harness (the real main window on the offscreen platform, online through its menu, message boxes
# answered at once, online again one second after any fault took it offline), then injects random
# faults through the simulator's standard input at random intervals for MINUTES, sampling the
# console's resident memory (VmRSS) every 5 seconds. At the end every fault is undone and the
# console must come back online.
#
# Fails (exit 1) when the console or the simulator dies, when the console stops reporting (hangs),
# when it does not come back online at the end, or when its memory grows faster than
# SOAK_MAX_SLOPE KiB per minute (default 50) after the warm-up (the first fifth, at least a minute),
# fitted by least squares over the samples.
#
# Environment: SOAK_SEED (the random sequence, printed), SOAK_PLATFORM (offscreen; xcb with
# DISPLAY set), SOAK_MAX_SLOPE, SOAK_KEEP=1 keeps the work folder with the logs.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
if ! [[ $minutes =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
    echo "usage: $0 [MINUTES]" >&2
    exit 2
fi
seed=${SOAK_SEED:-$$}
max_slope=${SOAK_MAX_SLOPE:-50}
platform=${SOAK_PLATFORM:-offscreen}

build="$root/build/release"
"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT70_BUILD_TESTS=OFF -DKT70_BUILD_TOOLS=ON || exit 1

work=$(mktemp -d /tmp/kt70-soak.XXXXXX)
sim=""
console=""
cleanup() {
    exec 3>&- 2>/dev/null
    for pid in $console $sim; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    if [ "${SOAK_KEEP:-0}" = 1 ]; then
        echo "logs kept in $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The simulator reads its commands from a pipe that this script holds open on descriptor 3.
mkfifo "$work/simctl"
"$build/src/sim/brivonkt70-sim" --link "$work/tty" --baud 38400 --seed "$seed" \
    < "$work/simctl" > "$work/sim.log" 2>&1 &
sim=$!
exec 3> "$work/simctl"
for _ in $(seq 100); do
    [ -e "$work/tty" ] && break
    sleep 0.1
done
[ -e "$work/tty" ] || { echo "the simulator did not start" >&2; cat "$work/sim.log" >&2; exit 1; }

mkdir -p "$work/cfg" "$work/xdg"
chmod 700 "$work/xdg"
cp "$root/lang/BrivonKT70.lng" "$work/cfg/"
printf '[BaudRate]\nComNum=1\n[Ports]\nCOM1=%s\n' "$work/tty" > "$work/cfg/BrivonKT70.ini"
XDG_RUNTIME_DIR="$work/xdg" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM="$platform" \
    "$build/tools/kt70-soak-console" --config-dir "$work/cfg" --status-s 5 \
    > "$work/console.log" 2>&1 &
console=$!

# Sends one or more commands (separated by ";") to the simulator and logs them under a label.
say() {
    local command
    IFS=';' read -ra commands <<< "$1"
    for command in "${commands[@]}"; do
        printf '%s\n' "$command" >&3
    done
    echo "$SECONDS s: ${2:-undo} $1" >> "$work/faults.log"
}

# A random fault and the command that undoes it. The kinds are dealt from a shuffled deck, so
# every kind comes up about equally often even in a short run.
deck=()
pick_fault() {
    if [ ${#deck[@]} = 0 ]; then
        deck=($(seq 0 10 | awk -v seed="$RANDOM" 'BEGIN {srand(seed)} {print rand(), $1}' |
            sort -n | cut -d' ' -f2))
    fi
    local kind=${deck[0]} channel=$((RANDOM % 4 + 1))
    deck=("${deck[@]:1}")
    case $kind in
    0) fault="silence"; undo="normal" ;;
    1) fault="no-dollar"; undo="normal" ;;
    2) fault="pieces $((RANDOM % 40 + 1))"; undo="normal" ;;
    3) fault="garbage"; undo="normal" ;;
    4) fault="late-cr"; undo="normal" ;;
    5) fault="hangup"; undo="reconnect" ;;
    6) local codes=(E10 E40 E50 E00 E30 E20 E60)
       fault="error $channel ${codes[RANDOM % 7]}"; undo="clear" ;;
    7) local kinds=(temp second)
       fault="warn $channel ${kinds[RANDOM % 2]}"; undo="clear" ;;
    8) fault="interlock open"; undo="interlock closed" ;;
    9) local kinds=(silence garbage no-dollar)
       fault="fail-after $((RANDOM % 20));${kinds[RANDOM % 3]}"; undo="clear" ;;
    *) fault="normal"; undo="" ;;
    esac
}

RANDOM=$seed
SECONDS=0
duration=$((minutes * 60))
warmup=$((duration / 5 > 60 ? duration / 5 : 60))
next_event=$((RANDOM % 5 + 3))
undo=""
active=0
faults=0
failure=""
last_alive=0
alive_at=0
: > "$work/samples"

echo "soak: $minutes min, seed $seed, platform $platform, console pid $console, simulator pid $sim"
while [ "$SECONDS" -lt "$duration" ]; do
    sleep 1
    now=$SECONDS
    if ! kill -0 "$console" 2>/dev/null; then
        wait "$console"
        failure="the console ended (exit status $?) after $now s"
        console=""
        break
    fi
    if ! kill -0 "$sim" 2>/dev/null; then
        wait "$sim"
        status=$?
        # This script never sends quit: status 0 is SIGTERM or SIGINT from outside.
        failure="the simulator ended after $now s (exit status $status"
        [ "$status" = 0 ] && failure+=", stopped by a signal from outside"
        failure+=")"
        sim=""
        break
    fi
    if [ $((now % 5)) = 0 ]; then
        rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$console/status" 2>/dev/null)
        [ -n "$rss" ] && echo "$now $rss" >> "$work/samples"
        # The harness reports every 5 s from its event loop; silence means it hangs.
        alive=$(grep -c ' alive ' "$work/console.log")
        if [ "$alive" -gt "$last_alive" ]; then
            last_alive=$alive
            alive_at=$now
        elif [ $((now - alive_at)) -gt 30 ]; then
            failure="the console stopped reporting at $alive_at s (hangs)"
            break
        fi
    fi
    if [ "$now" -ge "$next_event" ]; then
        if [ "$active" = 1 ]; then
            [ -n "$undo" ] && say "$undo"
            active=0
            next_event=$((now + RANDOM % 18 + 3))
        else
            pick_fault
            say "$fault" fault
            faults=$((faults + 1))
            active=1
            next_event=$((now + RANDOM % 14 + 2))
        fi
    fi
done

# Every fault undone: the console must find its way back online by itself.
if [ -z "$failure" ]; then
    [ "$active" = 1 ] && [ -n "$undo" ] && say "$undo"
    say "clear"
    grep -q '^ok hangup' "$work/sim.log" && [ ! -e "$work/tty" ] && say "reconnect"
    back=""
    mark=$(wc -l < "$work/console.log")
    for _ in $(seq 20); do
        sleep 1
        kill -0 "$console" 2>/dev/null || break
        # Only what the console reported after the faults were undone counts.
        if tail -n +"$((mark + 1))" "$work/console.log" |
            grep -qE '^[0-9.]+ (online|alive online=1)'; then
            back=yes
            break
        fi
    done
    kill -0 "$console" 2>/dev/null || failure="the console ended after the faults were undone"
    [ -z "$failure" ] && [ -z "$back" ] && failure="the console did not come back online"
fi

# Least-squares slope of the resident memory after the warm-up, in KiB per minute.
read -r count rss_min rss_median rss_max < <(awk '{print $2}' "$work/samples" | sort -n |
    awk '{v[NR] = $1} END {printf "%d %d %d %d\n", NR, v[1], v[int((NR + 1) / 2)], v[NR]}')
summary="samples=$count rss_min_kib=$rss_min rss_median_kib=$rss_median rss_max_kib=$rss_max "
summary+=$(awk -v warmup="$warmup" '
    $1 >= warmup { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2
                   if (n == 1) first = $2; last = $2 }
    END {
        slope = (n > 1 && n * sxx - sx * sx != 0) ? (n * sxy - sx * sy) / (n * sxx - sx * sx) * 60 : 0
        printf "after_warmup=%d first_kib=%d last_kib=%d slope_kib_per_min=%.1f\n", n, first, last, slope
    }' "$work/samples")
slope=$(sed -n 's/.*slope_kib_per_min=\([-0-9.]*\).*/\1/p' <<< "$summary")
if [ -z "$failure" ] && awk -v s="$slope" -v m="$max_slope" 'BEGIN { exit !(s > m) }'; then
    failure="resident memory grows by $slope KiB/min after the warm-up (limit $max_slope)"
fi

echo "soak: $SECONDS s, $faults faults injected (warm-up $warmup s, seed $seed)"
echo "memory: $summary"
echo "console: $(grep ' alive ' "$work/console.log" | tail -n 1 | cut -d' ' -f3-)"
echo "faults: $(awk '$3 == "fault" {print $4}' "$work/faults.log" | sort | uniq -c |
    awk '{printf "%s%s=%d", sep, $2, $1; sep=" "}')"
if [ -n "$failure" ]; then
    echo "soak FAILED: $failure"
    tail -n 20 "$work/console.log" | sed 's/^/  console: /'
    SOAK_KEEP=1
    exit 1
fi
echo "soak passed"
