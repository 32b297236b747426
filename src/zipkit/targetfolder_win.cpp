// SPDX-License-Identifier: MIT
// The target folder on the Win32 API: each folder below it is held open without share-delete,
// so that none can be swapped for a link while the walk relies on its path.
#include "targetfolder.h"

#include "temporaryname.h"
#include "wintext_win.h"

#include <windows.h>

#include <set>
#include <string_view>
#include <vector>

namespace zipkit {

namespace {

const std::wstring LongPathPrefix = L"\\\\?\\";

std::string shown(const std::wstring &path)
{
    return toUtf8(path.compare(0, LongPathPrefix.size(), LongPathPrefix) == 0
                  ? path.substr(LongPathPrefix.size()) : path);
}

class Handle
{
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() { close(); }
    Handle(Handle &&other) noexcept : m_handle(other.release()) {}
    Handle &operator=(Handle &&other) noexcept { close(); m_handle = other.release(); return *this; }
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE release() { const HANDLE handle = m_handle; m_handle = INVALID_HANDLE_VALUE; return handle; }
    bool close() { return !valid() || CloseHandle(release()); }

private:
    HANDLE m_handle;
};

bool isReservedDeviceName(const std::string &name)
{
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char &c : base)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    if (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)
        return false;
    const std::string number = base.substr(3);
    // Windows also reads the Latin-1 superscripts as port numbers.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9')
        || number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// A name Windows would take for something else: a stream, a drive, a device, a longer path,
// or, with its trailing dots and spaces dropped, another file.
bool isPlainName(const std::string &name)
{
    if (name.empty() || name.back() == '.' || name.back() == ' ')
        return false;
    const std::string_view special = ":\\/<>\"|?*";
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || special.find(c) != std::string_view::npos)
            return false;
    }
    return !isReservedDeviceName(name);
}

bool windowsName(const std::string &name, std::wstring *result, std::string *error)
{
    if (isPlainName(name) && widen(CP_UTF8, name, result))
        return true;
    *error = "the name \"" + name + "\" is not allowed on Windows";
    return false;
}

