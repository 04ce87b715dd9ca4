#!/usr/bin/env bash
# Runs one test command on an X display of its own. Tests that show windows, open menus or drive the
# pointer through the X server would otherwise meet each other's windows, pointer and focus when CTest runs
# them side by side on one shared display. The server picks a free display number itself (-displayfd), so
# parallel starts cannot collide.
set -u

number_file="$(mktemp)"
trap 'rm -f "$number_file"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" 2>/dev/null &
server=$!

# However long a loaded machine takes: the server writes its number once it is ready, or ends.
until [ -s "$number_file" ]; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "own-display: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.05
done
display_number="$(tr -dc '0-9' < "$number_file")"
if [ -z "$display_number" ]; then
    echo "own-display: Xvfb gave no display number" >&2
    kill "$server" 2>/dev/null
    exit 1
fi

DISPLAY=":$display_number" "$@"
status=$?

kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
