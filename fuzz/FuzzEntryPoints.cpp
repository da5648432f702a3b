/*
 * Runs one fuzz target per input: each target takes the raw bytes and hands them to one reader of
 * the program (saved documents, pasteboard data, stencils, gradients, style files, defaults,
 * notation and image-bank databases, telemetry records, settings and crash reports, SVG, sequence
 * outlines), then works on whatever the reader gives back. initialise() prepares the process once:
 * the application object, a home and config folders inside a scratch folder, the fonts and the
 * picture that stencil inputs name. targets() pairs each name with its function and target() looks
 * one up by name. Files written for an input all go under the one scratch folder, so each input
 * overwrites the last one's. The document target, the prepared-style check and the edits target
 * abort the process when two readings disagree or an edit check fails.
 */
#include "fuzz/FuzzEntryPoints.h"

#include "fuzz/EditSequenceCheck.h"

#if __has_include(<FuzzedDataProvider.h>)
#include <FuzzedDataProvider.h>
// Lets the edits target use the library's data provider as its EditPicker instead of the local one
// below.
#define QNT_HAS_FUZZED_DATA_PROVIDER 1
#elif __has_include(<fuzzer/FuzzedDataProvider.h>)
#include <fuzzer/FuzzedDataProvider.h>
#define QNT_HAS_FUZZED_DATA_PROVIDER 1
#endif

#include "framework/archive/VRArchiveParser.h"
#include "framework/archive/VRArchiver.h"
#include "framework/archive/VRPasteboardInfo.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawing.h"
#include "framework/notations/FMDatabase.h"
#include "framework/notations/QntImportFromGraffle.h"
#include "framework/notations/QntNotation.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/svg/SVGKImage.h"
#include "framework/sequence/ISDiagram.h"
#include "framework/sequence/QntSequenceLayoutManager.h"
#include "framework/styles/VRGradient.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRStyleRegistry.h"
#include "library/ImagesBankItem.h"
#include "library/QntImagesBankController.h"
#include "library/QntSequenceDiagramController.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "telemetry/TallyKit/TLYCleanupFilesOperation.h"
#include "telemetry/TallyKit/TLYMetadata.h"
#include "telemetry/TallyKit/TLYSettings.h"
#include "telemetry/core/FLTUserDefaults.h"
#include "telemetry/core/PLNSettings.h"
#include "telemetry/crash/FLTFile.h"
#include "telemetry/crash/FLTFileManager.h"
#include "telemetry/crash/FLTInternalReport.h"
#include "telemetry/crash/FLTPackageReportOperation.h"
#include "telemetry/crash/FLTProcessReportOperation.h"
#include "telemetry/crash/FLTReportsController.h"
#include "telemetry/crash/FLTSettings.h"
#include "telemetry/platform/PlistValue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <limits>
#include <fstream>
#include <memory>

