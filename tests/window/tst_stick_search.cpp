// SPDX-License-Identifier: MIT
// Finding the install stick when the window is shown, and the version request that follows.
#include "mainwindow.h"

#include "drives_double.h"
#include "messagelog.h"
#include "modal.h"
#include "registry_double.h"
#include "settings.h"
#include "testserver.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Tests set up simulated drives and registry values, show a real MainWindow and judge it by its
// labels, its message log and any box it opens. The stick search runs inside show(), so an answer
// for a box must be armed before that call, and search results can be checked right after it. The
// version reply arrives later through the event loop, which is why label checks that depend on it
// use QTRY_COMPARE. One server serves all the tests, while drives and registry are emptied before
// each one.
const QString versionPath = "/download/latest.json";
const std::u16string usbstor = u"SYSTEM\\CurrentControlSet\\Services\\USBSTOR\\Enum";
const std::u16string mounted = u"SYSTEM\\MountedDevices";

// A SanDisk stick whose serial the mounted-devices record of `letter` holds.
void registerStick(char16_t letter)
{
    // The serial 4C530001230 stands in both values, and that match is what leads from the device
    // record to a letter. With u'G' the second value is named \DosDevices\G: and the search should
    // answer G.
    registry_double::setValue(usbstor, u"0", registry_double::text(u"USB\\VID_0781&PID_5567\\4C530001230"));
    std::u16string name = u"\\DosDevices\\";
    name += letter;
    name += u':';
    registry_double::setValue(mounted, name, registry_double::text(
        u"_??_USBSTOR#Disk&Ven_SanDisk&Prod_Cruzer&Rev_1.00#4C530001230&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"));
}

QString statusText(const MainWindow &window)
{
    // The label is found by its object name, so renaming it in the window breaks these tests at
    // run time, not at compile time.
    return window.findChild<QLabel *>("progress_label")->text();
}

QString installText(const MainWindow &window)
{
    return window.findChild<QLabel *>("install_label")->text();
}

} // namespace

class TestStickSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lastLabelledDriveWins();
    void labelMustBeginWithTheWord();
    void registryFallbackGivesTheLetter();
    void missingStickBox();
    void retrySearchesAgain();
    void givingUp_data();
    void givingUp();
    void laterShowKeepsTheLetter();
    void showWhileBusyDoesNothing();

private:
    std::unique_ptr<TestServer> server;
};

void TestStickSearch::initTestCase()
{
    TestServer::trustTestAuthority();
    server = std::make_unique<TestServer>();
    TestResponse version;
    version.body = R"({"vxkt": {"version": "2.0.1"}})";
    server->setResponse(versionPath, version);
    // The origin is known only once the server exists, and the variable must be set before a test
    // makes its window, so that the version request reaches this server.
    qputenv(settings::downloadServerVariable, server->origin().toLatin1());
}

void TestStickSearch::init()
{
    // No drives and no registry values is the "no stick" state: a test that adds nothing gets the
    // missing-stick box.
    drives_double::set({});
    registry_double::clear();
}

void TestStickSearch::cleanup()
{
    // An answer armed by refuseBox() normally goes unused. Left armed, it would close a box that a
    // later test wants to examine.
    cancelModalAnswers();
    drainQueuedQuits();
}

void TestStickSearch::lastLabelledDriveWins()
{
    const QString folder = QDir::tempPath();
    // Display names that differ from the labels: only the label counts.
    drives_double::set({{'C', folder, "System", "VEXA copy (C:)"},
                        {'E', folder, "VEXA LIVE", "Stick (E:)"}, {'F', folder, "vexa"}});
    // The log must exist before show(), because the search writes its lines during that call.
    MessageLog log;
    MainWindow window;
    window.show();
    // The request has been started but the event loop has not run since, so the reply cannot have
    // replaced this text yet.
    QCOMPARE(statusText(window), QString("Checking latest version..."));
    QTRY_COMPARE(installText(window), QString("Current online version: 2.0.1\nInstall location: F:"));
    // Both E: and F: are reported, so the search goes on after a match and the later drive, F:,
    // becomes the install location. "vexa" also shows that case does not matter.
    QCOMPARE(log.count("Found it!"), 2);
    // A labelled drive was found, so the registry fallback must not have been consulted.
    QVERIFY(registry_double::reads().empty());
    const QStringList expected = {
        "\"C:/\"", "\"C:/\" \"VEXA copy (C:)\" \"System\" \"FAT32\" false",
        "\"E:/\"", "\"E:/\" \"Stick (E:)\" \"VEXA LIVE\" \"FAT32\" false", "Found it!",
        "\"F:/\"", "\"F:/\" \"vexa\" \"vexa\" \"FAT32\" false", "Found it!"};
    // Only the first lines are compared, since the version request may add its own after the
    // search.
    QCOMPARE(log.lines().mid(0, expected.size()), expected);
}

