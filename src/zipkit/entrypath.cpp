// SPDX-License-Identifier: MIT
#include "entrypath.h"

#include <algorithm>

namespace zipkit {

namespace {

// Reduces an archive entry's name to plain components. Backslashes become slashes, rooted prefixes
// are dropped, and "." and ".." are then resolved against the components kept so far; a ".." that
// finds none left marks the name as escaping.
bool isDriveAt(const std::string &s, size_t pos)
{
    if (pos + 1 >= s.size() || s[pos + 1] != ':')
        return false;
    const char c = s[pos];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

size_t skipComponent(const std::string &s, size_t pos)
{
    const size_t slash = s.find('/', pos);
    return slash == std::string::npos ? s.size() : slash + 1;
}

// A share is "//server/share/"; more slashes than two are plain leading separators.
// Prefixes may be stacked ("C:\\server\share\x", "/C:/x"): drop until none is left.
size_t rootedPrefixLength(const std::string &s)
{
    size_t pos = 0;
    // For "/C:/x" the first round drops "/C:", the second drops "/", and the third moves nothing
    // and returns 4, the position of "x".
    for (;;) {
        const size_t before = pos;
        // Tested before the loop below skips slashes, which would hide the start of a share.
        if (s.compare(pos, 2, "//") == 0 && pos + 2 < s.size() && s[pos + 2] != '/')
            pos = skipComponent(s, skipComponent(s, pos + 2));
        while (pos < s.size() && s[pos] == '/')
            ++pos;
        if (isDriveAt(s, pos))
            pos += 2;
        if (pos == before)
            return pos;
    }
}

} // namespace

EntryPath parseEntryPath(std::string_view name)
{
    std::string s(name);
    std::replace(s.begin(), s.end(), '\\', '/');

    EntryPath path;
    path.folder = !s.empty() && s.back() == '/';
    size_t pos = rootedPrefixLength(s);
    while (pos < s.size()) {
        // For the last part find() gives npos, which min() turns into the end of the string.
        const size_t end = std::min(s.find('/', pos), s.size());
        const std::string part = s.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        // "a/../b" leaves "b", while "a/../../b" escapes at its second "..".
        if (part != "..") {
            path.components.push_back(part);
        } else if (path.components.empty()) {
            path.escapes = true;
            path.components.clear();
            return path;
        } else {
            path.components.pop_back();
        }
    }
    return path;
}

} // namespace zipkit
