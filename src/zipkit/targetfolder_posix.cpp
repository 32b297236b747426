// SPDX-License-Identifier: MIT
#include "targetfolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

Fd openChildFolder(int parent, const std::string &name, std::string *error)
{
    int fd = ::openat(parent, name.c_str(), FolderFlags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = systemError("cannot create folder " + name);
            return Fd();
        }
        fd = ::openat(parent, name.c_str(), FolderFlags);
    }
    if (fd < 0)
        *error = systemError(errno == ELOOP ? name + " is a link" : "cannot open folder " + name);
    return Fd(fd);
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
    explicit PosixTargetFolder(Fd root) : m_root(std::move(root)) {}

    bool makeFolder(const RelativePath &path, std::string *error) override
    {
        return folderFd(path, path.size(), error) >= 0;
    }

    std::unique_ptr<OutputFile> createFile(const RelativePath &path, std::string *error) override
    {
        const int parent = folderFd(path, path.size() - 1, error);
        if (parent < 0)
            return nullptr;
        Fd folder(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
        if (folder.get() < 0) {
            *error = systemError("cannot open a folder");
            return nullptr;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temp = ".zipkit-" + std::to_string(::getpid()) + "-"
                + std::to_string(++m_tempCounter) + ".tmp";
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

    bool flush(std::string *error) override
    {
        if (::syncfs(m_root.get()) != 0) {
            *error = systemError("cannot flush the target folder");
            return false;
        }
        return true;
    }

private:
    // The folder of the first `depth` components. Consecutive entries mostly share their
    // folders, so the chain of the last one is kept open.
    int folderFd(const RelativePath &path, size_t depth, std::string *error)
    {
        size_t same = 0;
        while (same < depth && same < m_chainNames.size() && m_chainNames[same] == path[same])
            ++same;
        m_chainNames.resize(same);
        m_chainFds.resize(same);
        while (m_chainNames.size() < depth) {
            const int parent = m_chainFds.empty() ? m_root.get() : m_chainFds.back().get();
            Fd child = openChildFolder(parent, path[m_chainNames.size()], error);
            if (child.get() < 0)
                return -1;
            m_chainNames.push_back(path[m_chainNames.size()]);
            m_chainFds.push_back(std::move(child));
        }
        return m_chainFds.empty() ? m_root.get() : m_chainFds.back().get();
    }

    Fd m_root;
    std::vector<std::string> m_chainNames;
    std::vector<Fd> m_chainFds;
    unsigned long m_tempCounter = 0;
};

} // namespace

std::unique_ptr<TargetFolder> TargetFolder::open(const std::string &path, std::string *error)
{
    if (!makePath(path, error))
        return nullptr;
    Fd root(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        *error = systemError("cannot open the target folder " + path);
        return nullptr;
    }
    return std::make_unique<PosixTargetFolder>(std::move(root));
}

} // namespace zipkit
