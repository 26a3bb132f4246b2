#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers with clang in their own build
# directory (build-fuzz/, or $DORVEX_FUZZ_BUILD_DIR) and runs each for
# SECONDS (default 30) from the seed corpus the build writes, within 512 MB
# (-rss_limit_mb, -malloc_limit_mb). A crash, a leak, an allocation over the
# limit or an input that takes over 30 s fails the run: the input is kept
# as build-fuzz/artifacts/TARGET-*, and the script exits non-zero.
#   tools/run-fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEX_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-30}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "Usage: tools/run-fuzz.sh [SECONDS] [TARGET...]" >&2
    exit 2
fi

"$root/tools/install-deps.sh"
fuzz_packages=(clang-14 libclang-rt-14-dev)
missing=()
for p in "${fuzz_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -DDORVEX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

read -r -a targets <<<"$(cat "$build/fuzz-targets.txt" | tr ';' ' ')"
if [ $# -gt 0 ]; then
    targets=("$@")
fi
mkdir -p "$build/artifacts" "$build/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32:detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-print_suppressions=0}
export QT_QPA_PLATFORM=offscreen

failed=()
printf '%-22s %12s %8s  %s\n' target executions "exec/s" result
for target in "${targets[@]}"; do
    # New inputs go to a working folder; the seeds stay as the build wrote them.
    work="$build/work/$target"
    mkdir -p "$work"
    log="$build/logs/$target.log"
    status=0
    "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=512 -timeout=30 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$work" "$build/corpus/$target" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    if [ "$status" -eq 0 ]; then
        result=ok
    else
        result="FAILED (exit $status): $(grep -m1 -E 'ERROR|SUMMARY|==[0-9]+==' "$log" || echo "see $log")"
        failed+=("$target")
    fi
    printf '%-22s %12s %8s  %s\n' "$target" "${runs:-?}" "${speed:-?}" "$result"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
    echo "Fuzzing found a fault in: ${failed[*]} (logs in $build/logs, inputs in $build/artifacts)" >&2
    exit 1
fi
echo "Fuzzing: ${#targets[@]} targets, ${seconds} s each, no fault found"
echo "fuzz: ${#targets[@]} passed, 0 failed"
