# Shared by the end-to-end scripts (sourced): reporting checks, waiting, and
# an Xvfb of the test's own. Each script sets work (its temporary folder) first.

failures=0
pass() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
die() { echo "FAIL $*"; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }
expect_eq() { if [[ $2 == "$3" ]]; then pass "$1"; else fail "$1: got '$2', expected '$3'"; fi; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

# until_ok SECONDS COMMAND...: runs the command every 0.1 s until it succeeds.
until_ok() {
  local end=$((SECONDS + $1)); shift
  while ! "$@"; do
    ((SECONDS >= end)) && return 1
    sleep 0.1
  done
}

# start_xvfb WxHxD: a server on a display it picks itself (-displayfd, no race
# for a number); its pid in xvfb_pid, DISPLAY set. The caller's cleanup ends it.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  until_ok 10 test -s "$work/display" || die "Xvfb did not start"
  export DISPLAY=:$(head -n1 "$work/display")
}

# stop_pid PID...: ends processes this test started, and reaps them.
stop_pid() {
  local pid
  for pid in "$@"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}

# finish WHAT: the closing line and the exit status.
finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all $1 checks passed"
  exit 0
}
