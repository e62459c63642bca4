#!/usr/bin/env bash
# Runs each test binary of a build whole, in one process, shuffled, twice: tests must not depend
# on their order nor on running once. The binaries run side by side, as CTest runs their shards,
# each printing its output when it ends; the windowed tests, which type keys into windows, run one
# after another once at most a quarter of the processors are still busy with the others (on a
# busy machine the keys reach a menu late). A binary still running after TEST_REPEAT_LIMIT
# seconds (1200 unless set; the slowest takes a few minutes on a loaded machine) is hung: the
# stacks of its threads are printed, it is ended with all it started, and it fails the step.
#   scripts/test-repeat.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=$1/tests
seed=$(( $(date +%s) % 99999 + 1 ))
limit=${TEST_REPEAT_LIMIT:-1200}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
declare -A runs

command_for() {
    local t=$1
    set -- "$t" --gtest_repeat=2 --gtest_shuffle --gtest_random_seed=$seed --gtest_brief=1
    # As under CTest: a binary without a virtual display of its own gets a display no server has.
    case $t in
        *_wm_windowed_tests) set -- "$root/scripts/with-xvfb.sh" "$root/scripts/with-openbox.sh" "$@";;
        *_windowed_tests|*_program_tests) set -- "$root/scripts/with-xvfb.sh" "$@";;
        *) set -- env DISPLAY=:65535 "$@";;
    esac
    printf '%q ' "$@"
}

# stacks GROUP: the threads' stacks of each test binary in the process group, from gdb.
stacks() {
    local pid exe
    for pid in $(pgrep -g "$1"); do
        exe=$(readlink "/proc/$pid/exe") || continue
        case $(basename "$exe") in vek_*_tests) ;; *) continue;; esac
        echo "=== process $pid ($exe)"
        timeout 300 gdb -p "$pid" -batch -nx -ex 'thread apply all bt' 2>&1 |
            grep -E '^(Thread|#)' | head -n 2000
    done
}

# limited BINARY: runs it in a process group of its own (with the X server it may start); when
# it has not ended within the limit, prints its stacks, ends the group and answers 124.
limited() {
    local group
    setsid bash -c "$(command_for "$1")" &
    group=$!
    if timeout "$limit" tail --pid="$group" -f /dev/null; then
        wait "$group"
        return
    fi
    echo "test-repeat $(basename "$1"): HUNG: still running after ${limit}s (TEST_REPEAT_LIMIT);" \
        "the stacks of its threads follow, then it is ended"
    stacks "$group"
    kill -TERM -- "-$group" 2>/dev/null
    timeout 30 tail --pid="$group" -f /dev/null || kill -KILL -- "-$group" 2>/dev/null
    wait "$group"
    return 124
}

# run_one BINARY: runs it; its log and exit status (with its seconds) go under $logs.
run_one() {
    local name began=$SECONDS
    name=$(basename "$1")
    limited "$1" >"$logs/$name.log" 2>&1
    echo "$? $((SECONDS - began))" >"$logs/$name.status"
}

# start BINARY: runs it in the background.
start() {
    run_one "$1" &
    runs[$(basename "$1")]=$!
}

# unfinished: how many of the binaries run side by side have not ended yet.
unfinished() {
    local n=0 t
    for t in "${together[@]}"; do [ -e "$logs/$(basename "$t").status" ] || n=$((n + 1)); done
    echo "$n"
}

# report BINARY: waits for its run to end, prints its output and tells whether it passed.
report() {
    local name status took
    name=$(basename "$1")
    wait "${runs[$name]}" 2>/dev/null # the windowed binaries share one run: waited for once
    read -r status took <"$logs/$name.status"
    echo "$(command_for "$1")"
    cat "$logs/$name.log"
    echo "test-repeat $name: $([ "$status" -eq 0 ] && echo passed || echo "FAILED ($status)") in ${took}s"
    if [ "$status" -ne 0 ]; then
        # Kept for the summary at the end, where a log's tail shows it.
        {
            echo "test-repeat $name: FAILED ($status)"
            grep -E '^\[  FAILED  \]|ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|Failure$|HUNG:' \
                "$logs/$name.log" | sort -u | head -40
            # A leak's first records with their stacks, which name what was kept.
            awk '/ERROR: LeakSanitizer/ { n = 40 } n && n-- && NF' "$logs/$name.log" | tail -n +2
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
busy_limit=$(($(nproc) / 4))
while [ "$(unfinished)" -gt "$busy_limit" ]; do sleep 1; done
(for t in "${alone[@]}"; do run_one "$t"; done) &
chain=$!
for t in "${alone[@]}"; do runs[$(basename "$t")]=$chain; done
for t in "${together[@]}" "${alone[@]}"; do report "$t" || failed=1; done
if [ -s "$logs/summary" ]; then
    echo "=== test-repeat: what failed"
    cat "$logs/summary"
fi
exit $failed
