// SPDX-License-Identifier: MIT
// Counts the keys the registry layer holds open; it forwards every call to the Windows layer,
// which this program builds with its namespace renamed to win_registry.
#pragma once

namespace counting_registry {

void reset();
int openKeys();
// The most keys open at once since reset(): shows the count saw the search at all.
int peakOpenKeys();
// Closes of a key that was not open, or that Windows refused.
int failedCloses();

} // namespace counting_registry