std::wstring join(const std::wstring &folder, const std::wstring &name)
{
    return folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

Handle openFolder(const std::wstring &path, DWORD flags)
{
    return Handle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

// Wine follows links when it opens them and marks them only in the attributes read by name;
// read both, and since the folder is held without share-delete, both speak of the same folder.
bool checkPlainFolder(const Handle &folder, const std::wstring &path, const std::string &name,
                      std::string *error)
{
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD byName = GetFileAttributesW(path.c_str());
    if (!GetFileInformationByHandle(folder.get(), &info) || byName == INVALID_FILE_ATTRIBUTES) {
        const std::string reason = lastError();
        *error = "cannot read the attributes of " + name + ": " + reason;
        return false;
    }
    const DWORD attributes = info.dwFileAttributes | byName;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        *error = name + " is a link";
    else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        *error = name + " is not a folder";
    else
        return true;
    return false;
}

struct Folder
{
    std::string name;
    std::wstring path;
    Handle handle;
};

using FolderChain = std::vector<std::shared_ptr<const Folder>>;

bool isMissing(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

std::shared_ptr<const Folder> openChildFolder(const Folder &parent, const std::string &name,
                                              std::string *error)
{
    std::wstring wideName;
    if (!windowsName(name, &wideName, error))
        return nullptr;
    const std::wstring path = join(parent.path, wideName);
    Handle handle = openFolder(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!handle.valid() && isMissing(GetLastError())) {
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            const std::string reason = lastError();
            *error = "cannot create folder " + name + ": " + reason;
            return nullptr;
        }
        handle = openFolder(path, FILE_FLAG_OPEN_REPARSE_POINT);
    }
    if (!handle.valid()) {
        const std::string reason = lastError();
        *error = "cannot open folder " + name + ": " + reason;
        return nullptr;
    }
    if (!checkPlainFolder(handle, path, name, error))
        return nullptr;
    return std::make_shared<const Folder>(Folder{name, path, std::move(handle)});
}

// Unknown to the system, or ended. A process the caller may not look at counts as running.
bool hasEnded(DWORD process)
{
    const HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, process);
    if (!handle)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    CloseHandle(handle);
    return ended;
}

bool isPlainFile(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES
        && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// The kit's temporaries that a killed run left in `folder`: plain files of the kit's naming
// whose process has ended. A link, a folder or the file of a run still going (this one
// included) is not one; a file still open cannot be replaced nor deleted anyway.
std::vector<std::wstring> leftovers(const Folder &folder)
{
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(join(folder.path, temporaryPattern<wchar_t>()).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        const auto process = static_cast<DWORD>(temporaryProcess(std::wstring_view(data.cFileName)));
        const std::wstring path = join(folder.path, data.cFileName);
        // Wine marks a link to a folder only in the attributes read by name.
        if (process != 0 && isPlainFile(data.dwFileAttributes) && isPlainFile(GetFileAttributesW(path.c_str()))
            && hasEnded(process))
            found.push_back(path);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
}

// Clears the read-only attribute of the file at `path`, unless the system shows a link there.
// Returns whether it was cleared.
bool clearReadOnly(const std::wstring &path)
{
    Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_BASIC_INFO info;
    if (!file.valid() || !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &info, sizeof info))
        return false;
    const DWORD byName = GetFileAttributesW(path.c_str());
    if (byName == INVALID_FILE_ATTRIBUTES || ((info.FileAttributes | byName) & FILE_ATTRIBUTE_REPARSE_POINT)
        || !(info.FileAttributes & FILE_ATTRIBUTE_READONLY))
        return false;
    const DWORD attributes = info.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    info = FILE_BASIC_INFO{}; // zero times stay as they are
    info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file.get(), FileBasicInfo, &info, sizeof info);
}

void restoreReadOnly(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

class WinOutputFile : public OutputFile
{
public:
    WinOutputFile(FolderChain folders, Handle file, std::wstring tempPath, std::wstring finalPath,
                  std::string name)
        : m_folders(std::move(folders)), m_file(std::move(file)), m_tempPath(std::move(tempPath))
        , m_finalPath(std::move(finalPath)), m_name(std::move(name)) {}

    ~WinOutputFile() override { discard(); }

    bool write(const char *data, size_t size, std::string *error) override
    {
        while (size > 0) {
            const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
            DWORD written = 0;
            if (!WriteFile(m_file.get(), data, chunk, &written, nullptr) || written == 0) {
                const std::string reason = lastError();
                *error = "cannot write " + m_name + ": " + reason;
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    bool commit(std::string *error) override
    {
        // Flushed here, so that an entry counts as extracted only once its data is on the device.
        if (!FlushFileBuffers(m_file.get()) || !m_file.close()) {
            const std::string reason = lastError();
            *error = "cannot write " + m_name + ": " + reason;
            discard();
            return false;
        }
        const DWORD code = moveIntoPlace();
        if (code != ERROR_SUCCESS) {
            *error = "cannot replace " + m_name + ": " + describe(code);
            discard();
            return false;
        }
        m_done = true;
        return true;
    }

private:
    bool move() const
    {
        return MoveFileExW(m_tempPath.c_str(), m_finalPath.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }

    // The read-only attribute is cleared only when it stops the move: Wine replaces read-only
    // files anyway, and opens the file a link leads to, whose attribute must stay.
    DWORD moveIntoPlace() const
    {
        if (move())
            return ERROR_SUCCESS;
        const DWORD code = GetLastError();
        if (code != ERROR_ACCESS_DENIED || !clearReadOnly(m_finalPath))
            return code;
        if (move())
            return ERROR_SUCCESS;
        const DWORD again = GetLastError();
        restoreReadOnly(m_finalPath);
        return again;
    }

    void discard()
    {
        if (m_done)
            return;
        m_file.close();
        DeleteFileW(m_tempPath.c_str());
        m_done = true;
    }

    FolderChain m_folders; // held, so that the paths stay where they were checked
    Handle m_file;
    std::wstring m_tempPath;
    std::wstring m_finalPath;
    std::string m_name;
    bool m_done = false;
};

class WinTargetFolder : public TargetFolder
{
public:
    explicit WinTargetFolder(std::shared_ptr<const Folder> root) : m_chain{std::move(root)} {}

    bool makeFolder(const RelativePath &path, std::string *error) override
    {
        return walk(path, path.size(), error);
    }

    std::unique_ptr<OutputFile> createFile(const RelativePath &path, std::string *error) override
    {
        std::wstring name;
        if (!walk(path, path.size() - 1, error) || !windowsName(path.back(), &name, error))
            return nullptr;
        const Folder &folder = *m_chain.back();
        if (m_cleaned.insert(folder.path).second) {
            for (const std::wstring &leftover : leftovers(folder))
                removeLeftover(folder, leftover);
        }
        std::wstring temp;
        DWORD code = ERROR_SUCCESS;
        Handle file = createTemporary(folder, &temp, &code);
        if (file.valid())
            return std::make_unique<WinOutputFile>(m_chain, std::move(file), temp, join(folder.path, name),
                                                   path.back());
        *error = "cannot create a file beside " + path.back() + ": " + describe(code);
        return nullptr;
    }

    // Every file's data was flushed when it was committed; flushing the whole volume would
    // need administrator rights, which the installer does not ask for.
    bool flush(std::string *note) override
    {
        *note = "Every file was flushed as it was committed";
        return true;
    }

private:
    // A new file of the kit's naming in `folder`, or an invalid handle with the error in `code`.
    Handle createTemporary(const Folder &folder, std::wstring *path, DWORD *code)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            *path = join(folder.path, temporaryName<wchar_t>(GetCurrentProcessId(), ++m_tempCounter));
            Handle file(CreateFileW(path->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
            *code = file.valid() ? ERROR_SUCCESS : GetLastError();
            if (*code != ERROR_FILE_EXISTS && *code != ERROR_ALREADY_EXISTS)
                return file;
        }
        return Handle();
    }

    // Deleted by name, a link to a file would take its target along under Wine, which shows
    // such a link as a plain file. So a new empty file of the kit's own first takes the name,
    // replacing what stood there rather than writing through it, and is then deleted.
    void removeLeftover(const Folder &folder, const std::wstring &path)
    {
        std::wstring own;
        DWORD code = ERROR_SUCCESS;
        Handle file = createTemporary(folder, &own, &code);
        if (!file.valid() || !file.close())
            return;
        DeleteFileW(MoveFileExW(own.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) ? path.c_str() : own.c_str());
    }

    // Leaves the chain at the folder of the first `depth` components. Consecutive entries
    // mostly share their folders, so the chain of the last one stays open.
    bool walk(const RelativePath &path, size_t depth, std::string *error)
    {
        size_t same = 0;
        while (same < depth && same + 1 < m_chain.size() && m_chain[same + 1]->name == path[same])
            ++same;
        m_chain.resize(same + 1);
        while (m_chain.size() <= depth) {
            const std::string &name = path[m_chain.size() - 1];
            std::shared_ptr<const Folder> child = openChildFolder(*m_chain.back(), name, error);
            if (!child)
                return false;
            m_chain.push_back(std::move(child));
        }
        return true;
    }

    FolderChain m_chain; // the target first
    std::set<std::wstring> m_cleaned; // folders rid of leftover temporaries
    unsigned long m_tempCounter = 0;
};

// A drive letter with its colon alone means that drive's root, not its current folder.
// The long form lifts the limit of 260 characters and takes names as they are.
bool fullPath(const std::string &text, std::wstring *result, std::string *error)
{
    std::wstring path;
    if (text.empty() || !widen(CP_ACP, text, &path)) {
        *error = "the target folder \"" + text + "\" is not a valid name";
        return false;
    }
    const wchar_t letter = path.size() == 2 && path[1] == L':' ? (path[0] | 0x20) : 0;
    if (letter >= L'a' && letter <= L'z')
        path += L'\\';
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size ? GetFullPathNameW(path.c_str(), size, &full[0], nullptr) : 0;
    if (length == 0 || length >= size) {
        const std::string reason = lastError();
        *error = "the target folder \"" + text + "\" is not a valid name: " + reason;
        return false;
    }
    full.resize(length);
    while (full.size() > 3 && full.back() == L'\\' && full[full.size() - 2] != L':')
        full.pop_back();
    if (full.compare(0, 4, LongPathPrefix) == 0 || full.compare(0, 4, L"\\\\.\\") == 0)
        *result = full;
    else if (full.compare(0, 2, L"\\\\") == 0)
        *result = LongPathPrefix + L"UNC\\" + full.substr(2);
    else
        *result = LongPathPrefix + full;
    return true;
}

bool isFolder(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool createFolder(const std::wstring &path)
{
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool makePath(const std::wstring &path, std::string *error)
{
    if (isFolder(path) || createFolder(path))
        return true;
    DWORD code = GetLastError();
    const size_t slash = path.find_last_of(L'\\');
    if (code == ERROR_PATH_NOT_FOUND && slash != std::wstring::npos && slash > LongPathPrefix.size()) {
        if (!makePath(path.substr(0, slash), error))
            return false;
        if (createFolder(path))
            return true;
        code = GetLastError();
    }
    *error = "cannot create the folder " + shown(path) + ": " + describe(code);
    return false;
}

} // namespace

std::unique_ptr<TargetFolder> TargetFolder::open(const std::string &path, std::string *error)
{
    std::wstring full;
    if (!fullPath(path, &full, error) || !makePath(full, error))
        return nullptr;
    // The target itself may be a link the caller chose; only what lies below it is checked.
    Handle root = openFolder(full, 0);
    BY_HANDLE_FILE_INFORMATION info;
    if (!root.valid() || !GetFileInformationByHandle(root.get(), &info)) {
        const std::string reason = lastError();
        *error = "cannot open the target folder " + shown(full) + ": " + reason;
        return nullptr;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = "the target " + shown(full) + " is not a folder";
        return nullptr;
    }
    auto folder = std::make_shared<const Folder>(Folder{{}, full, std::move(root)});
    return std::make_unique<WinTargetFolder>(std::move(folder));
}

} // namespace zipkit
