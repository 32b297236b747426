// SPDX-License-Identifier: MIT
// An in-memory local-machine hive holding exact value bytes, as Windows would return them.
#pragma once

#include <string>
#include <vector>

namespace registry_double {

void clear();
// Creates `keyPath` without values, as a key of an empty record exists on Windows.
void addKey(const std::u16string &keyPath);
// Key paths and value names match without regard to ASCII case or trailing backslashes.
void setValue(const std::u16string &keyPath, const std::u16string &name,
              const std::vector<unsigned char> &bytes);
// UTF-16LE bytes of `text` with its terminator, as a REG_SZ value is stored.
std::vector<unsigned char> text(const std::u16string &text);

int openKeys();
// Value names read, in order, over all keys since the last clear().
std::vector<std::u16string> reads();
// Key paths passed to the open call, exactly as given, since the last clear().
std::vector<std::u16string> openedPaths();

} // namespace registry_double
