// SPDX-License-Identifier: MIT
// How the kit names a file while it is being written, beside its final name:
// ".zipkit-<process>-<counter>.tmp". The process tells a killed run's leftovers from the files
// of a run still going. Templates, so that the POSIX and the Win32 target folder share them.
#pragma once

#include <string>
#include <string_view>

namespace zipkit {

inline constexpr std::string_view TemporaryPrefix = ".zipkit-";
inline constexpr std::string_view TemporarySuffix = ".tmp";

template <typename Char>
std::basic_string<Char> temporaryName(unsigned long process, unsigned long counter)
{
    const std::string name = std::string(TemporaryPrefix) + std::to_string(process) + "-"
        + std::to_string(counter) + std::string(TemporarySuffix);
    return std::basic_string<Char>(name.begin(), name.end());
}

// Matches every such name, for a search of a folder by pattern.
template <typename Char>
std::basic_string<Char> temporaryPattern()
{
    const std::string pattern = std::string(TemporaryPrefix) + "*" + std::string(TemporarySuffix);
    return std::basic_string<Char>(pattern.begin(), pattern.end());
}

// The process that wrote a temporary of the kit's naming, or 0 for any other name.
template <typename Char>
unsigned long temporaryProcess(std::basic_string_view<Char> name)
{
    const auto skip = [&name](std::string_view text) {
        if (name.size() < text.size())
            return false;
        for (size_t i = 0; i < text.size(); ++i) {
            if (name[i] != Char(text[i]))
                return false;
        }
        name.remove_prefix(text.size());
        return true;
    };
    // One to nine digits, so that the number fits whatever the platform's long.
    const auto number = [&name](unsigned long *value) {
        size_t digits = 0;
        *value = 0;
        while (digits < name.size() && name[digits] >= Char('0') && name[digits] <= Char('9'))
            *value = *value * 10 + static_cast<unsigned long>(name[digits++] - Char('0'));
        name.remove_prefix(digits);
        return digits > 0 && digits < 10;
    };
    unsigned long process = 0;
    unsigned long counter = 0;
    if (skip(TemporaryPrefix) && number(&process) && skip("-") && number(&counter)
        && skip(TemporarySuffix) && name.empty())
        return process;
    return 0;
}

} // namespace zipkit
