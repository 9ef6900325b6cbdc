#!/bin/sh
# Wine for the tests of the Windows build, in a folder of the build's own.
#   wine.sh setup PROGRAM...     makes the folder anew: a fresh prefix and
#                                copies of the programs (the tests' fixture)
#   wine.sh cleanup              stops its Wine server, removes the folder
#   wine.sh launch STATUS-FILE PROGRAM [ARG...]
#                                runs PROGRAM through the exit-status
#                                launcher, which writes STATUS-FILE
#   wine.sh run PROGRAM [ARG...] the same, with a status file of its own
# VELK_WINE_HOME names the folder.  It holds the prefix (prefix/), the
# copies (programs/) and the temporary files (tmp/), and serves as HOME; it
# lies outside the build tree,
# mode 700, so that one build's Wine server and files are its own.  No
# debug output, no display.  Run as root, Wine runs as the unprivileged
# user 65534 instead, as a Windows user runs: otherwise a read-only file
# would be writable, which it never is on Windows.  The folder is then
# 65534's, and the copies let it run programs built in a folder closed to
# it (a home folder).  One test run at a time uses a build's folder: the
# setup of another refuses while the first is under way.
#
# Under load Wine now and then refuses to start the launcher at all: it
# ends (with status 1) without having made its status file, which the
# launcher makes before anything else.  That start is retried a few
# times, and each retry is noted in the status file, ahead of the lines the
# launcher writes there (the launcher retries the starts Wine refuses it in
# the same way).  Whatever the program itself does is never retried.
#
# Wine's temporary files (its server's folder) go where TMPDIR says, and the
# caller's TMPDIR may name a folder Wine's user cannot write (root's own):
# Wine is given tmp/ instead.  Debian 13's Wine (10.0) aborts at its start
# ("free(): invalid pointer") whenever TMPDIR is set at all; setup finds
# that and marks it (the file no-tmpdir), and such a Wine runs without
# TMPDIR, in the system's /tmp, which every user may write.
set -eu
: "${VELK_WINE_HOME:?}"
export HOME="$VELK_WINE_HOME" WINEPREFIX="$VELK_WINE_HOME/prefix"
if [ -f "$VELK_WINE_HOME/no-tmpdir" ]; then unset TMPDIR; else export TMPDIR="$VELK_WINE_HOME/tmp"; fi
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY WAYLAND_DISPLAY
programs=$VELK_WINE_HOME/programs
attempts=4

if [ "$(id -u)" = 0 ]; then wine_user=65534; else wine_user=$(id -u); fi

as_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

# process_field PID N: field N of the process's status line, counted after
# its command name (which is in parentheses): 2 is its parent, 20 its start
# time.  Nothing when there is no such process.
process_field() {
  sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f"$2"
}

# The test run (ctest) that this script serves, as its process number and
# start time, or nothing outside one.
test_run() {
  pid=$$
  while [ "$pid" -gt 1 ] && [ -r "/proc/$pid/comm" ]; do
    if [ "$(cat "/proc/$pid/comm")" = ctest ]; then
      echo "$pid $(process_field "$pid" 20)"
      return
    fi
    pid=$(process_field "$pid" 2)
  done
}

# The folder that a run left, stopped and removed: a run that ended early
# leaves it.  The folder of a run still under way, or one that wine.sh did
# not make, is not touched.
remove_folder() {
  [ -e "$VELK_WINE_HOME" ] || [ -L "$VELK_WINE_HOME" ] || return 0
  # The file run, which setup writes, marks a folder that it made.
  if [ -L "$VELK_WINE_HOME" ] || [ "$(stat -c %u "$VELK_WINE_HOME")" != "$wine_user" ] ||
    [ ! -f "$VELK_WINE_HOME/run" ]; then
    echo "wine.sh: $VELK_WINE_HOME is not a folder that wine.sh made; remove it" >&2
    exit 1
  fi
  owner=$(cat "$VELK_WINE_HOME/run" 2>/dev/null || true)
  if [ -n "$owner" ] && [ "$owner" != "$(test_run)" ]; then
    owner_pid=${owner% *}
    if [ "$(process_field "$owner_pid" 20)" = "${owner#* }" ]; then
      echo "wine.sh: another test run (ctest, process $owner_pid) uses this build's Wine in $VELK_WINE_HOME;" \
        "wait for it to end, or test in another build tree" >&2
      exit 1
    fi
  fi
  if [ -d "$WINEPREFIX" ]; then as_user wineserver --kill 2>/dev/null || true; fi
  rm -rf "$VELK_WINE_HOME"
}

