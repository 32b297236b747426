// SPDX-License-Identifier: MIT
// Finding the install stick through the registry's record of USB mass-storage devices, for
// sticks whose volume label does not give them away.
#pragma once

// Index 0 to 9 examines that one device value, a negative index walks them all from "0".
// Returns the drive letter ('A' to 'Z'), 0 when a known vendor's device has no drive, or -1.
int findUsbStickByVendor(int deviceIndex);

// `drive` holds "A:" and a terminator. On success its letter is replaced and false is returned;
// true means nothing was found and `drive` is unchanged.
bool registryDriveFallback(char *drive);
