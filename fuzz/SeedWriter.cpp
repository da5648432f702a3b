// qnt_fuzz_seeds <corpus folder>: writes the seed corpus of every fuzz target with our own
// writers, one folder per target, so the fuzzers start from files the application makes.

#include "framework/archive/VRArchiver.h"
#include "framework/archive/VRPasteboardInfo.h"
#include "framework/base/VRConstants.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRImageShape.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/model/VRTextShape.h"
#include "framework/notations/QntImportFromGraffle.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/VRGradient.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRStyleRegistry.h"
#include "framework/undo/VRUndoManager.h"
#include "library/QntImagesBankController.h"
#include "platform/KeyedArchiver.h"
#include "platform/UserDefaults.h"
#include "telemetry/TallyKit/TLYCompressLogOperation.h"
#include "telemetry/TallyKit/TLYCustomEvent.h"
#include "telemetry/TallyKit/TLYPackageLogOperation.h"
#include "telemetry/TallyKit/TLYWriteEventOperation.h"
#include "telemetry/core/FLTUserDefaults.h"
#include "telemetry/crash/FLTFile.h"
#include "telemetry/platform/PlistValue.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>

namespace {

QString g_corpus;

// Writes one seed as <corpus>/<target>/<name> and creates the target folder when needed. The
// target names here must match the fuzz targets' names, since each target reads its corpus from
// the folder of its name. Truncate replaces any seed of the same name from an earlier run. If the
// file cannot be opened or fewer bytes are written than given, the whole run ends with status 1.
void put(const char *target, const char *name, const QByteArray &data)
{
    const QString folder = g_corpus + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

// Gives an empty array when the file cannot be opened. put still writes that as an empty seed,
// because writing zero bytes matches the size of zero.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a fresh list each call of seven objects, one of each kind the writers store: a styled and
// named rectangle, an oval, a cubic path, a text with non-ASCII letters, a small image, a group of
// two rectangles and an element. The element gets a copy of the rectangle, so the list holds the
// rectangle twice: once on its own and once inside the element.
VRObjectList someObjects()
{
    auto rect = VRDrawableShape::shapeWithRect(QRectF(10, 10, 120, 60));
    rect->setStyle(VRStyle::styleWithFillColour(QColor(200, 220, 255), QColor(0, 0, 90), 2));
    rect->setString(QStringLiteral("Box"), QStringLiteral("name"));
    auto oval = VRDrawableShape::shapeWithRect(QRectF(150, 10, 80, 80),
                                               VRDrawableShape::unitOvalAtOrigin());
    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(30, 40, 60, -20, 90, 30);
    auto path = VRDrawablePath::drawablePathWithBezierPath(curve);
    auto text = std::make_shared<VRTextShape>();
    text->setString(QStringLiteral("Text ünïcode"));
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(Qt::darkMagenta);
    auto image = std::make_shared<VRImageShape>(picture);
    image->setLocation(QPointF(300, 40));
    auto group =
        VRShapeGroup::groupWithObjects({VRDrawableShape::shapeWithRect(QRectF(0, 200, 40, 40)),
                                        VRDrawableShape::shapeWithRect(QRectF(50, 200, 40, 40))});
    auto element =
        QntElement::createWithObjects({rect->copy()}, QStringLiteral("SEED1"), QSizeF(120, 60));
    return {rect, oval, path, text, image, group, element};
}

// Makes two document seeds: an empty drawing, and one holding the sample objects on its active
// object layer.
void documents()
{
    VRDrawing empty;
    put("document", "empty.quintora", VRArchiver::documentData(empty));
    VRDrawing drawing;
    // Undo registration is turned off, so adding the objects is not recorded as an undoable edit.
    drawing.undoManager()->disableUndoRegistration();
    drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObjectsFromArray(someObjects());
    put("document", "objects.quintora", VRArchiver::documentData(drawing));
}

// Makes the three kinds of pasteboard seed the pasteboard target reads: the archived objects, the
// pasteboard summary and a style. The last two are taken from QMimeData under their pasteboard
// types, so the seeds are the exact bytes a paste would find.
void pasteboards()
{
    const VRObjectList objects = someObjects();
    put("pasteboard", "objects.json", VRArchiver::objectsData(objects));
    QMimeData mime;
    VRPasteboardInfo::pasteboardInfoForObjects(objects).writeToPasteboard(&mime);
    put("pasteboard", "info.json", mime.data(kVRPasteboardInfoType));
    const VRStyleRef style = VRStyle::styleWithFillColour(Qt::yellow, Qt::black, 3);
    QMimeData styleMime;
    style->copyToPasteboard(&styleMime);
    put("pasteboard", "style.json", styleMime.data(kVRRasterizerPasteboardType));
}

// Writes a stencil with two sheets as a .graffle folder and keeps only its stencil.plist. It then
// writes a one-sheet stencil as a single .gstencil file and keeps the whole file. A seed is
// written only when its stencil was written successfully; a failure is skipped without a message.
void stencils(const QString &scratch)
{
    const VRObjectList objects = someObjects();
    const QString folder = scratch + QStringLiteral("/Seed.graffle");
    if (QntImportFromGraffle::writeStencil(
            folder, {{QStringLiteral("One"), objects}, {QStringLiteral("Two"), {objects.first()}}})
            .ok())
        put("stencil", "sheets.plist", readAll(folder + QStringLiteral("/stencil.plist")));
    const QString compressed = scratch + QStringLiteral("/Seed.gstencil");
    if (QntImportFromGraffle::writeStencil(compressed, {{QStringLiteral("Only"), objects}}).ok())
        put("stencil", "compressed.gstencil", readAll(compressed));
}

// The edits target's bytes only pick edits: a few fixed runs of bytes of several lengths.
void editSequences()
{
    // A 64-bit linear congruential generator starting from a fixed 58, so every run writes the
    // same bytes. Its multiplier and increment are Knuth's MMIX constants, and the unsigned
    // arithmetic wraps modulo 2^64.
    std::uint64_t state = 58;
    for (int k = 0; k < 4; ++k) {
        QByteArray bytes;
        // With k from 0 to 3, the seeds are 64, 128, 192 and 256 bytes long.
        for (int n = 0; n < 64 * (k + 1); ++n) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top byte of the state is taken. With a power-of-two modulus the low bits repeat
            // quickly (the lowest bit just alternates), while the high bits vary far more.
            bytes.append(char(state >> 56));
        }
        put("edits", QStringLiteral("seed-%1").arg(k).toLatin1().constData(), bytes);
    }
}

// Writes three gradient files: the default gradient, the aqua gradient, and a two-colour gradient.
// The two-colour one starts with alpha 40, so a translucent colour is stored as well.
void gradients()
{
    put("gradient", "default.gradient", VRGradient::defaultGradient()->fileRepresentation());
    put("gradient", "aqua.gradient", VRGradient::aquaNormalGradient()->fileRepresentation());
    put("gradient", "two.gradient",
        VRGradient::gradientWithStartingColor(QColor(10, 20, 30, 40), Qt::white)
            ->fileRepresentation());
}

// Registers the standard styles in the shared registry, writes the registry as a .styles file and
// reads it back. The registry is reset afterwards, so the registered styles do not stay behind.
void styleLibraries(const QString &scratch)
{
    const QString path = scratch + QStringLiteral("/Seed.styles");
    for (const VRStyleRef &style : VRStyleRegistry::standardStyles())
        VRStyleRegistry::registerStyle(style);
    if (VRStyleRegistry::sharedStyleRegistry().writeToFile(path, true).ok())
        put("styles", "standard.styles", readAll(path));
    VRStyleRegistry::resetRegistry();
}

// Stores one value of each property-list kind: integer, real, boolean, a string with umlauts, data
// containing a zero byte and 0xfe, a UTC date, and a dictionary holding a list of mixed types.
void userDefaults(const QString &scratch)
{
    const QString path = scratch + QStringLiteral("/Quintora.plist");
    {
        // This inner block ends the UserDefaults object after synchronize, before the file is read
        // back.
        UserDefaults defaults(path);
        defaults.setInteger(14, QStringLiteral("Integer"));
        defaults.setDouble(14.5, QStringLiteral("Real"));
        defaults.setBool(true, QStringLiteral("Flag"));
        defaults.setObject(QStringLiteral("Grüße"), QStringLiteral("Text"));
        defaults.setObject(QByteArray("\x00\x01\xfe", 3), QStringLiteral("Data"));
        defaults.setObject(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc()),
                           QStringLiteral("Date"));
        defaults.setObject(QVariantMap{{QStringLiteral("list"), QVariantList{1, 2.5, false}}},
                           QStringLiteral("Nested"));
        defaults.synchronize();
    }
    put("defaults", "Quintora.plist", readAll(path));
    // A stored element style, with its archived colour and font.
    const QString styles = scratch + QStringLiteral("/StoredStyles.plist");
    {
        UserDefaults defaults(styles);
        // Stores an element style the way the defaults target expects it. The colour and the font
        // are keyed-archiver data, and each sits beside a plain number for its width or size.
        defaults.setObject(
            QVariantMap{
                {QStringLiteral("kQntCustomNotationElementContourColor"),
                 KeyedArchiver::archivedDataWithColor(QColor(200, 10, 20, 128))},
                {QStringLiteral("kQntCustomNotationElementContouWidth"), 5.0},
                {QStringLiteral("kQntNotationElementTextFont"),
                 KeyedArchiver::archivedDataWithFont(QFont(QStringLiteral("Courier"), 18))},
                {QStringLiteral("kQntNotationElementTextFontSize"), 18.0},
            },
            QStringLiteral("kQntCustomNotationDefaultElement"));
        defaults.synchronize();
    }
    put("defaults", "StoredStyles.plist", readAll(styles));
}

