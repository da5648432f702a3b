/*
 * Compiles a folder of notation JSON sources into notation databases, one per source. compileAll
 * reads every *.json with the lib subfolder beside them, refuses two sources that write the same
 * file or define the same element id, and only then writes anything. write builds each database in
 * a temporary file beside its target, fills the schema and all tables in one transaction, and
 * renames the file into place only after a commit. A failure stops at the first bad source or
 * database; databases already written stay.
 */
#include "framework/notations/QntNotationCompiler.h"

#include "framework/notations/FMDatabase.h"
#include "framework/notations/QntNotation.h"
#include "framework/notations/QntNotationElementBuilder.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdio>

QStringList QntNotationCompiler::sourceFiles(const QString &sourceFolder)
{
    QStringList files;
    const QDir dir(sourceFolder);
    // Files only, sorted by name, so the lib subfolder is skipped and sources are read and written
    // in a fixed order.
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

VRResult<QStringList> QntNotationCompiler::compileAll(const QString &sourceFolder,
                                                      const QString &outputFolder)
{
    auto fail = [](const QString &message) -> VRResult<QStringList> { return VRError{message}; };
    const QString library = sourceFolder + QStringLiteral("/lib");
    QList<QntNotationSource> sources;
    // Checked across all sources; ids of the output files are checked in files, which maps each
    // output file to the source that writes it.
    QHash<QString, QString> owners; // element id → notation file
    QHash<QString, QString> files;
    for (const QString &path : sourceFiles(sourceFolder)) {
        auto source = QntNotationSource::read(path, library);
        if (!source)
            return fail(source.errorMessage());
        // E.g. a.json and b.json both naming Flow.db fail here before any database is written.
        if (files.contains(source->file))
            return fail(QStringLiteral("%1 and %2 both write %3")
                            .arg(files.value(source->file), path, source->file));
        files.insert(source->file, path);
        for (const auto &element : std::as_const(source->elements)) {
            // Tools are found by bare element id, so ids are unique across notations; only the
            // table and the decorator element are the same in every notation.
            if (element.id == QLatin1String("e100TABLE") || element.id == QLatin1String("e52"))
                continue;
            if (owners.contains(element.id))
                return fail(QStringLiteral("element id %1 is defined by %2 and %3")
                                .arg(element.id, owners.value(element.id), source->file));
            owners.insert(element.id, source->file);
        }
        sources.append(*source);
    }
    // Fails before the output folder is touched.
    if (sources.isEmpty())
        return fail(QStringLiteral("no notation sources in %1").arg(sourceFolder));
    // What an earlier compilation cut short left in the folder goes first.
    AtomicFile::removeLeftoversIn(outputFolder);
    QStringList written;
    for (const QntNotationSource &source : std::as_const(sources)) {
        const QString target = outputFolder + QLatin1Char('/') + source.file;
        if (const VRResult<void> wrote = write(source, target); !wrote)
            return fail(wrote.errorMessage());
        written << target;
    }
    return written;
}

VRResult<void> QntNotationCompiler::write(const QntNotationSource &source,
                                          const QString &databasePath)
{
    // Every failure names the source it came from.
    auto fail = [&](const QString &message) -> VRResult<void> {
        return VRError{QStringLiteral("%1: %2").arg(source.sourcePath, message)};
    };
    if (!QDir().mkpath(QFileInfo(databasePath).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(databasePath));
    // Built beside the target and renamed over it; one cut short is a leftover the clean-up
    // knows.
    AtomicFile::Temporary file(databasePath);
    // An empty path means no temporary could be made; its error says why.
    if (file.path().isEmpty())
        return fail(QStringLiteral("cannot write %1: %2").arg(databasePath, file.error()));
    const QString temporary = file.path();
    bool ok = true;
    QString error;
    {
        // Scoped so the connection is closed and gone before file.commit() renames the file.
        FMDatabase db(temporary);
        ok = db.openWithFlags(FMDatabase::OpenReadWrite | FMDatabase::OpenCreate);
        if (ok) {
            const VRResult<void> schema = QntNotation::createSchema(db);
            ok = schema.ok();
            error = schema.errorMessage();
        }
        // The schema is created outside the transaction; a failed schema leaves ok false, so no
        // transaction begins.
        ok = ok && db.beginTransaction();
        // Once ok is false each later exec does nothing, so the first error is the one reported.
        auto exec = [&](const QString &sql, const QVariantList &args) {
            if (ok && !db.executeUpdate(sql, args)) {
                ok = false;
                error = db.lastErrorMessage();
            }
        };
        QVariantMap params = source.stringParams;
        // A source that says nothing makes a notation that is not editable.
        if (!params.contains(QStringLiteral("Editable")))
            params.insert(QStringLiteral("Editable"), QStringLiteral("NO"));
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            exec(QStringLiteral("INSERT INTO StringParams (Key, Value) VALUES (?, ?)"),
                 {it.key(), it.value().toString()});

        // Scheme order numbers start at 1; item index and item id are both the position from 0.
        int order = 1;
        for (const auto &scheme : source.schemes) {
            exec(QStringLiteral(
                     "INSERT INTO ColorSchemes (Id, Name, IconColor, IsDefault, OrderNumber) "
                     "VALUES (?, ?, ?, ?, ?)"),
                 {scheme.id, scheme.name, scheme.iconColour, scheme.isDefault ? 1 : 0, order++});
            const QList<std::pair<QString, const QList<QntNotationSource::ColourItem> *>> groups{
                {QStringLiteral("ColorSchemeItemsFill"), &scheme.fill},
                {QStringLiteral("ColorSchemeItemsStroke"), &scheme.stroke},
                {QStringLiteral("ColorSchemeItemsGradientStops"), &scheme.gradientStops},
                {QStringLiteral("ColorSchemeItemsText"), &scheme.text},
            };
            for (const auto &[table, items] : groups) {
                for (int i = 0; i < items->size(); ++i) {
                    const auto &item = items->at(i);
                    // The table name goes in through arg because placeholders bind only values.
                    exec(QStringLiteral(
                             "INSERT INTO %1 (ColorSchemeId, ItemIndex, ItemId, Color, Alpha, "
                             "Comment, TableCellBackgroundColor, TableGridColor, IsDefault) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                             .arg(table),
                         {scheme.id, i, i, item.colour, item.alpha, item.comment,
                          item.tableCell ? QStringLiteral("YES") : QStringLiteral("NO"),
                          item.tableGrid ? QStringLiteral("YES") : QStringLiteral("NO"),
                          item.isDefault ? QStringLiteral("YES") : QStringLiteral("NO")});
                }
            }
        }

        // The first scheme flagged default, else the first listed; elements and the icon are built
        // with it.
        const qint64 defaultScheme = [&] {
            for (const auto &scheme : source.schemes) {
                if (scheme.isDefault)
                    return scheme.id;
            }
            return source.schemes.first().id;
        }();
        // One counter per list, from 1: two "Shapes" elements and one "Text" element get 1, 2 and
        // 1.
        QHash<QString, int> orderInList;
        for (const auto &element : source.elements) {
            if (!ok)
                break;
            const VRResult<QByteArray> data = QntNotationElementBuilder::elementData(
                element, source, defaultScheme, databasePath);
            if (!data) {
                ok = false;
                error = QStringLiteral("element %1: %2").arg(element.id, data.errorMessage());
                break;
            }
            // Imported elements carry only id and data: no list, order or title.
            if (element.imported) {
                exec(QStringLiteral("INSERT INTO ImportedElements (ID, Data) VALUES (?, ?)"),
                     {element.id, *data});
            } else {
                // A negative direction is stored as NULL.
                exec(QStringLiteral(
                         "INSERT INTO Elements (ID, List, OrderNumber, Title, Tooltip, "
                         "Direction, ProportionalResize, Data) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {element.id, element.list, ++orderInList[element.list], element.title,
                      element.tooltip,
                      element.direction < 0 ? QVariant() : QVariant(element.direction),
                      element.proportional ? 1 : 0, *data});
            }
        }

        // The styled connector, drawn from the shaft style alone, is always the first type.
        bool hasStyled = false;
        for (const auto &connector : source.connectors)
            hasStyled = hasStyled || connector.id == QLatin1String("VRStyledConnector");
        // Inserted with order 0 only when the source lacks it; a source that defines it gives it
        // its own place from 1.
        if (!hasStyled)
            exec(QStringLiteral(
                     "INSERT INTO Connectors (ID, Kind, OrderNumber, Title, Thickness, IsDefault) "
                     "VALUES (?, 2, 0, ?, ?, 0)"),
                 {QStringLiteral("VRStyledConnector"), QStringLiteral("Styled Connector"), 1.5});
        order = 1;
        for (const auto &connector : source.connectors) {
            exec(QStringLiteral(
                     "INSERT INTO Connectors (ID, Kind, OrderNumber, Title, Thickness, IsDefault) "
                     "VALUES (?, ?, ?, ?, ?, ?)"),
                 {connector.id, connector.kind, order++, connector.title, connector.thickness,
                  connector.isDefault ? 1 : 0});
            // Arrowhead order restarts at 1 for each connector.
            int headOrder = 1;
            for (const auto &head : connector.arrowheads)
                exec(QStringLiteral(
                         "INSERT INTO Arrowheads (ConnectorID, ElementID, Present, Placement, "
                         "IsDefaultStart, IsDefaultEnd, LengthKind, OrderNumber) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {connector.id, head.elementId, head.present ? 1 : 0, head.placement,
                      head.defaultStart ? 1 : 0, head.defaultEnd ? 1 : 0, head.lengthKind,
                      headOrder++});
        }
        for (auto it = source.paletteColours.cbegin(); it != source.paletteColours.cend(); ++it) {
            // Each palette kind numbers its colours from 1.
            int position = 1;
            for (const QString &colour : it.value())
                exec(QStringLiteral(
                         "INSERT INTO PaletteColors (Kind, OrderNumber, Color) VALUES (?, ?, ?)"),
                     {it.key(), position++, colour});
        }
        if (ok && !source.iconElement.isEmpty()) {
            for (const auto &element : source.elements) {
                if (element.id != source.iconElement)
                    continue;
                const QByteArray icon = QntNotationElementBuilder::iconData(
                    element, source, defaultScheme, databasePath);
                // An element that yields no icon data leaves the notation without a notationIcon
                // row.
                if (!icon.isEmpty())
                    exec(QStringLiteral("INSERT INTO BlobParams (Key, Value) VALUES (?, ?)"),
                         {QStringLiteral("notationIcon"), icon});
            }
        }
        if (ok && !db.commit()) {
            ok = false;
            error = db.lastErrorMessage();
        }
        // A failure that set no message, such as beginTransaction, takes the database's own.
        if (!ok && error.isEmpty())
            error = db.lastErrorMessage();
        if (!ok)
            db.rollback();
        // Closed before the rename, on success and failure alike.
        db.close();
    }
    if (!ok)
        return fail(error);
    // Renames the finished file over the target; on an error the target keeps its earlier content.
    if (const auto failed = file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(databasePath, *failed));
    return {};
}
