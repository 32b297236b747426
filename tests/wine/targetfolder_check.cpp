// SPDX-License-Identifier: MIT
// Writes through the ZIP kit's Windows target folder on drive X:, which holds links made beforehand.
#include "check.h"
#include "zipkit/targetfolder.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using zipkit::OutputFile;
using zipkit::RelativePath;
using zipkit::TargetFolder;

namespace {

// Exercises the kit's target folder on a real drive, one scenario per function, each mostly in a
// folder of its own under X:. A scenario opens its target with openTarget, writes through put,
// then inspects the outcome with plain Win32 calls in readFile, listing and attributes, so the kit
// does not vouch for its own work. Two scenarios share X:\outside and expect linked.txt there to
// keep its content. The last one changes the process's current folder and does not set it back.
// The exit code comes from failedChecks.
std::string readFile(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    // A file that cannot be opened for whatever reason reads as "(missing)", which differs from
    // the empty string an empty file gives.
    if (file == INVALID_HANDLE_VALUE)
        return "(missing)";
    // Holds the short contents these checks write; a file longer than 256 bytes would come back
    // cut.
    char text[256] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text, &read, nullptr);
    CloseHandle(file);
    return std::string(text, read);
}

// The names in a folder, sorted; a missing folder has none.
std::vector<std::wstring> listing(const std::wstring &folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already delivered the first entry, so the body runs once before asking
    // for the next.
    do {
        const std::wstring name = found.cFileName;
        // Windows lists these two in folders below the root; kept, they would make an empty folder
        // look occupied.
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The file system's own order is not fixed, and callers compare whole lists with ==.
    std::sort(names.begin(), names.end());
    return names;
}

// Matches ".tmp" anywhere in a name, so "x.tmp.bak" counts too. A missing folder gives false,
// which is why callers also check that the file itself is there.
bool hasTemporary(const std::wstring &folder)
{
    const std::vector<std::wstring> names = listing(folder);
    return std::any_of(names.begin(), names.end(), [](const std::wstring &name) {
        return name.find(L".tmp") != std::wstring::npos;
    });
}

DWORD attributes(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str());
}

bool isReadOnly(const std::wstring &path)
{
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would
    // pass as read-only.
    return attributes(path) != INVALID_FILE_ATTRIBUTES && (attributes(path) & FILE_ATTRIBUTE_READONLY);
}

// Stops at the first step that fails and leaves that step's text in error. The OutputFile dies on
// return, so one whose write failed is dropped without a commit.
bool put(TargetFolder &folder, const RelativePath &path, const std::string &content, std::string *error)
{
    std::unique_ptr<OutputFile> file = folder.createFile(path, error);
    return file && file->write(content.data(), content.size(), error) && file->commit(error);
}

// Prints the reason and returns null on failure; the caller has to check the pointer before going
// on.
std::unique_ptr<TargetFolder> openTarget(const char *path)
{
    std::string error;
    std::unique_ptr<TargetFolder> folder = TargetFolder::open(path, &error);
    if (!folder)
        std::printf("     %s: %s\n", path, error.c_str());
    return folder;
}

