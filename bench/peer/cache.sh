#!/usr/bin/env bash
# Simulated data-cache misses per chain-sample, ours against Pure Data, on the chain
# graphs of peer.py (make_patches.py), under cachegrind (this machine's VM has no
# hardware counters). Each side renders the graph for two lengths and the difference
# is divided by the chain-samples it adds, which leaves start and load out.
#   bench/peer/cache.sh [CHAINS...]   (default: 256 1024)
#   BUILD_DIR: the build whose patchrun is measured (default: build)
#   CACHES: cachegrind's cache options (default: 48 KB L1 data, 1 MB last level)
# Needs valgrind and Pure Data (pd); never part of CI.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
patchrun="${BUILD_DIR:-build}/tools/patchrun/patchrun"
caches="${CACHES:---D1=49152,12,64 --LL=1048576,16,64 --I1=32768,8,64}"

for tool in valgrind pd python3; do
    command -v "$tool" > /dev/null || { echo "cache: $tool is missing" >&2; exit 1; }
done
[ -x "$patchrun" ] || { echo "cache: $patchrun is missing: build with scripts/build.sh first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# D1 and last-level data misses (reads and writes) of one run: "D1 LL".
misses() {
    # shellcheck disable=SC2086
    valgrind --tool=cachegrind --cache-sim=yes $caches --cachegrind-out-file=/dev/null "$@" 2>&1 > /dev/null \
        | awk '/D1  misses:/ { gsub (",", "", $4); d = $4 } /LLd misses:/ { gsub (",", "", $4); l = $4 } END { print d, l }'
}

[ "$#" -gt 0 ] || set -- 256 1024
echo "chains  side   D1 misses per chain-sample   LL misses per chain-sample"

for chains in "$@"; do
    # About 1.6 million chain-samples between the two lengths, and at least 40 blocks.
    short=$(( 25600 / chains )); [ "$short" -ge 40 ] || short=40
    long=$(( 2 * short ))
    added=$(( (long - short) * 64 * chains ))

    for blocks in "$short" "$long"; do
        seconds=$(python3 -c "print($blocks * 64 / 48000)")
        python3 bench/peer/make_patches.py "$chains" "$seconds" "$work/$blocks"
    done

    read -r oursShortD1 oursShortLL < <(misses "$patchrun" --blocks "$short" --block-size 64 --sample-rate 48000 "$work/$short/chains.patch")
    read -r oursLongD1 oursLongLL < <(misses "$patchrun" --blocks "$long" --block-size 64 --sample-rate 48000 "$work/$long/chains.patch")
    read -r pdShortD1 pdShortLL < <(misses pd -nrt -nogui -noaudio -batch "$work/$short/chains.pd")
    read -r pdLongD1 pdLongLL < <(misses pd -nrt -nogui -noaudio -batch "$work/$long/chains.pd")

    python3 - "$chains" "$added" "$oursShortD1" "$oursLongD1" "$oursShortLL" "$oursLongLL" \
        "$pdShortD1" "$pdLongD1" "$pdShortLL" "$pdLongLL" <<'PY'
import sys
chains, added, *m = sys.argv[1:]
added = float(added)
m = [float(v) for v in m]
for side, (d1a, d1b, lla, llb) in (("ours", m[0:4]), ("Pd", m[4:8])):
    print("%6s  %-4s  %27.3f  %27.3f" % (chains, side, (d1b - d1a) / added, (llb - lla) / added))
PY
done
