#!/usr/bin/env bash
# Fails, listing the places, when a C++ file of the tree is not in the .clang-format style.
# To fix them: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "format-check.sh: ${#files[@]} files in style"
