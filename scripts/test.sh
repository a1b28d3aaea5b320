#!/usr/bin/env bash
# Installs missing packages, builds with tests and runs them all under a
# virtual X display (GUI tests need one). Exits non-zero on any failure.
#   BUILD_DIR, BUILD_TYPE as for build.sh; extra arguments go to configure.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
bash scripts/build.sh -DLUMETRA_BUILD_TESTS=ON "$@"

build_dir="${BUILD_DIR:-build}"

# --no-tests=error: a run that found no tests is a failure, not a pass.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error \
          --timeout 600 -j"$(nproc)" </dev/null
