// SPDX-License-Identifier: MIT
// The window as built: its state after construction, its form, how it looks, and how it ends
// the event loop.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "drives_double.h"
#include "settings.h"
#include "testserver.h"

#include <QApplication>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Initialisation runs first and sets up the test server and the drive entry, which have to be in
// place before a test shows a window. After that the tests are independent, as each builds its own
// window or form. Some read the widget and layout tree as built, some show the window to check
// geometry and grabbed pixels, and the last two run the application's event loop and check its
// exit code.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stateAfterConstruction();
    void formWidgets_data();
    void formWidgets();
    void formGrid();
    void formKeepsExistingObjectName();
    void logoStaysTopRight();
    void labelsWrapAsSet();
    void lookOfTheWindow();
    void quitBeforeLoopEndsItWithZero();
    void closingTheWindowEndsLoopWithZero();

private:
    // Owned by the test object, so the server outlives the single test functions: its origin stays
    // in the process environment for windows built later.
    std::unique_ptr<TestServer> server;
};

void TestMainWindow::initTestCase()
{
    // Showing the window looks for the stick and asks for the version: give it both.
    TestServer::trustTestAuthority();
    server = std::make_unique<TestServer>();
    // The origin can be read only once the server object exists, so the variable is set after it
    // is created. The environment belongs to the whole process, so one call covers the tests that
    // follow.
    qputenv(settings::downloadServerVariable, server->origin().toLatin1());
    drives_double::set({{'E', QDir::tempPath(), "VEXA"}});
}

// The window is never shown here, so the values are those the constructor leaves, before any show
// event.
void TestMainWindow::stateAfterConstruction()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QString("VEXA Live USB online installer"));
    auto *bar = window.findChild<QProgressBar *>("progressBar");
    QVERIFY(bar);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    const auto timers = window.findChildren<QTimer *>();
    // findChildren() searches the whole tree below the window, so this also counts timers owned by
    // child objects. The size is checked before first(), which must not be called on an empty
    // list.
    QCOMPARE(timers.size(), 1);
    QVERIFY(!timers.first()->isActive());
    auto *button = window.findChild<QPushButton *>("pushButton");
    QCOMPARE(button->text(), QString("Install"));
    QVERIFY(button->isEnabled());
    QCOMPARE(window.findChild<QLabel *>("progress_label")->text(),
             QString("Removing \nWindows files...."));
    QCOMPARE(window.findChild<QLabel *>("install_label")->text(), QString());
    // menuWidget() returns null when no menu bar was set. menuBar() would not do for this check,
    // because it creates an empty bar when there is none.
    QVERIFY(!window.menuWidget());
}

// One row per widget, looked up by object name. Size policies travel as int, so the casts must
// stay in step with the int columns that formWidgets() fetches.
void TestMainWindow::formWidgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<QString>("styleSheet");

    const QString white = "color: rgb(255, 255, 255);";
    // styleSheet() returns the text exactly as it was set, so the two line breaks at the end
    // belong to the expected value.
    QTest::newRow("window") << "MainWindow" << "MainWindow" << int(QSizePolicy::Fixed)
                            << int(QSizePolicy::Fixed) << "background-color: rgb(80, 80, 80);\n\n";
    QTest::newRow("central") << "centralwidget" << "QWidget" << int(QSizePolicy::Expanding)
                             << int(QSizePolicy::Preferred) << "";
    QTest::newRow("button") << "pushButton" << "QPushButton" << int(QSizePolicy::Minimum)
                            << int(QSizePolicy::Fixed)
                            << "background-color: rgb(85, 85, 255);\ncolor: rgb(255, 255, 255);";
    QTest::newRow("bar") << "progressBar" << "QProgressBar" << int(QSizePolicy::Expanding)
                         << int(QSizePolicy::Fixed) << white;
    QTest::newRow("status") << "progress_label" << "QLabel" << int(QSizePolicy::Expanding)
                            << int(QSizePolicy::Fixed) << white;
    QTest::newRow("install") << "install_label" << "QLabel" << int(QSizePolicy::Expanding)
                             << int(QSizePolicy::Fixed) << white;
    QTest::newRow("logo") << "graphicsView" << "QGraphicsView" << int(QSizePolicy::Fixed)
                          << int(QSizePolicy::Fixed) << "border-image: url(:/VXKT);";
}

void TestMainWindow::formWidgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    QFETCH(QString, styleSheet);

    MainWindow window;
    // findChild() looks at descendants and never returns the object it is called on, so the
    // window's own row needs this branch.
    QWidget *widget = name == "MainWindow" ? &window : window.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->objectName(), name);
    // inherits() also accepts subclasses: the row expecting QWidget would pass for any widget
    // class, while the QLabel row needs a label.
    QVERIFY(widget->inherits(className.toLatin1()));
    QCOMPARE(int(widget->sizePolicy().horizontalPolicy()), horizontal);
    QCOMPARE(int(widget->sizePolicy().verticalPolicy()), vertical);
    QCOMPARE(widget->sizePolicy().horizontalStretch(), 0);
    QCOMPARE(widget->sizePolicy().verticalStretch(), 0);
    QCOMPARE(widget->styleSheet(), styleSheet);
    // The window itself has no parent, and the central widget belongs to the window. The others
    // are direct children of the central widget although they sit in nested layouts, since a
    // layout is never a widget's parent.
    if (widget != &window && widget != window.centralWidget())
        QCOMPARE(widget->parentWidget(), window.centralWidget());
}

