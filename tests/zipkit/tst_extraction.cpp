// SPDX-License-Identifier: MIT
// What an extraction writes, where, and what it leaves out.
#include "check.h"
#include "cktask.h"
#include "ckzip.h"
#include "kithelpers.h"
#include "testarchive.h"
#include "testfiles.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using testarchive::Entry;
using testarchive::Kind;
using testarchive::Method;
using testfiles::readFile;
using testfiles::tree;
using testfiles::TempDir;

namespace {

// Writes "test.zip" into the test's own folder, so it also shows up in a tree of that folder. A
// second call with the same folder writes to the same path again.
std::string makeArchive(const TempDir &dir, const std::vector<Entry> &entries)
{
    const std::string path = dir / "test.zip";
    std::string error;
    // The second check runs only when the first has failed, and brings libzip's error text into
    // the report.
    CHECK_EQ(testarchive::write(path, entries, &error), true) || CHECK_EQ(error, "");
    return path;
}

// Gives the expected paths the form that join() gives a tree, so both sides compare as one string.
// The items must be in byte order, as tree() sorts them.
std::string lines(std::initializer_list<const char *> items)
{
    std::vector<std::string> all(items.begin(), items.end());
    return testfiles::join(all);
}

} // namespace

// Folders come from their own entries and from the paths of files alike, and files already on the
// target are replaced whole.
TEST_CASE(foldersFilesAndReplacedFiles)
{
    TempDir dir;
    const std::string zip = makeArchive(dir, {
        {"top/", "", Kind::Folder},
        {"top/empty/", "", Kind::Folder},
        {"top/a/b/deep.txt", "deep text"},
        {"top/stored.bin", std::string("\0\1\2stored", 9), Kind::File, Method::Store},
        {"top/zero.txt", ""},
        {"loose/parent/file.txt", "no folder entries before me"},
        {"readonly.txt", "new content"},
    });
    const std::string target = dir / "target";
    testfiles::makeFolders(target + "/top");
    // The old content is longer than the nine new bytes, so writing over it without cutting the
    // file would leave a tail that the comparison below finds.
    testfiles::writeFile(target + "/top/stored.bin", "old content, longer than the new one");
    // Mode 0444 keeps an ordinary user from opening the file for writing, so the new content can
    // only get there by replacing the file itself.
    testfiles::writeFile(target + "/readonly.txt", "old");
    ::chmod((target + "/readonly.txt").c_str(), 0444);

    const kithelpers::Outcome run = kithelpers::extract(zip, target);
    CHECK_EQ(run.status, TASK_STATUS_COMPLETED);
    // The result counts files, not folders: seven entries less "top/" and "top/empty/" make five.
    CHECK_EQ(run.result, 5);
    CHECK_EQ(run.percent, 100);
    CHECK_EQ(testfiles::join(tree(target)),
             lines({"loose/", "loose/parent/", "loose/parent/file.txt", "readonly.txt", "top/",
                    "top/a/", "top/a/b/", "top/a/b/deep.txt", "top/empty/", "top/stored.bin",
                    "top/zero.txt"}));
    CHECK_EQ(readFile(target + "/top/a/b/deep.txt"), "deep text");
    // The explicit length of nine, three control bytes and six letters, is needed because the data
    // starts with a zero byte, which would otherwise end the string at once.
    CHECK_EQ(readFile(target + "/top/stored.bin"), std::string("\0\1\2stored", 9));
    CHECK_EQ(readFile(target + "/top/zero.txt"), "");
    CHECK_EQ(readFile(target + "/readonly.txt"), "new content");
}

TEST_CASE(targetMadeOfDriveLetterHoldsTheTopLevel)
{
    // "E:" is joined to the entry with a separator: the archive's top level lands in "E:" itself.
    TempDir dir;
    const std::string zip = makeArchive(dir, {{"Windows/VexaLive.exe", "exe"}});
    const std::string drive = dir / "E:";
    CHECK_EQ(kithelpers::extract(zip, drive).result, 1);
    CHECK_EQ(readFile(drive + "/Windows/VexaLive.exe"), "exe");
}

