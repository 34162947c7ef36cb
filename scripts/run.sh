#!/usr/bin/env bash
# Installs what is missing, builds the programs, starts the simulated controller on a
# pseudo-terminal and opens the console with that simulator as COM1.
#   scripts/run.sh [--lang ja|en]
# --lang puts that language file into the demo's program folder (build/demo); without it the
# folder keeps the language file it has (one copied there by hand too), Japanese at first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

language=
while [ $# -gt 0 ]; do
    case $1 in
    --lang) language=${2:-}; shift 2 || shift ;;
    --lang=*) language=${1#--lang=}; shift ;;
    -h | --help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument '$1' (see run.sh --help)" >&2; exit 2 ;;
    esac
done
case $language in
'') ;;
ja) source_language="$root/lang/BrivonKT70.lng" ;;
en) source_language="$root/lang/BrivonKT70.en.lng" ;;
*) echo "run.sh: --lang takes ja or en, not '$language'" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh"

build="$root/build/release"
# The demo needs the three programs only, not the developer tools.
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT70_BUILD_TESTS=OFF -DKT70_BUILD_TOOLS=OFF

# The demo keeps its own program folder: the INI maps COM1 to the simulator's device link.
demo="$root/build/demo"
mkdir -p "$demo"
if [ -n "$language" ]; then
    cp "$source_language" "$demo/BrivonKT70.lng"
elif [ ! -f "$demo/BrivonKT70.lng" ]; then
    cp "$root/lang/BrivonKT70.lng" "$demo/BrivonKT70.lng"
fi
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

if grep -q '^0000=JPN' "$demo/BrivonKT70.lng"; then
    online="通信 > オンライン"
else
    online="Communication > Online"
fi
echo "Simulated controller on $(readlink "$device") (COM1). Go online: $online."
"$build/src/app/brivonkt70" --config-dir "$demo"