// Walks the layout from the outside in: a horizontal row whose item 0 is the nested grid and whose
// item 1 is the logo, then the grid's cells.
void TestMainWindow::formGrid()
{
    MainWindow window;
    QCOMPARE(window.size(), QSize(384, 166));
    QCOMPARE(window.centralWidget()->objectName(), QString("centralwidget"));
    // The cast gives null for any other layout class, and the check after it stops the test before
    // the pointer is used.
    auto *row = qobject_cast<QHBoxLayout *>(window.centralWidget()->layout());
    QVERIFY(row);
    QCOMPARE(row->objectName(), QString("horizontalLayout"));
    QCOMPARE(row->spacing(), 0);
    QCOMPARE(row->count(), 2);
    auto *grid = qobject_cast<QGridLayout *>(row->itemAt(0)->layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QString("gridLayout"));
    QCOMPARE(row->itemAt(1)->widget(), window.findChild<QWidget *>("graphicsView"));
    QCOMPARE(row->itemAt(1)->alignment(), Qt::AlignTop);
    QCOMPARE(row->stretch(0), 0);
    QCOMPARE(row->stretch(1), 0);

    struct Cell { const char *name; int row, column, rowSpan, columnSpan; };
    const Cell cells[] = {{"pushButton", 8, 2, 1, 1}, {"progressBar", 0, 0, 1, 3},
                          {"progress_label", 1, 0, 1, 3}, {"install_label", 2, 0, 1, 3}};
    // Four widgets and one spacer make five items. A widget added to the grid changes this count
    // and needs its own entry in cells.
    QCOMPARE(grid->count(), 5);
    for (const Cell &cell : cells) {
        // indexOf() returns -1 for a widget that is not in this grid, even if it exists elsewhere
        // in the window.
        const int index = grid->indexOf(window.findChild<QWidget *>(cell.name));
        QVERIFY2(index >= 0, cell.name);
        int r, c, rs, cs;
        grid->getItemPosition(index, &r, &c, &rs, &cs);
        QCOMPARE(QList<int>({r, c, rs, cs}), QList<int>({cell.row, cell.column, cell.rowSpan, cell.columnSpan}));
    }
    for (int i = 0; i < grid->count(); ++i) {
        QSpacerItem *spacer = grid->itemAt(i)->spacerItem();
        // spacerItem() is null for the four widget items, which the loop above has already
        // checked.
        if (!spacer)
            continue;
        int r, c, rs, cs;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        // The spacer sits in column 1 of the button's row. Being horizontally expanding, it takes
        // the spare width and pushes the button in column 2 to the right.
        QCOMPARE(QList<int>({r, c, rs, cs}), QList<int>({8, 1, 1, 1}));
        QCOMPARE(spacer->sizeHint(), QSize(40, 20));
        QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }
    auto *status = window.findChild<QLabel *>("progress_label");
    QCOMPARE(status->minimumSize(), QSize(0, 32));
    QVERIFY(status->wordWrap());
    QVERIFY(!window.findChild<QLabel *>("install_label")->wordWrap());
    auto *logo = window.findChild<QGraphicsView *>("graphicsView");
    QCOMPARE(logo->minimumSize(), QSize(128, 128));
    // Equal minimum and maximum sizes pin the logo at 128 by 128 whatever room the layout has.
    QCOMPARE(logo->maximumSize(), QSize(128, 128));
    QVERIFY(!logo->scene());
}

// setupUi() may name the window only if it has no name yet. The first half passes a named window
// and expects the name kept, the second an unnamed one and expects the default.
void TestMainWindow::formKeepsExistingObjectName()
{
    QMainWindow named;
    named.setObjectName("Mine");
    Ui::MainWindow form;
    form.setupUi(&named);
    QCOMPARE(named.objectName(), QString("Mine"));

    QMainWindow unnamed;
    Ui::MainWindow other;
    other.setupUi(&unnamed);
    QCOMPARE(unnamed.objectName(), QString("MainWindow"));
}

