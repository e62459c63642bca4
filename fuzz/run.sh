#!/usr/bin/env bash
# Runs the fuzz targets built in build/fuzz.
#   fuzz/run.sh check          every target once over its seeds and saved regressions, side
#                              by side (FUZZ_CHECK_JOBS, the processors)
#   fuzz/run.sh fuzz SECONDS   every target for SECONDS, at most FUZZ_JOBS (3) at a time;
#                              new corpus entries and findings stay under build/fuzz
set -uo pipefail
cd "$(dirname "$0")/.."
BIN=${FUZZ_BIN:-build/fuzz/fuzz}
WORK=${FUZZ_WORK:-build/fuzz/work}
# Memory per input stays within a fixed multiple of its size: new inputs are at most 4 KB (saved
# regressions may be longer).
OPTIONS=(-malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=10)

targets() {
    for source in fuzz/fuzz_*.cpp; do basename "$source" .cpp; done
}

# check_one TARGET: the target once over its seeds and saved regressions; prints its verdict.
check_one() {
    local t=$1
    local dirs=()
    for d in fuzz/corpus/$t fuzz/regressions/$t; do [ -d "$d" ] && dirs+=("$d"); done
    [ ${#dirs[@]} -eq 0 ] && return 0
    # A hang still fails, but a seed is given longer than a new input: many targets start
    # side by side here, and a slow machine must not fail the check.
    if "$BIN/$t" "${OPTIONS[@]}" -timeout=60 -artifact_prefix="$WORK/" -runs=0 -close_fd_mask=2 \
        "${dirs[@]}" >"$WORK/$t.check.log" 2>&1; then
        echo "fuzz-check $t: ok"
    else
        echo "fuzz-check $t: FAILED (see $WORK/$t.check.log)"
        tail -n 20 "$WORK/$t.check.log"
        return 1
    fi
}

# The targets run side by side, FUZZ_CHECK_JOBS (the processors) at a time; each verdict is
# printed whole when its target ends.
check() {
    local jobs=${FUZZ_CHECK_JOBS:-$(nproc)}
    local failed=0 verdicts
    verdicts=$(mktemp -d)
    for t in $(targets); do
        (check_one "$t" >"$verdicts/$t" 2>&1 || touch "$verdicts/$t.failed"; cat "$verdicts/$t") &
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    done
    wait
    ls "$verdicts"/*.failed >/dev/null 2>&1 && failed=1
    rm -rf "$verdicts"
    return $failed
}

run_one() {
    local t=$1 seconds=$2
    mkdir -p "$WORK/corpus/$t" "$WORK/findings/$t"
    local seeds=()
    for d in fuzz/corpus/$t fuzz/regressions/$t; do [ -d "$d" ] && seeds+=("$d"); done
    "$BIN/$t" "${OPTIONS[@]}" -max_len=4096 -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=2 \
        -artifact_prefix="$WORK/findings/$t/" "$WORK/corpus/$t" "${seeds[@]}" >"$WORK/$t.log" 2>&1
    local rc=$?
    local stats
    stats=$(grep -E "stat::(number_of_executed_units|average_exec_per_sec)" "$WORK/$t.log" |
        awk '{print $2}' | paste -sd' ')
    local cov
    cov=$(grep -oE "cov: [0-9]+ ft: [0-9]+" "$WORK/$t.log" | tail -n 1)
    if [ $rc -eq 0 ]; then
        echo "fuzz $t: clean; runs, exec/s: $stats; $cov"
    else
        echo "fuzz $t: FOUND a fault (exit $rc); findings in $WORK/findings/$t, log $WORK/$t.log"
    fi
    return $rc
}

mkdir -p "$WORK"
case "${1:-}" in
check) check ;;
fuzz)
    seconds=${2:-60}
    jobs=${FUZZ_JOBS:-3}
    failed=0
    for t in $(targets); do
        run_one "$t" "$seconds" &
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    done
    wait
    # A finding of this run or an earlier one not yet looked at fails the run.
    ls "$WORK"/findings/*/* >/dev/null 2>&1 && failed=1
    exit $failed
    ;;
*)
    echo "usage: $0 check | fuzz SECONDS" >&2
    exit 2
    ;;
esac
