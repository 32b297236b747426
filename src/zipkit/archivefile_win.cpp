// SPDX-License-Identifier: MIT
// libzip's zip_open() reads its path as UTF-8 on Windows, so the file is opened here by its
// UTF-16 name and handed over as a handle.
#include "archivefile.h"

#include "ansifile_win.h"

#include <zip.h>

namespace zipkit {

zip_source *openArchiveFile(const std::string &path, std::string *error)
{
    const HANDLE file = openAnsiFileForReading(path, error);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    zip_error_t reason;
    zip_error_init(&reason);
    zip_source_t *source = zip_source_win32handle_create(file, 0, 0, &reason);
    if (!source) {
        *error = zip_error_strerror(&reason);
        CloseHandle(file);
    }
    zip_error_fini(&reason);
    return source;
}

} // namespace zipkit
