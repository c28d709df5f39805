#!/usr/bin/env bash
# Checks that docs/architecture.md's table of libraries and executables agrees with the build:
# every library and program the build defines has its row, and every row names one the build
# defines, in a folder that exists. Fast, so scripts/test.sh runs it before the build.
set -euo pipefail
cd "$(dirname "$0")/.."
doc=docs/architecture.md

mapfile -t build_files < <(git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')
# Test support (zentrova_test_*) is no part of the programs; tests/support/CMakeLists.txt says
# what it is.
mapfile -t defined < <(grep -ho 'add_\(library\|executable\)(zentrova[a-z_-]*' "${build_files[@]}" |
  sed 's/.*(//' | grep -v '^zentrova_test_' | sort -u)
mapfile -t rows < <(grep -o '^| `zentrova[a-z_-]*` |' "$doc" | sed 's/^| `\(.*\)` |$/\1/' | sort -u)

failed=0
for name in "${defined[@]}"; do
  if ! printf '%s\n' "${rows[@]}" | grep -qx -- "$name"; then
    echo "doc-check.sh: $doc has no row for $name, which the build defines" >&2
    failed=1
  fi
done
for name in "${rows[@]}"; do
  if ! printf '%s\n' "${defined[@]}" | grep -qx -- "$name"; then
    echo "doc-check.sh: $doc has a row for $name, which the build does not define" >&2
    failed=1
  fi
done
while IFS= read -r folder; do
  if [ ! -d "$folder" ]; then
    echo "doc-check.sh: $doc names the folder $folder, which does not exist" >&2
    failed=1
  fi
done < <(grep -o '^| `zentrova[a-z_-]*` | `[^`]*/`' "$doc" | sed 's/.*| `\(.*\)`$/\1/')
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "doc-check.sh: ${#defined[@]} libraries and programs in $doc"
