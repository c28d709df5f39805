#!/usr/bin/env bash
# Configures and builds Zentrova into build/ (executables in build/bin/). Extra arguments go to
# the configure step (scripts/test.sh turns the tests on with them).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTROVA_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build_dir"
