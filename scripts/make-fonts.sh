#!/usr/bin/env bash
# Rebuilds the six embedded fonts in assets/fonts/ from their npm packages (pinned versions), so the
# committed TTF files can be checked or refreshed. The build itself never runs this: it needs the npm
# registry, Debian's woff2 (woff2_decompress) and python3-fonttools.
#
# - Hanken Grotesk, Josefin Sans, Orbitron, Bitter and EB Garamond: the variable "latin" woff2 files
#   of the Fontsource packages, turned back into TrueType.
# - Bitter and Josefin Sans default to their thinnest weight; text is drawn at a variable font's default
#   instance, so both are re-instanced to start at 400 while staying variable. The re-instanced Josefin
#   Sans is a modified version under the OFL and may not keep its Reserved Font Name "Josefin Sans":
#   it is renamed "Kovo Josefin".
# - Chakra Petch: the static Regular TrueType file of the Expo Google Fonts package, unchanged.
# Each font's folder gets an OFL.txt: the font's own copyright notice followed by the licence text.
set -euo pipefail
cd "$(dirname "$0")/.."

fontsourceVersion=5.3.0
chakraVersion=0.4.1
python=/usr/bin/python3 # Debian's, which has fontTools
out="$PWD/assets/fonts"

work="$(mktemp -d /tmp/brevaro-fonts.XXXXXX)"
trap 'rm -rf "$work"' EXIT

unpack()
{
    local spec="$1" dir="$2"
    mkdir -p "$work/$dir"
    (cd "$work" && npm pack --silent "$spec" > "$dir.name")
    tar xzf "$work/$(cat "$work/$dir.name")" -C "$work/$dir"
}

# family folder, npm id, output file, instancer range (empty: unchanged), new family name (empty: unchanged)
variableFonts=(
    "HankenGrotesk hanken-grotesk HankenGroteskVF.ttf - -"
    "JosefinSans josefin-sans JosefinSansVF.ttf 400:700 Kovo_Josefin"
    "Orbitron orbitron OrbitronVF.ttf - -"
    "Bitter bitter BitterVF.ttf 400:900 -"
    "EBGaramond eb-garamond EBGaramondVF.ttf - -"
)

# The licence body, the same in every Fontsource package: everything after its copyright line.
writeLicence()
{
    local font="$1" licenceSource="$2" target="$3" note="${4:-}"
    {
        "$python" -c 'import sys; from fontTools.ttLib import TTFont; print(TTFont(sys.argv[1])["name"].getDebugName(0))' "$font"
        if [ -n "$note" ]; then
            echo
            echo "$note"
        fi
        tail -n +2 "$licenceSource"
    } > "$target"
}

# Re-instances a variable font at weight range $3 and names its default instance "Regular"; $4, when
# given, replaces the family name. Timestamps are kept so the output is the same on every run.
reinstance()
{
    local in="$1" result="$2" range="$3" family="$4"
    "$python" -m fontTools.varLib.instancer -q --no-recalc-timestamp -o "$work/instanced.ttf" "$in" "wght=$range"
    "$python" - "$work/instanced.ttf" "$result" "$family" <<'PY'
import sys
from fontTools.ttLib import TTFont

source, target, newFamily = sys.argv[1:4]
font = TTFont(source, recalcTimestamp=False)
names = font["name"]
oldFamily = names.getDebugName(1).removesuffix(" Thin")
family = oldFamily if newFamily == "-" else newFamily.replace("_", " ")
postScript = family.replace(" ", "")
version = names.getDebugName(3).split(";")[0]
for record in list(names.names):
    if record.nameID in (1, 16):
        record.string = family
    elif record.nameID in (2, 17):
        record.string = "Regular"
    elif record.nameID == 3:
        record.string = f"{version};NONE;{postScript}-Regular"
    elif record.nameID == 4:
        record.string = f"{family} Regular"
    elif record.nameID == 6:
        record.string = f"{postScript}-Regular"
    elif record.nameID == 25:
        record.string = postScript
font["OS/2"].usWeightClass = 400
font.save(target)
PY
}

for entry in "${variableFonts[@]}"; do
    read -r folder npmId file range family <<< "$entry"
    unpack "@fontsource-variable/$npmId@$fontsourceVersion" "$npmId"
    package="$work/$npmId/package"
    woff="$work/$npmId.woff2"
    cp "$package/files/$npmId-latin-wght-normal.woff2" "$woff"
    woff2_decompress "$woff"
    ttf="$work/$npmId.ttf"
    mkdir -p "$out/$folder"
    note=""
    if [ "$range" != "-" ]; then
        reinstance "$ttf" "$out/$folder/$file" "$range" "$family"
        note="Modified by Kovo Audio: re-instanced so that the default weight is 400 (weights $range)."
        if [ "$family" != "-" ]; then
            note="$note Renamed \"${family//_/ }\", since the Reserved Font Name may not be used for a modified version."
        fi
    else
        cp "$ttf" "$out/$folder/$file"
    fi
    writeLicence "$out/$folder/$file" "$package/LICENSE" "$out/$folder/OFL.txt" "$note"
done

unpack "@expo-google-fonts/chakra-petch@$chakraVersion" chakra-petch
mkdir -p "$out/ChakraPetch"
cp "$work/chakra-petch/package/400Regular/ChakraPetch_400Regular.ttf" "$out/ChakraPetch/ChakraPetchRegular.ttf"
# The Expo package carries only its own MIT licence; the font inside is under the OFL, as its name
# table says, so the licence text comes from one of the Fontsource packages.
writeLicence "$out/ChakraPetch/ChakraPetchRegular.ttf" "$work/hanken-grotesk/package/LICENSE" "$out/ChakraPetch/OFL.txt"

(cd "$out" && find . -name '*.ttf' | sort | xargs sha256sum)
