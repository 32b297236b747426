// SPDX-License-Identifier: MIT
#include "registry_double.h"

#include "platform/registry.h"

#include <cstring>
#include <map>
#include <set>

namespace {

using Values = std::map<std::u16string, std::vector<unsigned char>>;

// Indexed by normalised path. A map leaves its elements in place when others are added, so the
// address of a key's values can serve as its handle until clear().
std::map<std::u16string, Values> hive;
// Opening a key twice gives the same pointer twice, and each needs its own close, hence a
// multiset.
std::multiset<Values *> open;
std::vector<std::u16string> readNames;
std::vector<std::u16string> openPaths;

std::u16string normalised(std::u16string text)
{
    while (!text.empty() && text.back() == u'\\')
        text.pop_back();
    for (char16_t &c : text) {
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    }
    return text;
}

} // namespace

namespace registry_double {

void clear()
{
    hive.clear();
    open.clear();
    readNames.clear();
    openPaths.clear();
}

void addKey(const std::u16string &keyPath)
{
    // The index operator creates a missing key and leaves the values of an existing one alone.
    hive[normalised(keyPath)];
}

void setValue(const std::u16string &keyPath, const std::u16string &name,
              const std::vector<unsigned char> &bytes)
{
    hive[normalised(keyPath)][normalised(name)] = bytes;
}

std::vector<unsigned char> text(const std::u16string &text)
{
    std::vector<unsigned char> bytes;
    for (char16_t c : text) {
        // Low byte first: u'A' becomes 41 00.
        bytes.push_back(static_cast<unsigned char>(c & 0xff));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

int openKeys()
{
    return static_cast<int>(open.size());
}

std::vector<std::u16string> reads()
{
    return readNames;
}

std::vector<std::u16string> openedPaths()
{
    return openPaths;
}

} // namespace registry_double

namespace registry {

long openLocalMachineKey(const char16_t *path, Key *key)
{
    openPaths.emplace_back(path);
    const auto found = hive.find(normalised(path));
    if (found == hive.end()) {
        *key = nullptr;
        return FileNotFound;
    }
    open.insert(&found->second);
    *key = &found->second;
    return Success;
}

// On entry size is the buffer's capacity, on return the value's length. A 1026-byte value with
// room for 1024 gives MoreData and size 1026, with the buffer untouched. The name is recorded
// before the lookup, so reads that find nothing count too.
long queryValue(Key key, const char16_t *name, unsigned char *data, std::uint32_t *size)
{
    readNames.emplace_back(name);
    const Values &values = *static_cast<Values *>(key);
    const auto found = values.find(normalised(name));
    if (found == values.end())
        return FileNotFound;
    const std::vector<unsigned char> &bytes = found->second;
    if (bytes.size() > *size) {
        *size = static_cast<std::uint32_t>(bytes.size());
        return MoreData;
    }
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    *size = static_cast<std::uint32_t>(bytes.size());
    return Success;
}

long closeKey(Key key)
{
    const auto found = open.find(static_cast<Values *>(key));
    if (found == open.end())
        return 6; // ERROR_INVALID_HANDLE
    // Erasing by iterator ends one open; erasing by value would drop all opens of the key.
    open.erase(found);
    return Success;
}

} // namespace registry
