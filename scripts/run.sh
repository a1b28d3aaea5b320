#!/usr/bin/env bash
# Installs missing packages, builds, installs the factory presets and the
# plug-ins, and starts Lumetra FM.
#   BUILD_DIR, BUILD_TYPE as for build.sh; extra arguments go to configure.
# Without a display the window cannot open: then the instrument plays headless
# through the driver patchrun into a WAV file instead.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
bash scripts/build.sh "$@"
# The factory presets go where the program reads them (see install-presets.sh).
bash scripts/install-presets.sh
# The VST3 and LV2 plug-ins go where hosts find them (see install-plugins.sh).
bash scripts/install-plugins.sh

build_dir="${BUILD_DIR:-build}"
build_type="${BUILD_TYPE:-Release}"
app="$build_dir/src/app/lumetra_app_artefacts/$build_type/Lumetra FM"

if [[ -n "${DISPLAY:-}" ]]; then
    if [[ ! -x "$app" ]]; then
        echo "run.sh: the program $app has not been built." >&2
        exit 1
    fi

    echo "Starting Lumetra FM (audio through JACK when a JACK server runs, else ALSA's default device)."
    exec "$app"
fi

driver="$build_dir/tools/patchrun/patchrun"
phrase="examples/phrase.midi"
wav="/tmp/lumetra-example.wav"

echo "Lumetra FM: no display (DISPLAY is not set), so the window cannot open;" \
     "playing the built-in instrument headless with the driver patchrun instead."

if [[ ! -x "$driver" ]]; then
    echo "run.sh: the headless driver $driver has not been built." >&2
    exit 1
fi

"$driver" --builtin --blocks 200 --midi "$phrase" --wav "$wav"
echo "Played $phrase on the built-in instrument into $wav"
