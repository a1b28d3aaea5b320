#!/usr/bin/env bash
# Installs the factory presets (resources/presets) into the factory folder that
# the program reads them from: "/opt/Kelvane/Lumetra FM/Patches", or FACTORY_DIR.
#
# Only presets that are missing are copied: one already there is never replaced,
# since the program rewrites factory preset files itself (a favourite, a rename).
# When it adds any, it removes the preset library's cache
# ("~/.config/Kelvane/Lumetra FM/ZBR_md_lib.kelvane"), which the program keeps
# instead of scanning the folders, so that the next start finds the new presets.
# Run as another user than root, it uses sudo for the factory folder.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

dest="${FACTORY_DIR:-/opt/Kelvane/Lumetra FM/Patches}"

# The settings folder as the program finds it: a relative XDG_CONFIG_HOME is ignored.
config="${XDG_CONFIG_HOME:-}"
[[ "$config" == /* ]] || config="$HOME/.config"
cache="$config/Kelvane/Lumetra FM/ZBR_md_lib.kelvane"

as_root=()
if ! mkdir -p "$dest" 2>/dev/null || [[ ! -w "$dest" ]]; then
    [[ $(id -u) -eq 0 ]] || as_root=(sudo)
    "${as_root[@]}" mkdir -p "$dest"
fi

added=0
for preset in resources/presets/*.xml; do
    target="$dest/$(basename "$preset")"
    [[ -e "$target" ]] && continue
    "${as_root[@]}" install -m 644 "$preset" "$target"
    added=$((added + 1))
done

if [[ $added -gt 0 ]]; then
    rm -f "$cache"
    echo "install-presets: added $added factory presets to $dest"
fi
