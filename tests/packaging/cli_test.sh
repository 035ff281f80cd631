#!/usr/bin/env bash
# The magnifier's command line from the outside: --help, --version and bad
# arguments, their output and exit status, and that none of them starts the
# magnifier.
#
#   cli_test.sh NAME VERSION COMMAND...
#
# NAME is how the program calls itself in its messages (vizo, Vizo.exe);
# COMMAND runs it (the program, or a runner and the program). Exit 0 when all
# checks pass, 1 otherwise.
set -u
name=${1:?NAME} version=${2:?VERSION}
shift 2
[[ $# -gt 0 ]] || { echo "usage: cli_test.sh NAME VERSION COMMAND..." >&2; exit 2; }

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/vizo-cli.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# run ARGS...: the program's exit status in rc, its output in out and err
# (carriage returns dropped: the Windows program ends its lines the Windows way).
run() {
  # No display: whatever starts the magnifier fails instead of showing a window.
  env -u DISPLAY -u WAYLAND_DISPLAY "$@" >"$work/out" 2>"$work/err"
  rc=$?
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err" | grep -v '^wine-run: making the Wine prefix')
}

run "$@" --version
expect_eq "--version: exit status" "$rc" 0
expect_eq "--version: first line" "$(head -n1 <<<"$out")" "Vizo $version"
expect_eq "--version: copyright line" "$(sed -n 2p <<<"$out")" "© 2026 Vizo, MIT licence"
expect_eq "--version: nothing on standard error" "$err" ""

for help in --help -h; do
  run "$@" "$help"
  expect_eq "$help: exit status" "$rc" 0
  expect_eq "$help: usage line" "$(head -n1 <<<"$out")" "Usage: $name [--help | --version]"
  for word in "Vizo $version" Ctrl+N Ctrl+V Ctrl+S Ctrl+Shift+C Ctrl+I Ctrl+G Ctrl+P F1 "right button" "mouse wheel" Vizo_84a9.ini; do
    if grep -qF -- "$word" <<<"$out"; then pass "$help: mentions $word"; else fail "$help: does not mention $word"; fi
  done
  expect_eq "$help: nothing on standard error" "$err" ""
done

# A bad command line: one line on standard error, status 2, nothing started.
bad_cases=(
  "--bogus|unknown option '--bogus'"
  "-x|unknown option '-x'"
  "picture.png|unexpected argument 'picture.png'"
  $'--a\tb|unknown option \'--a?b\''
)
for c in "${bad_cases[@]}"; do
  arg=${c%%|*} message=${c#*|}
  run "$@" "$arg"
  expect_eq "bad argument $message: exit status" "$rc" 2
  expect_eq "bad argument $message: the message" "$err" "$name: $message (see $name --help)"
  expect_eq "bad argument $message: nothing on standard output" "$out" ""
done

finish command-line