void writesAndReplaces()
{
    std::unique_ptr<TargetFolder> folder = openTarget("X:\\made\\with\\parents");
    if (!check(folder != nullptr, "a missing target is made with its parents"))
        return;
    const std::wstring file = L"X:\\made\\with\\parents\\Windows\\plugins\\tls.dll";
    std::string error;
    check(folder->makeFolder({"OSX", "VexaLive.app", "Contents"}, &error)
          && attributes(L"X:\\made\\with\\parents\\OSX\\VexaLive.app\\Contents") & FILE_ATTRIBUTE_DIRECTORY,
          "nested folders are made");
    check(put(*folder, {"Windows", "plugins", "tls.dll"}, "one", &error) && readFile(file) == "one",
          "a file is written with its parent folders");
    check(put(*folder, {"Windows", "plugins", "tls.dll"}, "two", &error) && readFile(file) == "two",
          "an existing file is replaced");
    // Windows denies a plain overwrite or a replacing move onto a read-only file, so the next
    // write succeeds only if the attribute is dealt with first.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    check(put(*folder, {"Windows", "plugins", "tls.dll"}, "three", &error) && readFile(file) == "three",
          "a read-only file is replaced");
    check(!hasTemporary(L"X:\\made\\with\\parents\\Windows\\plugins"), "no temporary file is left");

    // Beyond the 260 characters of a classic path.
    RelativePath deep(12, std::string(24, 'd'));
    // Twelve folders of 24 characters with their separators make 300; with the 20 of the target
    // and the 9 of "\deep.txt" the path has 329.
    deep.push_back("deep.txt");
    check(put(*folder, deep, "deep", &error), "a file deeper than 260 characters is written");
    std::wstring deepPath = L"\\\\?\\X:\\made\\with\\parents";
    // Stops before the last element, the file name, which is added when reading.
    for (size_t i = 0; i + 1 < deep.size(); ++i)
        deepPath += L"\\" + std::wstring(24, L'd');
    check(readFile(deepPath + L"\\deep.txt") == "deep", "and can be read back");
}

// X:\target\escape and X:\target\nested\inner lead to X:\outside; X:\target\linked.txt and
// readonly.txt to the files of those names there.
void staysInsideThroughLinks()
{
    std::unique_ptr<TargetFolder> folder = openTarget("X:\\target");
    // Without a real link at escape the refusals below would prove nothing, so this is established
    // first.
    if (!check(folder != nullptr, "the target with links opens")
        || !check(attributes(L"X:\\target\\escape") & FILE_ATTRIBUTE_REPARSE_POINT, "escape is a link"))
        return;
    // Taken before any write, to compare with afterwards. It holds names only; contents are
    // compared further down.
    const std::vector<std::wstring> outside = listing(L"X:\\outside");
    // The link stands directly above the file, then with another folder after it, then below an
    // ordinary folder, so looking only at the first or the last folder is not enough.
    const std::vector<RelativePath> files = {{"escape", "evil.txt"}, {"escape", "Windows", "evil.txt"},
                                             {"nested", "inner", "evil.txt"}};
    for (const RelativePath &path : files) {
        std::string error;
        std::string shown = path[0];
        for (size_t i = 1; i < path.size(); ++i)
            shown += "\\" + path[i];
        // The text must mention a link; a refusal for some unrelated reason would not count.
        check(!put(*folder, path, "evil", &error) && error.find("link") != std::string::npos,
              (shown + " is refused as a link").c_str());
    }
    std::string error;
    check(!folder->makeFolder({"escape", "Windows"}, &error), "a folder through a link is refused");
    check(listing(L"X:\\outside") == outside, "nothing is written outside");

    // One link leads to a read-only file, whose attribute must not be cleared through the link.
    check(isReadOnly(L"X:\\outside\\readonly.txt"), "readonly.txt outside is read-only");
    for (const std::string name : {"linked.txt", "readonly.txt"}) {
        const std::wstring link = L"X:\\target\\" + std::wstring(name.begin(), name.end());
        const std::wstring linked = L"X:\\outside\\" + std::wstring(name.begin(), name.end());
        // Taken before the write, so that a change to the attribute shows for the writable file as
        // well as for the read-only one.
        const bool readOnly = isReadOnly(linked);
        check(put(*folder, {name}, "new", &error), ("a file over the link " + name + " is written").c_str());
        // Attributes are those of the link itself, while readFile follows it. Content written
        // through the link would also read "new", so both tests are needed.
        check(!(attributes(link) & FILE_ATTRIBUTE_REPARSE_POINT) && readFile(link) == "new",
              "the link is replaced by the file");
        check(readFile(linked) == "outside" && isReadOnly(linked) == readOnly,
              "the file the link led to is untouched");
    }
}

