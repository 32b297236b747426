// SPDX-License-Identifier: MIT
// The operation behind CkZip::UnzipAsync.
#pragma once

#include <string>

namespace zipkit {

class Archive;
class TaskState;

// Extracts every entry, in the archive's order, below `target`. An entry that cannot be
// written is left out and the rest go on. Returns the files extracted, or -1 when not all were.
int extractAll(Archive &archive, const std::string &target, TaskState &task);

} // namespace zipkit
