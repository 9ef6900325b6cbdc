#!/bin/bash
# check_exit_status.sh END_WITH_EXE LAUNCH...
# The whole exit status of a Windows program, as the launcher reads it,
# and its low eight bits, as Wine hands them to Linux.  LAUNCH is the
# words that run a program through the launcher, before its status file.
set -u
program=$1
shift
launch=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"  # Wine may run as another user
cd "$work" || exit 1
failures=0

check() {  # expected-status end_with-arguments...
  expected=$1 how=$2 value=$3
  "${launch[@]}" "$work/status" "$program" "$how" "$value" </dev/null >/dev/null
  low=$?
  # Lines ahead of the status say which starts were retried.
  sed '$d' "$work/status" 2>/dev/null
  status=$(tail -n 1 "$work/status" 2>/dev/null || echo none)
  if [ "$status" != "$expected" ] || [ "$low" -ne $((expected & 255)) ]; then
    echo "end_with $how $value: status $status (low byte $low), expected $expected" >&2
    failures=$((failures + 1))
  fi
}

check 0xC0000018 exit 0xC0000018
check 0x00000000 exit 0
check 0xC000013A event 0
check 0x00000001 event 1
check 0x00000002 event 2
check 0xC000013A raised 0
check 0x00000001 raised 1
check 0x00000002 raised 2
exit $((failures > 0))
