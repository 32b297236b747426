// SPDX-License-Identifier: MIT
// Real files in temporary folders for the kit's tests.
#pragma once

#include <string>
#include <vector>

namespace testfiles {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return m_path; }
    std::string operator/(const std::string &relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

bool writeFile(const std::string &path, const std::string &data);
// The file's content; "<missing>" when it cannot be read.
std::string readFile(const std::string &path);
bool exists(const std::string &path);
bool isSymlink(const std::string &path);
bool makeFolders(const std::string &path);

// Every path below `root`, relative and sorted; folders end with '/', links with '@'.
std::vector<std::string> tree(const std::string &root);
std::string join(const std::vector<std::string> &lines);

} // namespace testfiles