// Each name is tried in one archive, so the entries left out must not stop the ones after them.
// The log has to name what was left out, and the tree of the whole temporary folder shows where
// the rest landed.
TEST_CASE(hostileNamesLandBelowTheTargetOrAreLeftOut)
{
    struct Case
    {
        const char *name;
        const char *landsAt; // below the target; null when left out
    };
    // Backslashes separate like slashes. A ".." is resolved within the name: "a/../stays5" stays
    // below the target and lands at "stays5", while "a/../../up2" climbs one level above it and is
    // left out. Leading slashes, drive letters and the server and share of a network path are
    // dropped, so "C:drive9" lands at "drive9".
    const Case cases[] = {
        {"../up1", nullptr},
        {"a/../../up2", nullptr},
        {"a\\..\\..\\up3", nullptr},
        {"..\\up4", nullptr},
        {"a/../stays5", "stays5"},
        {"/abs6", "abs6"},
        {"///abs7", "abs7"},
        {"C:/drive8", "drive8"},
        {"C:drive9", "drive9"},
        {"c:\\drive10", "drive10"},
        {"\\\\server\\share\\unc11", "unc11"},
        {"//server/share/unc12", "unc12"},
        {"sub\\back\\slash13", "sub/back/slash13"},
        {"./dot/./14", "dot/14"},
    };
    TempDir dir;
    std::vector<Entry> entries;
    // The data of each entry is its own name, so the content of a landed file tells which entry it
    // came from.
    for (const Case &c : cases)
        entries.push_back({c.name, c.name});
    const std::string zip = makeArchive(dir, entries);
    // The target lies two levels down so that an escape stays within the temporary folder and can
    // be seen: "../up1", taken literally, would appear as "deep/up1" in the tree below.
    const std::string target = dir / "deep/target";
    testfiles::makeFolders(target);

    const kithelpers::Outcome run = kithelpers::extract(zip, target);
    CHECK_EQ(run.status, TASK_STATUS_COMPLETED);
    // One entry left out is enough for -1, although the task itself completes.
    CHECK_EQ(run.result, -1);
    for (const Case &c : cases) {
        check::Context context(c.name);
        if (c.landsAt)
            CHECK_EQ(readFile(target + "/" + c.landsAt), c.name);
        else
            CHECK(run.log.find(c.name) != std::string::npos);
    }
    // Nothing was written anywhere but below the target.
    CHECK_EQ(testfiles::join(tree(dir.path())),
             lines({"deep/", "deep/target/", "deep/target/abs6", "deep/target/abs7",
                    "deep/target/dot/", "deep/target/dot/14", "deep/target/drive10",
                    "deep/target/drive8", "deep/target/drive9", "deep/target/stays5",
                    "deep/target/sub/", "deep/target/sub/back/", "deep/target/sub/back/slash13",
                    "deep/target/unc11", "deep/target/unc12", "test.zip"}));
}

// Both entries lie in one archive, so the encoding has to be chosen for each name and not once for
// the archive. On disk both come out as UTF-8: byte 0x82 of the code page becomes 0xC3 0xA9.
TEST_CASE(namesAreDecodedAsTheArchiveMarksThem)
{
    TempDir dir;
    Entry cp437{"caf\x82/\x94l.txt", "cp437"}; // "café/öl.txt" in code page 437
    cp437.cp437 = true;
    const std::string zip = makeArchive(dir, {{"gr\xc3\xbc\xc3\x9f.txt", "utf-8"}, cp437});
    const std::string target = dir / "target";
    CHECK_EQ(kithelpers::extract(zip, target).result, 2);
    CHECK_EQ(testfiles::join(tree(target)), lines({"caf\xc3\xa9/", "caf\xc3\xa9/\xc3\xb6l.txt",
                                                   "gr\xc3\xbc\xc3\x9f.txt"}));
}