// A box where none belongs would block the test: close it and remember.
static void refuseBox(bool *appeared)
{
    *appeared = false;
    // The armed answer keeps the pointer, so the caller's bool must live until show() has
    // returned.
    answerNextModal([appeared](QWidget *modal) {
        *appeared = true;
        modal->close();
    });
}

void TestStickSearch::labelMustBeginWithTheWord()
{
    // One label has the word after other letters, the other after a space. Neither may count, and
    // the stick registered as G: then proves that the search moved on to the registry.
    drives_double::set({{'E', QDir::tempPath(), "MyVEXA"}, {'F', QDir::tempPath(), " VEXA"}});
    registerStick(u'G');
    MessageLog log;
    MainWindow window;
    bool box;
    refuseBox(&box);
    window.show();
    QVERIFY(!box);
    QTRY_COMPARE(installText(window), QString("Current online version: 2.0.1\nInstall location: G:"));
    QCOMPARE(log.count("Found it!"), 0);
    // The fallback must have closed each key it opened.
    QCOMPARE(registry_double::openKeys(), 0);
}

void TestStickSearch::registryFallbackGivesTheLetter()
{
    registerStick(u'G'); // and no drive at all
    MainWindow window;
    bool box;
    refuseBox(&box);
    window.show();
    QVERIFY(!box);
    QCOMPARE(drives_double::listCalls(), 1);
    QTRY_COMPARE(installText(window), QString("Current online version: 2.0.1\nInstall location: G:"));
    QCOMPARE(statusText(window), QString("Ready to install."));
}

void TestStickSearch::missingStickBox()
{
    // The bool members start at the opposite of what is expected, so the checks fail if no box
    // appears. Values are copied out and compared after show(), because a failing QCOMPARE inside
    // the lambda would return from the lambda only.
    struct Seen
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title, text;
        bool parent = true, fixedSize = false, dialog = false, defaultButton = true;
        QMessageBox::StandardButtons standard;
        QStringList buttons; // text and role
    } seen;
    answerNextModal([&seen](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.parent = box->parentWidget();
        seen.fixedSize = box->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
        // The window type is a value of several bits under a mask, so it is compared as a whole
        // instead of testing one flag.
        seen.dialog = (box->windowFlags() & Qt::WindowType_Mask) == Qt::Dialog;
        seen.standard = box->standardButtons();
        seen.defaultButton = box->defaultButton();
        // In the order they were added: the box's own list is in its layout's order.
        for (QAbstractButton *button : box->findChildren<QAbstractButton *>())
            seen.buttons << button->text() + ' ' + QString::number(box->buttonRole(button));
        box->close();
    });
    MainWindow window;
    window.show();
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.title, QString("No USB"));
    QCOMPARE(seen.text, QString("Can not find a VEXA compatible USB drive.\n"
                                "Please insert a VEXA USB drive to your computer."));
    QVERIFY(!seen.parent);
    QVERIFY(seen.fixedSize);
    QVERIFY(seen.dialog);
    // No standard buttons: both are custom ones, so their texts and roles are the only way to tell
    // them apart.
    QCOMPARE(seen.standard, QMessageBox::NoButton);
    QVERIFY(!seen.defaultButton);
    // RejectRole is 1 and AcceptRole is 0, so the list reads "Finish 1", "Retry 0". As the only
    // button with the reject role, Finish is also what Qt takes for Escape and for closing the
    // box.
    const QStringList expected = {"Finish " + QString::number(QMessageBox::RejectRole),
                                  "Retry " + QString::number(QMessageBox::AcceptRole)};
    QCOMPARE(seen.buttons, expected);
}

