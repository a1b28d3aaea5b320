#!/usr/bin/env bash
# Installs missing packages, builds and runs Lumetra FM.
#   BUILD_DIR, BUILD_TYPE as for build.sh; extra arguments go to configure.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
bash scripts/build.sh "$@"

build_dir="${BUILD_DIR:-build}"
driver="$build_dir/tools/patchrun/patchrun"
patch="examples/hello.patch"
wav="/tmp/lumetra-example.wav"

echo "Lumetra FM: the standalone application is not built yet;" \
     "rendering an example patch with the headless driver instead."

if [[ ! -x "$driver" ]]; then
    echo "run.sh: the headless driver $driver has not been built (tools/patchrun is not in the tree yet)." >&2
    exit 1
fi

if [[ ! -f "$patch" ]]; then
    echo "run.sh: the example patch $patch is not in the tree yet." >&2
    exit 1
fi

"$driver" --blocks 4 --wav "$wav" "$patch"
echo "Rendered $patch to $wav"
