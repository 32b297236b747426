// SPDX-License-Identifier: MIT
#include "makearchive.h"

#include <zip.h>

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace {

// Builds a repeatable test archive through libzip from a planned list of 4400 files, and reads the
// same facts back from an existing one. The plan fixes each file's name, size, kind and seed; a
// generator per file then produces its bytes when libzip asks for them. Adding a file only
// registers its generator, and the data flows when the archive is closed, so no file is ever held
// whole in memory.
enum class Content { Text, Binary, Media };

struct PlannedFile
{
    std::string name;
    std::uint64_t size;
    Content content;
    // The file's number in the plan. The same seed gives the same random sequence each time the
    // file is opened.
    std::uint64_t seed;
};

// xorshift64*: fast and the same on every run.
struct Random
{
    // Must not be zero: shifts and exclusive-ors of zero stay zero, and so would every number
    // drawn.
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }
};

// Produces a file's bytes piece by piece for libzip.
struct Generator
{
    PlannedFile file;
    Random random{1};
    std::uint64_t produced = 0;
    // Earlier output that binary files copy from; the other kinds leave it empty.
    std::vector<char> history;

    void fill(char *out, size_t n);
};

const char *const Words[] = {"the ", "installer ", "window ", "QWidget ", "stick ", "void ",
                             "return ", "const ", "{\n", "}\n", "int ", "0x1f, ", "archive ",
                             "// ", "std::string ", "= ", "(", ");\n", "VEXA ", "Live "};

void Generator::fill(char *out, size_t n)
{
    for (size_t i = 0; i < n;) {
        const std::uint64_t r = random.next();
        if (file.content == Content::Media) {
            // Raw random bytes, eight per draw and fewer at the end of the buffer, leave a
            // compressor nothing to gain.
            const size_t k = std::min<size_t>(8, n - i);
            std::memcpy(out + i, &r, k);
            i += k;
        } else if (file.content == Content::Text) {
            const char *word = Words[r % (sizeof Words / sizeof *Words)];
            // A word that does not fit is cut at the end of the buffer, and the next call starts
            // with a new word.
            const size_t k = std::min(std::strlen(word), n - i);
            std::memcpy(out + i, word, k);
            i += k;
        } else {
            // Runs of 32 bytes, half of them copied from earlier ones: about 2:1.
            const size_t k = std::min<size_t>(32, n - i);
            // Copying starts once 4096 bytes are there, and the lowest bit then picks it about
            // half the time.
            if (history.size() >= 4096 && (r & 1)) {
                // Leaving out the last 32 positions keeps the copy inside the history: with 4096
                // bytes the offset is at most 4063, and the run ends at byte 4095.
                std::memcpy(out + i, history.data() + (r >> 8) % (history.size() - 32), k);
            } else {
                for (size_t j = 0; j < k; ++j)
                    out[i + j] = static_cast<char>(random.next() >> 56);
            }
            // The history stops growing at about 64 KiB, so memory stays bounded for files of tens
            // of megabytes. Later copies come from this early part of the file.
            if (history.size() < 65536)
                history.insert(history.end(), out + i, out + i + k);
            i += k;
        }
    }
}

zip_int64_t generate(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *g = static_cast<Generator *>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Everything starts over on open, so a second pass gives the same random sequence. The
        // added 1 keeps the state nonzero for seed 0.
        g->random = Random{g->file.seed * 0x9E3779B97F4A7C15ull + 1};
        g->produced = 0;
        g->history.clear();
        return 0;
    case ZIP_SOURCE_READ: {
        // A file of 10000 bytes read through an 8192-byte buffer gives 8192, then 1808, then 0,
        // which tells libzip that the file has ended.
        const zip_uint64_t n = std::min<zip_uint64_t>(length, g->file.size - g->produced);
        g->fill(static_cast<char *>(data), n);
        g->produced += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = g->file.size;
        // A fixed time keeps the entries' dates the same from one run to the next.
        st->mtime = 1700000000;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(nullptr, data, length);
    case ZIP_SOURCE_FREE:
        // The generator belongs to its source, so this is where it is released, after success and
        // failure alike.
        delete g;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list of supported commands ends with -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

std::vector<PlannedFile> plan()
{
    std::vector<PlannedFile> files;
    Random random{42};
    const char *const folders[] = {"Windows/", "Windows/platforms/", "Windows/translations/",
                                   "Windows/data/", "OSX/VexaLive.app/Contents/MacOS/",
                                   "OSX/VexaLive.app/Contents/Resources/", "OSX/VexaLive.app/Contents/Frameworks/"};
    for (std::uint64_t i = 0; i < 4400; ++i) {
        // One draw decides kind, folder and size, each from a different part of the number.
        const std::uint64_t r = random.next();
        // The last decimal digit picks the kind: 0 to 3 text, 4 to 6 binary, 7 to 9 media.
        const Content content = r % 10 < 4 ? Content::Text : r % 10 < 7 ? Content::Binary : Content::Media;
        // Mostly small files, some of a few hundred KB, a handful of tens of MB.
        std::uint64_t size = 200 + (r >> 20) % 40000;
        if (i % 12 == 0)
            size = 100000 + (r >> 24) % 800000;
        // This matches files 7, 507 and so on up to 4007, nine in all, of 8 to just under 32
        // million bytes.
        if (i % 500 == 7)
            size = 8000000 + (r >> 28) % 24000000;
        const std::string folder = folders[(r >> 8) % (sizeof folders / sizeof *folders)];
        // The running number makes each name unique, and the remainder spreads the files over
        // subfolders: file 45 goes into d8.
        files.push_back({folder + "d" + std::to_string(i % 37) + "/file" + std::to_string(i)
                             + (content == Content::Media ? ".png" : content == Content::Text ? ".txt" : ".dll"),
                         size, content, i});
    }
    return files;
}

} // namespace

bool makeArchive(const std::string &path, ArchiveFacts *facts, std::string *error)
{
    int code = 0;
    // ZIP_TRUNCATE drops the entries of an archive already at this path.
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        *error = "cannot create " + path;
        return false;
    }
    *facts = {};
    for (const PlannedFile &file : plan()) {
        auto *generator = new Generator;
        generator->file = file;
        zip_source_t *source = zip_source_function(archive, generate, generator);
        const zip_int64_t index = zip_file_add(archive, file.name.c_str(), source, 0);
        if (index < 0) {
            *error = zip_strerror(archive);
            // libzip takes over the source only when adding succeeds. Here it is still the
            // caller's, and freeing it also deletes the generator.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        // Media is stored as it is, since deflating random bytes would cost time and save nothing.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 file.content == Content::Media ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        facts->files += 1;
        facts->bytes += file.size;
    }
    // This call runs the generators and writes the file, so it takes most of the time. After a
    // failure the archive is still open and has to be discarded.
    if (zip_close(archive) != 0) {
        *error = zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    // The size can be read only now, after the close has written the file; it is 0 if that fails.
    struct stat st;
    facts->archiveBytes = ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return true;
}

bool describeArchive(const std::string &path, ArchiveFacts *facts)
{
    int code = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        return false;
    *facts = {};
    // The facts come from the archive's directory, so nothing is unpacked. An entry whose details
    // cannot be read is left out of both sums.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0) {
            facts->files += 1;
            facts->bytes += st.size;
        }
    }
    // Nothing was changed, so the archive is let go without writing.
    zip_discard(archive);
    struct stat st;
    facts->archiveBytes = ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return true;
}
