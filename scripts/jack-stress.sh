#!/usr/bin/env bash
# Runs the JACK close stress program of a build (tests/objects/jack_stress.cpp): audio device
# wrappers open, play, rescan, replace and free JACK devices on several threads at once against a
# private server, each close racing the notices of the clients opened and closed just before it.
# It exits 2 when a step hangs (the threads' stacks go to jack-stress-hang-PID.txt in the working
# folder) and 0 when every round ended. Churners are processes of plain JACK clients opening and
# closing beside it: the library can hang those by itself, and their notices reach the wrapper's
# clients at moments nothing in this process orders.
#   scripts/jack-stress.sh BUILD_DIR [seconds [threads [churners]]]   defaults: 60 s, 2, 0
set -uo pipefail
build=$1
shift
exec "$build/tests/vek_jack_stress" "$@"