void notations(const QString &scratch)
{
    // On success, the import's value is the path of the new notation database, and that file is
    // used as the seed.
    const auto imported =
        QntNotation::importIntoDB(QStringLiteral("Seed Notation"), someObjects(), QByteArray(), {});
    if (imported.ok())
        put("notation", "imported.qntnotation", readAll(imported.value()));
    Q_UNUSED(scratch)
}

void imageBanks(const QString &scratch)
{
    const QString bankPath = QntImagesBankController::imageBankFilePath();
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    // If the bank cannot be set up, neither the image-bank seeds nor the picture seeds are
    // written.
    if (!bank.initImageBank())
        return;
    put("image_bank", "empty.db", readAll(bankPath));
    // The pictures use two pixel formats, ARGB with alpha and RGB without. QImage::save picks PNG,
    // JPEG or BMP from each file's suffix.
    QImage sky(24, 16, QImage::Format_ARGB32);
    sky.fill(QColor(90, 160, 230));
    QImage sea(16, 24, QImage::Format_RGB32);
    sea.fill(QColor(20, 60, 120));
    const QString png = scratch + QStringLiteral("/sky.png");
    const QString jpeg = scratch + QStringLiteral("/sea.jpg");
    const QString bmp = scratch + QStringLiteral("/sand.bmp");
    sky.save(png);
    sea.save(jpeg);
    sea.save(bmp);
    // Only the PNG and the JPEG go into the bank. The BMP only seeds the picture target.
    bank.addElementWithPath(png);
    bank.addElementWithPath(jpeg);
    put("image_bank", "two-pictures.db", readAll(bankPath));
    put("image_bank_picture", "sky.png", readAll(png));
    put("image_bank_picture", "sea.jpg", readAll(jpeg));
    put("image_bank_picture", "sand.bmp", readAll(bmp));
    // The first 60 bytes of the PNG make a truncated file, so the picture target also starts from
    // a file it should refuse.
    put("image_bank_picture", "cut-short.png", readAll(png).left(60));
}