namespace qnt::fuzz {

namespace {

// Created on first call and kept for the whole process; QTemporaryDir removes the folder with its
// contents when this static is destroyed at exit.
QTemporaryDir &scratch()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quintora-fuzz-XXXXXX"));
    return folder;
}

QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    // Copies the input into a QByteArray, so the readers never hold the fuzzer's buffer.
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Writes the input where a reader expects a file and answers the path.
QString writeInput(const QString &relative, const std::uint8_t *data, std::size_t size)
{
    // Relative paths may name subfolders (as in "Preferences/Quintora.plist"), so the parent
    // folder is made first.
    const QString path = scratch().filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate keeps no tail of a longer earlier input; when the file cannot be opened the path is
    // still answered and the reader finds whatever file is there, or none.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace

void initialise()
{
    // Later calls return at once, so the environment is set and the application made only once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The home lives inside the scratch folder, so settings and caches written while reading
    // inputs stay out of the user's real home.
    const QByteArray home = QFile::encodeName(scratch().filePath(QStringLiteral("home")));
    QDir().mkpath(QString::fromLocal8Bit(home));
    if (!QCoreApplication::instance()) {
        // Only a process of our own: the test suite already has its home and its application.
        setenv("HOME", home.constData(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Static because QApplication keeps referring to argc and argv for as long as it exists.
        static int argc = 1;
        static char name[] = "quintora-fuzz";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives as long as the process
    }
    // Text is drawn once now, so the font system's one-time set-up is not charged to an input.
    QImage canvas(32, 16, QImage::Format_ARGB32);
    // The painter is ended before the canvas goes out of scope, so nothing paints on a destroyed
    // image.
    QPainter painter(&canvas);
    painter.drawText(QPointF(1, 12), QStringLiteral("Quintora"));
    painter.end();
    // The stencil folder always holds one picture for "image" objects to name.
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    QDir().mkpath(scratch().filePath(QStringLiteral("Input.graffle")));
    // Written before any stencil input is read, beside where stencil() puts stencil.plist, so
    // image references in a stencil can resolve.
    picture.save(scratch().filePath(QStringLiteral("Input.graffle/image1.png")));
}

const std::vector<Target> &targets()
{
    // The names are what target() matches against; the order is only the order of the list.
    static const std::vector<Target> all{
        {"document", document},
        {"pasteboard", pasteboard},
        {"stencil", stencil},
        {"gradient", gradient},
        {"styles", styles},
        {"defaults", defaults},
        {"notation", notation},
        {"image_bank", imageBank},
        {"image_bank_picture", imageBankPicture},
        {"record", record},
        {"telemetry_settings", telemetrySettings},
        {"crash_report", crashReport},
        {"analytics_files", analyticsFiles},
        {"svg", svg},
        {"sequence_outline", sequenceOutline},
        {"edits", edits},
    };
    return all;
}

const Target *target(std::string_view name)
{
    // A linear search answering the first entry whose name matches, or null for an unknown name.
    for (const Target &t : targets()) {
        if (name == t.name)
            return &t;
    }
    return nullptr;
}

namespace {

// Copies every record of a source in order; where the source has read a style ahead, that style
// must equal the one VRStyle::fromJson makes from the record alone with an empty second object, or
// the process aborts.
QJsonArray allRecords(VRRecordSource &source)
{
    QJsonArray records;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QJsonValue record = source.at(i);
        records.append(record);
        // A style read ahead reads as its record does on its own.
        const VRStyleRef prepared = source.preparedStyle(i);
        if (!prepared)
            continue;
        const auto alone = VRStyle::fromJson(record.toObject(), QJsonObject());
        if (!alone.ok() || !alone.value()->isEqual(*prepared))
            std::abort();
    }
    return records;
}

// Large documents are parsed in parts; whatever the size of the input, the parts must make up
// the document the whole text parses to, or fail where the whole text fails.
void checkDocumentParts(const QByteArray &input)
{
    // When the parts reader cannot start or cannot parse the root, nothing is compared.
    VRArchiveParser parts;
    if (!parts.start(input, VRArchiver::kMaximumNesting) || !parts.rootParsed())
        return;
    QJsonObject root = parts.root();
    // The styles and each layer's objects are put back into the root from the part readers, so the
    // rebuilt root can be compared with the object the whole text parses to.
    if (VRRecordSource *styles = parts.styles())
        root.insert(QStringLiteral("styles"), allRecords(*styles));
    QJsonObject drawing = root.value(QStringLiteral("drawing")).toObject();
    QJsonArray layers = drawing.value(QStringLiteral("layers")).toArray();
    // Layers are taken from the root's own list; a layer without an objects source keeps the
    // record it had in the root.
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (VRRecordSource *objects = parts.objectsOfLayer(i)) {
            QJsonObject layer = layers.at(i).toObject();
            layer.insert(QStringLiteral("objects"), allRecords(*objects));
            layers.replace(i, layer);
        }
    }
    drawing.insert(QStringLiteral("layers"), layers);
    root.insert(QStringLiteral("drawing"), drawing);
    QJsonParseError error;
    const QJsonDocument whole = QJsonDocument::fromJson(input, &error);
    // The whole text counts as parsing only when it is valid JSON with an object at the top.
    const bool wholeParses = error.error == QJsonParseError::NoError && whole.isObject();
    // A broken parts reading must match a whole text that fails to parse; an unbroken one must
    // match a whole text that parses to the same object. For a truncated input, broken parts and a
    // failing whole pass; unbroken parts with a failing whole abort.
    if (parts.broken() ? wholeParses : (!wholeParses || whole.object() != root))
        std::abort();
}

} // namespace

int document(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = bytes(data, size);
    // Reads the input as a saved drawing and, when that works, writes it out again.
    auto drawing = VRArchiver::drawingFromData(input);
    if (drawing.ok())
        VRArchiver::documentData(*drawing.value()); // what the next save writes
    // Runs whether or not the drawing could be read, since the parts check has its own rules for
    // failing input.
    checkDocumentParts(input);
    return 0;
}

int pasteboard(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = bytes(data, size);
    // Read as copied objects and, when that works, written back as copied objects.
    auto objects = VRArchiver::objectsFromData(input);
    if (objects.ok())
        VRArchiver::objectsData(objects.value());
    QMimeData mime;
    // The same bytes go in under both pasteboard types, so the pasteboard-info reader and the
    // style reader each find their own type filled.
    mime.setData(kVRPasteboardInfoType, input);
    mime.setData(kVRRasterizerPasteboardType, input);
    VRPasteboardInfo::fromPasteboard(&mime);
    VRStyle::styleFromPasteboard(&mime);
    return 0;
}

int stencil(const std::uint8_t *data, std::size_t size)
{
    // The stencil goes into the package folder that initialise() made, next to image1.png.
    writeInput(QStringLiteral("Input.graffle/stencil.plist"), data, size);
    // The import path is set before the reader is made and read from; it is the same folder for
    // every input.
    QntImportFromGraffle::setImportedFilepath(scratch().filePath(QStringLiteral("Input.graffle")));
    QntImportFromGraffle reader;
    const auto stencil = reader.readStencil();
    if (!stencil)
        return 0;
    // A stencil with a "Sheets" list is read sheet by sheet; one without is read as a single sheet
    // made of the whole map.
    QVariantList sheets = stencil->value(QStringLiteral("Sheets")).toList();
    if (!stencil->contains(QStringLiteral("Sheets")))
        sheets = {*stencil};
    for (const QVariant &sheet : std::as_const(sheets)) {
        // Each sheet's objects are turned into elements and have their image data loaded.
        const VRObjectList objects = reader.all(sheet.toMap());
        reader.all2Elements(objects);
        reader.imageData(objects);
    }
    return 0;
}

int gradient(const std::uint8_t *data, std::size_t size)
{
    const QString path = writeInput(QStringLiteral("Input.gradient"), data, size);
    if (const auto gradient = VRGradient::gradientWithContentsOfFile(path))
        (*gradient)->fileRepresentation();
    return 0;
}

int styles(const std::uint8_t *data, std::size_t size)
{
    const QString path = writeInput(QStringLiteral("Input.styles"), data, size);
    // The registry is shared by the whole process, so an input read into it would stay for the
    // next input.
    VRStyleRegistry &registry = VRStyleRegistry::sharedStyleRegistry();
    if (registry.readFromFile(path, VRStyleRegistry::ReplaceSameKeys).ok())
        VRStyleRegistry::resetRegistry(); // every input starts from the same registry
    return 0;
}

int defaults(const std::uint8_t *data, std::size_t size)
{
    // The bytes are read once as a property list in memory, then again through the file path the
    // defaults store uses.
    PropertyList::fromData(bytes(data, size));
    // As at launch: the file is read on first use (and set aside when unreadable).
    const QString path = writeInput(QStringLiteral("Preferences/Quintora.plist"), data, size);
    UserDefaults userDefaults(path);
    const QVariantMap values = userDefaults.persistentDomain();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Each key is asked for as every type, so reads of a value of another type are exercised
        // too.
        userDefaults.boolForKey(it.key());
        userDefaults.integerForKey(it.key());
        userDefaults.doubleForKey(it.key());
        userDefaults.stringForKey(it.key());
        // Stored styles (element and connector defaults) keep colours and fonts as archived
        // data, which the inspectors decode.
        const QVariantMap style = userDefaults.dictionaryForKey(it.key());
        for (const QVariant &value : style) {
            // Only data values can be archived colours or fonts; others are skipped.
            if (value.typeId() != QMetaType::QByteArray)
                continue;
            KeyedArchiver::unarchiveColor(value.toByteArray());
            KeyedArchiver::unarchiveFont(value.toByteArray());
        }
    }
    // The whole Preferences folder is removed, so a file the store set aside for an unreadable
    // input does not outlive it.
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    return 0;
}

int notation(const std::uint8_t *data, std::size_t size)
{
    // The database is read from a copy in memory: the same checks and readers as on the file,
    // without a file written and opened for every input.
    QntNotation notation(bytes(data, size),
                         scratch().filePath(QStringLiteral("Input.qntnotation")));
    // An input that fails the database checks goes no further.
    if (!notation.isValid())
        return 0;
    notation.notationName();
    notation.icon();
    // Each element listed is looked up again by its id.
    for (const QntElementRecord &record : notation.allElementsAsPrototypesList())
        notation.prototypeForElementId(record.elementId);
    notation.importedElementsList();
    for (const QntColorSchemeData &scheme : notation.colorSchemesList())
        notation.colorSchemesItemsFill(scheme.schemeId);
    notation.connectorsList(0);
    notation.connectorsList(1);
    return 0;
}

int imageBank(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = bytes(data, size);
    // The database takes the bank's own file path as its name, but is opened from the input's
    // bytes in memory.
    const QString path = QntImagesBankController::imageBankFilePath();
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    {
        // As the bank loads its database (checked, its rows made into entries with their
        // pictures), from a copy in memory rather than a file written for every input.
        FMDatabase db(path);
        // The open's result is not checked; loading runs on the database whatever its state.
        db.openWithData(input, FMDatabase::OpenReadOnly);
        bank.addImportedFromDatabase(db, path);
        bank.finishLoading();
    }
    // With no images list the bank is treated as empty.
    const QList<QntImagesBankController::ItemRef> items =
        bank.images() ? *bank.images() : QList<QntImagesBankController::ItemRef>();
    QList<int> rows;
    // At most the first 64 items are dragged; what the drag wrote is then read back as copied
    // objects.
    for (int row = 0; row < std::min<int>(int(items.size()), 64); ++row)
        rows.push_back(row);
    QMimeData drag;
    if (bank.imageBrowserWriteItemsAtIndexes(rows, &drag) > 0)
        VRArchiver::objectsFromData(drag.data(kVRDrawableObjectPasteboardType));
    // The first item is renamed, then written and removed through a notation store over the same
    // bytes.
    if (!items.isEmpty()) {
        // Renamed and removed as the window does, in a copy of the same database.
        QntNotation store(input, path);
        const QntImagesBankController::ItemRef &item = items.first();
        item->setImageTitle(item->imageTitle() + QStringLiteral(" (renamed)"));
        store.updateImportedElement(item->element());
        store.removeImportedElement(item->element());
    }
    return 0;
}

int imageBankPicture(const std::uint8_t *data, std::size_t size)
{
    const QString path = writeInput(QStringLiteral("Pictures/picture"), data, size);
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    QString whyNot;
    // The reason given on failure is not used; an item that was made has its element written as
    // the bank stores it.
    if (const QntImagesBankController::ItemRef item = bank.elementWithPath(path, &whyNot))
        VRArchiver::objectsData({item->element()}); // what the bank stores and drags
    return 0;
}

int record(const std::uint8_t *data, std::size_t size)
{
    const QString path = writeInput(QStringLiteral("Input.fltrecord"), data, size);
    const auto sections = FLTFileReadSections(QFile::encodeName(path).constData(), false);
    if (!sections)
        return 0;
    // Each line of the record is an object whose string values are hex-decoded; values of other
    // types are skipped.
    for (const nlohmann::json &line : *sections) {
        // Strings in records are hexadecimal; the report builder decodes them.
        for (const auto &item : line.items()) {
            if (item.value().is_string())
                FLTFileHexDecodeString(item.value().get<std::string>());
        }
    }
    return 0;
}

int crashReport(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    auto manager = std::make_shared<const FLTFileManager>("org.quintora.fuzz");
    // The paths are emptied before the input so files from earlier inputs play no part, and again
    // at the end.
    manager->removeContentsOfAllPaths();
    if (!manager->prepareForNewLaunch())
        return 0;
    const std::string folder = manager->processingPath() + "/report";
    manager->createDirectoryAtPath(folder);
    // The same bytes fill all three record files that a report folder holds.
    for (const char *name : {"metadata.fltrecord", "binary_images.fltrecord", "signal.fltrecord"})
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << input;
    auto report = FLTInternalReport::reportWithPath(folder);
    if (!report)
        report = FLTInternalReport::reportWithPath(folder, "report");
    report->isCrash();
    report->needsToBeSubmitted();
    report->crashedOnDate();
    report->dateCreated();
    // The same report object goes first through processing, then through packaging with the same
    // manager.
    FLTProcessReportOperation processing(report, std::make_shared<FLTSymbolResolver>());
    processing.start();
    FLTPackageReportOperation packaging(report, manager);
    packaging.start();
    // The same bytes as a package left in prepared.
    const std::string package =
        manager->preparedPath() + "/0F3C2B1A-0000-4000-8000-000000000001.multipartmime";
    // The input is written again as a package in the prepared folder and checked for form.
    std::ofstream(package, std::ios::binary | std::ios::trunc) << input;
    FLTReportsController::isWellFormedPackage(package);
    manager->removeContentsOfAllPaths();
    return 0;
}

int telemetrySettings(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const QString folder = scratch().filePath(QStringLiteral("telemetry"));
    QDir().mkpath(folder);
    const std::string settingsPath = QFile::encodeName(folder + "/settings.json").toStdString();
    std::ofstream(settingsPath, std::ios::binary | std::ios::trunc) << input;
    // The settings are read from a file in the scratch telemetry folder, overwritten for each
    // input.
    PLNSettings settings(settingsPath);
    settings.appSettings();
    settings.appStatus();
    settings.appNeedsOnboarding();
    settings.appUpdateRequired();
    // The crash settings are made from the dictionary the settings reader kept, so their getters
    // read values the input set.
    const FLTSettings crashSettings(settings.settingsDictionary());
    crashSettings.crashReportingEnabled();
    crashSettings.logBufferSize();
    crashSettings.maxCustomExceptions();
    crashSettings.maxCustomKeys();
    crashSettings.betaSuspendDuration();
    crashSettings.interactivePromptTitle();
    // The same bytes as a property list (the configuration and the defaults store).
    if (const auto value = tel::PlistValue::fromBytes(input)) {
        value->description();
        value->toXml();
    }
    const std::string store = QFile::encodeName(folder + "/store").toStdString();
    QDir().mkpath(QString::fromStdString(store));
    std::ofstream(store + "/FLTUserDefaults.plist", std::ios::binary | std::ios::trunc) << input;
    // Reads the plist written just above from the store folder.
    FLTUserDefaults userDefaults(store);
    userDefaults.dictionaryRepresentation();
    return 0;
}

int analyticsFiles(const std::uint8_t *data, std::size_t size)
{
    const QString folder = scratch().filePath(QStringLiteral("analytics"));
    // The folder is emptied first so files from earlier inputs, or files the clean-up made from
    // them, are not seen again.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // Writes the same bytes under the given name and answers its path in the local file encoding.
    const auto put = [&](const char *name) {
        return QFile::encodeName(
                   writeInput(QStringLiteral("analytics/") + QLatin1String(name), data, size))
            .toStdString();
    };
    const std::string log = put("A.log");
    const std::string gz = put("B.gz");
    const std::string package = put("C.multipartmime");
    const std::string metadata = put("crash_metadata");
    // The clean-up reads, mends or deletes each kind, as at a launch after a crash.
    TLYCleanupFilesOperation cleanup(QFile::encodeName(folder).toStdString(), 100);
    cleanup.main();
    TLYCleanupFilesOperation::repairLog(log);
    TLYCrashMetadata::readSerializedDictionaryFromURL(metadata);
    // With the third argument false, nlohmann answers a discarded value instead of throwing on
    // invalid JSON.
    const auto json = nlohmann::json::parse(std::string(reinterpret_cast<const char *>(data), size),
                                            nullptr, false);
    if (!json.is_discarded()) {
        const TLYSettings settings(json);
        settings.shouldCollectAnalytics();
        settings.maximumPayloadSize();
        settings.maxPendingSendFiles();
        settings.flushInterval();
        settings.samplingRate();
        settings.tallyURL();
    }
    (void)gz;
    (void)package;
    return 0;
}

int svg(const std::uint8_t *data, std::size_t size)
{
    const auto image =
        SVGKImage::imageWithData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!image)
        return 0;
    // Each object of the tree built from the SVG has its bounds worked out.
    const auto tree = (*image)->newVRTree();
    for (const VRObjectRef &object : tree->objects())
        object->bounds();
    return 0;
}

