// SPDX-License-Identifier: MIT
// The volume behind a drive letter, on the Win32 API alone.
#pragma once

#include <string>

namespace volume_win {

// The name of the volume mounted at `letter` ("\\?\Volume{...}\") followed by its file
// system's serial number, or the serial number alone where the drive has no volume name
// (a network drive); empty when the drive holds no readable volume.
std::wstring identity(wchar_t letter);

} // namespace volume_win
