// The asset bundle as the executable carries it: every path, size and kind, without any
// registration call (the bundle registers itself during static initialisation).
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QRawFont>
#include <QResource>
#include <QtEndian>
#include <QtTest>

namespace {

const QStringList BUTTON_STATES = {"normal", "over", "pressed", "disabled"};

// One button's name as it appears in its file names, with the pixel size that all of its state
// pictures share.
struct ButtonKind {
    const char *stem;
    QSize size;
};
// Both the list of expected paths and the picture rows come from this table, so a button added
// here is looked for in every state and checked for its size.
const ButtonKind BUTTONS[] = {{"Play", {405, 75}},     {"Website", {118, 45}},
                              {"Settings", {118, 45}}, {"Discord", {118, 45}},
                              {"Minimize", {44, 45}},  {"Close", {44, 45}}};

// Both placeholders are filled in one call: "Play" and "over" give
// ":/png/assets/buttons_Play_over.png".
QString buttonPath(const char *stem, const QString &state)
{
    return QStringLiteral(":/png/assets/buttons_%1_%2.png").arg(QLatin1String(stem), state);
}

QStringList expectedPaths()
{
    QStringList paths = {":/png/assets/background.png", ":/png/assets/frame_update.png",
                         ":/png/assets/frame_quill_news.png", ":/ico/assets/icon.ico",
                         ":/ttf/assets/Impress.ttf"};
    for (const ButtonKind &button : BUTTONS) {
        for (const QString &state : BUTTON_STATES)
            paths << buttonPath(button.stem, state);
    }
    return paths;
}

// A path that can't be opened yields an empty array rather than a test failure, so the caller's
// own checks have to notice it.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads two bytes at a byte offset, with no alignment needed. The caller must make sure that at +
// 2 lies within the array. Icon files are little-endian, the default here; OpenType tables need
// big_endian set.
quint16 u16(const QByteArray &bytes, int at, bool big_endian = false)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return big_endian ? qFromBigEndian<quint16>(data) : qFromLittleEndian<quint16>(data);
}

quint32 u32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData() + at));
}

// One string of an OpenType 'name' table, from the Windows Unicode records.
QString windowsName(const QByteArray &table, quint16 wanted_id)
{
    // The table header holds the record count at byte 2 and, at byte 4, the start of the string
    // storage.
    const quint16 count = u16(table, 2, true);
    const quint16 strings = u16(table, 4, true);
    for (int i = 0; i < count; ++i) {
        // Records are 12 bytes each after a 6-byte header, so record 2 starts at 6 + 24 = 30.
        const int record = 6 + i * 12;
        // Platform 3 is Windows. Encoding and language are not compared, so the first Windows
        // record with the wanted id decides the result.
        if (u16(table, record, true) != 3 || u16(table, record + 6, true) != wanted_id)
            continue;
        // A record's string offset counts from the storage area, not from the start of the table,
        // hence the added base.
        const QByteArray utf16 =
            table.mid(strings + u16(table, record + 10, true), u16(table, record + 8, true));
        QString text;
        // The names are big-endian UTF-16, one QChar for every two bytes; an odd byte at the end
        // would be left out.
        for (int c = 0; c + 1 < utf16.size(); c += 2)
            text += QChar(u16(utf16, c, true));
        return text;
    }
    return QString();
}

} // namespace

class TestAssetBundle : public QObject {
    Q_OBJECT

private slots:
    void holdsExactlyTheBundledFilesUncompressed();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void pictures_data();
    void pictures();
    void buttonStatesAreDifferentPictures_data();
    void buttonStatesAreDifferentPictures();
    void iconHoldsNineSizes();
    void fontIsImpressBT();
};

void TestAssetBundle::holdsExactlyTheBundledFilesUncompressed()
{
    // Only these three roots are walked, since Qt places resources of its own under ":/" too.
    QStringList found;
    for (const char *root : {":/png", ":/ico", ":/ttf"}) {
        QDirIterator it(QString::fromLatin1(root), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
    }
    QStringList expected = expectedPaths();
    // The iterator promises no order, so both lists are sorted. As they stay lists rather than
    // sets, a duplicate or a missing path also makes them differ.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
    // 5 single files plus 6 buttons in 4 states make 29. The literal number also catches a change
    // to the tables that would alter both lists alike.
    QCOMPARE(found.size(), 29);

    for (const QString &path : found) {
        const QResource resource(path);
        QVERIFY2(resource.isValid(), qPrintable(path));
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
        QVERIFY2(resource.size() > 0, qPrintable(path));
    }
}

void TestAssetBundle::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("background") << ":/png/assets/background.png" << QSize(950, 540);
    QTest::newRow("update frame") << ":/png/assets/frame_update.png" << QSize(405, 75);
    QTest::newRow("news") << ":/png/assets/frame_quill_news.png" << QSize(455, 433);
    for (const ButtonKind &button : BUTTONS) {
        for (const QString &state : BUTTON_STATES) {
            const QString path = buttonPath(button.stem, state);
            // The first 13 characters are ":/png/assets/", so a row is named like
            // "buttons_Play_normal.png".
            QTest::newRow(qPrintable(path.mid(13))) << path << button.size;
        }
    }
}

