#!/usr/bin/env bash
# Installs what is missing, checks the code's format, builds everything with AddressSanitizer and
# UBSan (warnings are errors), runs every test, runs the threaded tests again under
# ThreadSanitizer, fuzzes each fuzz target for a short while, then builds the Debian package and
# checks it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# clang and its runtime libraries build the fuzz targets; clang-format checks the layout; Xvfb
# and openbox give the drills on what the screen shows a display with a window manager; scdoc,
# librsvg2-bin, dpkg-dev and fakeroot build the package, lintian, desktop-file-utils and
# appstream check it; prometheus (the server and promtool) scrapes the station service's metrics;
# mosquitto, mosquitto-clients and openssl give the station's MQTT tests a real broker with TLS.
"$root/scripts/setup.sh" clang libclang-rt-14-dev clang-format-14 xvfb openbox \
    scdoc librsvg2-bin dpkg-dev fakeroot lintian desktop-file-utils appstream prometheus \
    mosquitto mosquitto-clients openssl

# The code as .clang-format lays it out, before anything is built.
"$root/scripts/check-format.sh"

build="$root/build/asan"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DKT70_SANITIZE=ON -DKT70_WERROR=ON

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# The serial line's thread, the window tests that drive it (app_line_tests: the monitor cycle,
# the transfers, the questions, the record menu, the port chosen while the line opens) and the
# station service once more under ThreadSanitizer, in a tree of its own that builds the threaded
# tests only.
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKT70_TSAN=ON -DKT70_WERROR=ON \
    -DKT70_BUILD_TOOLS=OFF >/dev/null
cmake --build "$tsan" --target thread_tests app_line_tests station_tests
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/thread/thread_tests"
# Qt and GLib are not instrumented: tests/tsan.supp says which of their own doings TSan ignores.
TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/tsan.supp" "$tsan/tests/app/app_line_tests"
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/station/station_tests"

# A short fuzz run of every fuzz target on top of the replay of their stored inputs above; longer
# runs: scripts/fuzz.sh SECONDS.
"$root/scripts/fuzz.sh" 30

# The Debian package (a Release build of the programs in a tree of its own), then lintian, the
# desktop entry, the metainfo and the unpacked programs.
"$root/scripts/package.sh"
"$root/scripts/check-package.sh"
