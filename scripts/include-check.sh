#!/usr/bin/env bash
# Checks the form of every include of the project's headers. The include roots
# (cmake/ZentrovaLayers.cmake) stop a header of a library the target does not link; a relative
# path or an extra include folder would step around them, so:
#  - a quoted include names its folder from the source root ("schedule/ScheduleTable.h"), so a
#    header is reached only through a library's include root; test code (tests/, bench/, fuzz/)
#    may also name a folder of tests/ ("support/FakeClock.h", "mail/SmtpTestServer.h");
#  - nothing steps out of a folder ("../schedule/ScheduleTestSupport.h");
#  - a bare name is either what the build generates (uic's ui_*.h, moc's *.moc) or, in tests/,
#    a header of the including file's own folder (a test area's fixture);
#  - the project's headers are never included with angle brackets.
# version/Version.h is generated into the build tree; the folder names it all the same.
# Fast, so scripts/test.sh runs it before the build.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
fail() {
  echo "include-check.sh: $1" >&2
  failed=1
}

mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
while IFS=: read -r file line text; do
  [[ "$text" =~ include[[:space:]]*([\"<])([^\">]*) ]]
  header=${BASH_REMATCH[2]}
  where="$file:$line: $header"
  folder=${file%/*}
  if [[ "${BASH_REMATCH[1]}" == "<" ]]; then
    # A system header may share a folder's name (<mail/...> is none of ours); only a file of the
    # tree counts.
    if [[ "$header" == */* && -f "$header" ]]; then fail "$where is the project's; quote it"; fi
    continue
  fi
  if [[ "/$header/" == */../* || "/$header/" == */./* ]]; then
    fail "$where steps through a relative folder; name the header's folder from the source root"
  elif [[ "$header" == version/Version.h ]]; then
    continue
  elif [[ "$header" == */* ]]; then
    if [[ -f "$header" ]]; then continue; fi
    if [[ "$file" =~ ^(tests|bench|fuzz)/ && -f "tests/$header" ]]; then continue; fi
    fail "$where names no header of the tree (from the source root, or tests/ in test code)"
  elif [[ "$header" == ui_*.h || "$header" == *.moc ]]; then
    continue
  elif [[ "$file" == tests/* && -f "$folder/$header" ]]; then
    continue
  else
    fail "$where has no folder; include it as \"<folder>/$header\""
  fi
done < <(grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${sources[@]}")

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "include-check.sh: the includes of ${#sources[@]} sources name their folders"
