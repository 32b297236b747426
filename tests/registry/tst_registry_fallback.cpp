// SPDX-License-Identifier: MIT
// The stick search by USB vendor against an in-memory hive holding the bytes Windows stores.
#include "registry_double.h"
#include "registry_fallback.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QTest>

namespace {

// Checks a search that reads USB device records, picks the first one with a listed vendor and
// looks for its serial among the mounted drives. A Hive only describes registry contents; load()
// clears the shared in-memory registry and writes them there, so it has to run before each search.
// The tests then compare the result, the names read and the handles left open. A result is a drive
// letter, 0 when the listed device has no drive, or -1 when no listed record is read or a key is
// missing.
const std::u16string deviceKey = u"SYSTEM\\CurrentControlSet\\Services\\USBSTOR\\Enum\\";
const std::u16string mountedKey = u"SYSTEM\\MountedDevices\\";

// A Verbatim-style serial (16 characters) and a SanDisk one (20 characters).
const QString serial = QStringLiteral("AA04012700017649");
// Longer than the 16 characters of a serial that the search compares.
const QString longSerial = QStringLiteral("4C530001230101115355");

using Bytes = std::vector<unsigned char>;

// Adds no terminator, unlike registry_double::text(), so the value ends with its last character.
Bytes utf16(const QString &text)
{
    Bytes bytes;
    for (QChar c : text) {
        bytes.push_back(static_cast<unsigned char>(c.unicode() & 0xff));
        bytes.push_back(static_cast<unsigned char>(c.unicode() >> 8));
    }
    return bytes;
}

// A REG_SZ device record as the USB mass-storage service lists it.
Bytes device(const QString &vendor, const QString &serialPart)
{
    return registry_double::text(
            (QStringLiteral("USB\\") + vendor + QStringLiteral("&PID_5567\\") + serialPart).toStdU16String());
}

// The REG_BINARY mounted-devices data of a USB stick: UTF-16 without a terminator.
Bytes stick(const QString &serialPart)
{
    return utf16(QStringLiteral("_??_USBSTOR#Disk&Ven_SanDisk&Prod_Cruzer&Rev_1.00#") + serialPart
                 + QStringLiteral("&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"));
}

// A device record keeps its terminator ahead of the filler, so its text stays the same and only
// its size grows. A size below the current one would cut the value.
Bytes padded(Bytes bytes, std::size_t size)
{
    bytes.resize(size, 'x');
    return bytes;
}

// An MBR disk's partition: disk signature and byte offset.
const Bytes systemDrive = {0x5a, 0x1b, 0x3c, 0x7d, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
// Text of the same form as a stick's but from another bus, so reading D: must not produce a match.
const Bytes discDrive = utf16(QStringLiteral(
        "\\??\\IDE#CdRomVBOX_CD-ROM_____________________________1.0_____#42562d3231303030303030303030"
        "20202020#{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}"));

// Built by chained calls that each return the same object. On a temporary that reference lasts to
// the end of the full expression, long enough for a data row to copy the hive.
struct Hive
{
    QList<QPair<QString, Bytes>> devices;
    // load() writes these in order and a later value replaces an earlier one, so a row that adds
    // its own 'D' overrides the disc drive.
    QList<QPair<QChar, Bytes>> drives = {{'C', systemDrive}, {'D', discDrive}};
    // When false the key itself is absent and opening it fails, which differs from a key without
    // values.
    bool hasDeviceKey = true;
    bool hasMountedKey = true;

    Hive &dev(const QString &name, const Bytes &bytes)
    {
        devices.append({name, bytes});
        return *this;
    }
    Hive &drive(QChar letter, const Bytes &bytes)
    {
        drives.append({letter, bytes});
        return *this;
    }
    Hive &noDeviceKey() { hasDeviceKey = false; return *this; }
    Hive &noMountedKey() { hasMountedKey = false; return *this; }
};

// The clear also drops the recorded reads and open handles, so each row counts from zero.
void load(const Hive &hive)
{
    registry_double::clear();
    if (hive.hasDeviceKey) {
        registry_double::addKey(deviceKey);
        for (const auto &[name, bytes] : hive.devices)
            registry_double::setValue(deviceKey, name.toStdU16String(), bytes);
    }
    if (hive.hasMountedKey) {
        registry_double::addKey(mountedKey);
        for (const auto &[letter, bytes] : hive.drives) {
            const QString name = QStringLiteral("\\DosDevices\\") + letter + QLatin1Char(':');
            registry_double::setValue(mountedKey, name.toStdU16String(), bytes);
        }
    }
}

Hive withStickOnE()
{
    return Hive().dev("0", device("VID_0781", serial)).drive('E', stick(serial));
}

} // namespace

// Lets a test data column hold a Hive; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Hive)

class TestRegistryFallback : public QObject
{
    Q_OBJECT

private slots:
    void search_data();
    void search();
    void keyPaths();
    void wrapper_data();
    void wrapper();
};

// Index -1 walks the records from "0" upward, any other index reads just that record. The last two
// columns list the value names and drive letters read, so a row also fails when the search reads
// too much or in another order.
void TestRegistryFallback::search_data()
{
    QTest::addColumn<Hive>("hive");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("deviceReads");
    QTest::addColumn<QString>("lettersRead");

    // Drives are tried from A: upward and the search stops at a match, so finding E: takes five
    // reads.
    const QString toE = "ABCDE";
    const QString all = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const QStringList first = {"0"};

    QTest::newRow("vendor in upper case") << withStickOnE() << -1 << int('E') << first << toE;
    QTest::newRow("upper-case hex letter")
            << Hive().dev("0", device("VID_090C", serial)).drive('E', stick(serial)) << -1 << int('E') << first << toE;
    QTest::newRow("lower-case hex letters")
            << Hive().dev("0", device("Vid_14cd", serial)).drive('E', stick(serial)) << -1 << int('E') << first << toE;
    QTest::newRow("only ASCII letters fold")
            << Hive().dev("0", device(QString::fromUtf16(u"V\u0131D_0781"), serial)).drive('E', stick(serial))
            << -1 << -1 << QStringList{"0", "1"} << "";
    // The unlisted device has a stick on F:, which must not be returned.
    QTest::newRow("walk past an unlisted vendor")
            << Hive().dev("0", device("VID_0951", "001CC0EC34F1BB51")).dev("1", device("VID_058F", serial))
                       .drive('E', stick(serial)).drive('F', stick("001CC0EC34F1BB51"))
            << -1 << int('E') << QStringList{"0", "1"} << toE;

    Hive ten;
    for (char c = '0'; c <= '9'; ++c)
        ten.dev(QString(QChar(c)), device("VID_0951", serial));
    // Record names are a single character counted upward, and the one after '9' is ':'. This
    // listed record named "10" is therefore never read, although its stick is on E:.
    ten.dev("10", device("VID_0781", serial)).drive('E', stick(serial));
    QTest::newRow("ten unlisted devices, then ':'")
            << ten << -1 << -1 << QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":"} << "";

