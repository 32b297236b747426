// SPDX-License-Identifier: MIT
#include "entryreader.h"

#include <utility>

namespace zipkit {

// Streams one archive entry at a time through fixed buffers. open() picks how the data is read,
// and next() is then called until it returns 0 or a negative value. Each piece is counted and
// added to the CRC on the way, so that finish() can compare both with the archive's record. The
// inflater is set up once and reset for each deflated entry.
EntryReader::EntryReader(std::function<bool()> cancelled)
    : m_cancelled(std::move(cancelled))
    , m_in(ChunkSize)
    , m_out(ChunkSize)
{
    // Raw deflate: the archive carries no zlib header.
    if (inflateInit2(&m_zstream, -MAX_WBITS) == Z_OK)
        m_zstreamReady = true;
}

EntryReader::~EntryReader()
{
    close();
    if (m_zstreamReady)
        inflateEnd(&m_zstream);
}

bool EntryReader::open(zip_t *archive, const zip_stat_t &entry, std::string *error)
{
    // The reader is reused, so an entry still open from a read that was broken off goes first.
    close();
    if ((entry.valid & ZIP_STAT_ENCRYPTION_METHOD) && entry.encryption_method != ZIP_EM_NONE) {
        *error = "the entry is encrypted";
        return false;
    }
    // Stored and deflated data, nearly all of a real archive, is read raw and inflated here,
    // which is faster than libzip's own layers; libzip decompresses everything else. Size and
    // CRC are checked here for every method: libzip leaves some entries unchecked (an empty
    // one, for instance).
    m_mode = entry.comp_method == ZIP_CM_DEFLATE ? Mode::Inflate
        : entry.comp_method == ZIP_CM_STORE      ? Mode::Stored
                                                 : Mode::Library;
    if (m_mode == Mode::Inflate && !m_zstreamReady) {
        *error = "the inflater could not be set up";
        return false;
    }
    m_file = zip_fopen_index(archive, entry.index, m_mode == Mode::Library ? 0 : ZIP_FL_COMPRESSED);
    if (!m_file) {
        *error = zip_strerror(archive);
        return false;
    }
    if (m_mode == Mode::Inflate)
        inflateReset(&m_zstream);
    // Forgets input left over from an entry that was abandoned midway.
    m_zstream.avail_in = 0;
    m_streamEnded = false;
    m_inputEnded = false;
    m_expectedSize = entry.size;
    m_expectedCrc = entry.crc;
    m_produced = 0;
    m_crc = crc32(0L, Z_NULL, 0);
    return true;
}

void EntryReader::close()
{
    if (m_file)
        zip_fclose(m_file);
    m_file = nullptr;
}

std::int64_t EntryReader::next(std::string *error)
{
    std::int64_t n = 0;
    if (m_mode == Mode::Inflate)
        n = inflateSome(error);
    else
        n = readRaw(m_out.data(), m_out.size(), error);
    if (n < 0)
        return n;
    if (n == 0)
        return finish(error);
    m_produced += static_cast<std::uint64_t>(n);
    // Checked before the piece is handed out, so that the caller never gets more than the recorded
    // size.
    if (m_produced > m_expectedSize) {
        *error = "the entry holds more data than recorded";
        return -1;
    }
    m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(m_out.data()), static_cast<uInt>(n));
    return n;
}

std::int64_t EntryReader::readRaw(char *buffer, size_t size, std::string *error)
{
    // Cancelled is negative like an error, so callers pass both on with one test; *error is not
    // set for it.
    if (m_cancelled && m_cancelled())
        return Cancelled;
    const zip_int64_t n = zip_fread(m_file, buffer, size);
    if (n < 0)
        *error = zip_file_strerror(m_file);
    return n;
}

std::int64_t EntryReader::inflateSome(std::string *error)
{
    m_zstream.next_out = reinterpret_cast<Bytef *>(m_out.data());
    m_zstream.avail_out = static_cast<uInt>(m_out.size());
    // Runs until the output is full or the stream has ended, so a result of 0 can only mean the
    // end.
    while (m_zstream.avail_out > 0 && !m_streamEnded) {
        if (m_zstream.avail_in == 0 && !m_inputEnded) {
            const std::int64_t got = readRaw(m_in.data(), m_in.size(), error);
            if (got < 0)
                return got;
            // No more input does not end the loop: inflate() may still hold output to deliver.
            m_inputEnded = got == 0;
            m_zstream.next_in = reinterpret_cast<Bytef *>(m_in.data());
            m_zstream.avail_in = static_cast<uInt>(got);
        }
        const int rc = inflate(&m_zstream, Z_NO_FLUSH);
        // Z_BUF_ERROR means that no progress was possible. With input still to come the next round
        // reads more; with none left the data was cut short.
        if (rc == Z_STREAM_END) {
            m_streamEnded = true;
        } else if (rc == Z_BUF_ERROR && m_inputEnded) {
            *error = "the compressed data ends early";
            return -1;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            *error = std::string("the compressed data is damaged")
                + (m_zstream.msg ? std::string(": ") + m_zstream.msg : std::string());
            return -1;
        }
    }
    return static_cast<std::int64_t>(m_out.size() - m_zstream.avail_out);
}

std::int64_t EntryReader::finish(std::string *error)
{
    // An excess was already refused in next(), so a difference here is a shortfall.
    if (m_produced != m_expectedSize) {
        *error = "the entry holds less data than recorded";
        return -1;
    }
    if (static_cast<std::uint32_t>(m_crc) != m_expectedCrc) {
        *error = "CRC mismatch";
        return -1;
    }
    return 0;
}

} // namespace zipkit
