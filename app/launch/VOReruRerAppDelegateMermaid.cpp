// VOReruRerAppDelegate: the Mermaid resources copied into the application's support folder.
#include "app/launch/VOReruRerAppDelegate.h"

#include "platform/AtomicFile.h"
#include "platform/QntPaths.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

const QString kMermaidStylesheet = QStringLiteral("mermaid.forest.css");

// The new copy replaces the old file only once it is whole; a copy cut short is a leftover the
// next launch removes.
bool replaceFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (AtomicFile::copy(in, target))
        return false;
    // The copy carries the time of the file it copies, which tells a later launch it is whole.
    QFile copy(target);
    if (copy.open(QIODevice::ReadOnly))
        copy.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

// A copy made by replaceFile() that nothing has changed since: of the same size and time as the
// file it was made from.
bool isUnchangedCopy(const QFileInfo &source, const QString &target)
{
    const QFileInfo copy(target);
    return copy.isFile() && copy.size() == source.size()
           && copy.lastModified() == source.lastModified();
}

void copyMermaidFolder(const QDir &source, const QString &target, bool rewriteAll, bool top)
{
    const QFileInfoList entries = source.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString destination = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (QDir().mkpath(destination))
                copyMermaidFolder(QDir(entry.filePath()), destination, rewriteAll, false);
            else
                qCWarning(lcApp).noquote() << "cannot make the Mermaid folder" << destination;
            continue;
        }
        // The user may have edited the stylesheet: it stays unless everything is rewritten.
        if (top && entry.fileName() == kMermaidStylesheet && !rewriteAll
            && QFileInfo::exists(destination))
            continue;
        // Megabytes of scripts are not written again (and flushed to the disk) at every launch.
        if (!rewriteAll && isUnchangedCopy(entry, destination))
            continue;
        if (!replaceFile(entry.filePath(), destination))
            qCWarning(lcApp).noquote() << "cannot install the Mermaid file" << destination;
    }
}

} // namespace

QString VOReruRerAppDelegate::mermaidSupportFolder()
{
    return QntPaths::applicationSupportFolder() + QStringLiteral("/Mermaid");
}

void VOReruRerAppDelegate::copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(bool rewriteAll)
{
    const QString target = mermaidSupportFolder();
    if (!QDir().mkpath(target)) {
        qCWarning(lcApp).noquote() << "cannot make the Mermaid folder" << target;
        return;
    }
    const QDir source(QntPaths::bundleResourcesPath() + QStringLiteral("/Mermaid"));
    if (!source.exists())
        return;
    copyMermaidFolder(source, target, rewriteAll, true);
}
