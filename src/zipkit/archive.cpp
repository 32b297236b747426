// SPDX-License-Identifier: MIT
#include "archive.h"

#include "archivefile.h"

#include <zip.h>

#include <utility>

namespace zipkit {

// Opens an archive read-only through a libzip source and ties the handle's life to a shared
// object, whose destructor closes it.
std::shared_ptr<Archive> Archive::open(const std::string &path, std::string *error)
{
    zip_source_t *source = openArchiveFile(path, error);
    if (!source)
        return nullptr;
    zip_error_t reason;
    zip_error_init(&reason);
    zip_t *handle = zip_open_from_source(source, ZIP_RDONLY, &reason);
    if (!handle) {
        *error = zip_error_strerror(&reason);
        zip_source_free(source); // still ours when the open failed
    }
    zip_error_fini(&reason);
    if (!handle)
        return nullptr;
    // The constructor is private, so make_shared could not reach it.
    return std::shared_ptr<Archive>(new Archive(handle, path));
}

Archive::Archive(zip *handle, std::string path)
    : m_zip(handle)
    , m_path(std::move(path))
{
}

Archive::~Archive()
{
    // A read-only archive has nothing to write back; discarding also releases the source.
    zip_discard(m_zip);
}

} // namespace zipkit
