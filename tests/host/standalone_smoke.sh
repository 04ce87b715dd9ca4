#!/usr/bin/env bash
# Starts the built standalone program on a virtual X display of its own, checks that
# its window appears and that it keeps running, then ends it the three ways a desktop does: the window's close
# button (a WM_DELETE_WINDOW message), SIGINT and SIGTERM, and once more after a short session of mouse input
# closed in the middle of a drag. It must never end by a crash signal.
#   standalone_smoke.sh <standalone program> <X11Window helper> [folder for a screenshot of the window]
set -uo pipefail

app="$1"
tool="$2"
shots="${3:-}"

# A display of its own: the session moves the server's pointer, which must not disturb GUI tests running beside
# it on a shared display, nor their windows take its clicks.
if [ -z "${BREVARO_OWN_DISPLAY:-}" ]; then
    BREVARO_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

# The program keeps its settings in the user's folders: give it empty ones.
home="$(mktemp -d /tmp/brevaro-standalone.XXXXXX)"
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2> /dev/null; rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

failures=0

# Without a window manager the server lacks the atoms of the close protocol, and the program looks them up
# once, when it starts: a stand-in keeps them alive for the whole test.
"$tool" hold > "$home/hold.out" &
holder=$!
until grep -q ready "$home/hold.out" 2> /dev/null; do
    kill -0 "$holder" 2> /dev/null || { echo "FAIL: no X display"; exit 1; }
    sleep 0.1
done

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# $1: how to end it (close, int, term); $2: the exit statuses accepted, space-separated
run_case()
{
    local how="$1" accepted="$2" log="$home/$1.log"
    echo "--- ending by $how"
    "$app" > "$log" 2>&1 &
    local pid=$!

    if ! "$tool" wait Brevaro 30; then
        fail "$how: no window titled Brevaro within 30 s"
        kill -KILL "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
        cat "$log"
        return
    fi
    sleep 3
    # The window as a person sees it, once: a test artefact to look at, not compared with anything.
    if [ "$how" = close ] && [ -n "$shots" ]; then
        mkdir -p "$shots"
        import -window root "$shots/standalone-window.png" 2> /dev/null || echo "no screenshot taken"
    fi
    if ! kill -0 "$pid" 2> /dev/null; then
        fail "$how: the program ended on its own"
        wait "$pid"
        echo "status $?"
        cat "$log"
        return
    fi

    case "$how" in
        close) "$tool" close Brevaro || fail "close: the window could not be asked to close" ;;
        session) "$tool" session Brevaro || fail "session: the window could not be driven" ;;
        int) kill -INT "$pid" ;;
        term) kill -TERM "$pid" ;;
    esac

    local waited=0
    while kill -0 "$pid" 2> /dev/null && [ "$waited" -lt 200 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2> /dev/null; then
        fail "$how: still running 20 s later"
        kill -KILL "$pid" 2> /dev/null
    fi
    local status=0
    wait "$pid" || status=$?
    echo "exit status $status"

    case " $accepted " in
        *" $status "*) ;;
        *)
            fail "$how: exit status $status, expected one of: $accepted"
            cat "$log"
            ;;
    esac
    if "$tool" wait Brevaro 0.1; then
        fail "$how: the window is still there"
    fi
}

run_case close "0"
run_case int "0"
# SIGTERM keeps its default meaning (end at once, status 128 + 15); a clean quit is accepted too.
run_case term "0 143"
# A short session through the X server's mouse (a menu, two drags), closed while a drag still holds the button.
rm -f "$HOME/.config/Brevaro.settings"
run_case session "0"
grep -q filterState "$HOME/.config/Brevaro.settings" 2> /dev/null \
    || fail "session: the program's settings file holds no state afterwards"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "standalone program started, showed its window, took a session and quit cleanly four ways"