void TestAssetBundle::pictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    QImageReader reader(path);
    // Format and size can come from the header alone; the read() that follows is what proves that
    // the pixels decode.
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), size);
    QVERIFY(!reader.read().isNull());
    // 8 bits per channel, colour with alpha (PNG colour type 6), straight from the header.
    const QByteArray png = resourceBytes(path);
    // An 8-byte signature, the chunk's 4-byte length and 4-byte type, then 4 bytes each for width
    // and height put the bit depth at byte 24 and the colour type at byte 25.
    QCOMPARE(int(uchar(png.at(24))), 8);
    QCOMPARE(int(uchar(png.at(25))), 6);
}

void TestAssetBundle::buttonStatesAreDifferentPictures_data()
{
    QTest::addColumn<QString>("stem");
    for (const ButtonKind &button : BUTTONS)
        QTest::newRow(button.stem) << QString::fromLatin1(button.stem);
}

void TestAssetBundle::buttonStatesAreDifferentPictures()
{
    QFETCH(QString, stem);
    QVector<QImage> faces;
    for (const QString &state : BUTTON_STATES)
        faces << QImage(buttonPath(qPrintable(stem), state)).convertToFormat(QImage::Format_ARGB32);
    // Each pair is compared once, 6 pairs for 4 states. Pictures that fail to load are null
    // images, which compare equal, so two missing files fail here too.
    for (int a = 0; a < faces.size(); ++a) {
        for (int b = a + 1; b < faces.size(); ++b)
            QVERIFY2(faces[a] != faces[b],
                     qPrintable(BUTTON_STATES[a] + QLatin1String(" = ") + BUTTON_STATES[b]));
    }
}

void TestAssetBundle::iconHoldsNineSizes()
{
    const QList<int> sizes = {16, 24, 32, 48, 64, 96, 128, 192, 256};

    QImageReader reader(QStringLiteral(":/ico/assets/icon.ico"));
    QCOMPARE(reader.imageCount(), sizes.size());
    QList<int> read;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QCOMPARE(image.width(), image.height());
        QVERIFY(image.hasAlphaChannel());
        read << image.width();
    }
    // The order of the images inside the icon doesn't matter, only that each size occurs exactly
    // once.
    std::sort(read.begin(), read.end());
    QCOMPARE(read, sizes);

    // The directory: 32 bits per pixel throughout, the 256 image as PNG, the rest as
    // uncompressed bitmaps whose header declares twice the height (colour rows and mask).
    const QByteArray ico = resourceBytes(QStringLiteral(":/ico/assets/icon.ico"));
    // Type 1 at byte 2 marks an icon rather than a cursor; the image count follows at byte 4.
    QCOMPARE(u16(ico, 2), quint16(1));
    QCOMPARE(int(u16(ico, 4)), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        // Directory entries are 16 bytes each after the 6-byte header, so entry 2 starts at 38.
        const int entry = 6 + 16 * i;
        // One byte can't hold 256, so the format writes that width as 0.
        const int size = uchar(ico.at(entry)) == 0 ? 256 : uchar(ico.at(entry));
        QCOMPARE(u16(ico, entry + 6), quint16(32));
        // The entry gives the payload's length at byte 8 and its position from the start of the
        // file at byte 12.
        const QByteArray payload = ico.mid(int(u32(ico, entry + 12)), int(u32(ico, entry + 8)));
        if (size == 256) {
            QVERIFY(payload.startsWith("\x89PNG\r\n\x1a\n"));
        } else {
            // A 40-byte bitmap header comes first, with width at 4, height at 8, bit depth at 14
            // and compression at 16. For the 48 image the declared height must be 96.
            QCOMPARE(u32(payload, 0), quint32(40));
            QCOMPARE(int(u32(payload, 4)), size);
            QCOMPARE(int(u32(payload, 8)), 2 * size);
            QCOMPARE(u16(payload, 14), quint16(32));
            QCOMPARE(u32(payload, 16), quint32(0));
        }
    }
}

void TestAssetBundle::fontIsImpressBT()
{
    const QByteArray data = resourceBytes(QStringLiteral(":/ttf/assets/Impress.ttf"));
    // TrueType outlines, not CFF.
    QCOMPARE(data.left(4), QByteArray("\x00\x01\x00\x00", 4));

    // Registration returns -1 when Qt can't use the font; otherwise the id leads to the families
    // that this file alone provides.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/ttf/assets/Impress.ttf"));
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{"Impress BT"});
    QVERIFY(
        QFontDatabase().styles(QStringLiteral("Impress BT")).contains(QStringLiteral("Regular")));

    // The raw font is built from the bytes, not looked up by family, so its tables come from the
    // bundled file even if the system has a font of the same name. The pixel size 12 has no effect
    // on them.
    const QRawFont font(data, 12);
    QVERIFY(font.isValid());
    const QByteArray names = font.fontTable("name");
    // Name id 1 is the family, 2 the style and 6 the PostScript name.
    QCOMPARE(windowsName(names, 1), QStringLiteral("Impress BT"));
    QCOMPARE(windowsName(names, 2), QStringLiteral("Regular"));
    QCOMPARE(windowsName(names, 6), QStringLiteral("ImpressBT-Regular"));
}

QTEST_MAIN(TestAssetBundle)
#include "tst_asset_bundle.moc"
