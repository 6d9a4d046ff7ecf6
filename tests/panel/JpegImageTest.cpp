/*
 * Tests the JPEG encoder and decoder and the file loader. Images are encoded and decoded back and
 * compared by size and by colour within a tolerance. Damaged, truncated and oversized inputs must
 * give a null image and a non-empty error. Missing files must give an error that names the path.
 * Each shipped panel and arrow picture must load at the size the layout table gives it.
 */
#include "panel/widgets/FrontPanel.h"
#include "panel/widgets/JpegImage.h"
#include "panel/PanelLayout.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Builds a 32 by 16 image that is red on the left half (x below 16) and blue on the right half, so
// one decoded image can show whether both colours survive.
QImage twoTone()
{
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            image.setPixelColor(x, y, QColor(20, 40, 220));
    return image;
}

// JPEG is lossy, so channels are compared with a tolerance of less than 12 each instead of for
// equality.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

TEST(JpegImage, EncodedImageDecodesBackWithItsSizeAndColours)
{
    // The error is filled beforehand so the test can show that a successful decode clears it.
    QString error = QStringLiteral("stale");
    const QByteArray bytes = TJpegImage::encode(twoTone(), 90, &error);
    ASSERT_FALSE(bytes.isEmpty()) << qPrintable(error);
    // Every JPEG stream begins with the start-of-image marker bytes FF D8.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
    const QImage back = TJpegImage::decode(bytes, &error);
    ASSERT_FALSE(back.isNull()) << qPrintable(error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(back.size(), QSize(32, 16));
    // Both sample points are well away from the colour boundary at x = 16, where compression
    // smears the edge.
    EXPECT_TRUE(near(back.pixelColor(4, 8), QColor(200, 30, 30)));
    EXPECT_TRUE(near(back.pixelColor(28, 8), QColor(20, 40, 220)));
}

TEST(JpegImage, DamagedDataIsAnErrorNotACrash)
{
    const QByteArray good = TJpegImage::encode(twoTone(), 90);
    // Needing more than 200 bytes makes the 40-byte cut fall inside the headers and the 60-byte
    // cut fall inside the scan data.
    ASSERT_GT(good.size(), 200);
    QByteArray flipped = good;
    // Starting at the midpoint stays inside the scan data, and stopping two bytes early leaves the
    // end-of-image marker in place.
    for (qsizetype i = flipped.size() / 2; i < flipped.size() - 2; i += 7)
        flipped[i] = static_cast<char>(0xFF); // stray markers inside the scan data
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a JPEG", QByteArray("GIF89a this is something else")},
        {"start marker only", good.left(2)},
        {"header cut", good.left(40)},
        {"scan data cut", good.left(good.size() - 60)},
        {"scan data damaged", flipped},
    };
    for (const auto& c : cases) {
        QString error;
        const QImage image = TJpegImage::decode(c.bytes, &error);
        EXPECT_TRUE(image.isNull()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

// A header claiming a huge picture is refused before any memory is taken.
TEST(JpegImage, RefusesAHeaderClaimingAHugePicture)
{
    QByteArray bytes = TJpegImage::encode(twoTone(), 90);
    // The explicit length 2 makes the search pattern exactly the bytes FF C0.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    // SOF0: marker, length (2), precision (1), height (2), width (2).
    for (qsizetype at : {sof + 5, sof + 7}) {
        bytes[at] = static_cast<char>(0xF0); // 61440 pixels
        bytes[at + 1] = 0;
    }
    QString error;
    EXPECT_TRUE(TJpegImage::decode(bytes, &error).isNull());
    EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << qPrintable(error);
}

TEST(JpegImage, MissingFileNamesThePath)
{
    // A fresh temporary directory ensures the file does not exist.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.jpg"));
    QString error;
    EXPECT_TRUE(TJpegImage::load(path, &error).isNull());
    EXPECT_TRUE(error.contains(path)) << qPrintable(error);
}

// The shipped pictures match the places the layout table gives them.
TEST(JpegImage, ShippedPicturesHaveTheirLayoutSizes)
{
    // Each panel variant's background picture must decode at the size recorded in its geometry.
    for (TPanelVariant v : {TPanelVariant::Pmo, TPanelVariant::Solvane}) {
        const TPanelGeometry& g = TPanelLayout::geometry(v);
        QString error;
        EXPECT_EQ(TJpegImage::load(TFrontPanel::assetPath(g.pictureFile), &error).size(), g.pictureSize)
            << g.pictureFile << qPrintable(error);
    }
    for (const TArrowSpec& a : TPanelLayout::arrows()) {
        QString error;
        // Arrow pictures are checked against the size of their pressed rectangle.
        EXPECT_EQ(TJpegImage::load(TFrontPanel::assetPath(a.pictureFile), &error).size(), a.pressed.size())
            << a.pictureFile << qPrintable(error);
    }
}

} // namespace
