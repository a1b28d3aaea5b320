#!/usr/bin/env bash
# scripts/install-presets.sh into a scratch factory folder: it copies every
# preset once, never replaces one that is there, and removes the library cache
# only when it added presets.
set -euo pipefail

repo="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

export HOME="$scratch/home" FACTORY_DIR="$scratch/factory"
unset XDG_CONFIG_HOME
cache="$HOME/.config/Kelvane/Lumetra FM/ZBR_md_lib.kelvane"
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$(dirname "$cache")"
echo cache > "$cache"
bash "$repo/scripts/install-presets.sh" > /dev/null

count=$(find "$FACTORY_DIR" -name '*.xml' | wc -l)
[[ $count -eq 114 ]] || fail "expected 114 presets, found $count"
cmp -s "$repo/resources/presets/Init.xml" "$FACTORY_DIR/Init.xml" || fail "Init.xml differs from the committed one"
[[ ! -e "$cache" ]] || fail "the library cache was kept after presets were added"

# A second run changes nothing: a preset the program rewrote stays as it is.
echo rewritten > "$FACTORY_DIR/Init.xml"
echo cache > "$cache"
output=$(bash "$repo/scripts/install-presets.sh")
[[ -z "$output" ]] || fail "second run reported: $output"
[[ "$(cat "$FACTORY_DIR/Init.xml")" == rewritten ]] || fail "an installed preset was replaced"
[[ -e "$cache" ]] || fail "the library cache was removed though nothing was added"

# A missing preset comes back.
rm "$FACTORY_DIR/Growler.xml"
bash "$repo/scripts/install-presets.sh" > /dev/null
[[ -e "$FACTORY_DIR/Growler.xml" ]] || fail "a missing preset was not installed again"
[[ ! -e "$cache" ]] || fail "the library cache was kept after a preset was added"
echo ok
