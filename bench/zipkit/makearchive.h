// SPDX-License-Identifier: MIT
// A realistic installer archive, made on the fly without holding its data in memory.
#pragma once

#include <cstdint>
#include <string>

struct ArchiveFacts
{
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;      // uncompressed
    std::uint64_t archiveBytes = 0;
};

// Thousands of files of text, half-compressible binaries and incompressible media (stored),
// from a few bytes to tens of megabytes, in a Windows and a macOS tree. Deterministic.
bool makeArchive(const std::string &path, ArchiveFacts *facts, std::string *error);

// The facts of an archive already made; false when it cannot be read.
bool describeArchive(const std::string &path, ArchiveFacts *facts);
