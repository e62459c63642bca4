#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (1280 x 1024, 24 bits). The X server picks a
# free display number itself and reports it, so any number of these can start at once (the
# display-number search of "xvfb-run -a" races between processes that start together).
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/log" &
server=$!
if ! read -r -t 20 number <"$work/display"; then
    echo "with-xvfb: the X server did not start" >&2
    cat "$work/log" >&2
    kill "$server" 2>/dev/null
    exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