void records(const QString &scratch)
{
    const QByteArray path = QFile::encodeName(scratch + QStringLiteral("/seed.fltrecord"));
    FLTFile file;
    // If the record file cannot be created, no record seed is written.
    if (!FLTFileInitWithPath(&file, path.constData(), true))
        return;
    // Writes three sections. The first is a hash mixing a string with quotes, an integer, a
    // boolean and a hex-encoded string with non-ASCII text and a newline. The second is a
    // key/value hash. The third is an array mixing an integer and a string.
    FLTFileWriteSectionStart(&file, "identity");
    FLTFileWriteHashStart(&file);
    FLTFileWriteHashEntryString(&file, "generator", "Quintora \"seed\"");
    FLTFileWriteHashEntryUInt64(&file, "started_at", 1700000000);
    FLTFileWriteHashEntryBoolean(&file, "beta", false);
    FLTFileWriteHashEntryHexEncodedString(&file, "message", "héllo\nworld");
    FLTFileWriteHashEnd(&file);
    FLTFileWriteSectionEnd(&file);
    FLTFileWriteSectionStart(&file, "kv");
    FLTFileWriteHashStart(&file);
    FLTFileWriteHashEntryHexEncodedString(&file, "key", "colour");
    FLTFileWriteHashEntryHexEncodedString(&file, "value", "blue");
    FLTFileWriteHashEnd(&file);
    FLTFileWriteSectionEnd(&file);
    FLTFileWriteSectionStart(&file, "threads");
    FLTFileWriteArrayStart(&file);
    FLTFileWriteArrayEntryUInt64(&file, 42);
    FLTFileWriteArrayEntryString(&file, "main");
    FLTFileWriteArrayEnd(&file);
    FLTFileWriteSectionEnd(&file);
    FLTFileClose(&file);
    put("record", "seed.fltrecord", readAll(QString::fromLocal8Bit(path)));
}

