// QntImagesBankController: the image bank's database file, its rows and the loading of entries.
#include "library/QntImagesBankController.h"

#include "library/ImagesBankItem.h"

#include "app/common/QntConstants.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRImageShape.h"
#include "framework/notations/FMDatabase.h"
#include "framework/notations/QntNotation.h"
#include "framework/notations/QntNotationArchive.h"
#include "framework/view/VRDrawingTool.h"
#include "platform/QntPaths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <cmath>

// Every warning below goes to this category.
Q_LOGGING_CATEGORY(lcImageBank, "quintora.imagebank")

namespace {

// Counts each thumbnail thumbnailOfObject draws, across all controllers; within this file only
// thumbnailRenderCount reads it.
qint64 g_thumbnailRenders = 0;

// What one stored row became: kept while the row is unchanged, so reloading the bank neither
// decodes an element nor draws its picture again.
struct LoadedRow {
    // The decoded element; null also marks a cache miss, since QHash::value answers a default row.
    VRObjectRef element;
    // Drawn once at kThumbnailSide when the row was first decoded.
    QImage thumbnail;
};

// Removes or updates an item's element in its own database, the bank's by default.
bool changeImportedElement(const ImagesBankItem &item, const QString &bankPath,
                           VRResult<void> (QntNotation::*change)(const VRObjectRef &))
{
    // An item that names no database is taken to live in the bank.
    const QString database = item.sourceDatabase().isEmpty() ? bankPath : item.sourceDatabase();
    const QntNotationRef notation = QntNotation::notationWithPath(database);
    // Fails without a valid notation at that path or without an element to change.
    if (!notation || !notation->isValid() || !item.element())
        return false;
    // Calls the chosen QntNotation member (removal or update) on that notation; its error is
    // logged and answered as false.
    const VRResult<void> changed = ((*notation).*change)(item.element());
    if (!changed) {
        qCWarning(lcImageBank).noquote() << changed.errorMessage();
        return false;
    }
    return true;
}

// One table for the process, shared by all controllers and made on first use; its keys come from
// rowKey.
QHash<QByteArray, LoadedRow> &loadedRows()
{
    static QHash<QByteArray, LoadedRow> rows;
    return rows;
}

// A SHA-1 of the file's absolute path, the row's identifier and its stored bytes, separated by
// newlines. Any change to the bytes gives a new key, so an edited row is decoded again, and the
// same row in two files gets two keys.
QByteArray rowKey(const QString &database, const QString &identifier, const QByteArray &data)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QFile::encodeName(QFileInfo(database).absoluteFilePath()));
    hash.addData(QByteArrayView("\n"));
    hash.addData(identifier.toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(data);
    return hash.result();
}

// The bytes of the first row with that identifier in _ID order; empty when the file cannot be
// opened or has no such row.
QByteArray storedData(const QString &database, const QString &identifier)
{
    FMDatabase db(database);
    if (!db.openReadOnly())
        return {};
    auto rows = db.executeQuery(
        QStringLiteral("SELECT Data FROM ImportedElements WHERE ID = ? ORDER BY _ID LIMIT 1"),
        {identifier});
    if (rows && rows->next())
        return rows->dataForColumnIndex(0);
    return {};
}

QByteArray imageBankIcon()
{
    // The bank keeps its icon as TIFF, and the bundle ships it so: encoding a picture as TIFF
    // would load every image format Qt has at a first launch, for this one picture.
    QFile shipped(QntPaths::bundleResourcesPath() + QStringLiteral("/image_bank_icon.tiff"));
    if (shipped.open(QIODevice::ReadOnly)) {
        // Only as much room as the file needs (no more than 1 MB): a larger block, freed, would
        // raise the size from which the allocator maps blocks of their own, and the heap would
        // keep more of what the process frees for the rest of its life.
        const QByteArray tiff = shipped.read(std::min<qint64>(shipped.size(), 1 << 20));
        // Taken only when it begins with one of the two TIFF headers, little- or big-endian;
        // anything else, like an unreadable file, falls through to the drawn icon.
        if (tiff.startsWith(QByteArrayLiteral("II*\0"))
            || tiff.startsWith(QByteArrayLiteral("MM\0*")))
            return tiff;
    }
    // Drawn when the bundle lacks the picture: a framed landscape.
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        // The painter is scoped so its painting ends before the image is encoded.
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(70, 70, 80), 3));
        painter.setBrush(QColor(200, 225, 245));
        painter.drawRoundedRect(QRectF(6, 10, 52, 44), 4, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(250, 200, 60));
        painter.drawEllipse(QPointF(20, 24), 6, 6);
        painter.setBrush(QColor(80, 150, 90));
        painter.drawPolygon(QPolygonF(
            {QPointF(9, 51), QPointF(28, 30), QPointF(40, 42), QPointF(47, 36), QPointF(55, 51)}));
    }
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    // TIFF first; if that encoder fails, the same buffer gets PNG instead, which is still stored
    // as the icon.
    if (!icon.save(&buffer, "TIFF"))
        icon.save(&buffer, "PNG");
    return tiff;
}

} // namespace

