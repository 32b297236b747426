// SPDX-License-Identifier: MIT
// Turns an entry's stored name into a path below the target folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zipkit {

struct EntryPath
{
    std::vector<std::string> components; // never empty names, "." or ".."
    bool folder = false;                 // the name ends with a separator
    bool escapes = false;                // ".." would climb above the target
};

// Backslash and slash both separate; drives ("C:", "C:/"), share prefixes ("\\server\share\")
// and leading separators are dropped, so such names land below the target.
EntryPath parseEntryPath(std::string_view name);

} // namespace zipkit
