#!/usr/bin/env bash
# Our engine against Pure Data, measured in one run on this machine (see peer.py).
# Installs Debian's puredata-core and python3-numpy when missing. Never part of CI.
#   bench/peer/run.sh [--chains 16,64,256,1024] [--chain-seconds 7680] [--runs 3] [--cpu N]
#   BUILD_DIR: the Release build to measure (default: build)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."

# Debian's Python, where Debian's numpy goes (another python3 may come first on PATH).
python=/usr/bin/python3
[ -x "$python" ] || python=python3

missing=()
command -v pd > /dev/null || missing+=(puredata-core)
"$python" -c "import numpy" 2> /dev/null || missing+=(python3-numpy)

if [ "${#missing[@]}" -gt 0 ]; then
    echo "peer: installing ${missing[*]}" >&2
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >&2
fi

exec "$python" bench/peer/peer.py --build "${BUILD_DIR:-build}" "$@"
