// SPDX-License-Identifier: MIT
#include "ckzip.h"

#include "archive.h"
#include "cktask.h"
#include "extraction.h"
#include "taskstate.h"

#include <zip.h>

// Opens an archive and makes extraction tasks from it. OpenZip() must succeed before UnzipAsync(),
// whose task does nothing until its Run() is called.
CkZip::CkZip() = default;

CkZip::~CkZip() = default;

bool CkZip::OpenZip(const char *path)
{
    // Let go first, so that a failed call leaves nothing open; tasks made earlier keep their own
    // reference to the old archive.
    m_archive.reset();
    if (!path) {
        setLastErrorLog("OpenZip: no path given\n");
        return false;
    }
    const std::string ownPath(path);
    std::string error;
    m_archive = zipkit::Archive::open(ownPath, &error);
    if (!m_archive) {
        setLastErrorLog("OpenZip: " + ownPath + "\nThe archive could not be opened: " + error
                        + "\n");
        return false;
    }
    const zip_int64_t entries = zip_get_num_entries(m_archive->handle(), 0);
    setLastErrorLog("OpenZip: " + ownPath + ", " + std::to_string(entries) + " entries\n");
    return true;
}

CkTask *CkZip::UnzipAsync(const char *targetFolder)
{
    if (!m_archive) {
        setLastErrorLog("UnzipAsync: no archive is open\n");
        return nullptr;
    }
    if (!targetFolder || !*targetFolder) {
        setLastErrorLog("UnzipAsync: no target folder given\n");
        return nullptr;
    }
    std::shared_ptr<zipkit::Archive> archive = m_archive;
    std::string target(targetFolder);
    setLastErrorLog("UnzipAsync: " + archive->path() + " into " + target + "\n");
    // Captured by value: the operation runs later, when this object may hold another archive or be
    // gone, and the caller's string may be freed.
    auto operation = [archive, target](zipkit::TaskState &task) {
        return zipkit::extractAll(*archive, target, task);
    };
    return new CkTask(std::make_shared<zipkit::TaskState>(operation));
}
