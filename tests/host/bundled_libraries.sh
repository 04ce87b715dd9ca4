#!/usr/bin/env bash
# Each deliverable must find every library it needs, and the engine's vector maths library in its own folder
# rather than on the build machine, since a user's machine need not have it installed.
set -u
status=0
for binary in "$@"; do
    folder="$(cd "$(dirname "$binary")" && pwd)"
    listing="$(ldd "$binary")" || { echo "ldd failed on $binary"; status=1; continue; }
    if grep -q "not found" <<<"$listing"; then
        echo "$binary lacks libraries:"; grep "not found" <<<"$listing"; status=1
    fi
    sleef="$(grep -o 'libsleef[^ ]* => [^ ]*' <<<"$listing" | awk '{print $3}')"
    if [ -n "$sleef" ] && [ "$(cd "$(dirname "$sleef")" && pwd)" != "$folder" ]; then
        echo "$binary takes SLEEF from $sleef instead of its own folder"; status=1
    fi
done
exit "$status"
