// SPDX-License-Identifier: MIT
// A ZIP archive opened for extraction.
#pragma once

#include "ckmultibytebase.h"

#include <memory>
#include <string>

class CkTask;

namespace zipkit {
class Archive;
}

class CkZip : public CkMultiByteBase
{
public:
    CkZip();
    ~CkZip() override;

    // Opens the archive at the 8-bit path and reads its central directory. On failure nothing
    // is open and lastErrorLog() tells why.
    bool OpenZip(const char *path);

    // A new loaded task, owned by the caller, that extracts every entry below targetFolder;
    // null when no archive is open. The archive stays open as long as the task needs it.
    CkTask *UnzipAsync(const char *targetFolder);

private:
    std::shared_ptr<zipkit::Archive> m_archive;
};