int sequenceOutline(const std::uint8_t *data, std::size_t size)
{
    // Outlines are a few kilobytes; larger inputs only make every layout slower.
    if (size > 64 * 1024)
        return 0;
    const QJsonDocument json = QJsonDocument::fromJson(bytes(data, size));
    if (!json.isObject())
        return 0;
    // The outline dictionary is stored in the drawing, the controller builds its diagram from it,
    // the layout manager draws that diagram into the drawing, and the outline is saved back.
    VRDrawing drawing;
    drawing.setSequenceDic(json.object().toVariantMap());
    QntSequenceDiagramController outline;
    outline.setupWithDrawing(&drawing);
    QntSequenceLayoutManager manager;
    manager.setDiagram(outline.sequenceDiagram());
    manager.performDrawingOnDrawing(&drawing, outline.timelineIdentifiersAndNames(), {});
    outline.saveSequenceToDrawing(&drawing);
    return 0;
}

namespace {

#ifdef QNT_HAS_FUZZED_DATA_PROVIDER
using EditPicker = FuzzedDataProvider;
#else
// Where clang's header is missing: numbers taken from the end of the input as its data provider
// takes them, so the same input plays the same edits.
class EditPicker
{
public:
    // Takes bytes from the end of the input backwards, as the library's provider does for
    // integers, so one input maps to the same numbers with either picker.
    EditPicker(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    std::size_t remaining_bytes() const { return m_size; }
    // One byte is taken per 8 bits the range spans, until the range is covered or the bytes run
    // out, and the result is folded into the range. For 0..9: range is 9, one byte is taken, say
    // 0x2F = 47, then 9 >> 8 is 0 so the loop stops, and 47 % 10 gives 7. With no bytes left the
    // answer is min.
    template <typename T> T ConsumeIntegralInRange(T min, T max)
    {
        const std::uint64_t range = std::uint64_t(max) - std::uint64_t(min);
        std::uint64_t result = 0;
        std::size_t offset = 0;
        while (offset < sizeof(T) * 8 && (range >> offset) > 0 && m_size != 0) {
            --m_size;
            result = (result << 8) | m_data[m_size];
            offset += 8;
        }
        // A full 64-bit range has no range + 1, so the raw bytes are used as they are.
        if (range != std::numeric_limits<std::uint64_t>::max())
            result = result % (range + 1);
        return T(std::uint64_t(min) + result);
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
};
#endif

} // namespace

int edits(const std::uint8_t *data, std::size_t size)
{
    // About a byte or two an edit: a few hundred edits an input at most.
    constexpr int kMostSteps = 400;
    constexpr int kSavedTextEvery = 8;
    // Named bytes so the picker hides the bytes() helper in this function.
    EditPicker bytes(data, size);
    EditSequenceCheck check([&bytes](std::uint32_t bound) {
        // Maps each bound to 0..bound-1, so the check's picks come from the input's bytes.
        return bytes.ConsumeIntegralInRange<std::uint32_t>(0, bound - 1);
    });
    // Saving and reading back costs most of an edit's time: the text is checked every few
    // edits, and every one of them is undone and redone against the texts at the marks.
    check.setSavedTextEvery(kSavedTextEvery);
    // QNT_EDIT_SEQUENCE_PICTURES=0 leaves the pictures out.
    check.setChecksPictures(qEnvironmentVariableIsEmpty("QNT_EDIT_SEQUENCE_PICTURES")
                            || qEnvironmentVariableIntValue("QNT_EDIT_SEQUENCE_PICTURES") != 0);
    bool ok = true;
    // Stops at the first failing check, when the bytes run out or after kMostSteps edits.
    while (ok && bytes.remaining_bytes() > 0 && check.steps() < kMostSteps)
        ok = check.step();
    if (ok)
        ok = check.undoToMarkAndBack();
    // The edits played in this process, told every 10,000, for the length of a long run.
    static std::uint64_t played = 0;
    // Prints when this input's steps carry the total past a multiple of 10,000: with 9,990 played
    // and 25 steps, 10,015 / 10,000 is 1 against 0, so "edits: 10015 played" is printed.
    if ((played + std::uint64_t(check.steps())) / 10000 > played / 10000)
        std::fprintf(stderr, "edits: %llu played\n",
                     static_cast<unsigned long long>(played + std::uint64_t(check.steps())));
    played += std::uint64_t(check.steps());
    if (!ok) {
        // The failure text, with the edits played, goes out before the abort, so the crashing
        // input comes with what it did.
        std::fprintf(stderr, "%s\n", check.failure().toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}

} // namespace qnt::fuzz