void TestStickSearch::retrySearchesAgain()
{
    const QString folder = QDir::tempPath();
    drives_double::set({{'C', folder, "System"}});
    MessageLog log;
    MainWindow window;
    int boxes = 0;
    // Three passes are played: the first two see only C: and end in a box, the third sees E: as
    // well. The lambda has a name so that it can arm itself again for the second box.
    std::function<void(QWidget *)> retry = [&](QWidget *modal) {
        ++boxes;
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (boxes == 2) // the stick is there by the second box
            drives_double::set({{'C', folder, "System"}, {'E', folder, "VEXA"}});
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == "Retry") {
                // An answer serves one box. It is armed again before the click, because the click
                // lets the search run on to the next box, and only once, because the third pass
                // should open none.
                if (boxes == 1)
                    answerNextModal(retry);
                button->click();
            }
        }
    };
    answerNextModal(retry);
    // This record gives the registry walk something to read, but no mounted-device value leads
    // from it to a letter.
    registry_double::setValue(usbstor, u"0", registry_double::text(u"USB\\VID_1234&PID_0001\\X1"));
    window.show();
    QCOMPARE(boxes, 2);
    QCOMPARE(log.count("Found it!"), 1);
    // Every pass writes every drive's lines again.
    const QStringList drive = {"\"C:/\"", "\"C:/\" \"System\" \"System\" \"FAT32\" false"};
    const QStringList expected = drive + drive + drive
        + QStringList{"\"E:/\"", "\"E:/\" \"VEXA\" \"VEXA\" \"FAT32\" false", "Found it!"};
    QCOMPARE(log.lines().mid(0, expected.size()), expected);
    // Every pass asked the registry again: the walk reads "0" then the missing "1".
    QCOMPARE(registry_double::reads(), std::vector<std::u16string>({u"0", u"1", u"0", u"1"}));
    QTRY_COMPARE(installText(window), QString("Current online version: 2.0.1\nInstall location: E:"));
}

void TestStickSearch::givingUp_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Finish") << "finish";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("closed") << "close";
}

void TestStickSearch::givingUp()
{
    QFETCH(QString, how);
    MainWindow window;
    // The spy must be connected before show(), since the signal is expected during that call.
    QSignalSpy quits(&window, SIGNAL(quit()));
    // The server is shared with the other tests, so only the difference from this count says
    // anything about this window.
    const qsizetype requestsBefore = server->requestedPaths().size();
    answerNextModal([how](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // The order of buttons() follows the box's layout, so Finish is picked by its text and not
        // by its position.
        if (how == "finish")
            box->buttons().at(0)->text() == "Finish" ? box->buttons().at(0)->click()
                                                     : box->buttons().at(1)->click();
        else if (how == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    });
    window.show();
    QCOMPARE(quits.size(), 1);
    // The status has not moved on to "Checking latest version...", the text a started request
    // would show.
    QCOMPARE(statusText(window), QString("Removing \nWindows files...."));
    // Running the event loop for 50 ms gives an unwanted request time to reach the server. Without
    // it the unchanged count would prove nothing.
    QTest::qWait(50);
    QCOMPARE(server->requestedPaths().size(), requestsBefore);
    QCOMPARE(installText(window), QString());
}

void TestStickSearch::laterShowKeepsTheLetter()
{
    drives_double::set({{'E', QDir::tempPath(), "VEXA"}});
    MainWindow window;
    window.show();
    // The first request must be finished before the window is shown again, because a show during a
    // running request is ignored.
    QTRY_COMPARE(statusText(window), QString("Ready to install."));
    const qsizetype requests = server->requestedPaths().size();

    // With no drives and an empty registry, a search that found nothing would open the box. Its
    // absence and the E: at the end show that the earlier letter is still in use.
    drives_double::set({}); // the stick was pulled out while the window was minimised
    window.hide();
    bool box;
    refuseBox(&box);
    window.show();
    QVERIFY(!box);
    QCOMPARE(drives_double::listCalls(), 1);
    QCOMPARE(statusText(window), QString("Checking latest version..."));
    QTRY_COMPARE(statusText(window), QString("Ready to install."));
    // The letter is kept but the version is not: the second show sends exactly one new request.
    QCOMPARE(server->requestedPaths().size(), requests + 1);
    QVERIFY(installText(window).endsWith("Install location: E:"));
}

void TestStickSearch::showWhileBusyDoesNothing()
{
    TestResponse slow;
    slow.body = R"({"vxkt": {"version": "2.0.2"}})";
    // The server holds the reply back until release(), which keeps the window busy for as long as
    // the test needs.
    slow.holdAfter = 0;
    server->setResponse(versionPath, slow);
    drives_double::set({{'E', QDir::tempPath(), "VEXA"}});
    MainWindow window;
    window.show();
    QSignalSpy held(server.get(), &TestServer::held);
    // Waiting for the signal makes sure that the request is at the server, and so still pending,
    // when the window is shown again.
    QVERIFY(held.wait());

    // Created after the first show, so an empty log speaks for the second show alone.
    MessageLog log;
    window.hide();
    window.show();
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(drives_double::listCalls(), 1);
    server->release();
    QTRY_COMPARE(statusText(window), QString("Ready to install."));

    // The response belongs to the shared server and init() does not reset it, so the 2.0.1 that
    // other tests expect is put back here.
    TestResponse version;
    version.body = R"({"vxkt": {"version": "2.0.1"}})";
    server->setResponse(versionPath, version);
}

QTEST_MAIN(TestStickSearch)
#include "tst_stick_search.moc"