void TestMainWindow::logoStaysTopRight()
{
    MainWindow window;
    window.show(); // a window never shown is never laid out
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The size the form is built with, a much larger one and a smaller one, so that both spare and
    // scarce room are tried.
    for (const QSize size : {QSize(384, 166), QSize(900, 500), QSize(300, 140)}) {
        window.resize(size);
        // Carries out pending layout work at once, so the rectangles read below belong to the new
        // size.
        window.centralWidget()->layout()->activate();
        auto *logo = window.findChild<QWidget *>("graphicsView");
        const QRect bar = window.findChild<QWidget *>("progressBar")->geometry();
        QCOMPARE(logo->size(), QSize(128, 128));
        QVERIFY2(logo->geometry().top() <= bar.top(), "logo below the top of the grid");
        QVERIFY2(logo->geometry().left() >= bar.right(), "logo not right of the grid");
        // QRect::right() is left + width - 1, so a logo flush with the edge gives 1, not 0: with a
        // width of 384 and the logo at 256, right() is 383. The limit of 20 leaves room for the
        // layout's margins.
        const int rightMargin = window.centralWidget()->width() - logo->geometry().right();
        QVERIFY(rightMargin < 20);
    }
}

void TestMainWindow::labelsWrapAsSet()
{
    MainWindow window;
    window.show();
    auto *status = window.findChild<QLabel *>("progress_label");
    auto *install = window.findChild<QLabel *>("install_label");
    // Forty words of five characters, less the trailing space: 199 characters, meant to be far too
    // long for one line of the label.
    const QString longText = QString("word ").repeated(40).trimmed();
    status->setText(longText);
    install->setText(longText);
    window.centralWidget()->layout()->activate();
    const int lineHeight = status->fontMetrics().height();
    // A wrapping label grows in height as its width shrinks, so heightForWidth() at the present
    // width has to give at least two lines.
    QVERIFY(status->heightForWidth(status->width()) >= 2 * lineHeight);
    QVERIFY(status->height() >= 32);
    // Without word wrap the same text stays on one line however long it is. Only a line break in
    // the text itself, as set next, adds a second line.
    QCOMPARE(install->sizeHint().height() < 2 * lineHeight, true);
    install->setText("first\nsecond");
    QVERIFY(install->sizeHint().height() >= 2 * lineHeight);
}

// Compares channel by channel with a strict limit: 80 and 91 count as near, 80 and 92 do not.
// Alpha is ignored.
static bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12
        && qAbs(a.blue() - b.blue()) < 12;
}

void TestMainWindow::lookOfTheWindow()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The whole window is rendered into the image, so positions taken from child geometry must
    // first be mapped from the central widget to the window.
    const QImage shot = window.grab().toImage();

    // Row 3 to 7 of the grid hold nothing: the centre of that gap shows the window's own grey.
    const QRect install = window.findChild<QWidget *>("install_label")->geometry();
    const QRect button = window.findChild<QWidget *>("pushButton")->geometry();
    const QPoint gap((install.left() + 10), (install.bottom() + button.top()) / 2);
    QVERIFY2(near(shot.pixelColor(window.centralWidget()->mapTo(&window, gap)), QColor(80, 80, 80)),
             "empty area is not the window's grey");

    const QImage buttonShot = window.findChild<QWidget *>("pushButton")->grab().toImage();
    // The style shades the button's colour, so look for blue rather than the exact value.
    const QColor face = buttonShot.pixelColor(buttonShot.width() / 8, buttonShot.height() / 2);
    // The colour set in the form, (85, 85, 255), passes with room to spare, as 255 is well above
    // 85 + 80 = 165. That leaves the style some freedom to shade it.
    QVERIFY2(face.blue() > face.red() + 80 && face.blue() > face.green() + 80, "button is not blue");
    int whitePixels = 0;
    for (int x = 0; x < buttonShot.width(); ++x)
        whitePixels += near(buttonShot.pixelColor(x, buttonShot.height() / 2), Qt::white);
    QVERIFY2(whitePixels > 0, "no white text on the button");

    const QImage logo = window.findChild<QWidget *>("graphicsView")->grab().toImage();
    const QImage artwork = QImage(":/VXKT").convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(artwork.size(), QSize(128, 128));
    QVERIFY(artwork.hasAlphaChannel());
    QVERIFY2(near(logo.pixelColor(64, 10), artwork.pixelColor(64, 10)), "logo not drawn");
    // Guards the comparison before it: if the artwork were grey at this point, a logo that was not
    // drawn would match it too.
    QVERIFY2(!near(logo.pixelColor(64, 10), QColor(80, 80, 80)), "logo not drawn");
}

// The signal is emitted while no loop is running. A plain QCoreApplication::quit() at that moment
// has no effect, so the request has to be kept until exec() starts.
void TestMainWindow::quitBeforeLoopEndsItWithZero()
{
    MainWindow window;
    emit window.quit();
    // A watchdog: if the loop does not end by itself, it exits with 99 after five seconds and the
    // comparison fails instead of the test hanging.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
}

void TestMainWindow::closingTheWindowEndsLoopWithZero()
{
    MainWindow window;
    window.show();
    // A zero timer fires only once events are processed, so the window closes inside exec() and
    // not before it.
    QTimer::singleShot(0, &window, &QWidget::close);
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
}

// QTEST_MAIN creates the QApplication that widgets need before any test function runs.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
