// SPDX-License-Identifier: MIT
#include "settings.h"

#include "buildsettings.h"

#include <QUrl>

#include <cstdio>

namespace settings {

// Supplies build-time constants and picks the download server: the built-in origin, unless the
// environment variable holds another one that passes the strict origin check.
QString organizationDomain()
{
    return QStringLiteral(INSTALLER_ORGANIZATION_DOMAIN);
}

bool isHttpsOrigin(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty() && url.path().isEmpty() && !url.hasQuery()
        && !url.hasFragment();
}

QString downloadServer()
{
    const QString builtIn = QStringLiteral(INSTALLER_DOWNLOAD_SERVER);
    const QString value = qEnvironmentVariable(downloadServerVariable);
    // An unset and an empty variable look the same here, and neither prints the message.
    if (value.isEmpty())
        return builtIn;
    if (isHttpsOrigin(value))
        return value;
    // Anything else could send the requests somewhere unintended; say so and keep the default.
    std::fprintf(stderr, "%s=\"%s\" is not an https:// origin (https://host[:port]); using %s\n",
                 downloadServerVariable, value.toLocal8Bit().constData(),
                 builtIn.toLocal8Bit().constData());
    return builtIn;
}

} // namespace settings
