#pragma once
// JPEG reading and writing through libjpeg. Errors never terminate the
// program: every failure comes back as a null image (or empty bytes) with a
// readable message.
#include <QByteArray>
#include <QImage>
#include <QString>

class TJpegImage {
public:
    // Decodes JPEG bytes. Corrupt or truncated data is an error, not a
    // partially grey picture.
    static QImage decode(const QByteArray& bytes, QString* error = nullptr);
    // Reads a file (a Qt resource path such as ":/panel/x.jpg" works too) and decodes it.
    static QImage load(const QString& path, QString* error = nullptr);
    // Encodes an image as baseline JPEG, quality 1..100.
    static QByteArray encode(const QImage& image, int quality, QString* error = nullptr);
};