    // The first listed device settles the search: record "1" has a stick on E:, but it is not
    // read, and the result is 0 after all 26 letters.
    QTest::newRow("first listed device has no drive")
            << Hive().dev("0", device("VID_0781", "20043512400B6E81")).dev("1", device("VID_0781", serial))
                       .drive('E', stick(serial))
            << -1 << 0 << first << all;
    // The 20 characters are cut to "4C53000123010111". D: holds only the first 15 of them and must
    // not match; E: holds all 16 followed by other characters and does.
    QTest::newRow("serial cut after 16 characters")
            << Hive().dev("0", device("VID_0781", longSerial))
                       .drive('D', stick(longSerial.left(15))).drive('E', stick(longSerial.left(16) + "9999"))
            << -1 << int('E') << first << toE;
    // G: is added first, yet E: wins, because the order of the letters decides and not that of the
    // values.
    QTest::newRow("first letter of two wins")
            << Hive().dev("0", device("VID_0781", serial)).drive('G', stick(serial)).drive('E', stick(serial))
            << -1 << int('E') << first << toE;
    // Case is ignored for the vendor but not for the serial.
    QTest::newRow("letter case of the serial matters")
            << Hive().dev("0", device("VID_0781", serial)).drive('E', stick(serial.toLower()))
            << -1 << 0 << first << all;
    // U+00C9 lies within Latin-1 and is kept, while U+0141 ends the serial, leaving seven
    // characters to compare.
    QTest::newRow("serial ends before a character beyond Latin-1")
            << Hive().dev("0", device("VID_0781", QString::fromUtf16(u"12\u00c93456\u0141789")))
                       .drive('E', stick(QString::fromUtf16(u"12\u00c93456")))
            << -1 << int('E') << first << toE;
    QTest::newRow("empty value in a walk")
            << Hive().dev("0", {}).dev("1", device("VID_0781", serial)).drive('E', stick(serial))
            << -1 << int('E') << QStringList{"0", "1"} << toE;
    // A walk steps over an empty record, but a search by index gives -1 and does not fall back to
    // another record.
    QTest::newRow("empty value by index")
            << Hive().dev("0", {}).dev("1", device("VID_0781", serial)).drive('E', stick(serial))
            << 0 << -1 << first << "";
    // Unlike an empty record, one too large for the buffer stops the walk, so the listed record
    // "1" is not reached.
    QTest::newRow("oversized value ends the walk")
            << Hive().dev("0", padded(device("VID_0951", serial), 1400)).dev("1", device("VID_0781", serial))
                       .drive('E', stick(serial))
            << -1 << -1 << first << "";
    QTest::newRow("1024 bytes are read")
            << Hive().dev("0", padded(device("VID_0781", serial), 1024)).drive('E', stick(serial))
            << -1 << int('E') << first << toE;
    // One UTF-16 character more than in the row before. Vendor and stick would match, so only the
    // size can lead to -1.
    QTest::newRow("1026 bytes are not")
            << Hive().dev("0", padded(device("VID_0781", serial), 1026)).drive('E', stick(serial))
            << -1 << -1 << first << "";
    // Records "0" and "4" are listed and would lead to E:, but neither may be read.
    QTest::newRow("index reads only its value, unlisted")
            << Hive().dev("0", device("VID_0781", serial)).dev("3", device("VID_0951", serial))
                       .dev("4", device("VID_0781", serial)).drive('E', stick(serial))
            << 3 << -1 << QStringList{"3"} << "";
    QTest::newRow("index reads only its value, listed")
            << Hive().dev("3", device("VID_0781", serial)).drive('E', stick(serial))
            << 3 << int('E') << QStringList{"3"} << toE;
    // With its last digit missing the vendor matches nothing, and the walk goes on to "1", which
    // is absent.
    QTest::newRow("vendor field cut short")
            << Hive().dev("0", registry_double::text(u"USB\\VID_078")).drive('E', stick(serial))
            << -1 << -1 << QStringList{"0", "1"} << "";
    // The second value holds the lone surrogate U+D800 and ends in half a character; the walk must
    // pass over both values.
    QTest::newRow("value that is no text")
            << Hive().dev("0", {0x01, 0x00, 0x00, 0x00}).dev("1", {0xff, 0xfe, 0x00, 0xd8, 0x41})
            << -1 << -1 << QStringList{"0", "1", "2"} << "";
    // A stale longer value left in the buffer would lengthen an unterminated short serial.
    QTest::newRow("unterminated value after a longer one")
            << Hive().dev("0", device("VID_0951", "ZZZZZZZZZZZZZZZZZZZZ"))
                       .dev("1", utf16("USB\\VID_0781&PID_5567\\7Y")).drive('E', stick("7Y"))
            << -1 << int('E') << QStringList{"0", "1"} << toE;
    QTest::newRow("no device-records key")
            << withStickOnE().noDeviceKey() << -1 << -1 << QStringList{} << "";
    // Here the key opens and the read of "0" fails; in the row before, nothing is read at all.
    QTest::newRow("no devices") << Hive() << -1 << -1 << first << "";
    QTest::newRow("no mounted-devices key") << withStickOnE().noMountedKey() << -1 << -1 << first << "";
    // An oversized drive value is only passed over, whereas an oversized device record ends the
    // walk.
    QTest::newRow("oversized drive value skipped")
            << Hive().dev("0", device("VID_0781", serial)).drive('E', padded(stick(serial), 1100))
                       .drive('F', stick(serial))
            << -1 << int('F') << first << "ABCDEF";
    Bytes oddLength = utf16("_??_USBSTOR#Disk&Ven_SanDisk&Prod_Cruzer&Rev_1.00#" + serial);
    // Drops the high byte of the serial's final '9'. The byte left over must not count as a
    // character, so only 15 of the 16 match and no drive is found.
    oddLength.pop_back();
    QTest::newRow("odd last byte is no character")
            << Hive().dev("0", device("VID_0781", serial)).drive('E', oddLength) << -1 << 0 << first << all;
    // Matching an empty serial would hand the system drive C: to the removal of old files.
    QTest::newRow("empty serial")
            << Hive().dev("0", device("VID_0781", "")).drive('E', stick(serial)) << -1 << 0 << first << "";
    // U+0141 ends the serial before it begins, so it counts as empty and no drive is read. Cut to
    // its low byte, 41, the character would be 'A' and the serial would match the stick "AAB".
    QTest::newRow("serial beginning beyond Latin-1")
            << Hive().dev("0", device("VID_0781", QString::fromUtf16(u"\u0141AB"))).drive('E', stick("AAB"))
            << -1 << 0 << first << "";
}

