// The PNG writer that filters and compresses strips of rows on several threads: every picture
// reads back as it was, whatever its size, format, alpha and number of threads, and the file is
// about the size the PNG library alone makes.
#include "framework/model/VRStripedPNG.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

namespace {

// A picture with flat areas, gradients, antialiased edges and noise, as a drawing's have.
QImage picture(QSize size, QImage::Format format, bool seeThrough)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(seeThrough ? QColor(Qt::transparent) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(200, 30, 30, seeThrough ? 90 : 255));
    gradient.setColorAt(1, QColor(30, 30, 200));
    painter.setBrush(gradient);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawEllipse(QRectF(QPointF(), size).adjusted(1, 1, -1, -1));
    painter.end();
    // A fixed seed gives every case and every thread count the same noise, so a failure repeats
    // exactly.
    QRandomGenerator random(7);
    // About one noisy pixel per 50; the 1×1 and 7×3 pictures get none, since 1/50 and 21/50 are 0
    // in integer division.
    for (int i = 0; i < size.width() * size.height() / 50; ++i) {
        const int alpha = seeThrough ? int(random.bounded(256)) : 255;
        image.setPixelColor(int(random.bounded(size.width())), int(random.bounded(size.height())),
                            QColor(int(random.bounded(256)), int(random.bounded(256)),
                                   int(random.bounded(256)), alpha));
    }
    // The two densities are unequal so that a swap of X and Y fails the checks after decoding.
    image.setDotsPerMeterX(5669);
    image.setDotsPerMeterY(2835);
    // Converting to RGB888 or Grayscale8 drops alpha or colour, so the round trip is compared with
    // this converted image, not the drawn one.
    return image.convertToFormat(format);
}

// If loading fails the image stays null, and the size check after decoding then fails.
QImage decoded(const QByteArray &data)
{
    QImage image;
    image.loadFromData(data, "PNG");
    return image;
}

} // namespace

TEST(StripedPNG, EveryPictureReadsBackAsItWas)
{
    struct Case {
        QSize size;
        QImage::Format format;
        bool seeThrough;
    };
    const Case cases[] = {
        {{1, 1}, QImage::Format_RGB32, false},
        {{7, 3}, QImage::Format_ARGB32_Premultiplied, true},
        {{301, 257}, QImage::Format_RGB32, false},
        {{301, 257}, QImage::Format_ARGB32_Premultiplied, true},
        {{301, 257}, QImage::Format_ARGB32, true},
        {{120, 700}, QImage::Format_RGB888, false},
        {{64, 65}, QImage::Format_Grayscale8, false},
    };
    for (const Case &c : cases) {
        // Eight threads is more than the 3 rows of the 7×3 picture and the single row of the 1×1
        // one.
        for (const int threads : {1, 3, 8}) {
            SCOPED_TRACE(testing::Message()
                         << c.size.width() << "×" << c.size.height() << " format " << int(c.format)
                         << ", " << threads << " threads");
            const QImage image = picture(c.size, c.format, c.seeThrough);
            const QByteArray data = VRStripedPNGData(image, threads);
            ASSERT_FALSE(data.isEmpty());
            const QImage back = decoded(data);
            ASSERT_EQ(back.size(), c.size);
            EXPECT_EQ(back.hasAlphaChannel(), image.hasAlphaChannel());
            // Both sides go to straight ARGB32, so a decoder that returns another format than the
            // one written still compares pixel by pixel.
            EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32),
                      image.convertToFormat(QImage::Format_ARGB32));
            EXPECT_EQ(back.dotsPerMeterX(), 5669);
            EXPECT_EQ(back.dotsPerMeterY(), 2835);
        }
    }
    // A null image must give no bytes, here with the default thread count.
    EXPECT_TRUE(VRStripedPNGData(QImage()).isEmpty());
}

TEST(StripedPNG, TheFileIsAboutTheSizeThePngLibraryMakes)
{
    const QImage image = picture(QSize(1500, 1100), QImage::Format_RGB32, false);
    QByteArray library;
    QBuffer buffer(&library);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(image));
    const QByteArray striped = VRStripedPNGData(image, 8);
    // Striping may cost at most 5% over the library's own file.
    EXPECT_LT(double(striped.size()), library.size() * 1.05)
        << striped.size() << " bytes where the library writes " << library.size();
}
