// SPDX-License-Identifier: MIT
// Read-only access to the local-machine registry hive, in the Windows API's own terms
// (16-bit text, Windows status codes) so that the stick search reads the same on every system.
#pragma once

#include <cstdint>

namespace registry {

using Key = void *;

// Windows status codes the search tells apart.
constexpr long Success = 0;         // ERROR_SUCCESS
constexpr long FileNotFound = 2;    // ERROR_FILE_NOT_FOUND
constexpr long MoreData = 234;      // ERROR_MORE_DATA

// Opens `path` below HKEY_LOCAL_MACHINE with options 0 and KEY_QUERY_VALUE.
long openLocalMachineKey(const char16_t *path, Key *key);

// Reads the value `name` of `key` into `data`; `size` is the room in bytes on entry and the
// number of bytes written on return. The value's type is not reported.
long queryValue(Key key, const char16_t *name, unsigned char *data, std::uint32_t *size);

long closeKey(Key key);

} // namespace registry
