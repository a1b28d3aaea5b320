#!/usr/bin/env bash
# Our engine against Pure Data, measured in one run on this machine (see peer.py).
# Installs Debian's puredata-core when pd is missing. Never part of CI.
#   bench/peer/run.sh [--chains 64] [--seconds 600] [--runs 3] [--cpu N]
#   BUILD_DIR: the Release build to measure (default: build)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."

if ! command -v pd > /dev/null; then
    echo "peer: installing puredata-core" >&2
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y puredata-core >&2
fi

exec python3 bench/peer/peer.py --build "${BUILD_DIR:-build}" "$@"
