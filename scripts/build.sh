#!/usr/bin/env bash
# Configures and builds Zentrova into build/ (executables in build/bin/). Extra arguments go to
# the configure step (scripts/run.sh turns the tests off, scripts/test.sh on).
# ZENTROVA_WERROR=ON (as CI sets it) makes warnings errors; a Debug build has them on anyway.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTROVA_BUILD_DIR:-build}"
# With ccache, paths below the checkout count relative to it, so a fresh clone elsewhere (as CI
# makes) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
options=(-DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}")
if [ -n "${ZENTROVA_WERROR:-}" ]; then options+=(-DZENTROVA_WERROR="$ZENTROVA_WERROR"); fi
cmake -S . -B "$build_dir" -G Ninja "${options[@]}" "$@" >/dev/null
cmake --build "$build_dir"
