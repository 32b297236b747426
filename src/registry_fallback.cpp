// SPDX-License-Identifier: MIT
#include "registry_fallback.h"

#include "platform/registry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const char16_t deviceRecordsPath[] = u"SYSTEM\\CurrentControlSet\\Services\\USBSTOR\\Enum\\";
const char16_t mountedDevicesPath[] = u"SYSTEM\\MountedDevices\\";

// The data always ends in at least 1024 zero bytes, so an unterminated text reads as terminated
// and any position past a short value reads as 0.
constexpr std::uint32_t bufferBytes = 2048;
constexpr std::uint32_t offeredBytes = 1024;

constexpr std::size_t vendorStart = 4;
constexpr std::size_t vendorLength = 8;
constexpr std::size_t serialStart = 22;
constexpr std::size_t serialMax = 16;

const char16_t vendors[][vendorLength + 1] = {
    u"Vid_0781", u"Vid_090c", u"Vid_1516", u"Vid_058f", u"Vid_0000", u"Vid_14CD",
};

struct ValueData
{
    unsigned char bytes[bufferBytes];
    std::uint32_t size;

    // Registry text is little-endian UTF-16; reading it byte by byte needs no aligned buffer.
    char16_t unit(std::size_t index) const
    {
        return char16_t(bytes[2 * index] | (bytes[2 * index + 1] << 8));
    }
};

bool readValue(registry::Key key, const char16_t *name, ValueData &data)
{
    std::memset(data.bytes, 0, sizeof data.bytes);
    data.size = offeredBytes;
    return registry::queryValue(key, name, data.bytes, &data.size) == registry::Success;
}

char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

bool vendorListed(const ValueData &device)
{
    for (const char16_t *vendor : vendors) {
        std::size_t i = 0;
        while (i < vendorLength && foldAscii(device.unit(vendorStart + i)) == foldAscii(vendor[i]))
            ++i;
        if (i == vendorLength)
            return true;
    }
    return false;
}

// The serial as the C runtime's "C" locale would narrow it: Latin-1 characters kept as bytes,
// cut before the first character beyond Latin-1.
void makeSerial(const ValueData &device, char (&serial)[serialMax + 1])
{
    std::size_t length = 0;
    for (; length < serialMax; ++length) {
        const char16_t c = device.unit(serialStart + length);
        if (c == 0 || c > 0xff)
            break;
        serial[length] = char(c);
    }
    serial[length] = '\0';
}

// Leaves the listed device's serial in `serial` and returns 0, or returns -1.
int findListedDevice(int deviceIndex, char (&serial)[serialMax + 1])
{
    char16_t name[2] = {u'0', 0};
    if (deviceIndex >= 0)
        name[0] = char16_t(u'0' + deviceIndex);
    registry::Key key = nullptr;
    if (registry::openLocalMachineKey(deviceRecordsPath, &key) != registry::Success)
        return -1;
    ValueData device;
    for (;; ++name[0]) {
        if (!readValue(key, name, device))
            break;
        if (device.size > 0 && vendorListed(device)) {
            makeSerial(device, serial);
            registry::closeKey(key);
            return 0;
        }
        if (deviceIndex >= 0)
            break;
    }
    registry::closeKey(key);
    return -1;
}

bool contains(const ValueData &data, const char16_t *needle, std::size_t needleLength)
{
    const std::size_t length = data.size / 2;
    for (std::size_t start = 0; start + needleLength <= length; ++start) {
        std::size_t i = 0;
        while (i < needleLength && data.unit(start + i) == needle[i])
            ++i;
        if (i == needleLength)
            return true;
    }
    return false;
}

int findDriveHolding(const char (&serial)[serialMax + 1])
{
    char16_t needle[serialMax];
    std::size_t needleLength = 0;
    for (; serial[needleLength] != '\0'; ++needleLength)
        needle[needleLength] = char16_t(static_cast<unsigned char>(serial[needleLength]));

    registry::Key key = nullptr;
    if (registry::openLocalMachineKey(mountedDevicesPath, &key) != registry::Success)
        return -1;
    char16_t name[256] = u"\\DosDevices\\?:";
    ValueData drive;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        name[12] = letter;
        if (readValue(key, name, drive) && contains(drive, needle, needleLength)) {
            registry::closeKey(key);
            return letter;
        }
    }
    registry::closeKey(key);
    return 0;
}

} // namespace

int findUsbStickByVendor(int deviceIndex)
{
    char serial[serialMax + 1] = {};
    if (findListedDevice(deviceIndex, serial) != 0)
        return -1;
    // An empty serial is found at the start of every drive's data, the system drive's included,
    // and the stick's old files would then be removed from that drive.
    if (serial[0] == '\0')
        return 0;
    return findDriveHolding(serial);
}

bool registryDriveFallback(char *drive)
{
    const auto found = static_cast<signed char>(findUsbStickByVendor(-1) & 0xff);
    if (found < 1)
        return true;
    drive[0] = static_cast<char>(found);
    return false;
}
