#!/bin/bash
# check_wine_retry.sh END_WITH_EXE LAUNCH...
# The starts that Wine refuses are retried and said, and nothing else is:
# a `wine` ahead of the real one on the PATH refuses the first starts as
# Wine does under load (status 1, nothing written), as many as a counter
# file says.  LAUNCH is the words that run a program through the launcher,
# before its status file; they end in "launch", which "run" may replace.
set -u
program=$1
shift
launch=("$@")
run=("${launch[@]:0:${#launch[@]}-1}" run)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"  # Wine may run as another user
cd "$work" || exit 1
real_wine=$(command -v wine)
mkdir "$work/bin"
cat >"$work/bin/wine" <<END
#!/bin/sh
refusals=\$(cat "$work/refusals")
echo \$((\$(cat "$work/starts") + 1)) >"$work/starts"
if [ "\$refusals" -gt 0 ]; then
  echo \$((refusals - 1)) >"$work/refusals"
  exit 1
fi
exec "$real_wine" "\$@"
END
chmod 755 "$work/bin/wine"
failures=0

fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

# refusals expected-starts expected-low-byte expected-status-file command...
check() {
  refusals=$1 starts=$2 low=$3 expected=$4
  shift 4
  echo "$refusals" >"$work/refusals"
  echo 0 >"$work/starts"
  chmod 666 "$work/refusals" "$work/starts"
  PATH="$work/bin:$PATH" "$@" </dev/null >"$work/out" 2>"$work/err"
  code=$?
  written=$(cat "$work/status" 2>/dev/null || echo "<none>")
  [ "$code" -eq "$low" ] || fail "$*: status $code, expected $low"
  [ "$(cat "$work/starts")" -eq "$starts" ] || fail "$*: $(cat "$work/starts") starts, expected $starts"
  [ "$written" = "$expected" ] || fail "$*: status file '$written', expected '$expected'"
}

note() { echo "retried: Wine did not start the launcher (status 1, attempt $1)"; }

# Refused twice, then started: both retries noted ahead of the status.
check 2 3 3 "$(note 1)"$'\n'"$(note 2)"$'\n'0x00000003 \
  "${launch[@]}" "$work/status" "$program" exit 3
# The program's own status 1 is never taken for a refusal.
check 0 1 1 0x00000001 "${launch[@]}" "$work/status" "$program" exit 1
# Refused every time: a few attempts, then Wine's status and the notes.
check 9 4 1 "<none>" "${launch[@]}" "$work/status" "$program" exit 0
grep -qx "wine.sh: Wine did not start the launcher in 4 attempts (status 1)" "$work/err" ||
  fail "no word of the attempts on standard error: $(cat "$work/err")"
# A program the launcher cannot start fails at once, with the system's error.
check 0 1 125 "" "${launch[@]}" "$work/status" "$work/missing.exe"
# (Windows ends the line with a carriage return.)
[ "$(cat "$work/err")" = "exit_status: CreateProcessW failed (error 2)"$'\r' ] ||
  fail "no word of the failed start: $(cat "$work/err")"
# Nor is a launcher that failed by itself, before it could make the file.
rm -f "$work/status"
check 0 1 125 "<none>" "${launch[@]}" "$work/missing/status" "$program" exit 0
# `run` says the retry on standard error, its program's output unchanged.
check 1 2 0 "<none>" "${run[@]}" "$program" exit 0
[ "$(cat "$work/err")" = "$(note 1)" ] || fail "run: standard error '$(cat "$work/err")'"
exit $((failures > 0))
