// SPDX-License-Identifier: MIT
// Opening archives by their 8-bit paths, which stay the file's bytes here, whatever they spell.
#include "check.h"
#include "cktask.h"
#include "kithelpers.h"
#include "testarchive.h"
#include "testfiles.h"

using testfiles::TempDir;

TEST_CASE(pathsAreTakenAsTheirBytes)
{
    TempDir dir;
    // "Jürgen" in Latin-1, which is no UTF-8, and in UTF-8.
    for (const std::string folder : {"J\xFCrgen", "J\xC3\xBCrgen"}) {
        check::Context context(folder);
        const std::string zip = dir / folder + "/temp.zip";
        CHECK(testfiles::makeFolders(dir / folder));
        CHECK(testarchive::write(zip, {{"a.txt", "a"}}));
        const kithelpers::Outcome run = kithelpers::extract(zip, dir / folder + "/out");
        CHECK(run.opened);
        CHECK_EQ(run.status, TASK_STATUS_COMPLETED);
        CHECK_EQ(testfiles::readFile(dir / folder + "/out/a.txt"), "a");
    }
}
