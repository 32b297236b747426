// SPDX-License-Identifier: MIT
#include "targetfolder.h"

#include "temporaryname.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zipkit {

namespace {

std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : m_fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept { reset(other.release()); return *this; }
    int get() const { return m_fd; }
    int release() { const int fd = m_fd; m_fd = -1; return fd; }
    void reset(int fd = -1) { if (m_fd >= 0) ::close(m_fd); m_fd = fd; }

private:
    int m_fd;
};

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder on the walk from the target down; `fd` is closed once the walk has passed below it
// at a depth where only the last folder is held.
struct Folder
{
    std::string name;
    Fd fd;
    dev_t device = 0;
    ino_t inode = 0;
};

bool openChildFolder(const Folder &parent, const std::string &name, Folder *child, std::string *error)
{
    int fd = ::openat(parent.fd.get(), name.c_str(), FolderFlags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(parent.fd.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = systemError("cannot create folder " + name);
            return false;
        }
        fd = ::openat(parent.fd.get(), name.c_str(), FolderFlags);
    }
    if (fd < 0) {
        *error = systemError(errno == ELOOP ? name + " is a link" : "cannot open folder " + name);
        return false;
    }
    struct stat st;
    child->name = name;
    child->fd.reset(fd);
    if (::fstat(fd, &st) != 0) {
        *error = systemError("cannot read folder " + name);
        return false;
    }
    child->device = st.st_dev;
    child->inode = st.st_ino;
    return true;
}

bool makePath(const std::string &path, std::string *error)
{
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = systemError("cannot create folder " + prefix);
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

// A run killed mid-entry leaves its temporary behind. Only a plain file of the kit's naming
// whose process has ended is such a leftover; a link, a folder, or the file of a run still
// going (this one included) stays.
void removeLeftovers(int folder)
{
    DIR *dir = nullptr;
    Fd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listed.get() < 0 || !(dir = ::fdopendir(listed.get())))
        return;
    listed.release();
    std::vector<std::string> leftovers;
    while (const dirent *entry = ::readdir(dir)) {
        const auto process = static_cast<pid_t>(temporaryProcess(std::string_view(entry->d_name)));
        if (process > 0 && ::kill(process, 0) != 0 && errno == ESRCH)
            leftovers.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string &name : leftovers) {
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(folder, name.c_str(), 0);
    }
}

class PosixOutputFile : public OutputFile
{
public:
    PosixOutputFile(Fd folder, Fd file, std::string tempName, std::string finalName)
        : m_folder(std::move(folder)), m_file(std::move(file))
        , m_tempName(std::move(tempName)), m_finalName(std::move(finalName)) {}

    ~PosixOutputFile() override
    {
        m_file.reset();
        if (!m_committed)
            ::unlinkat(m_folder.get(), m_tempName.c_str(), 0);
    }