// ---- folders -------------------------------------------------------------------------------

QString QntImagesBankController::imageBankFolderPath()
{
    // Ends in a slash, which imageBankFilePath relies on when it appends the file name.
    return QntNotation::rootNotationsFolderPath() + QStringLiteral("/ImageBank/");
}

QString QntImagesBankController::imageBankFilePath()
{
    return imageBankFolderPath() + QStringLiteral("imagebank.db");
}

QString QntImagesBankController::importedFolderPath()
{
    return QntNotation::rootNotationsFolderPath() + QStringLiteral("/Imported/");
}

QString QntImagesBankController::templatePath()
{
    // The database copied to start a new bank, when it can be copied.
    return QntNotation::rootNotationsFolderPath() + QStringLiteral("/Misc/CustomizableStyle.db");
}

// ---- the database file ---------------------------------------------------------------------

bool QntImagesBankController::imageBankFileIsUsable(QString *problem)
{
    // problem must not be null. A file that opens and passes QntNotation's check leaves problem
    // empty and answers true.
    FMDatabase db(imageBankFilePath());
    if (!db.openReadOnly()) {
        *problem = db.lastErrorMessage();
        return false;
    }
    *problem = QntNotation::checkDatabase(db);
    return problem->isEmpty();
}

bool QntImagesBankController::initImageBank()
{
    // The outcome's message is kept in m_imageBankProblem, emptied on success.
    return ensureImageBank(&m_imageBankProblem);
}

