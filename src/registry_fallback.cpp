// SPDX-License-Identifier: MIT
#include "registry_fallback.h"

int findUsbStickByVendor(int)
{
    return -1;
}

bool registryDriveFallback(char *)
{
    return true;
}
