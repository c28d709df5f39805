#!/usr/bin/env bash
# Checks that docs/architecture.md agrees with the build and the code where they drift apart
# unseen: every library and program the build defines has its row in the table, and every row
# names one the build defines, in a folder that exists; the Checks section lists the fuzzers
# fuzz/CMakeLists.txt defines, no more; the calendar bounds it names are those of
# ical/IcsLimits.h; every local link and picture of README.md and docs/guide/*.html is there.
# Fast, so scripts/test.sh runs it before the build.
set -euo pipefail
cd "$(dirname "$0")/.."
doc=docs/architecture.md

mapfile -t build_files < <(git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')
# Test support (zentrova_test_*) is no part of the programs; tests/support/CMakeLists.txt says
# what it is.
mapfile -t defined < <(grep -ho 'add_\(library\|executable\)(zentrova[a-z_-]*' "${build_files[@]}" |
  sed 's/.*(//' | grep -v '^zentrova_test_' | sort -u)
mapfile -t rows < <(grep -o '^| `zentrova[a-z_-]*` |' "$doc" | sed 's/^| `\(.*\)` |$/\1/' | sort -u)

# Looked up in tables, not through a pipe into grep -q: grep may end before the writer, whose
# SIGPIPE fails the pipeline under pipefail and reports a row that is there as missing.
declare -A has_row is_defined
for name in "${rows[@]}"; do has_row[$name]=1; done
for name in "${defined[@]}"; do is_defined[$name]=1; done

failed=0
for name in "${defined[@]}"; do
  if [ -z "${has_row[$name]:-}" ]; then
    echo "doc-check.sh: $doc has no row for $name, which the build defines" >&2
    failed=1
  fi
done
for name in "${rows[@]}"; do
  if [ -z "${is_defined[$name]:-}" ]; then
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

# The fuzzers: each is a bullet "- `name`:" of the Checks section.
mapfile -t fuzzers < <(grep -o '^add_executable([a-z_]*' fuzz/CMakeLists.txt | sed 's/.*(//' | sort)
mapfile -t described < <(sed -n '/^### Checks$/,/^### /p' "$doc" | grep -o '^- `[a-z_]*_fuzzer`:' |
  sed 's/^- `\(.*\)`:$/\1/' | sort)
if [ "${fuzzers[*]}" != "${described[*]}" ]; then
  echo "doc-check.sh: $doc describes the fuzzers ${described[*]}; fuzz/CMakeLists.txt defines ${fuzzers[*]}" >&2
  failed=1
fi

# The calendar bounds: "over 8 MiB" for fileBytes = 8u << 20, "10,000 RRULE" for rules = 10'000.
limits=ical/IcsLimits.h
limit() { grep -o "^ *[a-z_:0-9]* $1 = [0-9'u <]*;" "$limits" | sed "s/.*= //; s/[';]//g"; }
grouped() { sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"; }
# The doc as one line, so that a phrase may wrap.
prose=$(tr -s ' \n' '  ' <"$doc")
expect_bound() {
  if [ -z "$2" ] || [[ "$prose" != *"$2"* ]]; then
    echo "doc-check.sh: $doc does not say \"$2\", the bound $1 of $limits" >&2
    failed=1
  fi
}
file_bytes=$(limit fileBytes)
if [[ "$file_bytes" =~ ^([0-9]+)u\ \<\<\ 20$ ]]; then
  expect_bound fileBytes "over ${BASH_REMATCH[1]} MiB"
else
  expect_bound fileBytes ""
fi
for bound in "rules:RRULE" "dates:RDATE" "timeZones:VTIMEZONEs" "events:VEVENTs"; do
  count=$(limit "${bound%%:*}")
  if [[ "$count" =~ ^[0-9]+$ ]]; then
    expect_bound "${bound%%:*}" " $(grouped "$count") ${bound#*:}"
  else
    expect_bound "${bound%%:*}" ""
  fi
done

# The user guides' local links and pictures: each names a file that exists beside the page (the
# package installs docs/ whole, so what holds here holds there), and a link within a guide page
# names an id of that page. Addresses with a scheme lead elsewhere and are not followed.
links=0
check_target() {  # PAGE TARGET
  local target=${2%%#*}
  links=$((links + 1))
  if [ -z "$target" ]; then
    if ! grep -q "id=\"${2#\#}\"" "$1"; then
      echo "doc-check.sh: $1 links $2, which is no id of the page" >&2
      failed=1
    fi
  elif [ ! -e "$(dirname "$1")/$target" ]; then
    echo "doc-check.sh: $1 links $target, which does not exist" >&2
    failed=1
  fi
}
for page in README.md docs/guide/*.html; do
  if [[ "$page" == *.html ]]; then
    targets=$(grep -o '\(href\|src\)="[^"]*"' "$page" | sed 's/^[a-z]*="//; s/"$//')
  else
    targets=$(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//; s/ .*//')
  fi
  while IFS= read -r target; do
    [ -n "$target" ] || continue
    [[ "$target" =~ ^[a-z][a-z0-9+.-]*: ]] && continue
    check_target "$page" "$target"
  done <<<"$targets"
done

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "doc-check.sh: ${#defined[@]} libraries and programs, ${#fuzzers[@]} fuzzers and the calendar bounds in $doc, $links local links of the guides"