bool QntImagesBankController::ensureImageBank(QString *problemOut)
{
    QString ignored;
    // A null problemOut is allowed: messages then go to a local string.
    QString &problem = problemOut ? *problemOut : ignored;
    problem.clear();
    const QString path = imageBankFilePath();
    const QFileInfo info(path);
    // A zero-byte file is removed and rebuilt as if absent.
    if (info.exists() && info.isFile() && info.size() == 0)
        QFile::remove(path);
    if (QFileInfo::exists(path)) {
        // An existing bank is never changed; one we cannot read is reported, not replaced.
        QString why;
        if (imageBankFileIsUsable(&why))
            return true;
        problem =
            tr("The image bank “%1” cannot be read: %2.").arg(QDir::toNativeSeparators(path), why);
        qCWarning(lcImageBank).noquote() << problem;
        return false;
    }

    // The new file is made beside its place and renamed into it once complete, so a bank is
    // either whole or absent, whatever happens meanwhile.
    if (!QDir().mkpath(imageBankFolderPath())) {
        problem = tr("The folder “%1” cannot be made.")
                      .arg(QDir::toNativeSeparators(imageBankFolderPath()));
        qCWarning(lcImageBank).noquote() << problem;
        return false;
    }
    // A hidden, uniquely named file in the bank folder itself, so the final rename stays inside
    // one folder and two processes never share a temporary file.
    const QString temporary = imageBankFolderPath() + QStringLiteral(".imagebank.")
                              + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".db");
    // Starts from the template when it can be copied, making the copy owner-readable and -writable
    // for the read-write open below; when the copy fails, the notation schema is created instead.
    const bool fromTemplate = QFile::copy(templatePath(), temporary);
    if (fromTemplate)
        QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    {
        FMDatabase db(temporary);
        if (!db.openWithFlags(FMDatabase::OpenReadWrite | FMDatabase::OpenCreate)) {
            qCWarning(lcImageBank).noquote() << "Could not open db" << path;
            problem = tr("Could not open db %1").arg(path);
            QFile::remove(temporary);
            return false;
        }
        bool ok = true;
        if (!fromTemplate) {
            // Without the template the other tables of a notation are made empty.
            const VRResult<void> schema = QntNotation::createSchema(db);
            ok = schema.ok();
            error = schema.errorMessage();
        }
        // Each step runs only while ok holds, so after the first failure the rest is skipped and
        // that failure's error is kept.
        ok = ok && db.beginTransaction();
        const char *const createImported = "CREATE TABLE ImportedElements(_ID INTEGER NOT NULL "
                                           "PRIMARY KEY AUTOINCREMENT, ID TEXT NULL, Data BLOB)";
        // The three bank tables are dropped and made anew even when the template had them, so
        // every new bank starts with them empty.
        const char *const statements[] = {
            "DROP TABLE IF EXISTS ImportedElements",
            createImported,
            "DROP TABLE IF EXISTS StringParams",
            "CREATE TABLE StringParams (Key TEXT, Value TEXT)",
            "DROP TABLE IF EXISTS BlobParams",
            "CREATE TABLE BlobParams (Key TEXT, Value BLOB)",
            // Identifiers stay unique, whoever adds a row.
            "CREATE UNIQUE INDEX IF NOT EXISTS ImportedElementsUniqueID ON ImportedElements(ID)",
        };
        for (const char *statement : statements)
            ok = ok && db.executeUpdate(QString::fromLatin1(statement));
        // The bank's notation parameters; its name is the file's base name, imagebank for
        // imagebank.db.
        const QList<std::pair<QString, QString>> parameters = {
            {QStringLiteral("VRStyledConnectorDefaultWidth"), QStringLiteral("3")},
            {QStringLiteral("UseVRStyledConnector"), QStringLiteral("YES")},
            {QStringLiteral("ConnectorSkinTextPathVerticalAlignmentOffset"),
             QStringLiteral("15.0")},
            {QStringLiteral("VRStyledConnectorDefaultColor"), QStringLiteral("#998A95")},
            {QStringLiteral("NotationName"), QFileInfo(path).completeBaseName()},
            {QStringLiteral("Editable"), QStringLiteral("YES")},
        };
        for (const auto &[key, value] : parameters)
            ok = ok
                 && db.executeUpdate(
                     QStringLiteral("INSERT INTO StringParams (Key,Value) VALUES (?,?)"),
                     {key, value});
        ok =
            ok
            && db.executeUpdate(QStringLiteral("insert into BlobParams (key, value) values (?, ?)"),
                                {QStringLiteral("notationIcon"), imageBankIcon()});
        ok = ok && db.commit();
        // The schema version is written after the commit, outside the transaction.
        ok = ok && db.setUserVersion(QntNotation::kSchemaVersion);
        if (!ok) {
            // The schema's message is preferred; otherwise the database's last error explains the
            // failure.
            if (error.isEmpty())
                error = db.lastErrorMessage();
            db.rollback();
        }
        // Closed before the file is removed or renamed.
        db.close();
        if (!ok) {
            QFile::remove(temporary);
            problem = tr("The image bank cannot be made: %1").arg(error);
            qCWarning(lcImageBank).noquote() << problem;
            return false;
        }
    }
    // QFile::rename does not replace an existing file, so a failure here may mean another process
    // made the bank first.
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        // Another process made the bank meanwhile: use that one.
        QString why;
        if (QFileInfo::exists(path) && imageBankFileIsUsable(&why))
            return true;
        problem = tr("The image bank cannot be saved as “%1”.").arg(path);
        qCWarning(lcImageBank).noquote() << problem;
        return false;
    }
    return true;
}

// ---- pictures into elements ------------------------------------------------------------------

std::optional<QImage> QntImagesBankController::readPicture(const QString &path,
                                                           QString *whyNot) const
{
    const QString name = QFileInfo(path).fileName();
    // Stores the reason only when the caller asked for one, and answers no picture.
    auto refuse = [&](const QString &reason) -> std::optional<QImage> {
        if (whyNot)
            *whyNot = reason;
        return std::nullopt;
    };
    if (!QFileInfo(path).isFile())
        return refuse(tr("“%1” is not a file.").arg(name));
    QImageReader reader(path);
    // The format is decided from the bytes, not the file's extension.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return refuse(tr("“%1” is not a picture.").arg(name));
    const QSize size = reader.size();
    // The header's size is checked before any decoding; a reader that cannot tell the size gives
    // an invalid size, and the picture is checked after decoding instead.
    if (size.isValid()
        && (size.width() > kMaximumSide || size.height() > kMaximumSide
            || qint64(size.width()) * size.height() > kMaximumPixels))
        return refuse(tr("“%1” is too large (%2 × %3 pixels); the image bank takes pictures of "
                         "at most %4 million pixels.")
                          .arg(name)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(kMaximumPixels / 1000000));
    // Pictures without a size in their header are held to the same limit while decoding.
    const int allocationLimit = QImageReader::allocationLimit();
    // The reader's process-wide limit, in megabytes, becomes 4 bytes per pixel of kMaximumPixels
    // plus one: for 40 million pixels, 160,000,000 / 1,048,576 = 152, so 153. The old limit is put
    // back right after reading, since it applies to every reader in the process.
    QImageReader::setAllocationLimit(int((kMaximumPixels * 4) / (1024 * 1024)) + 1);
    const QImage image = reader.read();
    QImageReader::setAllocationLimit(allocationLimit);
    if (image.isNull())
        return refuse(tr("“%1” cannot be read as a picture: %2.").arg(name, reader.errorString()));
    // Checked again on the decoded picture, whose size the header may not have given.
    if (image.width() > kMaximumSide || image.height() > kMaximumSide
        || qint64(image.width()) * image.height() > kMaximumPixels)
        return refuse(tr("“%1” is too large.").arg(name));
    // A picture cut short decodes partly; its reader still notices the missing end.
    if (reader.error() != QImageReader::UnknownError)
        return refuse(tr("“%1” is damaged: %2.").arg(name, reader.errorString()));
    return image;
}

