// SPDX-License-Identifier: MIT
#include "volume_win.h"

#include <windows.h>

#include <cwchar>

namespace volume_win {

// The volume name tells the device and partition; the serial number, written when the stick was
// formatted, tells two sticks apart where the name alone might not.
std::wstring identity(wchar_t letter)
{
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    // An empty card reader must not bring up the system's "insert a disk" box.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    wchar_t name[MAX_PATH] = {};
    DWORD serial = 0;
    const bool readable = GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr,
                                                nullptr, 0);
    if (readable && !GetVolumeNameForVolumeMountPointW(root, name, MAX_PATH))
        name[0] = L'\0';
    SetThreadErrorMode(previousMode, nullptr);
    if (!readable)
        return {};
    wchar_t number[16] = {};
    std::swprintf(number, 16, L"%08lX", static_cast<unsigned long>(serial));
    return std::wstring(name) + number;
}

} // namespace volume_win
