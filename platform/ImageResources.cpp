/*
 * Finds the application's bundled pictures and turns them into images and icons. The "when used"
 * icons wrap a FilesIconEngine, which keeps a path, size and state for each picture and reads into
 * its one QIcon only the pictures that requests need, so untouched sizes are never read.
 * iconFromFiles instead reads every file at once. Both ways read through readImage, which tries
 * the format the file suffix names before letting Qt detect it.
 */
#include "platform/ImageResources.h"

#include "platform/QntPaths.h"

#include <QBuffer>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

#include <algorithm>

namespace {

// Reads its picture files as they are asked for: of the pictures for a state, the one drawn at a
// size is the smallest at least that large (the largest when none is), read when first needed.
// A picture of unknown size is read on the first question about the icon.
class FilesIconEngine : public QIconEngine
{
public:
    explicit FilesIconEngine(const QList<ImageResources::SizedPicture> &closed,
                             const QList<ImageResources::SizedPicture> &open = {})
    {
        // The closed pictures become the Off state and the open ones the On state, in list order;
        // none is read here.
        for (const auto &[pictures, state] :
             {std::pair{&closed, QIcon::Off}, std::pair{&open, QIcon::On}}) {
            for (const ImageResources::SizedPicture &picture : *pictures)
                m_pictures.append({picture.path, picture.size, state, false});
        }
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The device pixel ratio makes a 16-point rect on a 2x screen ask for a 32-pixel picture.
        const qreal scale =
            painter && painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        read(rect.size(), scale, state).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return read(size, 1.0, state).pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return read(size, scale, state).pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return read(size, 1.0, state).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        for (const Picture &picture : std::as_const(m_pictures)) {
            // One picture of unknown size, in any state, forces every picture to be read so the
            // loaded icon can report real sizes.
            if (!picture.size.isValid())
                return readAll().availableSizes(mode, state);
            if (picture.state == state)
                sizes.append(picture.size);
        }
        return sizes;
    }
    bool isNull() override
    {
        // Before anything is read: null when none of its files is there. (The first image read
        // in a process sets up the image readers, which costs more than the picture.)
        if (!m_readAny) {
            // Checking existence is far cheaper than reading, so an icon whose files are all
            // missing is null without setting up the image readers.
            return std::none_of(m_pictures.cbegin(), m_pictures.cend(),
                                [](const Picture &p) { return QFileInfo::exists(p.path); });
        }
        // Once reading has begun, the icon counts as null only when every file has been tried and
        // none gave an image.
        return m_icon.isNull()
               && std::all_of(m_pictures.cbegin(), m_pictures.cend(),
                              [](const Picture &p) { return p.read; });
    }
    QString key() const override { return QStringLiteral("QntFilesIconEngine"); }
    QIconEngine *clone() const override
    {
        auto *copy = new FilesIconEngine({});
        copy->m_pictures = m_pictures;
        copy->m_icon = m_icon;
        copy->m_readAny = m_readAny;
        return copy;
    }

private:
    struct Picture {
        QString path;
        QSize size; // invalid: unknown until read
        QIcon::State state;
        bool read;
    };

    void readPicture(Picture &picture)
    {
        if (picture.read)
            return;
        picture.read = true;
        m_readAny = true;
        const QImage image = ImageResources::readImage(picture.path);
        if (!image.isNull())
            m_icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, picture.state);
    }

    const QIcon &readAll()
    {
        for (Picture &picture : m_pictures)
            readPicture(picture);
        return m_icon;
    }

