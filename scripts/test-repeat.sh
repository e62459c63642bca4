#!/usr/bin/env bash
# Runs each test binary of a build whole, in one process, shuffled, twice: tests must not depend
# on their order nor on running once. The binaries run side by side, as CTest runs their shards,
# each printing its output when it ends; the windowed tests, which type keys into windows, run
# afterwards on their own, as CTest runs them.
#   scripts/test-repeat.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=$1/tests
seed=$(( $(date +%s) % 99999 + 1 ))
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
declare -A runs

command_for() {
    local t=$1
    set -- "$t" --gtest_repeat=2 --gtest_shuffle --gtest_random_seed=$seed --gtest_brief=1
    case $t in *_windowed_tests|*_program_tests) set -- "$root/scripts/with-xvfb.sh" "$@";; esac
    printf '%q ' "$@"
}

# start BINARY: runs it in the background; its log and exit status go under $logs.
start() {
    local name
    name=$(basename "$1")
    (
        began=$SECONDS
        eval "$(command_for "$1")" >"$logs/$name.log" 2>&1
        echo "$? $((SECONDS - began))" >"$logs/$name.status"
    ) &
    runs[$name]=$!
}

# report BINARY: waits for its run to end, prints its output and tells whether it passed.
report() {
    local name status took
    name=$(basename "$1")
    wait "${runs[$name]}"
    read -r status took <"$logs/$name.status"
    echo "$(command_for "$1")"
    cat "$logs/$name.log"
    echo "test-repeat $name: $([ "$status" -eq 0 ] && echo passed || echo "FAILED ($status)") in ${took}s"
    if [ "$status" -ne 0 ]; then
        # Kept for the summary at the end, where a log's tail shows it.
        {
            echo "test-repeat $name: FAILED ($status)"
            grep -E '^\[  FAILED  \]|ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|Failure$' \
                "$logs/$name.log" | sort -u | head -40
        } >>"$logs/summary"
    fi
    return "$status"
}

together=()
alone=()
for t in "$tests"/vek_*_tests; do
    case $t in *_windowed_tests) alone+=("$t");; *) together+=("$t");; esac
done

failed=0
for t in "${together[@]}"; do start "$t"; done
for t in "${together[@]}"; do report "$t" || failed=1; done
for t in "${alone[@]}"; do
    start "$t"
    report "$t" || failed=1
done
if [ -s "$logs/summary" ]; then
    echo "=== test-repeat: what failed"
    cat "$logs/summary"
fi
exit $failed
