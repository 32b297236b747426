// SPDX-License-Identifier: MIT
// The archive's file, opened for reading by the kit's 8-bit path: read in the ANSI code page
// on Windows, taken as the file's bytes elsewhere.
#pragma once

#include <string>

struct zip_source;

namespace zipkit {

// A libzip source that reads the file and closes it when freed; null, with the reason in
// *error, when the file cannot be opened.
zip_source *openArchiveFile(const std::string &path, std::string *error);

} // namespace zipkit
