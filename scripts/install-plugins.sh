#!/usr/bin/env bash
# Installs the built plug-ins into the user's plug-in folders, where hosts look
# for them: "Lumetra FM.vst3" into ~/.vst3 and "Lumetra FM.lv2" into ~/.lv2.
#   BUILD_DIR, BUILD_TYPE as for build.sh; PLUGIN_DIR names the folder that holds
#   VST3/ and LV2/ instead (default: the build's plug-in artefacts).
#
# A bundle is copied only when the installed one is missing or older than the
# build: a newer copy (say, from a later build of another checkout) is never
# replaced. The new bundle is put beside the old one and renamed into place, so
# a host scanning at that moment never sees half a bundle.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_dir="${BUILD_DIR:-build}"
build_type="${BUILD_TYPE:-Release}"
artefacts="${PLUGIN_DIR:-$build_dir/src/plugin/lumetra_plugin_artefacts/$build_type}"

# The newest modification time of any file in a bundle (seconds since 1970).
newest() {
    find "$1" -type f -printf '%T@\n' | sort -n | tail -n 1
}

install_bundle() {
    local source="$1" dest_dir="$2"
    local name target
    name="$(basename "$source")"
    target="$dest_dir/$name"

    if [[ ! -d "$source" ]]; then
        echo "install-plugins: $source has not been built." >&2
        return 1
    fi

    if [[ -d "$target" ]]; then
        local built installed
        built="$(newest "$source")"
        installed="$(newest "$target")"
        if [[ -n "$installed" ]] && ! awk -v b="$built" -v i="$installed" 'BEGIN { exit !(b > i) }'; then
            echo "install-plugins: $target is as new as the build or newer; left alone."
            return 0
        fi
    fi

    mkdir -p "$dest_dir"
    staging="$(mktemp -d "$dest_dir/.$name.XXXXXX")"
    # -p keeps the build's times, which the next run compares with.
    cp -Rp "$source/." "$staging/"
    chmod 755 "$staging"
    rm -rf "$target"
    mv "$staging" "$target"
    staging=""
    echo "install-plugins: installed $target"
}

# A copy cut short leaves no half bundle behind.
staging=""
trap '[[ -z "$staging" ]] || rm -rf "$staging"' EXIT

status=0
install_bundle "$artefacts/VST3/Lumetra FM.vst3" "$HOME/.vst3" || status=1
install_bundle "$artefacts/LV2/Lumetra FM.lv2" "$HOME/.lv2" || status=1
exit $status
