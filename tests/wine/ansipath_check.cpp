// SPDX-License-Identifier: MIT
// The ZIP kit reads its callers' 8-bit paths in the ANSI code page: the archive's file opens by
// such a path, and the target folder is found by one, below a folder named with a letter
// beyond ASCII, as a user profile may be.
#include "check.h"
#include "zipkit/ansifile_win.h"
#include "zipkit/targetfolder.h"
#include "zipkit/wintext_win.h"

#include <windows.h>

#include <memory>
#include <string>

namespace {

using zipkit::toUtf8;

// The text in the ANSI code page, as the window's toLocal8Bit() spells it: a letter the code
// page lacks becomes '?'.
std::string toAnsi(const std::wstring &text)
{
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), size, &result[0], n, nullptr, nullptr);
    return result;
}

std::wstring temporaryFolder()
{
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, path);
    return std::wstring(path, n) + L"ansipath-" + std::to_wstring(GetCurrentProcessId());
}

bool writeFile(const std::wstring &path, const std::string &content)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool ok = file != INVALID_HANDLE_VALUE
        && WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr)
        && written == content.size();
    CloseHandle(file);
    return ok;
}

std::string readAll(HANDLE file)
{
    char text[256];
    DWORD read = 0;
    return ReadFile(file, text, sizeof text, &read, nullptr) ? std::string(text, read) : "(unreadable)";
}

// An archive at "...\Jürgen\temp.zip" opens by the ANSI spelling of its path, not by the UTF-8
// one; one below a folder whose name the code page cannot spell fails with a reason.
void archiveFileOpensByItsAnsiPath(const std::wstring &base)
{
    const std::wstring folder = base + L"\\J\u00fcrgen";
    const std::wstring beyond = base + L"\\\u03a9mega";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(beyond.c_str(), nullptr);
    if (!check(writeFile(folder + L"\\temp.zip", "archive") && writeFile(beyond + L"\\temp.zip", "archive"),
               "the archives are made"))
        return;
    const std::string ansi = toAnsi(folder + L"\\temp.zip");
    check(ansi != toUtf8(folder + L"\\temp.zip"), "the ANSI code page spells \u00fc other than UTF-8");

    std::string error;
    HANDLE file = zipkit::openAnsiFileForReading(ansi, &error);
    check(file != INVALID_HANDLE_VALUE && readAll(file) == "archive", "the ANSI path opens the archive");
    CloseHandle(file);

    struct Case
    {
        std::string path;
        const char *what;
    };
    for (const Case &c : {Case{toUtf8(folder + L"\\temp.zip"), "its UTF-8 spelling fails with the system's reason"},
                          Case{toAnsi(beyond + L"\\temp.zip"), "a name the code page lacks fails with the system's reason"}}) {
        error.clear();
        file = zipkit::openAnsiFileForReading(c.path, &error);
        std::printf("     %s\n", error.c_str());
        check(file == INVALID_HANDLE_VALUE && error.find("cannot open the file: error ") == 0, c.what);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
}

// The target "...\Jürgen-target" passed in the ANSI code page is made and written under that name.
void targetFolderOpensByItsAnsiPath(const std::wstring &base)
{
    const std::wstring target = base + L"\\J\u00fcrgen-target";
    std::string error;
    std::unique_ptr<zipkit::TargetFolder> folder = zipkit::TargetFolder::open(toAnsi(target), &error);
    std::unique_ptr<zipkit::OutputFile> file = folder ? folder->createFile({"a.txt"}, &error) : nullptr;
    check(file && file->write("a", 1, &error) && file->commit(&error), "the ANSI target is written into");
    check(GetFileAttributesW((target + L"\\a.txt").c_str()) != INVALID_FILE_ATTRIBUTES,
          "under the name the ANSI path spells");
}

} // namespace

int main()
{
    std::printf("     ANSI code page %u\n", GetACP());
    const std::wstring base = temporaryFolder();
    if (!check(CreateDirectoryW(base.c_str(), nullptr), "a temporary folder is made"))
        return 1;
    archiveFileOpensByItsAnsiPath(base);
    targetFolderOpensByItsAnsiPath(base);
    return failedChecks == 0 ? 0 : 1;
}
