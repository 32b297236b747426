// SPDX-License-Identifier: MIT
#include "archivefile.h"

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zipkit {

// Opens the file close-on-exec and wraps descriptor, stream and libzip source in turn, each taking
// over the one before it.
zip_source *openArchiveFile(const std::string &path, std::string *error)
{
    // Not handed down to the program the installer starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::FILE *file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        // Saved before close() and the string building, which may change errno.
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        *error = std::string("cannot open the file: ") + std::strerror(code);
        return nullptr;
    }
    zip_error_t reason;
    zip_error_init(&reason);
    zip_source_t *source = zip_source_filep_create(file, 0, 0, &reason);
    if (!source) {
        *error = zip_error_strerror(&reason);
        // The source takes over the stream only when it was created; fclose() also closes the
        // descriptor.
        std::fclose(file);
    }
    zip_error_fini(&reason);
    return source;
}

} // namespace zipkit