void TestRegistryFallback::search()
{
    QFETCH(Hive, hive);
    QFETCH(int, index);
    QFETCH(int, result);
    QFETCH(QStringList, deviceReads);
    QFETCH(QString, lettersRead);

    load(hive);
    QCOMPARE(findUsbStickByVendor(index), result);
    // Holds for each row, so keys must be closed on the early ways out as well.
    QCOMPARE(registry_double::openKeys(), 0);

    // The double records names as the search spelled them, so this also checks the exact prefix,
    // the capital letter and the colon.
    static const QRegularExpression driveName(QStringLiteral("^\\\\DosDevices\\\\([A-Z]):$"));
    QStringList devices;
    QString letters;
    for (const std::u16string &read : registry_double::reads()) {
        const QString name = QString::fromStdU16String(read);
        // One log covers both keys: drive names begin with a backslash, device record names do
        // not.
        if (!name.startsWith(QLatin1Char('\\'))) {
            devices.append(name);
            continue;
        }
        const QRegularExpressionMatch match = driveName.match(name);
        QVERIFY2(match.hasMatch(), qPrintable(name));
        letters += match.captured(1);
    }
    QCOMPARE(devices, deviceReads);
    QCOMPARE(letters, lettersRead);
}

// The hive ignores case and trailing backslashes when it looks up a key, so a search row would
// pass with another spelling. This compares the opened paths exactly, and their order.
void TestRegistryFallback::keyPaths()
{
    load(withStickOnE());
    findUsbStickByVendor(-1);
    const std::vector<std::u16string> expected = {deviceKey, mountedKey};
    QVERIFY(registry_double::openedPaths() == expected);
}