void telemetrySettings(const QString &scratch)
{
    // Settings JSON in the sections the settings reader takes: app, features, session, beta and
    // prompt.
    put("telemetry_settings", "settings.json",
        R"({"app":{"status":"activated","update_required":false},)"
        R"("features":{"collect_reports":true,"collect_logged_exceptions":true,)"
        R"("prompt_enabled":false},"session":{"log_buffer_size":65536,)"
        R"("max_custom_exception_events":16,"max_custom_key_value_pairs":16},)"
        R"("beta":{"update_suspend_duration":604800},)"
        R"("prompt":{"title":"Crash","message":"Send it?"}})");
    // An Info.plist whose nested Faultline dictionary holds a boolean, an integer and a real,
    // written as XML.
    const tel::PlistValue info(tel::PlistValue::Dictionary{
        {"CFBundleIdentifier", tel::PlistValue(std::string("org.quintora.Quintora"))},
        {"CFBundleVersion", tel::PlistValue(std::string("1"))},
        {"Faultline", tel::PlistValue(tel::PlistValue::Dictionary{
                          {"collect_reports", tel::PlistValue(true)},
                          {"log_buffer_size", tel::PlistValue(std::int64_t{4096})},
                          {"ratio", tel::PlistValue(0.25)}})}});
    put("telemetry_settings", "Info.plist", QByteArray::fromStdString(info.toXml()));
    const std::string store = QFile::encodeName(scratch + QStringLiteral("/store")).toStdString();
    QDir().mkpath(QString::fromStdString(store));
    {
        // This block ends the defaults store after synchronize, before its FLTUserDefaults.plist
        // is read from the store folder.
        FLTUserDefaults defaults(store);
        defaults.setString("value", "key");
        defaults.setBool(true, "flag");
        defaults.synchronize();
    }
    put("telemetry_settings", "FLTUserDefaults.plist",
        readAll(QString::fromStdString(store + "/FLTUserDefaults.plist")));
}

void analyticsFiles(const QString &scratch)
{
    const std::string folder = QFile::encodeName(scratch + QStringLiteral("/events")).toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    TLYMetadata::Fields fields;
    fields.APIKey = "key";
    fields.sessionId = "session";
    fields.installationId = "install";
    const auto metadata = std::make_shared<TLYMetadata>(fields, std::string("2:beta"));
    const std::string log = folder + "/A.log";
    // Each step reads the file the step before it wrote: an event goes into A.log, A.log is
    // compressed to A.gz, and A.gz is packaged into C.multipartmime. Reordering these calls would
    // leave a step without its input.
    TLYWriteEventOperation(std::make_shared<TLYCustomEvent>(
                               "opened", nlohmann::ordered_json{{"kind", "flowchart"}, {"n", 3}}),
                           metadata, log)
        .main();
    put("analytics_files", "event.log", readAll(QString::fromStdString(log)));
    TLYCompressLogOperation(log, folder + "/A.gz").main();
    put("analytics_files", "event.gz", readAll(QString::fromStdString(folder + "/A.gz")));
    TLYPackageLogOperation(folder + "/A.gz", folder + "/C.multipartmime", "C").main();
    put("analytics_files", "package.multipartmime",
        readAll(QString::fromStdString(folder + "/C.multipartmime")));
    // The launch metadata is dumped as JSON with a start time of 1, as the stored launch metadata
    // would be kept.
    put("analytics_files", "crash_metadata",
        QByteArray::fromStdString(metadata->dictionaryRepresentationWithStartTime(1)->dump()));
    // Analytics settings whose upload URL points at the loopback address.
    put("analytics_files", "settings.json",
        R"({"features":{"collect_analytics":true},"analytics":{"url":"https://127.0.0.1/spi/v2/events",)"
        R"("max_byte_size_per_file":8000,"max_pending_send_file_count":100,"flush_interval_secs":600,)"
        R"("sampling_rate":2,"forward_to_beacon_analytics":true}})");
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the corpus folder, is accepted; anything else prints the usage and
    // returns 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // The scratch folder and everything in it are deleted when the QTemporaryDir is destroyed at
    // the end of main.
    QTemporaryDir scratch;
    const QByteArray home = QFile::encodeName(scratch.filePath(QStringLiteral("home")));
    // HOME and the XDG folders are moved into the scratch folder before the application object
    // exists. That way the writers that use the user's folders, such as the defaults and the image
    // bank, write there and not into the real home.
    setenv("HOME", home.constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
    // The offscreen platform lets QApplication start without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    g_corpus = QString::fromLocal8Bit(argv[1]);
    // The writers do not depend on each other's output. Each one either writes its seeds or skips
    // those it could not make, except that put ends the run on a failed write.
    documents();
    pasteboards();
    stencils(scratch.path());
    gradients();
    styleLibraries(scratch.path());
    userDefaults(scratch.path());
    notations(scratch.path());
    imageBanks(scratch.path());
    records(scratch.path());
    telemetrySettings(scratch.path());
    analyticsFiles(scratch.path());
    editSequences();
    return 0;
}
