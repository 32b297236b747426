#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
# The Windows checks: the mingw-w64 cross compiler and resource compiler, and Wine to run them.
TEST_PACKAGES=(openssl g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)

# The ZIP kit's worker thread and file handling, once more under ThreadSanitizer and
# AddressSanitizer (with UndefinedBehaviorSanitizer).
for sanitizer in thread address; do
    echo "== ZIP kit tests under the $sanitizer sanitizer"
    cmake -S tests/zipkit -B "build/zipkit-$sanitizer" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DZIPKIT_SANITIZE="$sanitizer" >/dev/null
    cmake --build "build/zipkit-$sanitizer" -j "$jobs" >/dev/null
    ctest --test-dir "build/zipkit-$sanitizer" --output-on-failure -j "$jobs"
done

echo "== All tests"
cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tests -j "$jobs"
ctest --test-dir build/tests --output-on-failure -j "$jobs"