    bool write(const char *data, size_t size, std::string *error) override
    {
        while (size > 0) {
            const ssize_t n = ::write(m_file.get(), data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                *error = systemError("cannot write " + m_finalName);
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    bool commit(std::string *error) override
    {
        if (::close(m_file.release()) != 0) {
            *error = systemError("cannot write " + m_finalName);
            return false;
        }
        if (::renameat(m_folder.get(), m_tempName.c_str(), m_folder.get(), m_finalName.c_str()) != 0) {
            *error = systemError("cannot replace " + m_finalName);
            return false;
        }
        m_committed = true;
        return true;
    }

private:
    Fd m_folder;
    Fd m_file;
    std::string m_tempName;
    std::string m_finalName;
    bool m_committed = false;
};

class PosixTargetFolder : public TargetFolder
{
public:
    PosixTargetFolder(Folder root, std::string path) : m_path(std::move(path))
    {
        noteFileSystem(root);
        m_chain.push_back(std::move(root));
    }

    bool makeFolder(const RelativePath &path, std::string *error) override
    {
        return fitsPathLimit(path, error) && folderAt(path, path.size(), error);
    }

    std::unique_ptr<OutputFile> createFile(const RelativePath &path, std::string *error) override
    {
        const Folder *parent = fitsPathLimit(path, error) ? folderAt(path, path.size() - 1, error) : nullptr;
        if (!parent)
            return nullptr;
        if (m_cleaned.insert({parent->device, parent->inode}).second)
            removeLeftovers(parent->fd.get());
        Fd folder(::fcntl(parent->fd.get(), F_DUPFD_CLOEXEC, 0));
        if (folder.get() < 0) {
            *error = systemError("cannot open a folder");
            return nullptr;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temp
                = temporaryName<char>(static_cast<unsigned long>(::getpid()), ++m_tempCounter);
            const int fd = ::openat(folder.get(), temp.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0)
                return std::make_unique<PosixOutputFile>(std::move(folder), Fd(fd), temp, path.back());
            if (errno != EEXIST)
                break;
        }
        *error = systemError("cannot create a file beside " + path.back());
        return nullptr;
    }

    // syncfs reaches one file system; the folders written may lie on several, mounted below
    // the target.
    bool flush(std::string *note) override
    {
        bool flushed = true;
        for (const auto &fileSystem : m_fileSystems) {
            if (::syncfs(fileSystem.second.get()) != 0 && flushed) {
                *note = systemError("cannot flush the target folder");
                flushed = false;
            }
        }
        if (flushed)
            *note = "Flushed " + std::to_string(m_fileSystems.size()) + " file system"
                + (m_fileSystems.size() == 1 ? "" : "s");
        return flushed;
    }

private:
    // Folders down to this depth stay open for the entries that follow; below it only the
    // deepest one does, so the descriptors stay few however deep a path goes.
    static constexpr size_t MaxHeldDepth = 16;

    // Beyond the system's limit a file could not be opened, nor removed, by its path.
    bool fitsPathLimit(const RelativePath &path, std::string *error) const
    {
        size_t length = m_path.size();
        for (const std::string &name : path)
            length += 1 + name.size();
        if (length < PATH_MAX)
            return true;
        *error = "the path is too deep: " + std::to_string(path.size()) + " levels, "
            + std::to_string(length) + " bytes with the target folder, the system allows "
            + std::to_string(PATH_MAX - 1);
        return false;
    }

    // The folder of the first `depth` components, or null. Consecutive entries mostly share
    // their folders, so the walk starts from the deepest folder still held in common.
    const Folder *folderAt(const RelativePath &path, size_t depth, std::string *error)
    {
        size_t same = 0;
        while (same < depth && same + 1 < m_chain.size() && m_chain[same + 1].name == path[same])
            ++same;
        m_chain.resize(same + 1);
        while (m_chain.back().fd.get() < 0)
            m_chain.pop_back();
        while (m_chain.size() <= depth) {
            Folder child;
            if (!openChildFolder(m_chain.back(), path[m_chain.size() - 1], &child, error))
                return nullptr;
            noteFileSystem(child);
            if (m_chain.size() > MaxHeldDepth + 1)
                m_chain.back().fd.reset();
            m_chain.push_back(std::move(child));
        }
        return &m_chain.back();
    }

    void noteFileSystem(const Folder &folder)
    {
        if (m_fileSystems.count(folder.device) == 0)
            m_fileSystems.emplace(folder.device, Fd(::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0)));
    }

    std::string m_path;
    std::vector<Folder> m_chain;                   // the target first
    std::map<dev_t, Fd> m_fileSystems;             // one folder on each file system written
    std::set<std::pair<dev_t, ino_t>> m_cleaned;   // folders rid of leftover temporaries
    unsigned long m_tempCounter = 0;
};

} // namespace

std::unique_ptr<TargetFolder> TargetFolder::open(const std::string &path, std::string *error)
{
    if (!makePath(path, error))
        return nullptr;
    Folder root;
    root.fd.reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (root.fd.get() < 0 || ::fstat(root.fd.get(), &st) != 0) {
        *error = systemError("cannot open the target folder " + path);
        return nullptr;
    }
    root.device = st.st_dev;
    root.inode = st.st_ino;
    return std::make_unique<PosixTargetFolder>(std::move(root), path);
}

} // namespace zipkit
