// SPDX-License-Identifier: MIT
#include "extraction.h"

#include "archive.h"
#include "entrypath.h"
#include "entryreader.h"
#include "targetfolder.h"
#include "taskstate.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zipkit {

namespace {

// Extracts an archive's entries into a target folder while the archive's mutex is held. run()
// takes them in order: processEntry() looks one up, extractEntry() decides by its parsed path
// between folder, file and failure, and writeFile() moves data from the reader into an output file
// that is committed at the end. A failed entry is logged and the next one follows, whereas a
// cancel ends the loop. The bytes dealt with feed the task's percentage.
enum class Outcome { File, Folder, Failed, Cancelled };

// Failures beyond this are still counted but no longer logged one by one, which bounds the log.
constexpr int MaxLoggedFailures = 100;

// Declared sizes reach 2^64, and so may their sum.
std::uint64_t saturatedSum(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// part * 100 / whole, whole > 0. Huge values are scaled down until the product fits, which
// moves a percent's boundary by about a 2^55th of the whole at most.
int percentOf(std::uint64_t part, std::uint64_t whole)
{
    if (part >= whole)
        return 100;
    // part never exceeds whole here, so once whole is at most max / 100 the product fits.
    while (whole > std::numeric_limits<std::uint64_t>::max() / 100) {
        part >>= 1;
        whole >>= 1;
    }
    // Shifting can make the two equal: 2^64 - 2 of 2^64 - 1 are the same after one shift. Until
    // all is done, 99 is the most reported.
    return std::min(99, static_cast<int>(part * 100 / whole));
}

class Progress
{
public:
    Progress(TaskState &task, std::uint64_t total) : m_task(task), m_total(total) {}

    void add(std::uint64_t bytes)
    {
        m_done = saturatedSum(m_done, bytes);
        // With a total of 0, percentOf() would answer 100 for any part.
        if (m_total > 0 && m_done <= m_total)
            m_task.raisePercent(percentOf(m_done, m_total));
    }

private:
    TaskState &m_task;
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
};

class Extraction
{
public:
    Extraction(zip_t *archive, TargetFolder &target, TaskState &task)
        : m_archive(archive), m_target(target), m_task(task), m_progress(task, totalBytes())
        , m_reader([&task] { return task.cancelRequested(); }) {}

    int run();

private:
    std::uint64_t totalBytes() const;
    Outcome processEntry(zip_uint64_t index);
    Outcome extractEntry(const zip_stat_t &entry, std::string *error);
    Outcome writeFile(const zip_stat_t &entry, const RelativePath &path, std::uint64_t *written,
                      std::string *error);
    void fail(const std::string &name, const std::string &reason);

    // Must stay declared before m_progress: members are initialised in this order, and
    // totalBytes() reads m_archive while m_progress is built.
    zip_t *m_archive;
    TargetFolder &m_target;
    TaskState &m_task;
    Progress m_progress;
    EntryReader m_reader;
    int m_failures = 0;
};

// The same test as for EntryPath::folder, so that the total leaves out the entries that
// extractEntry() does not count.
bool isFolderName(const char *name)
{
    const std::string_view view(name);
    return !view.empty() && (view.back() == '/' || view.back() == '\\');
}

std::uint64_t Extraction::totalBytes() const
{
    std::uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t entry;
        if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &entry) == 0
            && !isFolderName(entry.name))
            total = saturatedSum(total, entry.size);
    }
    return total;
}

int Extraction::run()
{
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    int files = 0;
    bool stoppedEarly = false;
    for (zip_int64_t i = 0; i < count && !stoppedEarly; ++i) {
        // Asked before each entry, since folders never reach the checks in writeFile().
        const Outcome outcome = m_task.cancelRequested() ? Outcome::Cancelled
                                                         : processEntry(static_cast<zip_uint64_t>(i));
        files += outcome == Outcome::File ? 1 : 0;
        stoppedEarly = outcome == Outcome::Cancelled;
    }
    // Also after a cancel: what was written stays, so it must be on the device as well.
    std::string note;
    // A failed flush goes through fail(), so the run then returns -1 even if every file was
    // written.
    if (m_target.flush(&note))
        m_task.appendLog(note);
    else
        fail("(flush)", note);
    m_task.appendLog(std::string(stoppedEarly ? "Cancelled after " : "Extracted ")
                     + std::to_string(files) + " files, " + std::to_string(m_failures)
                     + " entries failed");
    return m_failures == 0 && !stoppedEarly ? files : -1;
}

