// SPDX-License-Identifier: MIT
// The stick search against Wine's own registry, filled the way Windows fills it for a stick.
#include "check.h"
#include "counting_registry.h"
#include "platform/registry.h"
#include "registry_fallback.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Writes made-up stick records into HKEY_LOCAL_MACHINE, runs the real search over them through the
// counting registry layer, and checks the drive letter and the open keys. The cases share the same
// two keys, so each one that runs the search calls resetHive() first. That call really deletes the
// machine's device records, so the program belongs in a registry that can be thrown away.
const wchar_t deviceRecords[] = L"SYSTEM\\CurrentControlSet\\Services\\USBSTOR\\Enum";
const wchar_t mountedDevices[] = L"SYSTEM\\MountedDevices";

// Opens the key if it exists and creates it otherwise. The caller must close the result, which is
// null if the call failed.
HKEY createKey(const wchar_t *path)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

void setValue(const wchar_t *path, const wchar_t *name, DWORD type, const void *data, DWORD size)
{
    HKEY key = createKey(path);
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
}

// Each case starts from no device records and no data for E:.
void resetHive()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, deviceRecords);
    // Created again at once, so that a case starts from an empty key and not from a missing one.
    RegCloseKey(createKey(deviceRecords));
    HKEY key = createKey(mountedDevices);
    RegDeleteValueW(key, L"\\DosDevices\\E:");
    RegCloseKey(key);
}

void setDevice(const wchar_t *name, const std::wstring &path)
{
    // The size is in bytes and includes the terminator, as REG_SZ requires: a path of 42
    // characters gives 43 * 2 = 86.
    setValue(deviceRecords, name, REG_SZ, path.c_str(), DWORD((path.size() + 1) * sizeof(wchar_t)));
}

// Windows keeps a stick's mounted-device data as UTF-16 without a terminator, in a binary value.
void setStickOnE(const std::wstring &serial)
{
    const std::wstring data = L"_??_USBSTOR#Disk&Ven_SanDisk&Prod_Cruzer&Rev_1.00#" + serial
            + L"&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    setValue(mountedDevices, L"\\DosDevices\\E:", REG_BINARY, data.data(), DWORD(data.size() * sizeof(wchar_t)));
}

int search()
{
    // Counts start from zero here, so they cover this search alone.
    counting_registry::reset();
    const int result = findUsbStickByVendor(-1);
    check(counting_registry::openKeys() == 0 && counting_registry::failedCloses() == 0,
          "every key the search opened is closed once");
    return result;
}

bool wrapperGives(const char *expected, bool nothingFound)
{
    // Starting from A: makes an untouched buffer recognisable. All three bytes are compared, so
    // the terminator must survive too.
    char drive[3] = {'A', ':', '\0'};
    counting_registry::reset();
    const bool result = registryDriveFallback(drive);
    return result == nothingFound && std::memcmp(drive, expected, 3) == 0
            && counting_registry::openKeys() == 0;
}

void listedStick()
{
    resetHive();
    setDevice(L"0", L"USB\\VID_0781&PID_5567\\4C530001230101115355");
    setStickOnE(L"4C530001230101115355");
    check(search() == 'E', "a listed vendor's stick is found on E:");
    // Must come before wrapperGives(), which resets the counts. A peak of 1 also proves that the
    // search went through the counting layer; 0 would make the balance check empty.
    check(counting_registry::peakOpenKeys() == 1, "the search held one key at a time");
    check(wrapperGives("E:", false), "the fallback turns A: into E:");
}

void unlistedStick()
{
    resetHive();
    setDevice(L"0", L"USB\\VID_0951&PID_1666\\001CC0EC34F1BB51");
    // The serial does match a record for E:, so the vendor is the only reason left to reject this
    // stick.
    setStickOnE(L"001CC0EC34F1BB51");
    check(search() == -1, "an unlisted vendor's stick is not found");
    check(wrapperGives("A:", true), "the fallback leaves A: and reports nothing found");
}

void oversizedRecord()
{
    resetHive();
    std::wstring huge = L"USB\\VID_0781&PID_5567\\4C530001230101115355";
    // 700 characters of two bytes make the 1,400 bytes stored below, and the text still begins
    // like a valid record of a listed vendor.
    huge.resize(700, L'x');
    setValue(deviceRecords, L"0", REG_BINARY, huge.data(), 1400);
    // A good record follows the oversized one and E: carries its serial, so a result of -1 shows
    // that the search stops at record 0 instead of skipping it.
    setDevice(L"1", L"USB\\VID_0781&PID_5567\\4C530001230101115355");
    setStickOnE(L"4C530001230101115355");

    registry::Key key = nullptr;
    unsigned char data[2048] = {};
    // The buffer really has 2,048 bytes, so the refusal must come from the size passed in.
    std::uint32_t size = 1024;
    registry::openLocalMachineKey(u"SYSTEM\\CurrentControlSet\\Services\\USBSTOR\\Enum\\", &key);
    check(registry::queryValue(key, u"0", data, &size) == registry::MoreData,
          "1,400 bytes offered 1,024 answer ERROR_MORE_DATA");
    registry::closeKey(key);
    check(search() == -1, "an oversized record ends the search");
}

void keyPathsOpen()
{
    resetHive();
    for (const char16_t *path : {u"SYSTEM\\CurrentControlSet\\Services\\USBSTOR\\Enum\\", u"SYSTEM\\MountedDevices\\"}) {
        registry::Key key = nullptr;
        const bool opened = registry::openLocalMachineKey(path, &key) == registry::Success;
        check(opened, "a key path with a trailing backslash opens");
        if (opened)
            check(registry::closeKey(key) == registry::Success, "and closes");
    }
}

} // namespace

int main()
{
    keyPathsOpen();
    listedStick();
    unlistedStick();
    oversizedRecord();
    // Removes the last case's records, so no made-up stick stays behind in the registry.
    resetHive();
    return failedChecks == 0 ? 0 : 1;
}
