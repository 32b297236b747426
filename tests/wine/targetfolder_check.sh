#!/bin/sh
# SPDX-License-Identifier: MIT
# Maps X: in the prefix to a fresh FOLDER with links out of its target, then runs the check.
#   targetfolder_check.sh PREFIX FOLDER PROGRAM
set -eu
prefix=$1
folder=$2
program=$3
rm -rf "$folder"
mkdir -p "$folder/outside" "$folder/target/nested"
printf outside >"$folder/outside/linked.txt"
printf outside >"$folder/outside/readonly.txt"
chmod a-w "$folder/outside/readonly.txt"
# Wine 8 makes no link through the Win32 API (CreateSymbolicLinkW makes nothing,
# FSCTL_SET_REPARSE_POINT is not supported) but shows Unix links as reparse points.
ln -s ../outside "$folder/target/escape"
ln -s ../../outside "$folder/target/nested/inner"
ln -s ../outside/linked.txt "$folder/target/linked.txt"
ln -s ../outside/readonly.txt "$folder/target/readonly.txt"
# A link named as the kit names its temporaries is not one of them.
mkdir "$folder/leftovers"
ln -s ../outside/linked.txt "$folder/leftovers/.zipkit-999999996-5.tmp"
ln -sfn "$folder" "$prefix/dosdevices/x:"
exec sh "$(dirname "$0")/wine.sh" run "$prefix" "$program"
