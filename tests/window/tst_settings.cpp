// SPDX-License-Identifier: MIT
#include "settings.h"

#include <QTest>

// Two tables drive the tests. The first fixes which texts count as an https origin; the second
// uses the same check to show that downloadServer() gives a usable origin whatever the environment
// holds.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void origins_data();
    void origins();
    void serverFromEnvironment_data();
    void serverFromEnvironment();
};

// Accepted are the https scheme and a host, with an optional port. Anything more is refused, even
// a single slash at the end, since that is already a path.
void TestSettings::origins_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("host") << "https://download.orvane.example" << true;
    QTest::newRow("host and port") << "https://127.0.0.1:8443" << true;
    QTest::newRow("ipv6 loopback") << "https://[::1]:8443" << true;
    QTest::newRow("plain http") << "http://download.orvane.example" << false;
    QTest::newRow("path") << "https://download.orvane.example/mirror" << false;
    QTest::newRow("trailing slash") << "https://download.orvane.example/" << false;
    QTest::newRow("query") << "https://download.orvane.example?x=1" << false;
    QTest::newRow("fragment") << "https://download.orvane.example#x" << false;
    QTest::newRow("user") << "https://user@download.orvane.example" << false;
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("file") << "file:///etc" << false;
    QTest::newRow("text") << "download.orvane.example" << false;
}

void TestSettings::origins()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(settings::isHttpsOrigin(text), accepted);
}

void TestSettings::serverFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("used");
    // A default-constructed QByteArray is null, which the test takes as the sign to remove the
    // variable.
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("origin") << QByteArray("https://127.0.0.1:4433") << true;
    QTest::newRow("not https") << QByteArray("http://127.0.0.1:4433") << false;
    QTest::newRow("with path") << QByteArray("https://127.0.0.1/x?y") << false;
}

void TestSettings::serverFromEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, used);
    // isNull() is true for the default-constructed value but not for an empty one, which would be
    // set as an empty variable.
    if (value.isNull())
        qunsetenv(settings::downloadServerVariable);
    else
        qputenv(settings::downloadServerVariable, value);
    const QString server = settings::downloadServer();
    // Holds for refused values too, so the fallback must itself be a valid origin.
    QVERIFY(settings::isHttpsOrigin(server));
    QCOMPARE(server == QString::fromLatin1(value), used);
    qunsetenv(settings::downloadServerVariable);
}

// No application object is created, as these checks need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