void refusesNamesWindowsReadsOtherwise()
{
    std::unique_ptr<TargetFolder> folder = openTarget("X:\\names");
    if (!check(folder != nullptr, "the folder for names opens"))
        return;
    // In turn: a colon, which opens an alternate stream or names a drive; device names in either
    // case, with extensions, with a space before the dot and with a superscript digit; trailing
    // dots and spaces, which Windows strips, so "a." would land on "a"; then wildcards, separators
    // and control characters.
    const char *refused[] = {"data.txt:stream", "data.txt::$DATA", "C:", "CON", "con", "nul.txt", "Aux.tar.gz",
                             "PRN .txt", "COM1", "lpt9.log", "COM\xC2\xB9", "a.", "a ", "...", "a<b", "a>b",
                             "a\"b", "a|b", "a?b", "a*b", "a\\b", "a/b", "tab\there", "bell\a"};
    for (const char *name : refused) {
        std::string error;
        // Each name is tried as the file, as a folder above a file and as the last of several
        // folders, since each position could be checked separately.
        const bool file = put(*folder, {name}, "x", &error);
        const bool inFolder = put(*folder, {name, "inner.txt"}, "x", &error);
        const bool asFolder = folder->makeFolder({"ok", name}, &error);
        check(!file && !inFolder && !asFolder, ("\"" + std::string(name) + "\" is refused").c_str());
    }
    const std::vector<std::wstring> ok = listing(L"X:\\names\\ok");
    // The valid first part "ok" has to be there by now, but nothing may have appeared inside it or
    // beside it.
    check(listing(L"X:\\names") == std::vector<std::wstring>{L"ok"} && ok.empty(),
          "refused names write nothing");

    // Near misses of the rules above: "CONSOLE" only begins like a device, "com10" has a digit too
    // many, "LPT" has none, and the dots and the space are not at the end.
    const char *accepted[] = {"CONSOLE.txt", "com10", "nul_", "LPT", ".hidden", "a..b", " leading", "Grüße"};
    for (const char *name : accepted) {
        std::string error;
        check(put(*folder, {"ok", name}, "x", &error),
              ("\"" + std::string(name) + "\" is accepted").c_str());
    }
    // The count would be off if two names fell together into one file or a temporary stayed
    // behind; ".hidden" is included, as listing skips only "." and "..".
    check(listing(L"X:\\names\\ok").size() == std::size(accepted), "and written");
}

void keepsAFileInUse()
{
    std::unique_ptr<TargetFolder> folder = openTarget("X:\\inuse");
    std::string error;
    if (!check(folder && put(*folder, {"VexaLive.exe"}, "old", &error), "a file to hold is written"))
        return;
    const std::wstring path = L"X:\\inuse\\VexaLive.exe";
    // Set before the failing attempt, so that a replacement which clears the attribute and then
    // gives up without restoring it is noticed.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    // Others may read through this sharing mode, but Windows will not let the file be deleted or
    // replaced until the handle is closed.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    check(held != INVALID_HANDLE_VALUE, "held open without share-delete");
    // Emptied so that any text found afterwards comes from the refused replacement.
    error.clear();
    check(!put(*folder, {"VexaLive.exe"}, "new", &error) && !error.empty(), "a held file is not replaced");
    std::printf("     %s\n", error.c_str());
    CloseHandle(held);
    check(readFile(path) == "old" && isReadOnly(path), "it keeps its content and its read-only attribute");
    check(!hasTemporary(L"X:\\inuse"), "no temporary file is left");
    // Uses the same TargetFolder again, so the earlier failure must not have left it unable to
    // write.
    check(put(*folder, {"VexaLive.exe"}, "new", &error) && readFile(path) == "new",
          "once released it is replaced");
}

void dropsUncommittedFiles()
{
    std::unique_ptr<TargetFolder> folder = openTarget("X:\\dropped");
    std::string error;
    if (!check(folder && put(*folder, {"kept.txt"}, "old", &error), "a file to keep is written"))
        return;
    // One name already exists and the other does not, covering both a replacement and a new file.
    // Each OutputFile is destroyed at the end of its round without a commit, and that alone has to
    // clean up.
    for (const char *name : {"kept.txt", "new.txt"}) {
        std::unique_ptr<OutputFile> file = folder->createFile({name}, &error);
        check(file && file->write("new", 3, &error), "an uncommitted file is written");
    }
    check(listing(L"X:\\dropped") == std::vector<std::wstring>{L"kept.txt"}
          && readFile(L"X:\\dropped\\kept.txt") == "old",
          "dropped uncommitted, it leaves nothing and the old file as it was");
}