    const QIcon &read(const QSize &size, qreal scale, QIcon::State state)
    {
        const auto hasState = [this](QIcon::State wanted) {
            return std::any_of(m_pictures.cbegin(), m_pictures.cend(),
                               [wanted](const Picture &p) { return p.state == wanted; });
        };
        // A state with no pictures of its own falls back to the closed (Off) pictures.
        if (!hasState(state))
            state = QIcon::Off;
        // Example: a 24×20 request at scale 2 wants 48 pixels; from pictures of 16, 32 and 64 the
        // loop picks 64, and a 128-pixel request gets 64, the largest.
        const int wanted = qCeil(qMax(size.width(), size.height()) * scale);
        const auto extent = [](const Picture &picture) {
            return qMax(picture.size.width(), picture.size.height());
        };
        Picture *best = nullptr;
        for (Picture &picture : m_pictures) {
            if (picture.state != state)
                continue;
            // A picture of unknown size cannot be compared, so everything is read and Qt's own
            // choice among the loaded pixmaps is used.
            if (!picture.size.isValid())
                return readAll();
            const bool large = extent(picture) >= wanted;
            const bool bestLarge = best && extent(*best) >= wanted;
            // A picture replaces the current best when there is none yet, when it is large enough
            // and the best is not or is larger, or when neither is large enough and it is bigger.
            if (!best || (large && (!bestLarge || extent(picture) < extent(*best)))
                || (!large && !bestLarge && extent(picture) > extent(*best)))
                best = &picture;
        }
        if (best)
            readPicture(*best);
        return m_icon;
    }

    QList<Picture> m_pictures;
    QIcon m_icon;
    bool m_readAny = false;
};

} // namespace

QString ImageResources::pathForImageResource(const QString &name)
{
    // Names containing ".." are refused so a name cannot climb out of the resources folder.
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    const QString root = QntPaths::bundleResourcesPath();
    const QStringList folders{root, root + QStringLiteral("/Images")};
    // A name with no suffix tries each listed suffix in order within a folder; a name with a
    // suffix is tried as given. Example: "Toolbar" tries root/Toolbar.png through
    // root/Toolbar.jpg, then the same suffixes under Images.
    const QStringList suffixes =
        QFileInfo(name).suffix().isEmpty()
            ? QStringList{QStringLiteral(".png"), QStringLiteral(".tiff"), QStringLiteral(".tif"),
                          QStringLiteral(".svg"), QStringLiteral(".jpg")}
            : QStringList{QString()};
    for (const QString &folder : folders) {
        for (const QString &suffix : suffixes) {
            const QString path = folder + QLatin1Char('/') + name + suffix;
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

QIcon ImageResources::imageNamed(const QString &name)
{
    const QString path = pathForImageResource(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QImage ImageResources::readImage(const QString &path)
{
    // The lowercased suffix picks the reader directly and auto-detection is off, so the other
    // formats are not probed. An unreadable file or a file with no suffix falls through to
    // QImage's own detection.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (!format.isEmpty()) {
        QImageReader reader(path, format);
        reader.setAutoDetectImageFormat(false);
        QImage image;
        if (reader.read(&image))
            return image;
    }
    return QImage(path);
}

QImage ImageResources::imageFromData(const QByteArray &data, const char *format)
{
    // Empty data gives a null image without opening a reader.
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    // A format is only trusted when it is a non-empty string; otherwise, or when that reader
    // fails, QImage::fromData detects the format.
    if (format && *format && buffer.open(QIODevice::ReadOnly)) {
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        QImage image;
        if (reader.read(&image))
            return image;
    }
    return QImage::fromData(data);
}

QIcon ImageResources::iconFromFileWhenUsed(const QString &path)
{
    // The size stays unknown, so the first question about this icon reads the file.
    return QIcon(new FilesIconEngine({{path, QSize()}}));
}

QIcon ImageResources::iconFromFilesWhenUsed(const QList<SizedPicture> &pictures,
                                            const QList<SizedPicture> &openPictures)
{
    return QIcon(new FilesIconEngine(pictures, openPictures));
}

QIcon ImageResources::iconFromFiles(const QStringList &paths, const QStringList &openPaths)
{
    QIcon icon;
    // Files that cannot be read are skipped, so a missing one leaves only its size out of the
    // icon.
    for (const auto &[files, state] : {std::pair{&paths, QIcon::Off}, {&openPaths, QIcon::On}}) {
        for (const QString &path : *files) {
            const QImage image = readImage(path);
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, state);
        }
    }
    return icon;
}
