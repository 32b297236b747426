// SPDX-License-Identifier: MIT
#include "testarchive.h"

#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace testarchive {

namespace {

// Builds archives for tests in two ways and alters them afterwards. write goes through libzip and
// yields well-formed files; writeRaw lays out the ZIP bytes itself, so an entry's size, CRC and
// method may contradict its data. patch and record work on a finished file, finding the entry
// through findCentralRecord, and patch overwrites fields in place so that no offset moves. Numbers
// are stored low byte first throughout, by append when building and by put when patching.
bool setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

zip_int64_t addEntry(zip_t *archive, const Entry &entry)
{
    const zip_flags_t nameFlags = entry.cp437 ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_GUESS;
    if (entry.kind == Kind::Folder)
        return zip_dir_add(archive, entry.name.c_str(), nameFlags);
    // The archive copies nothing until it is closed, so the data must outlive this call:
    // a source that frees its own copy.
    // (libzip does not free an empty buffer, so none is made for empty data.)
    void *copy = entry.data.empty() ? nullptr : std::malloc(entry.data.size());
    if (copy)
        std::memcpy(copy, entry.data.data(), entry.data.size());
    // The last argument hands the copy to libzip, which frees it with the source.
    zip_source_t *source = zip_source_buffer(archive, copy, entry.data.size(), copy != nullptr);
    if (!source) {
        // No source took the buffer over, so it is still ours to free; free accepts null.
        std::free(copy);
        return -1;
    }
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, nameFlags);
    // zip_file_add takes ownership of the source only when it succeeds.
    if (index < 0)
        zip_source_free(source);
    return index;
}

bool configure(zip_t *archive, zip_uint64_t index, const Entry &entry)
{
    if (entry.kind == Kind::Folder)
        return true;
    const zip_int32_t method = entry.method == Method::Store ? ZIP_CM_STORE
        : entry.method == Method::Bzip2                     ? ZIP_CM_BZIP2
                                                            : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(archive, index, method, 0) != 0)
        return false;
    // The upper 16 bits of the external attributes hold the Unix mode: S_IFLNK with 0777 is
    // 0xA1FF, stored as 0xA1FF0000. The entry's data serves as the link's destination.
    if (entry.kind == Kind::Symlink
        && zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                            (S_IFLNK | 0777u) << 16) != 0)
        return false;
    return !entry.encrypted || zip_file_set_encryption(archive, index, ZIP_EM_AES_256, "secret") == 0;
}

// The casts matter where char is signed: a byte 0x80 would otherwise extend its sign over the
// upper bits. Bytes 34 12 give 0x1234. The caller makes sure both bytes exist.
std::uint16_t get16(const std::string &b, size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at])
                                      | static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t get32(const std::string &b, size_t at)
{
    // Widened before the shift, since an upper half of 0x8000 or more would overflow a signed int.
    return get16(b, at) | static_cast<std::uint32_t>(get16(b, at + 2)) << 16;
}

void put(std::string &b, size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Offset of the central directory record of `name`, or npos.
size_t findCentralRecord(const std::string &b, const std::string &name)
{
    // Searched from the back, because the end record closes the file and entry data could contain
    // the same four bytes. Its fixed part is 22 bytes, with the entry count at 10 and the
    // directory's offset at 16.
    const size_t end = b.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > b.size())
        return std::string::npos;
    size_t at = get32(b, end + 16);
    for (unsigned i = 0; i < get16(b, end + 10) && at + 46 <= b.size(); ++i) {
        const std::uint16_t nameLength = get16(b, at + 28);
        // compare clips its range at the end of the buffer, so the stored length is checked too.
        if (b.compare(at + 46, nameLength, name) == 0 && nameLength == name.size())
            return at;
        // A record is 46 fixed bytes, then name, extra field and comment: a five-letter name with
        // neither of the others puts the next record 51 bytes on.
        at += 46 + nameLength + get16(b, at + 30) + get16(b, at + 32);
    }
    return std::string::npos;
}

