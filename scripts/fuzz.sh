#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) in build/fuzz and runs each one
# for SECONDS (default 60) on its seed corpus and its kept crash inputs:
#
#     scripts/fuzz.sh [SECONDS] [TARGET...]      TARGET: fuzz_reply fuzz_settings_file
#                                                        fuzz_ini_language fuzz_cli_args
#                                                        fuzz_station_request
#
# The seed is fixed (KT70_FUZZ_SEED, default 1) and printed, so a run can be repeated. Inputs the
# fuzzer finds go to build/fuzz/corpus/<target>, never into the repository; later runs start
# from them too. On a crash, leak, hang or broken property the script stops with a non-zero exit
# and prints the path of the input; copy it to fuzz/regressions/<target>/ to keep it replayed by
# the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"

seconds=${1:-60}
shift || true
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [SECONDS] [TARGET...]" >&2
    exit 2
fi
seed=${KT70_FUZZ_SEED:-1}

# Longest input per target: a full monitor read is two replies of about 700 bytes together; a
# settings file of 136 records is about 5.5 KB and the language file about 5 KB, and inputs a
# little longer than those leave room for extra and repeated records and sections; a command line
# is a few dozen bytes; a station request with a whole settings object is about 8 KB.
declare -A max_len=(
    [fuzz_reply]=2048
    [fuzz_settings_file]=8192
    [fuzz_ini_language]=8192
    [fuzz_cli_args]=1024
    [fuzz_station_request]=16384
)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_reply fuzz_settings_file fuzz_ini_language fuzz_cli_args fuzz_station_request)
for target in "${targets[@]}"; do
    if [ -z "${max_len[$target]:-}" ]; then
        echo "unknown target $target (one of: ${!max_len[*]})" >&2
        exit 2
    fi
done

"$root/scripts/setup.sh" clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKT70_FUZZ=ON -DKT70_BUILD_GUI=OFF -DKT70_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

# The targets that read and write files do it in a folder of their own under TMPDIR; memory is
# much faster than a disk for a file synced on every save.
scratch=$(mktemp -d "$([ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/kt70-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

echo "fuzzing ${targets[*]} for $seconds s each, seed $seed"
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    log="$build/logs/$target.log"
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    seeds=("$root/fuzz/corpus/$target")
    [ -d "$root/fuzz/regressions/$target" ] && seeds+=("$root/fuzz/regressions/$target")
    before=$(date +%s)
    status=0
    # -timeout reports an input that runs for more than 25 s as a hang.
    "$build/fuzz/$target" -seed="$seed" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
        -timeout=25 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
    elapsed=$(($(date +%s) - before))
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log" >&2
        input=$(grep -o "Test unit written to .*" "$log" | tail -n 1 | cut -d' ' -f5- || true)
        echo "$target FAILED (exit $status, seed $seed); input: ${input:-none written}; log: $log" >&2
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} runs in ${elapsed} s ($((${runs:-0} / (elapsed > 0 ? elapsed : 1))) exec/s), corpus $(find "$corpus" -type f | wc -l) files"
done
