// SPDX-License-Identifier: MIT
#include "counting_registry.h"

#include "platform/registry.h"

#include <algorithm>

namespace win_registry {
// Implements the registry functions the search calls, passing each call to win_registry and
// returning its status unchanged. Successful opens and closes move a shared count, whose highest
// value is kept, and reset() starts a new measurement.
long openLocalMachineKey(const char16_t *path, registry::Key *key);
long queryValue(registry::Key key, const char16_t *name, unsigned char *data, std::uint32_t *size);
long closeKey(registry::Key key);
} // namespace win_registry

namespace {
int open = 0;
int peak = 0;
int badCloses = 0;
} // namespace

namespace counting_registry {

void reset()
{
    open = peak = badCloses = 0;
}

int openKeys()
{
    return open;
}

int peakOpenKeys()
{
    return peak;
}

int failedCloses()
{
    return badCloses;
}

} // namespace counting_registry

namespace registry {

long openLocalMachineKey(const char16_t *path, Key *key)
{
    const long status = win_registry::openLocalMachineKey(path, key);
    if (status == Success)
        peak = std::max(peak, ++open);
    return status;
}

long queryValue(Key key, const char16_t *name, unsigned char *data, std::uint32_t *size)
{
    return win_registry::queryValue(key, name, data, size);
}

long closeKey(Key key)
{
    const long status = win_registry::closeKey(key);
    // A close that succeeds while the count is 0 has no matching open, so it is counted as failed
    // and the count never goes below zero.
    if (status == Success && open > 0)
        --open;
    else
        ++badCloses;
    return status;
}

} // namespace registry
