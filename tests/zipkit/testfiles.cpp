// SPDX-License-Identifier: MIT
#include "testfiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <dirent.h>
#include <ftw.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace testfiles {

namespace {

// nftw calls this for each entry; remove() takes files, links and emptied folders alike, and a
// nonzero result ends the walk there.
int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

void walk(const std::string &root, const std::string &relative, std::vector<std::string> *out);

} // namespace

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    // mkdtemp writes the unique suffix over the six X's in place. When it fails, m_path stays
    // empty, which the destructor takes as nothing to remove.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zipkit-test-XXXXXX";
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

TempDir::~TempDir()
{
    // FTW_DEPTH hands over a folder after its contents, since only an emptied one can be removed.
    // FTW_PHYS keeps the walk from following a link out of the folder.
    if (!m_path.empty())
        ::nftw(m_path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool writeFile(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    return bool(out);
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream data;
    // Inserting an empty buffer sets the fail bit of `data` alone, so an empty file gives "" and
    // not "<missing>".
    data << in.rdbuf();
    return data.str();
}

bool exists(const std::string &path)
{
    struct stat st;
    // lstat also finds a link whose target is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

bool isSymlink(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool makeFolders(const std::string &path)
{
    // Makes one prefix after the other: "/t/a/b" gives "/t", "/t/a", "/t/a/b". mkdir's result is
    // ignored because a prefix may already exist; the stat below decides.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0777);
        if (slash == std::string::npos)
            break;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Links are listed but not entered. Each level of the recursion keeps its folder open until its
// entries are done.
void walk(const std::string &root, const std::string &relative, std::vector<std::string> *out)
{
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat st;
        // An entry can vanish between readdir and lstat while a task is still writing here.
        if (::lstat((root + "/" + path).c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            out->push_back(path + "@");
        } else if (S_ISDIR(st.st_mode)) {
            out->push_back(path + "/");
            walk(root, path, out);
        } else {
            out->push_back(path);
        }
    }
}

} // namespace

std::vector<std::string> tree(const std::string &root)
{
    std::vector<std::string> paths;
    walk(root, {}, &paths);
    // readdir gives no fixed order, so comparisons need the sort.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string join(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

} // namespace testfiles