setup() {
  remove_folder
  mkdir -m 700 "$VELK_WINE_HOME"
  [ "$(id -u)" != 0 ] || chown 65534:65534 "$VELK_WINE_HOME"
  test_run >"$VELK_WINE_HOME/run"
  export TMPDIR="$VELK_WINE_HOME/tmp"
  as_user mkdir -m 700 "$TMPDIR"
  # The copies are the caller's own, readable by Wine's user.
  mkdir -m 755 "$programs"
  cp "$@" "$programs/"
  chmod 755 "$programs"/*
  # Without wine32, wineboot complains about syswow64; the prefix is whole.
  # It returns once the prefix is in place; the Wine server and the
  # prefix's services stay a few seconds more, which spares the first test
  # their start.
  as_user wineboot --init >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
    # A Wine that cannot take TMPDIR (above) gets none.
    as_user wineserver --kill 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    : >"$VELK_WINE_HOME/no-tmpdir"
    unset TMPDIR
    as_user wineboot --init >/dev/null 2>&1 || true
  fi
  if [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
    echo "wine.sh: wineboot made no prefix in $WINEPREFIX" >&2
    exit 1
  fi
}

launch() {  # STATUS-FILE PROGRAM [ARG...]
  status_file=$1
  shift
  if [ ! -x "$programs/exit_status.exe" ] || [ ! -d "$WINEPREFIX" ]; then
    echo "wine.sh: no Wine prefix in $VELK_WINE_HOME: the tests' fixture makes it (wine.sh setup)" >&2
    exit 1
  fi
  notes='' attempt=1
  while :; do
    rm -f "$status_file"
    code=0
    as_user wine "$programs/exit_status.exe" "$status_file" "$@" || code=$?
    # 125: the launcher ran and failed by itself (it says why).
    if [ -e "$status_file" ] || [ "$code" = 125 ]; then break; fi
    if [ "$attempt" -ge "$attempts" ]; then
      printf '%s' "$notes" >&2
      echo "wine.sh: Wine did not start the launcher in $attempts attempts (status $code)" >&2
      [ "$code" != 0 ] || code=1
      exit "$code"
    fi
    notes="${notes}retried: Wine did not start the launcher (status $code, attempt $attempt)
"
    attempt=$((attempt + 1))
    sleep 1
  done
  if [ -n "$notes" ]; then
    written=$(cat "$status_file")
    printf '%s%s\n' "$notes" "$written" >"$status_file"
  fi
  return "$code"
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  setup)
    setup "$@" ;;
  cleanup)
    remove_folder ;;
  launch)
    [ $# -ge 2 ] || { echo "usage: wine.sh launch STATUS-FILE PROGRAM [ARGUMENT...]" >&2; exit 2; }
    launch "$@" ;;
  run)
    # The notes of the status file on standard error, where the test's
    # output shows them; the program's status as Wine hands it over.
    [ $# -ge 1 ] || { echo "usage: wine.sh run PROGRAM [ARGUMENT...]" >&2; exit 2; }
    work=$(as_user mktemp -d "$VELK_WINE_HOME/run.XXXXXX")
    code=0
    launch "$work/status" "$@" || code=$?
    if [ -f "$work/status" ]; then sed '$d' "$work/status" >&2; fi
    rm -rf "$work"
    exit "$code" ;;
  *)
    echo "usage: wine.sh setup PROGRAM... | cleanup | launch STATUS-FILE PROGRAM [ARGUMENT...] | run PROGRAM [ARGUMENT...]" >&2
    exit 2 ;;
esac