// Covers links from both sides: one stored in the archive, and two that stand on the target before
// the extraction begins.
TEST_CASE(linksAreNeverCreatedNorFollowed)
{
    TempDir dir;
    const std::string outside = dir / "outside";
    testfiles::makeFolders(outside);
    testfiles::writeFile(outside + "/victim.txt", "untouched");
    const std::string target = dir / "target";
    testfiles::makeFolders(target);
    // Links already on the target, one to a folder and one to a file outside it.
    ::symlink(outside.c_str(), (target + "/folderlink").c_str());
    ::symlink((outside + "/victim.txt").c_str(), (target + "/filelink").c_str());

    // A link in the middle of a path leaves the entry out, whereas a link at the very place of a
    // file is replaced by that file. The stored link becomes a plain file that holds the link's
    // target as text.
    const std::string zip = makeArchive(dir, {
        {"App.app/Contents/Frameworks/Current", "../../etc", Kind::Symlink},
        {"folderlink/planted.txt", "must not get through"},
        {"folderlink/sub/", "", Kind::Folder},
        {"filelink", "replaces the link, not its target"},
        {"ok.txt", "ok"},
    });
    const kithelpers::Outcome run = kithelpers::extract(zip, target);
    CHECK_EQ(run.status, TASK_STATUS_COMPLETED);
    // The two entries below "folderlink" are left out, which alone makes the result -1; the other
    // three are written.
    CHECK_EQ(run.result, -1);
    const std::string link = target + "/App.app/Contents/Frameworks/Current";
    CHECK(!testfiles::isSymlink(link));
    CHECK_EQ(readFile(link), "../../etc");
    // Neither "planted.txt" nor "sub" may have come through the link into the outside folder.
    CHECK_EQ(testfiles::join(tree(outside)), "victim.txt\n");
    CHECK_EQ(readFile(outside + "/victim.txt"), "untouched");
    CHECK(!testfiles::isSymlink(target + "/filelink"));
    CHECK_EQ(readFile(target + "/filelink"), "replaces the link, not its target");
    CHECK_EQ(readFile(target + "/ok.txt"), "ok");
}

// Each entry is broken in one way, and sound entries stand among them and at the end, to show that
// the run goes on after a failure. bzip2 and stored data appear both damaged and sound, so a
// failure there cannot come from the method as such.
TEST_CASE(damagedEntriesAreLeftOutWhole)
{
    TempDir dir;
    const std::string big(300000, 'x'); // more than one chunk, so a part is written first
    Entry encrypted{"encrypted.txt", "secret text"};
    encrypted.encrypted = true;
    const std::string zip = makeArchive(dir, {
        {"badcrc-deflated.txt", big},
        {"badcrc-stored.txt", big, Kind::File, Method::Store},
        {"badcrc-bzip2.txt", big, Kind::File, Method::Bzip2},
        {"badcrc-empty-stored.txt", "", Kind::File, Method::Store},
        {"short-deflated.txt", big + "tail"},
        {"short-stored.txt", "stored text", Kind::File, Method::Store},
        {"unknown-method.txt", "imploded?"},
        encrypted,
        {"bzip2.txt", big, Kind::File, Method::Bzip2},
        {"stored.txt", big, Kind::File, Method::Store},
        {"good.txt", "good"},
    });
    // Flipping the lowest bit gives a CRC that is sure to differ from the true one, while the data
    // stays readable to its end. The mismatch therefore shows only after all 300000 bytes have
    // been unpacked.
    for (const char *name : {"badcrc-deflated.txt", "badcrc-stored.txt", "badcrc-bzip2.txt"})
        CHECK(testarchive::patch(zip, name, {testarchive::record(zip, name)->crc ^ 1u, {}, {}}));
    // libzip itself does not read an empty entry, so nothing but the kit checks its CRC.
    CHECK(testarchive::patch(zip, "badcrc-empty-stored.txt", {0x1234u, {}, {}}));
    // Only the compressed size shrinks; the declared full size stays. "stored text" has 11 bytes,
    // of which 8 remain readable, so the data ends before the declared size is reached.
    for (const char *name : {"short-deflated.txt", "short-stored.txt"})
        CHECK(testarchive::patch(zip, name, {{}, testarchive::record(zip, name)->compressedSize - 3, {}}));
    CHECK(testarchive::patch(zip, "unknown-method.txt", {{}, {}, std::uint16_t(6)}));
    const std::string target = dir / "target";
    testfiles::makeFolders(target);
    // A file from an earlier install stands where a damaged entry would go; it must outlive the
    // failed attempt.
    testfiles::writeFile(target + "/badcrc-deflated.txt", "previous");

    const kithelpers::Outcome run = kithelpers::extract(zip, target);
    CHECK_EQ(run.status, TASK_STATUS_COMPLETED);
    CHECK_EQ(run.result, -1);
    // Entries left out still count towards the progress, so it reaches 100 in spite of them.
    CHECK_EQ(run.percent, 100);
    // The previous file is kept, nothing half-written or temporary is left.
    CHECK_EQ(testfiles::join(tree(target)),
             lines({"badcrc-deflated.txt", "bzip2.txt", "good.txt", "stored.txt"}));
    CHECK_EQ(readFile(target + "/badcrc-deflated.txt"), "previous");
    CHECK_EQ(readFile(target + "/bzip2.txt"), big);
    CHECK_EQ(readFile(target + "/stored.txt"), big);
    CHECK_EQ(readFile(target + "/good.txt"), "good");
    // The reasons belong to the wrong CRCs, the shortened data, the encrypted entry and the
    // unknown method, in this order.
    for (const char *reason : {"CRC", "ends early", "encrypted", "not supported"}) {
        check::Context context(reason);
        CHECK(run.log.find(reason) != std::string::npos);
    }
}

