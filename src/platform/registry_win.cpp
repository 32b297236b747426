// SPDX-License-Identifier: MIT
// The registry layer on advapi32.
#include "registry.h"

#include <windows.h>

// Hands each call to the wide registry functions, with Key carrying the HKEY. The text pointers
// are cast, not converted, which holds only while both character types are equally wide. A key
// that was opened must be given back through closeKey().
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is 16-bit");

namespace registry {

long openLocalMachineKey(const char16_t *path, Key *key)
{
    HKEY opened = nullptr;
    const LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t *>(path), 0,
                                      KEY_QUERY_VALUE, &opened);
    *key = status == ERROR_SUCCESS ? reinterpret_cast<Key>(opened) : nullptr;
    return status;
}

long queryValue(Key key, const char16_t *name, unsigned char *data, std::uint32_t *size)
{
    DWORD type = 0;
    // DWORD and std::uint32_t are distinct types, so the size passes through a local; on
    // ERROR_MORE_DATA it comes back as the size needed.
    DWORD bytes = *size;
    const LONG status = RegQueryValueExW(reinterpret_cast<HKEY>(key), reinterpret_cast<const wchar_t *>(name),
                                         nullptr, &type, data, &bytes);
    *size = bytes;
    return status;
}

long closeKey(Key key)
{
    return RegCloseKey(reinterpret_cast<HKEY>(key));
}

} // namespace registry
