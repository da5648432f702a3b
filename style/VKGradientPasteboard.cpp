/*
 * Moves gradients between the program and the clipboard or drags through QMimeData. Writing puts
 * the gradient's file representation under a private MIME type, together with a picture; for drags
 * it also adds a ".gradient" file written to a temporary location and referenced by URL. Reading
 * prefers the private type, parsed as a property list, and falls back to a single local
 * ".gradient" file. Each failure comes back as a VRError whose message is meant for the user.
 */
#include "style/VKGradientPasteboard.h"

#include "framework/styles/VRPlistCoder.h"
#include "style/FindFolder.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

const QString VKGradientPasteboard::kGradientPasteboardType =
    QStringLiteral("application/x-quintora-gradient");
const QString VKGradientPasteboard::kGradientFileExtension = QStringLiteral("gradient");
const QString VKGradientPasteboard::kDefaultGradientFileName =
    QStringLiteral("untitled gradient.gradient");

namespace {
// The picture put beside the gradient.
const QSizeF kImageSize(256, 256);
// No gradient property list comes near this size.
constexpr qsizetype kMaxPasteboardData = 16 * 1024 * 1024;
} // namespace

// Only a quick check that parses nothing: data that passes may still fail in
// gradientWithPasteboard. The suffix test is case-sensitive, so "x.Gradient" is refused.
bool VKGradientPasteboard::canInitalizeFromPasteboard(const QMimeData *data)
{
    if (!data)
        return false;
    if (data->hasFormat(kGradientPasteboardType))
        return true;
    const QList<QUrl> urls = data->urls();
    return urls.size() == 1 && urls.first().isLocalFile()
           && QFileInfo(urls.first().toLocalFile()).suffix() == kGradientFileExtension;
}

VRResult<VRGradientRef> VKGradientPasteboard::gradientWithPasteboard(const QMimeData *data)
{
    if (!data)
        return VRError{QStringLiteral("There is no gradient to read.")};
    // The private type wins when both are present, as they are in data from writeFileToPasteboard.
    if (data->hasFormat(kGradientPasteboardType)) {
        const QByteArray bytes = data->data(kGradientPasteboardType);
        // The size is checked before anything is parsed.
        if (bytes.size() > kMaxPasteboardData)
            return VRError{QStringLiteral("The gradient on the clipboard is too large.")};
        const VRResult<QVariantMap> plist = VRPlistCoder::dictionaryFromData(bytes);
        if (!plist)
            return VRError{plist.errorMessage()};
        return VRGradient::gradientWithPlist(*plist);
    }
    if (!data->hasUrls())
        return VRError{QStringLiteral("There is no gradient to read.")};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return VRError{QStringLiteral("Only one gradient file can be dropped at a time.")};
    // A non-local URL gives an empty path; the check below refuses it before the path is used.
    const QString path = urls.first().toLocalFile();
    // The extension must be exactly ".gradient".
    if (!urls.first().isLocalFile() || QFileInfo(path).suffix() != kGradientFileExtension)
        return VRError{QStringLiteral("\"%1\" is not a gradient file.")
                           .arg(urls.first().toDisplayString(QUrl::PreferLocalFile))};
    return VRGradient::gradientWithContentsOfFile(path);
}

void VKGradientPasteboard::writeImageToPasteboard(const VRGradient &gradient, QMimeData &data,
                                                  bool bordered)
{
    // A bordered picture is 128 x 128; an unbordered one is kImageSize, 256 x 256.
    const QSizeF size = bordered ? QSizeF(128, 128) : kImageSize;
    data.setImageData(gradient.swatchImageWithSize(size, bordered));
}

bool VKGradientPasteboard::writeToPasteboard(const VRGradient &gradient, QMimeData &data)
{
    const QByteArray file = gradient.fileRepresentation();
    // An empty representation writes nothing into the data and returns false.
    if (file.isEmpty())
        return false;
    data.setData(kGradientPasteboardType, file);
    writeImageToPasteboard(gradient, data, false);
    return true;
}

VRResult<void> VKGradientPasteboard::writeFileToPasteboard(const VRGradient &gradient,
                                                           QMimeData &data)
{
    if (!writeToPasteboard(gradient, data))
        return VRError{QStringLiteral("The gradient could not be written.")};
    // The file representation is built a second time here for the file's contents; the temporary
    // file gets a unique name based on kDefaultGradientFileName.
    const VRResult<QString> path = FindFolder::writeContentsToUniqueTemporaryFile(
        gradient.fileRepresentation(), kDefaultGradientFileName);
    if (!path)
        return VRError{path.errorMessage()};
    // Replaces any URLs already in the data with this one file.
    data.setUrls({QUrl::fromLocalFile(*path)});
    return {};
}

VRResult<QString> VKGradientPasteboard::writeToUniqueFileInFolder(const VRGradient &gradient,
                                                                  const QString &folder)
{
    // Returns the path FindFolder chose, or its error.
    return FindFolder::writeContentsToUniqueFile(gradient.fileRepresentation(),
                                                 kDefaultGradientFileName, folder);
}
