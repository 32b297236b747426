#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and starts the installer. Arguments go to the installer unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DINSTALLER_BUILD_TESTS=OFF -DINSTALLER_BUILD_BENCH=OFF >/dev/null
cmake --build build/app --target vexa-usb-installer
exec build/app/src/vexa-usb-installer "$@"
