// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "settings.h"

#include <QApplication>

// Runs the installer's window in the event loop; declared after the application object, the window
// is destroyed first, while Qt is still up.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("Orvane");
    QCoreApplication::setOrganizationDomain(settings::organizationDomain());
    QCoreApplication::setApplicationName("VEXA USB online installer");

    MainWindow window;
    window.show();
    return application.exec();
}
