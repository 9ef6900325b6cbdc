#!/bin/sh
# Wine for the tests of the Windows build, in the build's own prefix.
#   wine.sh ensure              makes the prefix unless it is made already
#   wine.sh fresh               stops its Wine server, makes it anew
#   wine.sh run PROGRAM [ARG]   runs a Windows program in it
# VELK_WINE_HOME names the directory that holds the prefix (prefix/) and
# serves as HOME.  No debug output, no display.  Run as root, Wine runs as
# the unprivileged user 65534 instead, as a Windows user runs: otherwise a
# read-only file would be writable, which it never is on Windows.
# Making a prefix (wineboot) takes a few seconds; parallel callers wait for
# the one that makes it.
set -eu
: "${VELK_WINE_HOME:?}"
export HOME="$VELK_WINE_HOME" WINEPREFIX="$VELK_WINE_HOME/prefix"
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY WAYLAND_DISPLAY

as_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

make_prefix() {
  as_user rm -rf "$WINEPREFIX"
  # Without wine32, wineboot complains about syswow64; the prefix is whole.
  # It returns once the prefix is in place; the Wine server and the
  # prefix's services stay a few seconds more, which spares the first test
  # their start.
  as_user wineboot --init >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
    echo "wine.sh: wineboot made no prefix in $WINEPREFIX" >&2
    exit 1
  fi
  as_user touch "$WINEPREFIX/.velk-ready"
}

prepare() {
  mkdir -p "$VELK_WINE_HOME"
  [ "$(id -u)" != 0 ] || chown 65534:65534 "$VELK_WINE_HOME"
  exec 9>>"$VELK_WINE_HOME/.lock"
  flock 9
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  ensure)
    prepare
    [ -f "$WINEPREFIX/.velk-ready" ] || make_prefix ;;
  fresh)
    prepare
    if [ -d "$WINEPREFIX" ]; then as_user wineserver --kill 2>/dev/null || true; fi
    make_prefix ;;
  run)
    ( prepare; [ -f "$WINEPREFIX/.velk-ready" ] || make_prefix )
    as_user wine "$@" ;;
  *)
    echo "usage: wine.sh ensure | fresh | run PROGRAM [ARGUMENT...]" >&2
    exit 2 ;;
esac
