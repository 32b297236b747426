// SPDX-License-Identifier: MIT
// Reads one entry's data in chunks and checks it against the sizes and CRC the archive records.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zipkit {

class EntryReader
{
public:
    static constexpr size_t ChunkSize = 256 * 1024;
    static constexpr std::int64_t Cancelled = -2;

    // `cancelled` is asked before each piece of input, so that a cancel is seen even while
    // the input yields no output.
    explicit EntryReader(std::function<bool()> cancelled);
    ~EntryReader();

    EntryReader(const EntryReader &) = delete;
    EntryReader &operator=(const EntryReader &) = delete;

    bool open(zip_t *archive, const zip_stat_t &entry, std::string *error);
    // The next piece of data, at data(): its size, 0 at the checked end, -1 on error,
    // Cancelled when a cancel came first.
    std::int64_t next(std::string *error);
    const char *data() const { return m_out.data(); }
    void close();

private:
    enum class Mode { Inflate, Stored, Library };

    std::int64_t readRaw(char *buffer, size_t size, std::string *error);
    std::int64_t inflateSome(std::string *error);
    std::int64_t finish(std::string *error);

    std::function<bool()> m_cancelled;
    zip_file_t *m_file = nullptr;
    Mode m_mode = Mode::Library;
    z_stream m_zstream{};
    bool m_zstreamReady = false;
    bool m_streamEnded = false;
    bool m_inputEnded = false;
    std::vector<char> m_in;
    std::vector<char> m_out;
    std::uint64_t m_expectedSize = 0;
    std::uint32_t m_expectedCrc = 0;
    std::uint64_t m_produced = 0;
    uLong m_crc = 0;
};

} // namespace zipkit
