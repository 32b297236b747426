// SPDX-License-Identifier: MIT
#include "archive.h"

#include <zip.h>

#include <utility>

namespace zipkit {

std::shared_ptr<Archive> Archive::open(const std::string &path, std::string *error)
{
    int code = 0;
    zip_t *handle = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!handle) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        *error = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return nullptr;
    }
    return std::shared_ptr<Archive>(new Archive(handle, path));
}

Archive::Archive(zip *handle, std::string path)
    : m_zip(handle)
    , m_path(std::move(path))
{
}

Archive::~Archive()
{
    zip_discard(m_zip);
}

} // namespace zipkit
