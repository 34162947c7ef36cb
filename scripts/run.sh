#!/usr/bin/env bash
# Installs what is missing, builds the programs and runs the console.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/release"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT70_BUILD_TESTS=OFF

echo "Built the core library in $build. The console is not built yet."