// Keeps only the lowest `bytes` bytes, low byte first: 0x0800 in two bytes becomes 00 08.
void append(std::string &b, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The fields a local header and a central record share, from "version needed" to the name's length.
std::string commonFields(const RawEntry &entry, bool zip64, bool local)
{
    std::string b;
    // Version 4.5 is the first with zip64; 2.0 covers deflate and folders.
    append(b, zip64 ? 45 : 20, 2);
    append(b, 0x0800, 2); // UTF-8 name
    append(b, entry.method, 2);
    append(b, 0, 2);      // 00:00
    append(b, 0x21, 2);   // 1980-01-01
    append(b, entry.crc, 4);
    // 0xffffffff sends the reader to the zip64 field. A central record keeps the real compressed
    // size here, so its field must not repeat it.
    append(b, zip64 && local ? 0xffffffffu : entry.data.size(), 4);
    append(b, zip64 ? 0xffffffffu : entry.size, 4);
    append(b, entry.name.size(), 2);
    return b;
}

// The zip64 field: a local header carries both sizes, a central record only the one it marks.
std::string zip64Field(const RawEntry &entry, bool local)
{
    std::string b;
    append(b, 1, 2);
    append(b, local ? 16 : 8, 2);
    // The format wants the uncompressed size first.
    append(b, entry.size, 8);
    if (local)
        append(b, entry.data.size(), 8);
    return b;
}

// An unreadable file yields an empty string, in which findCentralRecord finds nothing, so patch
// and record report failure without a check of their own.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

bool write(const std::string &path, const std::vector<Entry> &entries, std::string *error)
{
    int code = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return setError(error, "cannot create " + path);
    for (const Entry &entry : entries) {
        const zip_int64_t index = addEntry(archive, entry);
        if (index < 0 || !configure(archive, static_cast<zip_uint64_t>(index), entry)) {
            // Copied before the discard, since the message belongs to the archive.
            const std::string reason = entry.name + ": " + zip_strerror(archive);
            zip_discard(archive);
            return setError(error, reason);
        }
    }
    // libzip compresses and writes only now, so most data errors surface here. A failed close
    // leaves the archive open and still to be discarded.
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        return setError(error, reason);
    }
    return true;
}

RawEntry stored(const std::string &name, const std::string &data)
{
    const auto *bytes = reinterpret_cast<const Bytef *>(data.data());
    // Method 0 means stored, with size and CRC matching the data; a test can change single fields
    // before passing the entry to writeRaw.
    return {name, data, 0, data.size(), static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(data.size())))};
}

bool writeRaw(const std::string &path, const std::vector<RawEntry> &entries)
{
    std::string out;
    std::string central;
    for (const RawEntry &entry : entries) {
        // 0xffffffff itself is the marker, so that size already needs zip64, while 0xfffffffe
        // still fits the plain field.
        const bool zip64 = entry.size >= 0xffffffffu;
        // Taken before the local header is added, as the central record must point to its first
        // byte.
        const std::uint64_t offset = out.size();
        const std::string localExtra = zip64 ? zip64Field(entry, true) : std::string();
        const std::string centralExtra = zip64 ? zip64Field(entry, false) : std::string();
        out += std::string("PK\x03\x04", 4) + commonFields(entry, zip64, true);
        append(out, localExtra.size(), 2);
        out += entry.name + localExtra + entry.data;
        central += std::string("PK\x01\x02", 4);
        append(central, 45, 2); // made by: MS-DOS attributes
        central += commonFields(entry, zip64, false);
        append(central, centralExtra.size(), 2);
        append(central, 0, 6);  // comment length, disk, internal attributes
        append(central, 0, 4);  // external attributes
        append(central, offset, 4);
        central += entry.name + centralExtra;
    }
    const std::uint64_t centralOffset = out.size();
    out += central + std::string("PK\x05\x06", 4);
    append(out, 0, 4); // this disk and the directory's disk
    // The count appears twice, for this disk and for the whole archive; they agree because there
    // is only one disk.
    append(out, entries.size(), 2);
    append(out, entries.size(), 2);
    append(out, central.size(), 4);
    append(out, centralOffset, 4);
    append(out, 0, 2);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out;
    return bool(file);
}

bool patch(const std::string &path, const std::string &name, const Patch &change)
{
    std::string b = readAll(path);
    const size_t central = findCentralRecord(b, name);
    if (central == std::string::npos)
        return false;
    const size_t local = get32(b, central + 42);
    // A local header has 30 fixed bytes; the length test comes first so that the signature is
    // compared within the buffer.
    if (local + 30 > b.size() || b.compare(local, 4, "PK\x03\x04") != 0)
        return false;
    // The central record holds the same fields two bytes later than the local header.
    for (size_t base : {local, central + 2}) {
        // The method sits at 8 in the local header and at 10 in the central record, which is base
        // + 8 in both rounds. Fields left unset in the Patch keep their bytes.
        if (change.method)
            put(b, base + 8, *change.method, 2);
        if (change.crc)
            put(b, base + 14, *change.crc, 4);
        if (change.compressedSize)
            put(b, base + 18, *change.compressedSize, 4);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << b;
    return bool(out);
}

std::optional<Record> record(const std::string &path, const std::string &name)
{
    const std::string b = readAll(path);
    const size_t central = findCentralRecord(b, name);
    if (central == std::string::npos)
        return std::nullopt;
    // Read from the central record, where the CRC is at 16 and the compressed size at 20.
    return Record{get32(b, central + 16), get32(b, central + 20)};
}

bool truncate(const std::string &path, std::uint64_t size)
{
    // The leading :: picks the POSIX function; without it the name would resolve to this very
    // function and recurse. A size beyond the current end lengthens the file with zero bytes.
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

} // namespace testarchive
