// SPDX-License-Identifier: MIT
// Builds ZIP archives for tests with libzip's writing API, and damages them byte by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testarchive {

enum class Kind { File, Folder, Symlink };
enum class Method { Deflate, Store, Bzip2 };

struct Entry
{
    std::string name;  // stored as given: no separator or ".." is changed
    std::string data;  // a link's target for Symlink
    Kind kind = Kind::File;
    Method method = Method::Deflate;
    bool encrypted = false; // AES-256 with the password "secret"
    bool cp437 = false;     // the name is in code page 437, without the UTF-8 flag
};

// Writes the entries, in this order, to a new archive at `path`.
bool write(const std::string &path, const std::vector<Entry> &entries, std::string *error = nullptr);

// An entry written byte for byte, for records libzip would not write: `data` is stored as the
// entry's compressed data under `method`, and the records declare `size` and `crc`; a size of
// 2^32 or more is declared in zip64 records.
struct RawEntry
{
    std::string name;
    std::string data;
    std::uint16_t method = 0; // 0 stored, 8 deflate
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// A stored entry whose records are true to `data`.
RawEntry stored(const std::string &name, const std::string &data);

// Writes the entries, in this order, to a new archive at `path`.
bool writeRaw(const std::string &path, const std::vector<RawEntry> &entries);

// Changes the records of the entry stored under `name`, in its local header and in the
// central directory alike.
struct Patch
{
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> compressedSize;
    std::optional<std::uint16_t> method;
};
bool patch(const std::string &path, const std::string &name, const Patch &change);

// The recorded CRC and compressed size of the entry, as the central directory holds them.
struct Record
{
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
};
std::optional<Record> record(const std::string &path, const std::string &name);

// Cuts the file to `size` bytes.
bool truncate(const std::string &path, std::uint64_t size);

} // namespace testarchive
