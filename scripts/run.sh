#!/usr/bin/env bash
# Installs what is missing, builds the programs, starts the simulated controller on a
# pseudo-terminal and opens the console with that simulator as COM1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/release"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT70_BUILD_TESTS=OFF

# The demo keeps its own program folder: the INI maps COM1 to the simulator's device link.
demo="$root/build/demo"
mkdir -p "$demo"
cp "$root/lang/BrivonKT70.lng" "$demo/BrivonKT70.lng"
device="$demo/ttyBrivonKT70"
if [ ! -f "$demo/BrivonKT70.ini" ]; then
    printf '[BaudRate]\nComNum=1\n[Ports]\nCOM1=%s\n' "$device" > "$demo/BrivonKT70.ini"
fi

"$build/src/sim/brivonkt70-sim" --link "$device" > "$demo/simulator.log" 2>&1 < /dev/null &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -e "$device" ] && break
    kill -0 "$simulator" 2>/dev/null || { cat "$demo/simulator.log" >&2; exit 1; }
    sleep 0.1
done

echo "Simulated controller on $(readlink "$device") (COM1). Go online: 通信 > オンライン."
"$build/src/app/brivonkt70" --config-dir "$demo"
