#!/usr/bin/env bash
# Runs a command under the openbox window manager on the display named by DISPLAY (for instance
# one that scripts/with-xvfb.sh started): openbox runs a start-up command once it manages the
# display, which tells this script to go on; openbox stops with the command.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openbox --sm-disable --startup "touch $work/ready" >"$work/log" 2>&1 &
manager=$!
for _ in $(seq 200); do
    [ -e "$work/ready" ] && break
    if ! kill -0 "$manager" 2>/dev/null; then break; fi
    sleep 0.1
done
if [ ! -e "$work/ready" ]; then
    echo "with-openbox: the window manager did not start" >&2
    cat "$work/log" >&2
    kill "$manager" 2>/dev/null
    exit 1
fi
"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit $status
