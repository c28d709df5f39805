#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, integration with a real SMTP
# server on 127.0.0.1, and the GUI tests offscreen); then builds the Debian package and checks
# it, and runs the checks of scripts/check.sh (format, the headless sanitizer build and its tests,
# the fuzzers).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
# Fast checks first: a stale architecture table or an include that steps around the layers
# fails in a second, not after the build.
bash scripts/doc-check.sh
bash scripts/include-check.sh
bash scripts/build.sh -DZENTROVA_BUILD_TESTS=ON -DZENTROVA_BUILD_BENCHMARKS=ON
build_dir="${ZENTROVA_BUILD_DIR:-build}"
ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j2
bash tests/package/check_package.sh "$build_dir"
bash scripts/check.sh
