// SPDX-License-Identifier: MIT
// Build-time settings, with the download server open to a run-time override.
#pragma once

#include <QString>

namespace settings {

// Environment variable that points the installer at another download server (tests, staging).
inline constexpr char downloadServerVariable[] = "VEXA_DOWNLOAD_SERVER";

QString organizationDomain();

// The HTTPS origin of the download server, without a trailing slash.
QString downloadServer();

// True for "https://host" or "https://host:port" and nothing more.
bool isHttpsOrigin(const QString &text);

} // namespace settings