// The target itself is in the way here: a file stands where a folder is needed, and a folder where
// a file should go. Both stay as they were, and "after.txt" shows that the run continues.
TEST_CASE(entriesThatCannotBeWrittenAreLeftOut)
{
    TempDir dir;
    const std::string target = dir / "target";
    // The folder has content, so it could not be swapped for a file by simply removing an empty
    // folder.
    testfiles::makeFolders(target + "/isfolder/inside");
    testfiles::writeFile(target + "/isfile", "a file where a folder is needed");
    const std::string zip = makeArchive(dir, {
        {"isfile/child.txt", "no folder can be made here"},
        {"isfile/sub/", "", Kind::Folder},
        {"isfolder", "a file where a folder stands"},
        {"after.txt", "after"},
    });
    const kithelpers::Outcome run = kithelpers::extract(zip, target);
    CHECK_EQ(run.status, TASK_STATUS_COMPLETED);
    CHECK_EQ(run.result, -1);
    CHECK_EQ(testfiles::join(tree(target)),
             lines({"after.txt", "isfile", "isfolder/", "isfolder/inside/"}));
    CHECK_EQ(readFile(target + "/isfile"), "a file where a folder is needed");
}

// A failed open must leave a log with both the path and the reason, and an object that hands out
// no task.
TEST_CASE(openZipTellsWhyItFailed)
{
    TempDir dir;
    const std::string zip = makeArchive(dir, {{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
    const std::string notZip = dir / "notzip.zip";
    testfiles::writeFile(notZip, "this is no archive");
    const std::string cut = dir / "cut.zip";
    testfiles::writeFile(cut, readFile(zip));
    // The end record of a zip without a comment has 22 bytes, so cutting 30 removes it and part of
    // the central directory. libzip then no longer recognises the file as an archive.
    testarchive::truncate(cut, readFile(zip).size() - 30);

    struct Case
    {
        std::string path;
        const char *reason; // libzip's own words
    };
    for (const Case &c : {Case{dir / "missing.zip", "No such file"},
                          Case{notZip, "Not a zip archive"}, Case{cut, "Not a zip archive"}}) {
        check::Context context(c.path);
        CkZip archive;
        CHECK(!archive.OpenZip(c.path.c_str()));
        const std::string log = archive.lastErrorLog();
        CHECK(log.find(c.path) != std::string::npos);
        CHECK(log.find(c.reason) != std::string::npos);
        // Without an open archive there is nothing to unpack, so the caller gets null and must
        // check for it.
        CHECK(archive.UnzipAsync(dir.path().c_str()) == nullptr);
    }

    // The kit keeps its own copy of the path.
    CkZip archive;
    // The path is passed in a buffer of the test's own, which is overwritten after the open. Had
    // the kit kept only the pointer, the log would now show a row of x's.
    std::vector<char> buffer(zip.begin(), zip.end());
    buffer.push_back('\0');
    CHECK(archive.OpenZip(buffer.data()));
    std::memset(buffer.data(), 'x', zip.size());
    const std::string log = archive.lastErrorLog();
    CHECK(log.find(zip) != std::string::npos);
    // A successful open leaves exactly one line in the log.
    CHECK(std::count(log.begin(), log.end(), '\n') == 1);
}

// A leftover is recognised by its whole name, by its kind and by whether the process in the name
// still lives. Each file placed here differs from a true leftover in at most one of these or in
// its folder.
TEST_CASE(leftoverTemporariesOfAKilledRunAreRemovedAndNothingElse)
{
    // A process that has ended stands for a run that was killed mid-entry.
    const pid_t gone = ::fork();
    // _exit ends the child without running the destructors and exit handlers it shares with the
    // test program. The waitpid that follows is needed because an ended child keeps its process
    // number until it has been waited for.
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = ".zipkit-" + std::to_string(gone) + "-";
    // The parent of the test program stands for a live process other than the one extracting.
    const std::string running = ".zipkit-" + std::to_string(::getppid()) + "-1.tmp";
    TempDir dir;
    const std::string target = dir / "target";
    testfiles::makeFolders(target + "/Windows/" + dead + "3.tmp");
    testfiles::makeFolders(target + "/Elsewhere");
    testfiles::writeFile(dir / "victim.txt", "untouched");
    // Of these seven only numbers 1 and 2 may go. The others lie in a folder that gets no file,
    // belong to a live process, or have something after ".tmp", before the dot, or no number at
    // all.
    for (const std::string &name : {"/" + dead + "1.tmp", "/Windows/" + dead + "2.tmp", "/Elsewhere/" + dead + "4.tmp",
                                    "/Windows/" + running, "/Windows/" + dead + "5.tmp.bak",
                                    "/Windows/x" + dead + "6.tmp", "/Windows/" + dead + ".tmp"})
        testfiles::writeFile(target + name, "half-written");
    ::symlink((dir / "victim.txt").c_str(), (target + "/Windows/" + dead + "7.tmp").c_str());

    const std::string zip = makeArchive(dir, {{"Autorun.inf", "autorun"}, {"Windows/VexaLive.exe", "exe"},
                                              {"Elsewhere/", "", Kind::Folder}});
    // Two files are written; the entry "Elsewhere/" is a folder and does not count.
    CHECK_EQ(kithelpers::extract(zip, target).result, 2);
    // Gone: the plain files of an ended run in the two folders written. Kept: the folder written
    // only as a folder, a folder, the file of a running process, other names and a link.
    std::vector<std::string> kept = {"Autorun.inf", "Elsewhere/", "Elsewhere/" + dead + "4.tmp", "Windows/",
                                     "Windows/" + dead + "3.tmp/", "Windows/" + dead + "5.tmp.bak",
                                     "Windows/" + dead + "7.tmp@", "Windows/" + dead + ".tmp", "Windows/" + running,
                                     "Windows/VexaLive.exe", "Windows/x" + dead + "6.tmp"};
    // The process number is part of the names, so their order is not known in advance and is made
    // the same as that of tree().
    std::sort(kept.begin(), kept.end());
    CHECK_EQ(testfiles::join(tree(target)), testfiles::join(kept));
    CHECK_EQ(readFile(dir / "victim.txt"), "untouched");
}

// Walks down a very deep path must work with few open files, and must still refuse a link found
// far below the target. A path beyond the system's limit is left out before its folders are made.
TEST_CASE(deepPathsHoldFewDescriptors)
{
    // The result ends with a slash, ready for a file name: levels("d", 3) is "d/d/d/".
    auto levels = [](const std::string &name, int count) {
        std::string path;
        for (int i = 0; i < count; ++i)
            path += name + "/";
        return path;
    };
    TempDir dir;
    const std::string target = dir / "target";
    const std::string linkDepth = levels("s", 20);
    testfiles::makeFolders(target + "/" + linkDepth);
    testfiles::makeFolders(dir / "outside");
    ::symlink((dir / "outside").c_str(), (target + "/" + linkDepth + "escape").c_str());
    // The order matters: from 1015 levels down, back up to 20, and down again, so that folders
    // must be found anew. On Linux a path may have 4096 bytes; 1015 levels take 2030, while 2100
    // take 4200 and cannot fit.
    const std::string zip = makeArchive(dir, {
        {levels("d", 1015) + "deep.txt", "deep"},
        {levels("d", 20) + "mid.txt", "mid"}, // back up to a folder no longer held
        {levels("d", 1015) + "again.txt", "again"},
        {linkDepth + "escape/evil.txt", "evil"},
        {levels("d", 2100) + "far.txt", "beyond the system's limit of a path"},
    });

    // Far fewer descriptors than levels: a walk that held one per level would fail.
    int highest = 0;
    // The entries are links, listed as "5@" for example; atoi stops at the '@' and gives the
    // number.
    for (const std::string &fd : tree("/proc/self/fd"))
        highest = std::max(highest, std::atoi(fd.c_str()));
    struct rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    struct rlimit low = limit;
    // The limit is one above the highest number allowed, so numbers up to highest + 39 can be
    // opened, against 1015 levels. Only the soft limit is lowered, which lets the process raise it
    // back right after the run.
    low.rlim_cur = static_cast<rlim_t>(highest + 40);
    ::setrlimit(RLIMIT_NOFILE, &low);
    const kithelpers::Outcome run = kithelpers::extract(zip, target);
    ::setrlimit(RLIMIT_NOFILE, &limit);

    CHECK_EQ(run.result, -1);
    CHECK_EQ(readFile(target + "/" + levels("d", 1015) + "deep.txt"), "deep");
    CHECK_EQ(readFile(target + "/" + levels("d", 20) + "mid.txt"), "mid");
    CHECK_EQ(readFile(target + "/" + levels("d", 1015) + "again.txt"), "again");
    CHECK(run.log.find("escape/evil.txt: ") != std::string::npos);
    CHECK(testfiles::tree(dir / "outside").empty());
    CHECK(run.log.find("too deep") != std::string::npos);
    // Level 1016 could only come from "far.txt", so its absence shows that no folders were made
    // for that entry. Its path is still short enough for lstat to look it up.
    CHECK(!testfiles::exists(target + "/" + levels("d", 1016)));
}

// The log tells how many file systems were flushed, which is one for an ordinary target and two
// when a folder below the target lies on another.
TEST_CASE(everyFileSystemWrittenIsFlushed)
{
    TempDir dir;
    const std::string zip = makeArchive(dir, {{"a/one.txt", "one"}, {"b/c/two.txt", "two"}});
    CHECK(kithelpers::extract(zip, dir / "target").log.find("Flushed 1 file system\n") != std::string::npos);

    // Two file systems without mounting one: /dev/shm is one of its own below /dev on most systems.
    struct stat dev, shm;
    // lstat is used for /dev/shm because a link there would not be followed by the extraction.
    // Different device numbers prove that the two are separate file systems.
    if (::stat("/dev", &dev) != 0 || ::lstat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode)
        || dev.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0) {
        std::printf("  not shown here: /dev/shm is no writable file system of its own below /dev\n");
        return;
    }
    // The process number keeps runs at the same time apart, as this folder lies outside the
    // temporary one and is removed by hand at the end.
    const std::string folder = "zipkit-flush-" + std::to_string(::getpid());
    const std::string mounted = makeArchive(dir, {{"shm/" + folder + "/marker.txt", "marker"}});
    const kithelpers::Outcome run = kithelpers::extract(mounted, "/dev");
    CHECK_EQ(readFile("/dev/shm/" + folder + "/marker.txt"), "marker");
    // When the line is missing, the second check puts the whole log into the report.
    CHECK(run.log.find("Flushed 2 file systems\n") != std::string::npos) || CHECK_EQ(run.log, "");
    ::unlink(("/dev/shm/" + folder + "/marker.txt").c_str());
    ::rmdir(("/dev/shm/" + folder).c_str());
}