QString QntImagesBankController::uniqueIdentifier(const QString &base) const
{
    const QntNotationRef bank = QntNotation::notationWithPath(imageBankFilePath());
    // A name is taken when a loaded or filtered-out entry, a row of the bank's database or a
    // drawing tool already uses it.
    auto taken = [&](const QString &candidate) {
        return existsItemWithId(candidate)
               || (bank && bank->isValid() && bank->existElementWithId(candidate))
               || VRDrawingTool::drawingToolWithName(candidate) != nullptr;
    };
    QString candidate = base;
    // Suffixes count up from the base each time: cat.png, then cat.png_1, cat.png_2, never
    // cat.png_1_2.
    for (qint64 counter = 1; taken(candidate); ++counter)
        candidate = QStringLiteral("%1_%2").arg(base).arg(counter);
    return candidate;
}

QImage QntImagesBankController::thumbnailOfObject(const VRDrawableObject &object, int side)
{
    const QRectF bounds = object.bounds();
    // An object with empty bounds, or a side of 0 or less, gives a null image.
    if (bounds.isEmpty() || side <= 0)
        return {};
    // The longer side is fitted to side and never enlarged: 400 × 200 with a side of 100 gives
    // scale 0.25 and 100 × 50 pixels, while 50 × 30 stays 50 × 30. Each side is rounded up and
    // kept at least 1 pixel.
    const double scale = std::min(1.0, side / std::max(bounds.width(), bounds.height()));
    const QSize pixels(std::max(1, int(std::ceil(bounds.width() * scale))),
                       std::max(1, int(std::ceil(bounds.height() * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    // After the scale, the bounds' corner is moved to the image's origin so the whole object lands
    // inside.
    painter.translate(-bounds.topLeft());
    object.render(painter);
    ++g_thumbnailRenders;
    return image;
}

qint64 QntImagesBankController::thumbnailRenderCount()
{
    return g_thumbnailRenders;
}

QntImagesBankController::ItemRef QntImagesBankController::elementWithPath(const QString &path,
                                                                          QString *whyNot)
{
    // Fails, with readPicture's reason, when the file is not an acceptable picture.
    const std::optional<QImage> picture = readPicture(path, whyNot);
    if (!picture)
        return nullptr;
    // The identifier starts from the file name and is made unique against the bank, the loaded
    // entries and the tool names.
    const QString identifier = uniqueIdentifier(QFileInfo(path).fileName());
    auto shape = std::make_shared<VRImageShape>(*picture);
    shape->setString(identifier, QStringLiteral("ID"));
    // The element is built from shape->copy(), taken after the shape got its ID; the element gets
    // the same ID and the file name as its title.
    const VRObjectRef part = shape->copy();
    auto element = QntElement::createWithObjects({part}, identifier, shape->size());
    element->setCanUngroup(true);
    element->setMode(2);
    element->setString(identifier, QStringLiteral("ID"));
    element->setString(QFileInfo(path).fileName(), QStringLiteral("TITLE"));
    // Nothing is stored here; addElementWithPath writes the element to the database.
    return itemForElement(element, identifier);
}

QntImagesBankController::ItemRef
QntImagesBankController::itemForElement(const VRObjectRef &element, const QString &identifier) const
{
    auto item = std::make_shared<ImagesBankItem>();
    item->setId(identifier);
    item->setElement(element);
    // Draws a fresh thumbnail on every call, counted by thumbnailRenderCount.
    item->setImage(thumbnailOfObject(*element, kThumbnailSide));
    item->setSourceName(QStringLiteral("ImageBank"));
    // Items made here belong to the bank file, so their later updates and removals go there.
    item->setSourceDatabase(imageBankFilePath());
    return item;
}

bool QntImagesBankController::existsItemWithId(const QString &identifier) const
{
    // With no list loaded, even the filtered-out entries are not searched.
    if (!m_images)
        return false;
    // A linear scan of the shown entries, then of those filtered out.
    for (const ItemRef &item : *m_images)
        if (item->id() == identifier)
            return true;
    for (const ItemRef &item : m_filteredOutImages)
        if (item->id() == identifier)
            return true;
    return false;
}

bool QntImagesBankController::addElementToImageBankDB(const VRObjectRef &element)
{
    // Creates the bank file first when it is missing; a bank that cannot be made or read stops the
    // insert.
    if (!initImageBank())
        return false;
    // m_storing is true only while the insert runs.
    m_storing = true;
    const VRResult<void> stored = QntNotation::insertIntoDB(imageBankFilePath(), element);
    m_storing = false;
    if (!stored) {
        qCWarning(lcImageBank).noquote() << stored.errorMessage();
        return false;
    }
    return true;
}

bool QntImagesBankController::removeElementFromImageBankDB(const ImagesBankItem &item)
{
    return changeImportedElement(item, imageBankFilePath(), &QntNotation::removeImportedElement);
}

bool QntImagesBankController::updateElementInImageBankDB(const ImagesBankItem &item)
{
    return changeImportedElement(item, imageBankFilePath(), &QntNotation::updateImportedElement);
}

void QntImagesBankController::postCustomSubgroupReload()
{
    NotificationCenter::defaultCenter().post(kQntCustomSubgroupReloadNeededNotification, nullptr);
}

bool QntImagesBankController::addElementWithPath(const QString &path, QString *whyNot)
{
    // Hidden files are skipped without a reason in whyNot.
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        return false;
    const ItemRef item = elementWithPath(path, whyNot);
    if (!item)
        return false;
    if (!addElementToImageBankDB(item->element())) {
        if (whyNot)
            *whyNot =
                tr("“%1” could not be stored in the image bank.").arg(QFileInfo(path).fileName());
        return false;
    }
    if (!m_images)
        m_images.emplace();
    m_images->push_back(item);
    // The key hashes the bytes read back from the database, the same bytes a later load hashes, so
    // reloading the bank reuses this element and thumbnail instead of decoding the row.
    const QByteArray key =
        rowKey(imageBankFilePath(), item->id(), storedData(imageBankFilePath(), item->id()));
    loadedRows().insert(key, {item->element(), item->image()});
    // Recorded as this controller's, so forgetUnloadedRows keeps it.
    m_loadedKeys.insert(key);
    return true;
}

int QntImagesBankController::addImagesFromPaths(const QStringList &paths, int atIndex)
{
    QStringList refusals;
    int added = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        QStringList files;
        if (info.isDir()) {
            // A folder contributes its files one level deep, in name order; hidden names are
            // listed but skipped below.
            const QStringList names =
                QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &name : names)
                files.push_back(QDir(path).filePath(name));
        } else {
            files.push_back(path);
        }
        for (const QString &file : std::as_const(files)) {
            if (QFileInfo(file).fileName().startsWith(QLatin1Char('.')))
                continue;
            QString whyNot;
            // The count before adding decides whether the drop position lies inside the list; a
            // position at or past the end leaves the new entry last.
            const qsizetype before = m_images ? m_images->size() : 0;
            if (!addElementWithPath(file, &whyNot)) {
                refusals.push_back(whyNot);
                continue;
            }
            // Dropping a.png then b.png at 2 puts a at 2, then b at 2 and a at 3.
            ++added;
            // Dropped files go to the drop's place, each before the one dropped earlier.
            if (atIndex >= 0 && atIndex < before)
                m_images->move(m_images->size() - 1, atIndex);
        }
    }
    // Dropped pictures keep the place they were dropped at.
    if (added > 0 && atIndex >= 0)
        storeOrder();
    else if (added > 0)
        postCustomSubgroupReload();
    // The browser and count are refreshed even when nothing was added; all refusals are shown
    // together once at the end.
    if (m_imageBrowser)
        m_imageBrowser->reloadData();
    updateCount();
    if (!refusals.isEmpty())
        showRefusals(refusals);
    return added;
}

int QntImagesBankController::addImagesFromDirectory(const QString &path)
{
    // A folder goes through the same path as a drop, with addImagesFromPaths' default position.
    return addImagesFromPaths({path});
}

void QntImagesBankController::addImageWithPath(const QString &path)
{
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        return;
    if (!m_images)
        m_images.emplace();
    // Only the path is recorded: no picture is read, no element made and nothing stored.
    auto item = std::make_shared<ImagesBankItem>();
    item->setPath(path);
    m_images->push_back(item);
}

void QntImagesBankController::cleanImages()
{
    // Leaves an empty list rather than none, so existsItemWithId then also searches the
    // filtered-out entries.
    m_images.emplace();
}

// ---- loading ---------------------------------------------------------------------------------

void QntImagesBankController::forgetUnloadedRows()
{
    // Only the rows of the sources shown are kept; a source turned on again is read again.
    QHash<QByteArray, LoadedRow> &cache = loadedRows();
    // The row cache is shared, so rows put there by any other controller are dropped too unless
    // this one also loaded them.
    for (auto it = cache.begin(); it != cache.end();)
        it = m_loadedKeys.contains(it.key()) ? std::next(it) : cache.erase(it);
}

void QntImagesBankController::forgetLoadedRows()
{
    QHash<QByteArray, LoadedRow> &cache = loadedRows();
    // Removes only this controller's rows from the shared cache and forgets their keys.
    for (const QByteArray &key : std::as_const(m_loadedKeys))
        cache.remove(key);
    m_loadedKeys.clear();
}

void QntImagesBankController::addImportedFromDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        // Only the folder's own .db files, in name order; subfolders are not entered, and
        // finishLoading runs once after all of them.
        const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
        for (const QString &name : names)
            if (QFileInfo(name).suffix() == QLatin1String("db"))
                addImportedWithPath(QDir(path).filePath(name));
    } else if (info.isFile()) {
        addImportedWithPath(path);
    }
    finishLoading();
}

