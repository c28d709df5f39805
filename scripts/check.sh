#!/usr/bin/env bash
# The checks beyond the main tests; scripts/test.sh runs them after the main build and tests.
#  1. the clang-format check of the tree;
#  2. the headless sanitizer build (clang, no desktop program, AddressSanitizer + UBSan, warnings
#     as errors, fuzz targets included) and all its tests: the core, the CLI and the mail host;
#  3. each fuzzer for ZENTROVA_FUZZ_SECONDS (60) on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTROVA_CHECK_BUILD_DIR:-build-check}"
# As in scripts/build.sh: ccache reuses compilations across clones in other folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

bash scripts/format-check.sh

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DZENTROVA_BUILD_GUI=OFF -DZENTROVA_BUILD_BENCHMARKS=OFF -DZENTROVA_WERROR=ON \
  -DZENTROVA_SANITIZE=ON -DZENTROVA_BUILD_FUZZERS=ON >/dev/null
cmake --build "$build_dir"
# A finding ends the test with a non-zero status; the stack goes to the test's output.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j2

bash scripts/fuzz.sh "$build_dir" "${ZENTROVA_FUZZ_SECONDS:-60}"
