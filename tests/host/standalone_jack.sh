#!/usr/bin/env bash
# Starts the built standalone program against a JACK server of the test's own (the dummy driver, under a
# server name no one else uses) and reads the ports it registered, as every JACK patchbay lists them: they must
# carry the product's name. Where no JACK server can start here, the test says why and is skipped (status 77).
#   standalone_jack.sh <standalone program>
# Needs an X display (the program does not start without one): CTest runs it through support/own-display.sh.
set -uo pipefail

app="$1"
skip=77

for tool in jackd jack_lsp; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (Debian package jackd2)"
        exit "$skip"
    fi
done

# The program keeps its device choice in the user's folders: give it empty ones, with a settings file that
# picks JACK (by default it takes the first device type, ALSA).
home="$(mktemp -d /tmp/brevaro-jack.XXXXXX)"
server="brevaro-test-$$"
jack=""
program=""
cleanup()
{
    [ -n "$program" ] && kill -KILL "$program" 2> /dev/null && wait "$program" 2> /dev/null
    [ -n "$jack" ] && kill -TERM "$jack" 2> /dev/null && wait "$jack" 2> /dev/null
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$home/.config"
cat > "$home/.config/Brevaro.settings" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
EOF

jackd --no-realtime --name "$server" -d dummy -r 48000 -p 256 > "$home/jackd.log" 2>&1 &
jack=$!
# However long a loaded machine takes: the server answers once it runs, or ends when it cannot.
until jack_lsp > /dev/null 2>&1; do
    if ! kill -0 "$jack" 2> /dev/null; then
        echo "SKIP: no JACK server could start here:"
        cat "$home/jackd.log"
        exit "$skip"
    fi
    sleep 0.1
done

"$app" > "$home/program.log" 2>&1 &
program=$!

# Every port but the dummy driver's own, once the program's four (stereo in and out) are there.
ports=""
while kill -0 "$program" 2> /dev/null; do
    ports="$(jack_lsp 2> /dev/null | grep -v '^system:' | sort)"
    [ "$(printf '%s\n' "$ports" | grep -c .)" -ge 4 ] && break
    sleep 0.1
done

expected="$(printf '%s\n' Brevaro:in_1 Brevaro:in_2 Brevaro:out_1 Brevaro:out_2)"
if [ "$ports" != "$expected" ]; then
    echo "FAIL: the standalone program's JACK ports are:"
    printf '%s\n' "${ports:-(none)}"
    echo "expected:"
    printf '%s\n' "$expected"
    echo "--- program output"
    cat "$home/program.log"
    exit 1
fi
echo "the standalone program registered with JACK as Brevaro:"
printf '%s\n' "$ports"
