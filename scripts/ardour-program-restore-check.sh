#!/usr/bin/env bash
# Manual check in a real host, not part of the tests: a project in Ardour 7 (Debian's `ardour` package, headless
# through its luasession tool and the Dummy backend) with the plug-in on the master bus, program 5 "Membrane Wash"
# chosen, Mix then turned up to 1.0 and the project saved. On reopening, Ardour chooses the saved program again and
# then restores the plug-in's state; the Mix read back must be 1.0, not the program's 0.35.
#
#   scripts/ardour-program-restore-check.sh [path/to/Brevaro.vst3]
#
# Defaults to the bundle in build/. Everything Ardour writes (its settings, plug-in cache and the project) goes to
# a temporary folder that is removed afterwards. Prints the values read and exits non-zero when Mix is not 1.0.
set -euo pipefail
cd "$(dirname "$0")/.."

bundle="$(realpath "${1:-build/Brevaro_artefacts/Release/VST3/Brevaro.vst3}")"
lua=/usr/bin/ardour7-lua
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$lua" ] || [ ! -x "$scanner" ]; then
    echo "needs Debian's ardour package (apt-get install ardour)" >&2
    exit 2
fi
if [ ! -d "$bundle" ]; then
    echo "no VST3 bundle at $bundle" >&2
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vst3" "$work/config" "$work/cache"
cp -r "$bundle" "$work/vst3/"
# Ardour trusts a cache entry only when it is newer than the module, to the second.
find "$work/vst3" -exec touch -d '1 minute ago' {} +
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VST3_PATH="$work/vst3"
export BREVARO_SESSION_DIR="$work/session"

# luasession reads only the plug-in cache, which the scanner writes (keyed on the bundle's absolute path).
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -q "$work/vst3/$(basename "$bundle")"

cat > "$work/common.lua" <<'EOF'
function mix_index (plugin)
  for i = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_label (plugin:nth_parameter (i, false)) == "Mix" then return i end
  end
  error ("no Mix parameter")
end
function read_mix (proc, index)
  return (ARDOUR.LuaAPI.get_processor_param (proc, index, true))
end
EOF

cat > "$work/create.lua" <<'EOF'
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (os.getenv ("BREVARO_SESSION_DIR"), "check", 48000), "no session")
local proc = ARDOUR.LuaAPI.new_plugin (Session, "Brevaro", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Ardour does not know the plug-in")
assert (Session:master_out ():add_processor_by_index (proc, 0, nil, true))
local plugin = proc:to_insert ():plugin (0)
local mix = mix_index (plugin)
assert (plugin:load_preset (plugin:preset_by_uri ("VST3-P:" .. plugin:unique_id () .. ":0005")))
ARDOUR.LuaAPI.usleep (300000)
print ("Mix after choosing Membrane Wash: " .. read_mix (proc, mix))
ARDOUR.LuaAPI.set_processor_param (proc, mix, 1.0)
ARDOUR.LuaAPI.usleep (300000)
print ("Mix after the edit: " .. read_mix (proc, mix))
Session:save_state ("", false, false, false, false, false)
close_session ()
EOF

cat > "$work/reopen.lua" <<'EOF'
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (os.getenv ("BREVARO_SESSION_DIR"), "check"), "no session")
local proc = Session:master_out ():nth_plugin (0)
assert (not proc:isnil (), "the plug-in is missing from the project")
local mix = mix_index (proc:to_insert ():plugin (0))
ARDOUR.LuaAPI.usleep (1000000) -- let the engine run blocks
print ("Mix after reopening: " .. read_mix (proc, mix))
close_session ()
EOF

cat "$work/common.lua" "$work/create.lua" > "$work/create-all.lua"
cat "$work/common.lua" "$work/reopen.lua" > "$work/reopen-all.lua"
# Ardour's own messages only when a step fails.
run () {
    if ! "$lua" "$1" > "$work/log" 2>&1 || ! grep -q '^Mix' "$work/log"; then
        cat "$work/log" >&2
        exit 2
    fi
    grep '^Mix' "$work/log"
}
run "$work/create-all.lua"
result="$(run "$work/reopen-all.lua")"
echo "$result"
case "$result" in
    *": 1.0") echo "the edit survived" ;;
    *) echo "the edit was lost" >&2; exit 1 ;;
esac
