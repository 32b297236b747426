// SPDX-License-Identifier: MIT
// Linux keeps no record of USB sticks in a registry: every key is missing.
#include "registry.h"

namespace registry {

long openLocalMachineKey(const char16_t *, Key *key)
{
    *key = nullptr;
    return FileNotFound;
}

long queryValue(Key, const char16_t *, unsigned char *, std::uint32_t *)
{
    return FileNotFound;
}

long closeKey(Key)
{
    return Success;
}

} // namespace registry
