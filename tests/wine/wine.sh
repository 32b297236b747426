#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the Windows checks in a Wine prefix of their own, headless.
#   wine.sh setup PREFIX STICK   fresh prefix, its server started, E: mapped to the folder STICK
#   wine.sh run PREFIX PROGRAM   runs a Windows program in it
#   wine.sh cleanup PREFIX       stops its server and removes it
set -eu
action=$1
export WINEPREFIX="$2"
shift 2
WINE=${WINE:-wine}
WINESERVER=${WINESERVER:-wineserver}
export WINEDEBUG=-all
# No .NET or Gecko installers at boot; no desktop process, whose start without a display
# stalls the first window a program tries to make for ten seconds.
export WINEDLLOVERRIDES="mscoree,mshtml=;explorer.exe=d;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Wine spells Unicode file names in the Unix locale's encoding; without a UTF-8 locale (a bare
# environment has none) names such as "Grüße" cannot be made at all.
export LC_ALL=C.UTF-8

# Waits for the server to end too, so it writes nothing into a prefix being removed.
stop_server() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
}

case $action in
setup)
    stick=$1
    stop_server
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX" "$stick"
    # The server outlives this script; started here with its output elsewhere, it holds no
    # pipe that ctest waits on.
    "$WINESERVER" -p >/dev/null 2>&1
    "$WINE" wineboot -i >/dev/null 2>&1
    ln -sfn "$stick" "$WINEPREFIX/dosdevices/e:"
    ;;
run)
    exec "$WINE" "$@"
    ;;
cleanup)
    stop_server
    rm -rf "$WINEPREFIX"
    ;;
*)
    echo "unknown action: $action" >&2
    exit 2
    ;;
esac
