#!/bin/sh
# SPDX-License-Identifier: MIT
# Maps V: and W: in the prefix to folders under FOLDER with serial numbers of their own and
# runs the check; then puts another volume under V:, and the first one back, running it again.
#   volume_check.sh PREFIX FOLDER PROGRAM
set -eu
prefix=$1
folder=$2
program=$3
here=$(dirname "$0")
WINESERVER=${WINESERVER:-wineserver}
rm -rf "$folder"
mkdir -p "$folder/stick" "$folder/another" "$folder/w"
printf 11112222 >"$folder/stick/.windows-serial"
printf 55556666 >"$folder/another/.windows-serial"
printf 33334444 >"$folder/w/.windows-serial"
ln -sfn "$folder/w" "$prefix/dosdevices/w:"

# Wine's mount manager reads the mappings when it starts, and keeps what it read: end the
# running server, so that the next run brings a fresh one that sees V: as it is now.
run_with_v() {
    ln -sfn "$folder/$1" "$prefix/dosdevices/v:"
    WINEPREFIX="$prefix" "$WINESERVER" -k 2>/dev/null || true
    WINEPREFIX="$prefix" "$WINESERVER" -w 2>/dev/null || true
    sh "$here/wine.sh" run "$prefix" "$program" "$2"
}
run_with_v stick first
run_with_v another swapped
run_with_v stick back