void QntImagesBankController::addImportedWithPath(const QString &path)
{
    // Read-only: a missing or foreign file is skipped, never made.
    FMDatabase db(path);
    // The open's result is not checked here; addImportedFromDatabase skips a database that is not
    // open.
    db.openReadOnly();
    addImportedFromDatabase(db, path);
}

void QntImagesBankController::addImportedFromDatabase(FMDatabase &db, const QString &path)
{
    // A closed database, or one failing QntNotation's check, is logged and skipped without adding
    // entries.
    if (!db.isOpen() || !QntNotation::checkDatabase(db).isEmpty()) {
        qCWarning(lcImageBank).noquote() << "skipping" << path << db.lastErrorMessage();
        return;
    }
    // The source name is the name of the folder holding the file: .../Imported/Shapes/x.db gives
    // Shapes.
    const QString sourceName = QFileInfo(QFileInfo(path).absolutePath()).fileName();
    // The list exists from here on, even if the query then fails.
    if (!m_images)
        m_images.emplace();
    auto rows =
        db.executeQuery(QStringLiteral("SELECT ID, Data FROM ImportedElements ORDER BY _ID"));
    if (!rows)
        return;
    QHash<QByteArray, LoadedRow> &cache = loadedRows();
    while (rows->next()) {
        const QString identifier = rows->stringForColumnIndex(0);
        const QByteArray data = rows->dataForColumnIndex(1);
        const QByteArray key = rowKey(path, identifier, data);
        // A missing key yields a row with a null element, read as not yet decoded.
        LoadedRow loaded = cache.value(key);
        if (!loaded.element) {
            loaded.element = QntNotationArchive::decodeElement(data, path);
            if (!loaded.element) {
                qCWarning(lcImageBank)
                    << "skipping an unreadable element" << identifier << "of" << path;
                // Unreadable rows are not cached, so the next load tries them again.
                continue;
            }
            loaded.thumbnail = thumbnailOfObject(*loaded.element, kThumbnailSide);
            cache.insert(key, loaded);
        }
        // Cache hits are recorded too, so every loaded row counts as this controller's.
        m_loadedKeys.insert(key);
        auto item = std::make_shared<ImagesBankItem>();
        item->setId(identifier);
        item->setImage(loaded.thumbnail);
        item->setElement(loaded.element);
        item->setSourceName(sourceName);
        // The absolute path, so updates and removals reach this file and not the bank.
        item->setSourceDatabase(QFileInfo(path).absoluteFilePath());
        m_images->push_back(item);
    }
}