void TestRegistryFallback::wrapper_data()
{
    QTest::addColumn<Hive>("hive");
    QTest::addColumn<QByteArray>("drive");
    QTest::addColumn<bool>("nothingFound");

    // The length of 3 takes in the terminator, so the comparison covers the whole buffer.
    QTest::newRow("found") << withStickOnE() << QByteArray("E:", 3) << false;
    // Both ways of finding nothing, 0 and -1 from the search, must give true and leave the text as
    // it was.
    QTest::newRow("listed device without drive")
            << Hive().dev("0", device("VID_0781", serial)) << QByteArray("A:", 3) << true;
    QTest::newRow("no listed device")
            << Hive().dev("0", device("VID_0951", serial)).drive('E', stick(serial)) << QByteArray("A:", 3) << true;
}

void TestRegistryFallback::wrapper()
{
    QFETCH(Hive, hive);
    QFETCH(QByteArray, drive);
    QFETCH(bool, nothingFound);

    load(hive);
    // Starts as "A:", a drive no row expects to find, so an untouched buffer can be told from a
    // written one.
    char text[3] = {'A', ':', '\0'};
    QCOMPARE(registryDriveFallback(text), nothingFound);
    QCOMPARE(QByteArray(text, 3), drive);
    QCOMPARE(registry_double::openKeys(), 0);
}

QTEST_APPLESS_MAIN(TestRegistryFallback)
#include "tst_registry_fallback.moc"
