#include "ico_file.h"

#include <QBuffer>
#include <QDataStream>

namespace art {
namespace {

const int DIR_HEADER_SIZE = 6;
const int DIR_ENTRY_SIZE = 16;
const int BITMAP_HEADER_SIZE = 40;

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "png");
    return bytes;
}

// A DIB as icons hold it: the header declares twice the height because the colour rows are
// followed by a 1-bit transparency mask of the same size; rows run bottom-up.
QByteArray bitmapBytes(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const int mask_stride = ((width + 31) / 32) * 4;
    const quint32 pixel_bytes = quint32(width * height * 4 + mask_stride * height);

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(BITMAP_HEADER_SIZE) << qint32(width) << qint32(height * 2) << quint16(1)
        << quint16(32) << quint32(0) /* BI_RGB */ << pixel_bytes << qint32(0) << qint32(0)
        << quint32(0) << quint32(0);
    for (int y = height - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            out << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                << quint8(qAlpha(line[x]));
    }
    // The mask marks fully transparent pixels; readers that ignore alpha still get the shape.
    for (int y = height - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray row(mask_stride, '\0');
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.writeRawData(row.constData(), row.size());
    }
    return bytes;
}

} // namespace

QByteArray icoFile(const QVector<QImage> &images)
{
    QVector<QByteArray> payloads;
    for (const QImage &image : images)
        payloads.append(image.width() >= 256 ? pngBytes(image) : bitmapBytes(image));

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) /* icon */ << quint16(images.size());
    quint32 offset = quint32(DIR_HEADER_SIZE + DIR_ENTRY_SIZE * images.size());
    for (int i = 0; i < images.size(); ++i) {
        // A width or height of 256 is written as 0.
        out << quint8(images[i].width() & 0xff) << quint8(images[i].height() & 0xff)
            << quint8(0) /* no palette */ << quint8(0) << quint16(1) /* planes */
            << quint16(32) << quint32(payloads[i].size()) << offset;
        offset += quint32(payloads[i].size());
    }
    for (const QByteArray &payload : payloads)
        out.writeRawData(payload.constData(), payload.size());
    return bytes;
}

} // namespace art