Outcome Extraction::processEntry(zip_uint64_t index)
{
    zip_stat_t entry;
    // Sets the name to null, which the message below tests for when the lookup fails.
    zip_stat_init(&entry);
    std::string error;
    Outcome outcome = Outcome::Failed;
    if (zip_stat_index(m_archive, index, ZIP_FL_ENC_STRICT, &entry) != 0)
        error = zip_strerror(m_archive);
    else
        outcome = extractEntry(entry, &error);
    // Closed here for every outcome, as writeFile() returns from many places without doing so.
    m_reader.close();
    if (outcome == Outcome::Failed)
        fail(entry.name ? entry.name : "entry " + std::to_string(index), error);
    return outcome;
}

Outcome Extraction::extractEntry(const zip_stat_t &entry, std::string *error)
{
    const EntryPath path = parseEntryPath(entry.name);
    const bool folder = path.folder;
    std::uint64_t written = 0;
    Outcome outcome = Outcome::Failed;
    // Tested first: "../" is a folder name too and would otherwise go to makeFolder() with no
    // components.
    if (path.escapes)
        *error = "the path leads outside the target folder";
    else if (folder)
        outcome = m_target.makeFolder(path.components, error) ? Outcome::Folder : Outcome::Failed;
    else if (path.components.empty())
        *error = "the entry has no file name";
    else
        outcome = writeFile(entry, path.components, &written, error);
    if (outcome == Outcome::File)
        m_task.addProgressInfo("fileName", entry.name);
    // A 1000-byte entry that failed after 300 bytes adds the other 700, so later entries can still
    // bring the progress to 100.
    if (!folder && written < entry.size && outcome != Outcome::Cancelled)
        m_progress.add(entry.size - written); // the rest of a left-out entry counts as done
    return outcome;
}

Outcome Extraction::writeFile(const zip_stat_t &entry, const RelativePath &path,
                              std::uint64_t *written, std::string *error)
{
    if (!m_reader.open(m_archive, entry, error))
        return Outcome::Failed;
    // Created only once the reader has accepted the entry, so that an encrypted one, for instance,
    // makes no file.
    std::unique_ptr<OutputFile> file = m_target.createFile(path, error);
    if (!file)
        return Outcome::Failed;
    for (;;) {
        const std::int64_t n = m_reader.next(error);
        if (n == EntryReader::Cancelled)
            return Outcome::Cancelled;
        if (n < 0)
            return Outcome::Failed;
        // 0 comes only after size and CRC have matched, so commit() is not reached with unchecked
        // data.
        if (n == 0)
            break;
        if (!file->write(m_reader.data(), static_cast<size_t>(n), error))
            return Outcome::Failed;
        *written += static_cast<std::uint64_t>(n);
        m_progress.add(static_cast<std::uint64_t>(n));
        if (m_task.cancelRequested())
            return Outcome::Cancelled;
    }
    // An entry in hand when the cancel came is not put in place, even if it was read whole.
    if (m_task.cancelRequested())
        return Outcome::Cancelled;
    return file->commit(error) ? Outcome::File : Outcome::Failed;
}

void Extraction::fail(const std::string &name, const std::string &reason)
{
    if (++m_failures <= MaxLoggedFailures)
        m_task.appendLog("Not extracted: " + name + ": " + reason);
}

} // namespace

int extractAll(Archive &archive, const std::string &target, TaskState &task)
{
    // Held for the whole extraction, so two tasks made from one archive take turns.
    std::lock_guard<std::mutex> lock(archive.mutex());
    task.appendLog("Extracting " + archive.path() + " into " + target);
    std::string error;
    std::unique_ptr<TargetFolder> folder = TargetFolder::open(target, &error);
    if (!folder) {
        task.appendLog(error);
        return -1;
    }
    return Extraction(archive.handle(), *folder, task).run();
}

} // namespace zipkit
