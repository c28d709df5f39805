#!/usr/bin/env bash
# The bash completion of zentrova-cli offers every command the program has, and the fixed words
# of a command where it takes them.
#   completion_test.sh ZENTROVA_CLI COMPLETION_FILE
set -uo pipefail
cli=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
source /usr/share/bash-completion/bash_completion
source "$2"

complete_line() {  # words of a command line, the last one being completed
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _zentrova_cli
  echo "${COMPREPLY[*]}"
}

for command in $("$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([^ ]*\) .*/\1/p'); do
  offered=$(complete_line zentrova-cli "${command:0:3}")
  [[ " $offered " == *" $command "* ]] || fail "'${command:0:3}' offers '$offered', not $command"
done
[ "$(complete_line zentrova-cli import u)" = "update" ] || fail "import modes"
[ "$(complete_line zentrova-cli digest to)" = "today tomorrow" ] || fail "digest kinds"
[ "$(complete_line zentrova-cli outbox d)" = "drop" ] || fail "outbox actions"
[ "$(complete_line zentrova-cli source s)" = "sync" ] || fail "source actions"
[ "$(complete_line zentrova-cli source add https://x/ --)" = "--user --ca-file --pin" ] ||
  fail "source add options"
[ "$(complete_line zentrova-cli source add https://x/ --user alice --p)" = "--pin" ] ||
  fail "source add option after another"
[ "$(complete_line zentrova-cli source add https://x/ --pin '')" = "" ] || fail "a pin is typed"
[ "$(complete_line zentrova-cli source t)" = "trust" ] || fail "source trust"
[ "$(complete_line zentrova-cli source trust 1 --s)" = "--system" ] || fail "source trust options"
echo "completion OK"
