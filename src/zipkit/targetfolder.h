// SPDX-License-Identifier: MIT
// The folder an extraction writes into, reached one component at a time without following
// links, so that nothing is ever written outside it; no link is ever created.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zipkit {

using RelativePath = std::vector<std::string>;

// A file being written under a temporary name beside its final one. Dropped without commit(),
// it is removed and whatever stood at the final name stays as it was. A temporary that a
// killed run left behind is removed by the next run that writes a file into its folder.
class OutputFile
{
public:
    virtual ~OutputFile() = default;
    virtual bool write(const char *data, size_t size, std::string *error) = 0;
    // Moves the file into place, replacing an existing file (a read-only one too).
    virtual bool commit(std::string *error) = 0;
};

class TargetFolder
{
public:
    // Opens the folder, creating it and its parents when missing.
    static std::unique_ptr<TargetFolder> open(const std::string &path, std::string *error);
    virtual ~TargetFolder() = default;

    virtual bool makeFolder(const RelativePath &path, std::string *error) = 0;
    // Creates the parent folders as needed; `path` must not be empty.
    virtual std::unique_ptr<OutputFile> createFile(const RelativePath &path, std::string *error) = 0;
    // Returns once everything written below the folder is on the device; `note` says what
    // was flushed, or why it failed.
    virtual bool flush(std::string *note) = 0;
};

} // namespace zipkit