// X:\leftovers holds files named as the kit names its temporaries; the script put a link among them.
void removesLeftoversOfAKilledRun()
{
    const std::wstring folder = L"X:\\leftovers";
    // No process has the number 999999996: it stands for a run that was killed mid-entry.
    const std::wstring dead = L".zipkit-999999996-";
    // Carries the id of this live process, so it has to be taken for a temporary still in use and
    // kept.
    const std::wstring running = L".zipkit-" + std::to_wstring(GetCurrentProcessId()) + L"-1.tmp";
    // Only the first of these may go: the second will be held open, the third belongs to a running
    // process and the fourth does not end in ".tmp".
    for (const std::wstring &name : {dead + L"1.tmp", dead + L"2.tmp", running, dead + L"3.tmp.bak"}) {
        HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        WriteFile(file, "half", 4, nullptr, nullptr);
        CloseHandle(file);
    }
    // A folder whose name fits the pattern has to stay as well, so the name alone must not decide.
    CreateDirectoryW((folder + L"\\" + dead + L"4.tmp").c_str(), nullptr);
    // Another process's temporary it still writes: open, without share-delete.
    HANDLE held = CreateFileW((folder + L"\\" + dead + L"2.tmp").c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    check(held != INVALID_HANDLE_VALUE, "a leftover is held open");

    // The target is the root while the leftovers lie one folder down, so clearing only the
    // target's own folder would not pass.
    std::unique_ptr<TargetFolder> target = openTarget("X:\\");
    std::string error;
    check(target && put(*target, {"leftovers", "new.txt"}, "new", &error), "a file is written beside leftovers");
    CloseHandle(held);
    // Wine shows the link to a file as a plain file, so it may go, but never what it leads to.
    std::vector<std::wstring> names = listing(folder);
    // Leaves this name out of the comparison whether or not it is still there; erasing an empty
    // range does nothing.
    names.erase(std::remove(names.begin(), names.end(), dead + L"5.tmp"), names.end());
    std::vector<std::wstring> expected = {dead + L"2.tmp", dead + L"3.tmp.bak", dead + L"4.tmp", running, L"new.txt"};
    // Brings the list into the order that listing returns.
    std::sort(expected.begin(), expected.end());
    check(names == expected, "only the ended run's plain file that no one holds is removed");
    check(readFile(L"X:\\outside\\linked.txt") == "outside", "the file a leftover link leads to is untouched");
}

// With X:'s current folder elsewhere, "X:" alone still means the root.
void writesIntoABareDrive()
{
    CreateDirectoryW(L"X:\\elsewhere", nullptr);
    // Windows reads "X:" without a backslash as the current folder of that drive, so paths merely
    // joined to it would end up in elsewhere.
    SetCurrentDirectoryW(L"X:\\elsewhere");
    std::unique_ptr<TargetFolder> folder = openTarget("X:");
    std::string error;
    check(folder && put(*folder, {"Autorun.txt"}, "root", &error)
          && put(*folder, {"Windows", "a.txt"}, "a", &error), "files are written into a bare drive");
    check(readFile(L"X:\\Autorun.txt") == "root" && readFile(L"X:\\Windows\\a.txt") == "a", "in its root");
    check(listing(L"X:\\elsewhere").empty(), "not in its current folder");
}

} // namespace

// A scenario that returns early does not keep the later ones from running. The one that moves the
// current folder comes last.
int main()
{
    writesAndReplaces();
    staysInsideThroughLinks();
    refusesNamesWindowsReadsOtherwise();
    keepsAFileInUse();
    dropsUncommittedFiles();
    removesLeftoversOfAKilledRun();
    writesIntoABareDrive();
    return failedChecks == 0 ? 0 : 1;
}
