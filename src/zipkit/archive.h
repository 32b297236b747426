// SPDX-License-Identifier: MIT
// An open archive, shared by the archive object and every task made from it; the file is
// closed when the last of them lets go.
#pragma once

#include <memory>
#include <mutex>
#include <string>

struct zip;

namespace zipkit {

class Archive
{
public:
    static std::shared_ptr<Archive> open(const std::string &path, std::string *error);
    ~Archive();

    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    zip *handle() const { return m_zip; }
    const std::string &path() const { return m_path; }
    // A libzip handle serves one thread at a time.
    std::mutex &mutex() { return m_mutex; }

private:
    Archive(zip *handle, std::string path);

    zip *m_zip;
    std::string m_path;
    std::mutex m_mutex;
};

} // namespace zipkit
