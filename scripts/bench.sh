#!/usr/bin/env bash
# Benchmarks: scripts/bench.sh [RUNS]   (default 7)
#
# Builds the release tree, starts its own simulated controllers (one paced at 38400 baud, one
# unpaced) and measures:
#   - one monitor tick, All Read and All Write through the real serial port and link, each against
#     the wire time of the bytes it moved (10 bits a byte at 38400 baud);
#   - the console's start-up to its first exposed window and its resident memory then, beside a
#     bare Qt window measured the same way in the same run (offscreen; also xcb when Xvfb exists);
#   - the console's CPU use while online and idle over 30 s (BENCH_IDLE_RUNS runs, default 3);
#   - how long the event loop makes an input wait (median, 99th percentile, maximum) while online
#     and during All Read and All Write, beside a bare Qt window (BENCH_RESPONSIVE_SECONDS online,
#     default 10; BENCH_RESPONSIVE_TRANSFERS of each transfer, default 5), and how long those
#     transfers take from the menu through the serial line's thread;
#   - the trend window: CPU per status read and resident memory growth over an hour of reads fed
#     at full speed, for each span (offscreen; one run each);
#   - the station service (brivonkt70d) with 50 subscribed clients and 10 clients asking
#     status.get 20 times a second for BENCH_STATION_SECONDS (default 20): its share of a core,
#     its resident memory, the time from a status read's reply at the simulator to its
#     notification at a client, the poll period at the simulator, and a stop's latency during a
#     settings.write_all (one run). BENCH_ONLY=station builds only what that needs and runs only it.
# Prints one table: each figure is the median of its runs. Exit status 0 also when a figure misses
# its target (that is a finding, not a failure of the benchmark); 1 when a measurement could not
# be taken. BENCH_KEEP=1 keeps the work folder with every tool's raw output (link-detail.txt: every
# write and read of one monitor tick, All Read and All Write, with its duration).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
idle_runs=${BENCH_IDLE_RUNS:-3}
idle_seconds=${BENCH_IDLE_SECONDS:-30}

