/*
 * Tests for ImageResources: names resolve to files under the Images folder of the folder that
 * QNT_BUNDLE_DIR names, and pictures are read by their content. Icons take separate pictures for
 * their closed and open states. The WhenUsed variants read their files only when the icon is first
 * drawn or queried, and from then on they keep what they read. Each test builds its pictures in a
 * QTemporaryDir, so nothing depends on files outside the test.
 */
#include "platform/ImageResources.h"

#include "common/ScopedEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ImageResources, FindsImagesInTheResourcesFolder)
{
    QTemporaryDir bundle;
    // The bundle needs an Images subfolder, because lookups resolve only inside it.
    QDir(bundle.path()).mkdir("Images");
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(bundle.path() + "/Images/dial.png"));
    // Points QNT_BUNDLE_DIR at the temporary bundle before any lookup, so every expected path
    // below is built from bundle.path().
    const qnt::test::ScopedEnvironmentVariable bundleFolder("QNT_BUNDLE_DIR",
                                                            bundle.path().toStdString());
    EXPECT_EQ(ImageResources::pathForImageResource("dial"), bundle.path() + "/Images/dial.png");
    // A name resolves to the same file with or without its .png suffix.
    EXPECT_EQ(ImageResources::pathForImageResource("dial.png"), bundle.path() + "/Images/dial.png");
    EXPECT_FALSE(ImageResources::imageNamed("dial").isNull());
    EXPECT_TRUE(ImageResources::imageNamed("missing").isNull());
    // A name that climbs out of the Images folder with .. gets an empty path instead of a path
    // outside the bundle.
    EXPECT_TRUE(ImageResources::pathForImageResource("../etc/passwd").isEmpty());
}

// Pictures are read as the format their name (or the caller) says, and still read when that is
// wrong; what is no picture is a null image.
TEST(ImageResources, ReadsPicturesAsTheFormatGivenAndOtherwiseAsTheyAre)
{
    QTemporaryDir folder;
    QImage image(6, 3, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // The PNG is encoded in memory once, so the same bytes can be written under every name in the
    // table below.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    // readable says whether both readImage and iconFromFiles must succeed. misnamed.bmp and
    // nosuffix still read, which shows the content decides when the name is wrong.
    const struct {
        const char *name;
        QByteArray bytes;
        bool readable;
    } files[] = {
        {"right.png", png, true},
        {"UPPER.PNG", png, true},
        {"misnamed.bmp", png, true},
        {"nosuffix", png, true},
        {"text.png", "not a picture", false},
        {"empty.png", "", false},
    };
    for (const auto &file : files) {
        const QString path = folder.filePath(file.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.bytes);
        out.close();
        const QImage read = ImageResources::readImage(path);
        EXPECT_EQ(!read.isNull(), file.readable) << file.name;
        if (file.readable)
            EXPECT_EQ(read.size(), QSize(6, 3)) << file.name;
        // A one-file icon is null exactly when its only file cannot be read.
        EXPECT_EQ(ImageResources::iconFromFiles({path}).isNull(), !file.readable) << file.name;
    }
    EXPECT_TRUE(ImageResources::readImage(folder.filePath("missing.png")).isNull());

    EXPECT_EQ(ImageResources::imageFromData(png, "png").size(), QSize(6, 3));
    // A wrong format hint ("bmp" for PNG bytes) or no hint at all still yields the 6x3 picture.
    EXPECT_EQ(ImageResources::imageFromData(png, "bmp").size(), QSize(6, 3));
    EXPECT_EQ(ImageResources::imageFromData(png, nullptr).size(), QSize(6, 3));
    EXPECT_TRUE(ImageResources::imageFromData("not a picture", "png").isNull());
    EXPECT_TRUE(ImageResources::imageFromData({}, "png").isNull());
}

// An icon's open pictures are its pictures for the open state only.
TEST(ImageResources, AnIconHasItsOpenPicturesForTheOpenState)
{
    QTemporaryDir folder;
    QImage closed(16, 16, QImage::Format_ARGB32);
    closed.fill(Qt::red);
    QImage open(16, 16, QImage::Format_ARGB32);
    open.fill(Qt::green);
    ASSERT_TRUE(closed.save(folder.filePath("closed.png")));
    ASSERT_TRUE(open.save(folder.filePath("open.png")));
    const QIcon icon = ImageResources::iconFromFiles({folder.filePath("closed.png")},
                                                     {folder.filePath("open.png")});
    // Samples the centre pixel (8, 8) of the 16x16 pixmap drawn for the given state, so red or
    // green tells which file supplied it.
    const auto colourOf = [&icon](QIcon::State state) {
        return icon.pixmap(QSize(16, 16), QIcon::Normal, state).toImage().pixelColor(8, 8);
    };
    EXPECT_EQ(colourOf(QIcon::Off), QColor(Qt::red));
    EXPECT_EQ(colourOf(QIcon::On), QColor(Qt::green));
}

TEST(ImageResources, AnIconReadWhenUsedReadsItsFileOnlyThen)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("app.png");
    // Made before its file exists: nothing is read yet.
    QIcon icon = ImageResources::iconFromFileWhenUsed(path);
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path));
    const QIcon copy = icon;
    EXPECT_FALSE(copy.isNull());
    // The size comes from the file read at first use: 32x32.
    EXPECT_EQ(copy.availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(copy.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::blue));
    // Read once: a later change of the file is not seen.
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    EXPECT_EQ(icon.pixmap(QSize(32, 32)).toImage().pixelColor(8, 8), QColor(Qt::blue));
    // A file that cannot be read makes a null icon, as iconFromFiles does.
    EXPECT_TRUE(ImageResources::iconFromFileWhenUsed(folder.filePath("none.png")).isNull());
}

TEST(ImageResources, AnIconOfSizedFilesReadsEachPictureWhenDrawnAtItsSize)
{
    QTemporaryDir folder;
    const auto save = [&folder](const QString &name, int size, Qt::GlobalColor colour) {
        QImage picture(size, size, QImage::Format_ARGB32);
        picture.fill(colour);
        return picture.save(folder.filePath(name));
    };
    ASSERT_TRUE(save("small.png", 16, Qt::red));
    ASSERT_TRUE(save("large.png", 128, Qt::red));
    ASSERT_TRUE(save("open.png", 16, Qt::green));
    // There are two closed-state pictures with declared sizes and one open-state picture at 16x16.
    const QIcon icon =
        ImageResources::iconFromFilesWhenUsed({{folder.filePath("small.png"), QSize(16, 16)},
                                               {folder.filePath("large.png"), QSize(128, 128)}},
                                              {{folder.filePath("open.png"), QSize(16, 16)}});
    EXPECT_FALSE(icon.isNull());
    // The sizes listed are the declared ones; large.png is not read to answer this, as its later
    // rewrite to blue shows.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(128, 128)}));
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::On).toImage().pixelColor(8, 8),
              QColor(Qt::green));
    // The large picture is read when first drawn large, not before.
    ASSERT_TRUE(save("large.png", 128, Qt::blue));
    // A 100x100 request is served from the 128 entry. That entry is read only now, so it shows the
    // blue saved after the icon was made.
    EXPECT_EQ(icon.pixmap(QSize(100, 100)).toImage().pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));
    // No picture that can be read: a null icon.
    EXPECT_TRUE(
        ImageResources::iconFromFilesWhenUsed({{folder.filePath("none.png"), QSize(16, 16)}})
            .isNull());
}