only=${BENCH_ONLY:-}
build="$root/build/release"
"$root/scripts/setup.sh"
if [ "$only" = station ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT70_BUILD_TESTS=OFF \
        -DKT70_BUILD_TOOLS=ON >/dev/null
    cmake --build "$build" --target brivonkt70d brivonkt70-sim kt70-bench-station
else
    "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT70_BUILD_TESTS=OFF -DKT70_BUILD_TOOLS=ON
fi
tools="$build/tools"

work=$(mktemp -d /tmp/kt70-bench.XXXXXX)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    if [ "${BENCH_KEEP:-0}" = 1 ]; then
        echo "raw output kept in $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts a simulator on the link $1 with pacing $2 and waits for its device.
start_simulator() {
    "$build/src/sim/brivonkt70-sim" --link "$1" --baud "$2" < /dev/null > "$1.log" 2>&1 &
    pids+=($!)
    local _
    for _ in $(seq 100); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    echo "the simulator on $1 did not start" >&2
    cat "$1.log" >&2
    exit 1
}
start_simulator "$work/tty" 38400
start_simulator "$work/tty0" 0

mkdir -p "$work/cfg" "$work/xdg"
chmod 700 "$work/xdg"
export XDG_RUNTIME_DIR="$work/xdg"
# The event log and any records go to the work folder, not the user's data folder.
export XDG_DATA_HOME="$work/data"
cp "$root/lang/BrivonKT70.lng" "$work/cfg/"
printf '[BaudRate]\nComNum=1\n[Ports]\nCOM1=%s\n' "$work/tty" > "$work/cfg/BrivonKT70.ini"

# The value of key $2 in the key=value line $1.
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<< " $1"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "yes" when $1 <= $2 (or < with $3 = strict).
meets() { awk -v a="$1" -v b="$2" -v s="${3:-}" 'BEGIN {
    print ((s == "strict" ? a < b : a <= b) ? "yes" : "NO") }'; }

rows=()
row() { rows+=("$(printf '%-46s %12s %6s %10s  %s' "$1" "$2" "$3" "$4" "$5")"); }

link_exchanges() {
echo "== link: exchanges against the simulator paced at 38400 baud"
"$tools/kt70-bench-link" "$work/tty" --ticks $((runs * 3)) --runs "$runs" | tee "$work/link.txt"
# Every write and read of one run of each, with its duration, for looking into a figure.
"$tools/kt70-bench-link" "$work/tty" --detail --ticks 1 --runs 1 > "$work/link-detail.txt"
echo "== link: the same against the unpaced simulator (the program's own cost)"
"$tools/kt70-bench-link" "$work/tty0" --ticks $((runs * 3)) --runs "$runs" | tee "$work/link0.txt"
for exchange in monitor allread allwrite; do
    line=$(grep "exchange=$exchange " "$work/link.txt")
    ratio=$(field "$line" ratio)
    [ "$(field "$line" failures)" = 0 ] || { echo "$exchange failed" >&2; exit 1; }
    label="monitor tick"
    [ "$exchange" = allread ] && label="All Read"
    [ "$exchange" = allwrite ] && label="All Write"
    row "$label: time / wire time (sent+received)" "$ratio" "$(field "$line" runs)" "<= 1.10" \
        "$(meets "$ratio" 1.10)"
    row "  its time, ms ($(field "$line" sent)+$(field "$line" received) bytes)" \
        "$(field "$line" ms)" "$(field "$line" runs)" "" "wire $(field "$line" wire_ms) ms"
    line0=$(grep "exchange=$exchange " "$work/link0.txt")
    row "  its time against the unpaced simulator, ms" "$(field "$line0" ms)" \
        "$(field "$line0" runs)" "" "information"
done
}

startup() {
    local platform=$1
    echo "== start-up on $platform"
    "$tools/kt70-bench-startup" "$runs" "$tools/kt70-bench-startup-console" \
        "$tools/kt70-bench-startup-bare" --config-dir "$work/cfg" | tee "$work/startup-$platform.txt"
    local line
    line=$(grep '^startup ' "$work/startup-$platform.txt")
    row "start-up ($platform): console / bare window" "$(field "$line" time_ratio)" \
        "$(field "$line" runs)" "<= 1.5" "$(meets "$(field "$line" time_ratio)" 1.5)"
    row "  console, bare window, ms" "$(field "$line" console_ms) $(field "$line" bare_ms)" \
        "$(field "$line" runs)" "" "information"
    row "  CPU time to the window: console / bare" "$(field "$line" cpu_ratio)" \
        "$(field "$line" runs)" "" "$(field "$line" console_cpu_ms) / $(field "$line" bare_cpu_ms) ms"
    row "memory at start ($platform): console / bare" "$(field "$line" rss_ratio)" \
        "$(field "$line" runs)" "<= 1.5" "$(meets "$(field "$line" rss_ratio)" 1.5)"
    row "  console, bare window, VmRSS KiB" \
        "$(field "$line" console_rss_kib) $(field "$line" bare_rss_kib)" "$(field "$line" runs)" \
        "" "information"
}

idle() {
    local platform=$1 line percents=() i
    echo "== idle online on $platform, $idle_runs x $idle_seconds s"
    for i in $(seq "$idle_runs"); do
        "$tools/kt70-bench-idle" --config-dir "$work/cfg" --seconds "$idle_seconds" |
            tee -a "$work/idle-$platform.txt"
        line=$(tail -n 1 "$work/idle-$platform.txt")
        [ "$(field "$line" online)" = 1 ] || { echo "the console went offline" >&2; exit 1; }
        percents+=("$(field "$line" cpu_percent)")
    done
    local cpu
    cpu=$(median "${percents[@]}")
    row "idle online CPU ($platform), % of one core" "$cpu" "$idle_runs" "< 2" \
        "$(meets "$cpu" 2 strict)"
}

responsive() {
    local platform=$1 phase line
    echo "== event loop answer times on $platform"
    "$tools/kt70-bench-responsive" --bare --seconds "${BENCH_RESPONSIVE_SECONDS:-10}" |
        tee "$work/responsive-$platform.txt"
    "$tools/kt70-bench-responsive" --config-dir "$work/cfg" \
        --seconds "${BENCH_RESPONSIVE_SECONDS:-10}" \
        --transfers "${BENCH_RESPONSIVE_TRANSFERS:-5}" | tee -a "$work/responsive-$platform.txt"
    for phase in online allread allwrite bare; do
        line=$(grep "phase=$phase " "$work/responsive-$platform.txt")
        if [ "$phase" = bare ]; then
            row "event loop answer, bare window ($platform), ms" \
                "$(field "$line" p99_ms)" "$(field "$line" probes)" "" \
                "p99; median $(field "$line" median_ms), max $(field "$line" max_ms)"
            continue
        fi
        row "event loop answer, $phase ($platform): p99 ms" "$(field "$line" p99_ms)" \
            "$(field "$line" probes)" "<= 16" "$(meets "$(field "$line" p99_ms)" 16)"
        row "  maximum ms (median $(field "$line" median_ms), $(field "$line" late_percent) % late)" \
            "$(field "$line" max_ms)" \
            "$(field "$line" probes)" "<= 50" "$(meets "$(field "$line" max_ms)" 50)"
        if [ "$phase" != online ]; then
            # From the menu item to the end, online: the link's own run plus the tick that may
            # be under way, the guard's status read (All Write) and the progress window.
            row "  the whole $phase from the menu, ms" "$(field "$line" transfer_ms)" \
                "${BENCH_RESPONSIVE_TRANSFERS:-5}" "" \
                "link alone $(field "$(grep "exchange=$phase " "$work/link.txt")" ms) ms"
        fi
    done
}

trend() {
    local span line
    echo "== the trend window: an hour of status reads"
    for span in 1 10 60; do
        "$tools/kt70-bench-trend" --span "$span" | tee -a "$work/trend.txt"
        line=$(grep "span_min=$span " "$work/trend.txt")
        row "trend, ${span} min: % of a core at 500 ms" "$(field "$line" core_percent_at_tick)" 1 \
            "< 1" "$(meets "$(field "$line" core_percent_at_tick)" 1 strict)"
        row "  resident memory growth over the hour, KiB" "$(field "$line" rss_growth_kib)" 1 \
            "< 5120" "$(meets "$(field "$line" rss_growth_kib)" 5120 strict)"
    done
}

records() {
    local line
    echo "== recording with the trend shown: an hour of monitor ticks against the unpaced simulator"
    mkdir -p "$work/cfg0"
    cp "$root/lang/BrivonKT70.lng" "$work/cfg0/"
    printf '[BaudRate]\nComNum=1\n[Ports]\nCOM1=%s\n' "$work/tty0" > "$work/cfg0/BrivonKT70.ini"
    "$tools/kt70-bench-records" --config-dir "$work/cfg0" --ticks "${BENCH_RECORD_TICKS:-7200}" |
        tee "$work/records.txt"
    line=$(tr '\n' ' ' < "$work/records.txt")
    row "recording + trend: % of a core added at 500 ms" \
        "$(field "$line" added_core_percent_at_2_ticks_per_s)" 1 "< 1" \
        "$(meets "$(field "$line" added_core_percent_at_2_ticks_per_s)" 1 strict)"
    row "  resident memory growth over the hour, KiB" "$(field "$line" resident_growth_kib)" 1 \
        "< 5120" "$(meets "$(field "$line" resident_growth_kib)" 5120 strict)"
}

station() {
    local line
    echo "== station service: 50 subscribed clients, 10 asking status.get 20 times a second"
    mkdir -p "$work/station"
    "$tools/kt70-bench-station" --sim "$build/src/sim/brivonkt70-sim" \
        --daemon "$build/src/station/brivonkt70d" --work "$work/station" \
        --seconds "${BENCH_STATION_SECONDS:-20}" | tee "$work/station.txt"
    line=$(tr '\n' ' ' < "$work/station.txt")
    row "station: % of a core with 60 clients" "$(field "$line" station_core_percent)" 1 "< 2" \
        "$(meets "$(field "$line" station_core_percent)" 2 strict)"
    row "  resident memory, KiB" "$(field "$line" station_rss_kib)" 1 "< 20480" \
        "$(meets "$(field "$line" station_rss_kib)" 20480 strict)"
    line=$(grep station_notify_ms "$work/station.txt")
    row "  read at the simulator -> client, median ms" "$(field "$line" median)" 1 "" "information"
    row "  read at the simulator -> client, p99 ms" "$(field "$line" p99)" 1 "<= 5" \
        "$(meets "$(field "$line" p99)" 5)"
    line=$(grep station_poll_ms "$work/station.txt")
    row "  poll period at the simulator, mean ms" "$(field "$line" mean)" "$(field "$line" reads)" \
        "500 +- 5" "$(awk -v m="$(field "$line" mean)" 'BEGIN { print (m >= 495 && m <= 505) ? "yes" : "NO" }')"
    row "  poll period, standard deviation ms" "$(field "$line" sd)" "$(field "$line" reads)" "" \
        "min $(field "$line" min), max $(field "$line" max)"
    line=$(grep station_stop_ms "$work/station.txt")
    row "  stop during settings.write_all, ms" "$(field "$line" median)" "$(field "$line" runs)" \
        "<= 50" "$(meets "$(field "$line" max)" 50)"
    station_mqtt
}

# MQTT and metrics off and on under the same load (the clients above, every channel started anew
# every 2 s so that each read changes the state; when on, /metrics scraped once a second): the
# service's cost, and a read's way to its state message at a subscriber of a local mosquitto.
# Skipped without mosquitto.
station_mqtt() {
    local line off on port mport conf mqtt scraper
    if [ ! -x /usr/sbin/mosquitto ] || [ ! -x /usr/bin/mosquitto_sub ]; then
        echo "== station service with MQTT: skipped (no mosquitto, mosquitto-clients)"
        return
    fi
    echo "== station service with MQTT and metrics off and on: the same clients, channels kept running"
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    mport=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    conf="$work/mosquitto.conf"
    printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest none\n' \
        "$port" > "$conf"
    [ "$(id -u)" -eq 0 ] && echo "user root" >> "$conf"
    /usr/sbin/mosquitto -c "$conf" &
    mqtt=$!
    pids+=("$mqtt")
    sleep 0.5
    mkdir -p "$work/station-off" "$work/station-on"
    "$tools/kt70-bench-station" --sim "$build/src/sim/brivonkt70-sim" \
        --daemon "$build/src/station/brivonkt70d" --work "$work/station-off" --stops 0 \
        --keep-running 1 --seconds "${BENCH_STATION_SECONDS:-20}" | tee "$work/station-off.txt"
    # A scraper once a second, as a busy Prometheus would be.
    python3 -c 'import sys, time, urllib.request
while True:
    time.sleep(1)
    try:
        urllib.request.urlopen("http://127.0.0.1:" + sys.argv[1] + "/metrics", timeout=2).read()
    except OSError:
        pass' "$mport" &
    scraper=$!
    pids+=("$scraper")
    "$tools/kt70-bench-station" --sim "$build/src/sim/brivonkt70-sim" \
        --daemon "$build/src/station/brivonkt70d" --work "$work/station-on" --stops 0 \
        --keep-running 1 --mqtt-port "$port" --metrics-port "$mport" \
        --seconds "${BENCH_STATION_SECONDS:-20}" | tee "$work/station-on.txt"
    kill "$scraper" "$mqtt" 2>/dev/null
    wait "$scraper" "$mqtt" 2>/dev/null || true
    off=$(tr '\n' ' ' < "$work/station-off.txt")
    on=$(tr '\n' ' ' < "$work/station-on.txt")
    row "station, MQTT+metrics off: % of a core" "$(field "$off" station_core_percent)" 1 "" "information"
    row "station, MQTT+metrics on:  % of a core" "$(field "$on" station_core_percent)" 1 "" "information"
    row "  resident memory off, KiB" "$(field "$off" station_rss_kib)" 1 "" "information"
    row "  resident memory on, KiB" "$(field "$on" station_rss_kib)" 1 "" "information"
    line=$(grep station_mqtt_state_ms "$work/station-on.txt")
    row "  read at the simulator -> MQTT state, median ms" "$(field "$line" median)" \
        "$(field "$line" samples)" "" "information"
    row "  read at the simulator -> MQTT state, p99 ms" "$(field "$line" p99)" \
        "$(field "$line" samples)" "" "max $(field "$line" max)"
}

if [ "$only" = station ]; then
    station
    echo
    echo "== results ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
    printf '%-46s %12s %6s %10s  %s\n' "figure" "median" "runs" "target" "meets"
    printf '%s\n' "${rows[@]}"
    exit 0
fi

link_exchanges
QT_QPA_PLATFORM=offscreen startup offscreen
QT_QPA_PLATFORM=offscreen idle offscreen
QT_QPA_PLATFORM=offscreen responsive offscreen
QT_QPA_PLATFORM=offscreen trend
QT_QPA_PLATFORM=offscreen records
station

# The same under a real X server when one can be started.
if command -v Xvfb > /dev/null; then
    display=9
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -nolisten tcp > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$display" ]; then
        DISPLAY=":$display" QT_QPA_PLATFORM=xcb startup xcb
        DISPLAY=":$display" QT_QPA_PLATFORM=xcb idle xcb
        DISPLAY=":$display" QT_QPA_PLATFORM=xcb responsive xcb
    else
        echo "Xvfb did not start; xcb skipped"
    fi
fi

echo
echo "== results (medians; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-46s %12s %6s %10s  %s\n' "figure" "median" "runs" "target" "meets"
printf '%s\n' "${rows[@]}"
