/*
 * Reads and writes drawings and copied sets of objects as JSON text, and checks size and bracket
 * nesting before any parsing. Writing renders the imported elements, the sequence dictionaries and
 * the metadata apart first, so objects and styles are numbered in a fixed order. The drawing
 * record then goes out in key order, and the images and styles tables follow once every object has
 * been written. Reading checks the root's format and version, reads the styles, then reads the
 * drawing record through readPage, readLayers, readNotationAndRouter and readTagsAndDictionaries,
 * each stopping at the reader's first failure. References are then resolved, styles updated and
 * connectors routed. Large files may be parsed in parts on worker threads; if that fails, the
 * whole text is parsed again.
 */
#include "framework/archive/VRArchiver.h"

#include "framework/archive/VRArchiveParser.h"
#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRArchiveWriter.h"
#include "framework/archive/VRArchiveWriterMemory.h"
#include "framework/archive/VRJsonStreamWriter.h"
#include "framework/model/QntConnector.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRGuideLayer.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/undo/VRUndoManager.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

#include <atomic>
#include <optional>

namespace {

// Stored in the root's "format" field; checkRoot needs an exact match, so a drawing file is
// refused where objects are expected, and an objects file where a drawing is expected.
const QString kDrawingFormat = QStringLiteral("quintora.drawing");
const QString kObjectsFormat = QStringLiteral("quintora.objects");
// The drawing's record in the document, and where the errors found in it are.
const QString kDrawingPath = QStringLiteral("drawing");
// Holds an override of the size limit; maximumFileSize uses kMaximumFileSize while it is 0. The
// setter clamps negative values to 0, so a stored value is either 0 or positive.
std::atomic<qint64> g_maximumFileSize{0}; // 0: kMaximumFileSize

// The deepest bracket nesting of JSON text, strings skipped; stops early past the limit.
int nestingDepth(const QByteArray &data, int limit)
{
    // depth counts the brackets open at this point; deepest is the most that were open at once.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : data) {
        // Brackets inside strings do not count. escaped remembers a backslash so that \" does not
        // close the string: the text "a\"[b" leaves the depth at 0.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // With limit 2, the text [[{}]] returns 3 at its third bracket without scanning the
            // rest, which is enough for parse to refuse it.
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if (c == '}' || c == ']') {
            // Only the depth is measured here; whether the brackets balance is left to the JSON
            // parser that runs afterwards.
            --depth;
        }
    }
    return deepest;
}

// How many records reading the document takes: its styles and the objects of its layers.
qsizetype recordCount(const QJsonObject &root, VRArchiveParser *parts)
{
    // A missing drawing record or layers array gives an empty array, so only the styles are
    // counted.
    const QJsonArray layers =
        root.value(QLatin1String("drawing")).toObject().value(QLatin1String("layers")).toArray();
    // When the text was parsed in parts, the counts come from the parser's record sources, and a
    // layer without a source adds nothing.
    if (parts) {
        qsizetype count = parts->styles() ? parts->styles()->size() : 0;
        for (qsizetype i = 0; i < layers.size(); ++i) {
            if (VRRecordSource *objects = parts->objectsOfLayer(i))
                count += objects->size();
        }
        return count;
    }
    // Without parts, every count comes from arrays in the root; a value that is missing or is not
    // an array counts as 0.
    qsizetype count = root.value(QLatin1String("styles")).toArray().size();
    for (const QJsonValue &layer : layers)
        count += layer.toObject().value(QLatin1String("objects")).toArray().size();
    return count;
}

// Margins are kept as four non-negative numbers within the coordinate limit.
bool readMargins(VRArchiveReader &reader, const QJsonArray &values, const QString &path,
                 double (&m)[4])
{
    // The length test runs at each index, so an array of the wrong length fails at index 0. m is
    // filled only up to the entry that fails.
    for (int i = 0; i < 4; ++i) {
        const QJsonValue v = values.at(i);
        // Refuses non-numbers, NaN and infinity, negative values, and values above
        // kMaximumCoordinate; every failure is reported at the same path.
        if (values.size() != 4 || !v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < 0
            || v.toDouble() > VRArchiveReader::kMaximumCoordinate) {
            reader.fail(path, VRArchiveReader::typeError("four non-negative numbers"));
            return false;
        }
        m[i] = v.toDouble();
    }
    return true;
}

// Writes one layer record with keys in alphabetical order: class, layoutParams, locked, name,
// objects, print, selection, selectionColour, visible. The fields of owner layers and drawing
// layers appear only for those kinds.
void writeLayer(VRJsonStreamWriter &r, const VRLayer &layer, VRArchiveWriter &writer)
{
    // The fields go out in key order, as the record is kept: a record written out of order is
    // sorted when it ends, which would copy the layer's objects once more.
    const auto *owner = layer.isKindOf<VRObjectOwnerLayer>()
                            ? static_cast<const VRObjectOwnerLayer *>(&layer)
                            : nullptr;
    // Each pointer stays null when the layer is not of that kind, and the fields that depend on it
    // are then left out.
    const auto *drawingLayer = layer.isKindOf<VRObjectDrawingLayer>()
                                   ? static_cast<const VRObjectDrawingLayer *>(&layer)
                                   : nullptr;
    r.beginObject();
    r.keysInOrder();
    r.insert("class", layer.className());
    // Parameters refer to no object: writing them before the objects numbers nothing.
    VRJsonStreamWriter layoutParams;
    if (drawingLayer) {
        VRArchiveWriter::writeMap(layoutParams, drawingLayer->layoutParams(), &writer);
        r.key(QLatin1String("layoutParams"));
        // The map's text is spliced in as it is, not parsed again.
        r.rawValue(layoutParams.text());
    }
    r.insert("locked", layer.isLocked());
    r.insert("name", layer.name());
    if (owner) {
        r.key(QLatin1String("objects"));
        // The objects are written through the same writer as the rest of the document, so their
        // uids and styles share the document's numbering.
        writer.writeObjectsInParts(r, owner->objects());
    }
    r.insert("print", layer.shouldDrawToPrinter());
    if (drawingLayer) {
        r.beginArray("selection");
        for (const auto &o : drawingLayer->selection())
            r.value(writer.uidOf(o.get()));
        r.end();
        const QColor c = drawingLayer->selectionColour();
        // An invalid colour is written as null, which readLayer's readColour call takes in place
        // of a colour.
        if (c.isValid())
            r.insert("selectionColour", VRArchiveWriter::colour(c));
        else
            r.insert("selectionColour", nullptr);
    }
    r.insert("visible", layer.isVisible());
    r.end();
}

// `objects` holds the layer's object records when they were parsed apart from its record.
VRLayerRef readLayer(const QJsonValue &value, VRArchiveReader &reader, const QString &path,
                     VRRecordSource *objects)
{
    // Any failure is recorded in the reader and null is returned; the callers stop at the first
    // null.
    if (!value.isObject()) {
        reader.fail(path, VRArchiveReader::typeError("a layer record"));
        return nullptr;
    }
    const QJsonObject r = value.toObject();
    QString className;
    if (!reader.readString(r, QStringLiteral("class"), path, className, true))
        return nullptr;
    const VRClassInfo *info = VRClassInfo::byName(className);
    // The class must be known, creatable and derived from VRLayer. The name in the message is cut
    // to 80 characters, so a huge string cannot swell the error text.
    if (!info || !info->create || !info->isSubclassOf(VRLayer::staticClass())) {
        reader.fail(path + QStringLiteral(".class"),
                    QStringLiteral("unknown layer class \"%1\"").arg(className.left(80)));
        return nullptr;
    }
    auto layer = std::static_pointer_cast<VRLayer>(info->create());
    // The defaults come from a freshly created layer of that class, so an absent name or print
    // field keeps the class's value. visible defaults to true and locked to false.
    QString name = layer->name();
    bool visible = true, locked = false, print = layer->shouldDrawToPrinter();
    if (!reader.readString(r, QStringLiteral("name"), path, name)
        || !reader.readBool(r, QStringLiteral("visible"), path, visible)
        || !reader.readBool(r, QStringLiteral("locked"), path, locked)
        || !reader.readBool(r, QStringLiteral("print"), path, print))
        return nullptr;
    layer->setName(name);
    layer->setVisible(visible);
    layer->setLocked(locked);
    layer->setShouldDrawToPrinter(print);
    if (layer->isKindOf<VRObjectOwnerLayer>()) {
        auto &owner = static_cast<VRObjectOwnerLayer &>(*layer);
        const QString objectsPath = path + QStringLiteral(".objects");
        // Objects come from the parser's source for this layer when the text was parsed in parts,
        // and from the record's own objects array otherwise.
        const VRObjectList read =
            objects ? reader.readObjects(*objects, objectsPath)
                    : reader.readObjects(r.value(QStringLiteral("objects")), objectsPath);
        // readObjects returns a list rather than a success flag, so failure is checked on the
        // reader.
        if (reader.failed())
            return nullptr;
        owner.addObjectsFromArray(read);
    }
    if (layer->isKindOf<VRObjectDrawingLayer>()) {
        auto drawingLayer = std::static_pointer_cast<VRObjectDrawingLayer>(layer);
        QColor colour;
        QVariantMap params;
        QJsonArray selection;
        if (!reader.readColour(r, QStringLiteral("selectionColour"), path, colour, false, true)
            || !reader.readMap(r, QStringLiteral("layoutParams"), path, params)
            || !reader.readArray(r, QStringLiteral("selection"), path, selection))
            return nullptr;
        drawingLayer->setSelectionColour(colour);
        drawingLayer->setLayoutParams(params);
        // The deferred step holds only a weak pointer, so it does not keep the layer alive. If the
        // layer is gone when the step runs, the step does nothing and succeeds.
        std::weak_ptr<VRObjectDrawingLayer> weak = drawingLayer;
        const QString selectionPath = path + QStringLiteral(".selection");
        // Deferred so that uids are matched to objects only after the reading has created them.
        reader.defer([weak, selection, selectionPath](VRArchiveReader &rd) {
            auto l = weak.lock();
            if (!l)
                return true;
            VRObjectList selected;
            for (const QJsonValue &v : selection) {
                const VRObjectRef o =
                    v.isDouble() ? rd.objectForUid(qint64(v.toDouble())) : nullptr;
                // Each selected object must belong to this very layer. One bad entry fails the
                // whole read, and none of the selection is applied.
                if (!o || o->container() != l.get())
                    return rd.fail(
                        selectionPath,
                        QStringLiteral("selection names an object that is not in the layer"));
                selected.append(o);
            }
            // Runs only after every entry has matched, so the layer's selection is either replaced
            // whole or left as it was.
            l->exchangeSelectionWithObjectsFromArray(selected);
            return true;
        });
    }
    return layer;
}

// Called only after the reader has resolved references, both here and in readDrawing, so each
// object updates its style with its references already in place.
void updateStyles(const VRObjectList &objects)
{
    for (const auto &o : objects)
        o->updateStyle();
}

// The steps of reading the drawing's record `d` into `drawing`, in the order its fields are
// checked: each answers false once the reader failed, which then tells why.

// The page set-up.
bool readPrintInfo(VRArchiveReader &reader, const QJsonObject &printInfo, VRDrawing &drawing)
{
    // Errors in the page set-up are reported under "drawing.printInfo".
    const QString pp = kDrawingPath + QStringLiteral(".printInfo");
    QString paperId, orientation;
    QJsonArray pageMargins;
    if (!reader.readString(printInfo, QStringLiteral("paper"), pp, paperId, true)
        || !reader.readString(printInfo, QStringLiteral("orientation"), pp, orientation, true)
        || !reader.readArray(printInfo, QStringLiteral("margins"), pp, pageMargins, true))
        return false;
    // The paper id must name a page size that VRPrintInfo knows.
    const std::optional<QPageSize> pageSize = VRPrintInfo::pageSizeForId(paperId);
    if (!pageSize)
        return reader.fail(pp + QStringLiteral(".paper"), QStringLiteral("unknown paper"));
    if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
        return reader.fail(pp + QStringLiteral(".orientation"),
                           VRArchiveReader::typeError("\"portrait\" or \"landscape\""));
    // Zeroed, since readMargins fills only the entries it accepts.
    double m[4] = {};
    if (!readMargins(reader, pageMargins, pp + QStringLiteral(".margins"), m))
        return false;
    // The margins are in the order left, top, right, bottom, as writeDocument stores them in
    // points. fromParts refuses a layout whose margins leave no printable area.
    const std::optional<VRPrintInfo> info = VRPrintInfo::fromParts(
        *pageSize,
        orientation == QLatin1String("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(m[0], m[1], m[2], m[3]));
    if (!info)
        return reader.fail(pp + QStringLiteral(".margins"),
                           QStringLiteral("margins that leave no room on the paper"));
    drawing.setPrintInfo(*info);
    return true;
}

// The page: size, margins, units, paper colour, pagination and snapping, the page set-up.
bool readPage(VRArchiveReader &reader, const QJsonObject &d, VRDrawing &drawing)
{
    const QString &p = kDrawingPath;
    // Each value starts from the new drawing's own, so an absent field leaves that default in
    // place.
    QSizeF size = drawing.drawingSize();
    if (!reader.readSize(d, QStringLiteral("size"), p, size, true))
        return false;
    drawing.setDrawingSize(size);
    QJsonArray margins;
    if (!reader.readArray(d, QStringLiteral("margins"), p, margins))
        return false;
    // An empty or absent margins array leaves the drawing's margins as they are. Otherwise it must
    // hold exactly four numbers.
    if (!margins.isEmpty()) {
        double m[4];
        if (!readMargins(reader, margins, p + QStringLiteral(".margins"), m))
            return false;
        drawing.setMarginsLeft(m[0], m[1], m[2], m[3]);
    }
    QJsonObject units;
    if (!reader.readObjectRecord(d, QStringLiteral("units"), p, units))
        return false;
    // An absent units record keeps the default units. When the record is present, both name and
    // factor are read, the factor between 1e-9 and 1e9, and setDrawingUnits may still refuse the
    // pair.
    if (!units.isEmpty()) {
        QString name;
        double factor = 0;
        if (!reader.readString(units, QStringLiteral("name"), p + QStringLiteral(".units"), name,
                               true)
            || !reader.readNumber(units, QStringLiteral("factor"), p + QStringLiteral(".units"),
                                  factor, true, 1e-9, 1e9))
            return false;
        if (!drawing.setDrawingUnits(name, factor))
            return reader.fail(p + QStringLiteral(".units"), QStringLiteral("invalid units"));
    }
    QColor paper = drawing.paperColour();
    int pagination = 0;
    bool pageBreaks = false, snap = drawing.snapsToGrid();
    if (!reader.readColour(d, QStringLiteral("paper"), p, paper)
        || !reader.readInt(d, QStringLiteral("pagination"), p, pagination, false, 0, 1)
        || !reader.readBool(d, QStringLiteral("pageBreaks"), p, pageBreaks)
        || !reader.readBool(d, QStringLiteral("snapToGrid"), p, snap))
        return false;
    drawing.setPaperColour(paper);
    drawing.setPaginationMode(pagination);
    drawing.setPageBreaksVisible(pageBreaks);
    drawing.setSnapsToGrid(snap);
    QJsonObject printInfo;
    if (!reader.readObjectRecord(d, QStringLiteral("printInfo"), p, printInfo))
        return false;
    // writeDocument leaves out the printInfo record when the set-up is the default, so an empty
    // record keeps the drawing's own.
    return printInfo.isEmpty() || readPrintInfo(reader, printInfo, drawing);
}

bool readGrid(VRArchiveReader &reader, const QJsonObject &grid, VRDrawing &drawing)
{
    // Runs after readLayers has set the layers, so gridLayer is the grid layer just read. It also
    // uses the units that readPage set, so readPage must come first.
    const QString gp = kDrawingPath + QStringLiteral(".grid");
    VRGridLayer *g = drawing.gridLayer();
    double unit = g->unitDistance(), span = g->span();
    int divisions = g->divisions(), majors = g->majors(), steps = g->rulerSteps();
    QColor colour = g->spanColour();
    bool visible = g->isVisible(), print = g->shouldDrawToPrinter();
    // Every field is optional and starts from the grid layer's current value. The distances must
    // lie within 1e-6..1e7, and the three counts within 1..1000.
    if (!reader.readNumber(grid, QStringLiteral("unitDistance"), gp, unit, false, 1e-6, 1e7)
        || !reader.readNumber(grid, QStringLiteral("span"), gp, span, false, 1e-6, 1e7)
        || !reader.readInt(grid, QStringLiteral("divisions"), gp, divisions, false, 1, 1000)
        || !reader.readInt(grid, QStringLiteral("majors"), gp, majors, false, 1, 1000)
        || !reader.readInt(grid, QStringLiteral("rulerSteps"), gp, steps, false, 1, 1000)
        || !reader.readColour(grid, QStringLiteral("colour"), gp, colour)
        || !reader.readBool(grid, QStringLiteral("visible"), gp, visible)
        || !reader.readBool(grid, QStringLiteral("print"), gp, print))
        return false;
    // The spacing is applied in a single call with the drawing's units, and the call can refuse
    // the combination as a whole.
    if (!g->setDistanceForUnitSpan(unit, drawing.drawingUnits(), span, divisions, majors, steps))
        return reader.fail(gp, QStringLiteral("invalid grid spacing"));
    g->setGridThemeColour(colour);
    g->setVisible(visible);
    g->setShouldDrawToPrinter(print);
    return true;
}

// The layers, the active one, and the grid's settings (applied to the grid layer read).
bool readLayers(VRArchiveReader &reader, const QJsonObject &d, VRArchiveParser *parts,
                VRDrawing &drawing)
{
    const QString &p = kDrawingPath;
    QJsonArray layerRecords;
    if (!reader.readArray(d, QStringLiteral("layers"), p, layerRecords, true))
        return false;
    // Files with more than 10000 layers are refused before any layer is built.
    if (layerRecords.size() > 10000)
        return reader.fail(p + QStringLiteral(".layers"), QStringLiteral("too many layers"));
    QList<VRLayerRef> layers;
    for (int i = 0; i < layerRecords.size(); ++i) {
        auto layer = readLayer(layerRecords.at(i), reader, p + QStringLiteral(".layers[%1]").arg(i),
                               parts ? parts->objectsOfLayer(i) : nullptr);
        if (!layer)
            return false;
        layers.append(layer);
    }
    int active = -1;
    // The active layer must lie between -1 and the last index. With no layers, only -1 is
    // accepted.
    if (!reader.readInt(d, QStringLiteral("activeLayer"), p, active, false, -1,
                        int(layers.size()) - 1))
        return false;
    drawing.setLayers(layers, active);
    QJsonObject grid;
    if (!reader.readObjectRecord(d, QStringLiteral("grid"), p, grid))
        return false;
    // The grid is read last because its settings go to the grid layer that setLayers installed.
    return grid.isEmpty() || readGrid(reader, grid, drawing);
}

// The current notation and the router's settings.
bool readNotationAndRouter(VRArchiveReader &reader, const QJsonObject &d, VRDrawing &drawing)
{
    const QString &p = kDrawingPath;
    const QJsonValue notation = d.value(QStringLiteral("notation"));
    // The notation may be a record, null or absent. Only a record changes the drawing, and in a
    // record the path is read along with an optional name.
    if (notation.isObject()) {
        QString path, name;
        if (!reader.readString(notation.toObject(), QStringLiteral("path"),
                               p + QStringLiteral(".notation"), path, true)
            || !reader.readString(notation.toObject(), QStringLiteral("name"),
                                  p + QStringLiteral(".notation"), name))
            return false;
        drawing.setCurrentNotationPath(path, name);
    } else if (!notation.isUndefined() && !notation.isNull()) {
        return reader.fail(p + QStringLiteral(".notation"),
                           VRArchiveReader::typeError("a notation record or null"));
    }
    QJsonObject router;
    if (!reader.readObjectRecord(d, QStringLiteral("router"), p, router))
        return false;
    const QString rp = p + QStringLiteral(".router");
    // These defaults apply when the router record or one of its fields is absent, since an absent
    // record is read as an empty one.
    bool disabled = false, nudge = true, nudgeChanged = false;
    double buffer = 0, penalty = 0;
    if (!reader.readBool(router, QStringLiteral("disabled"), rp, disabled)
        || !reader.readNumber(router, QStringLiteral("shapeBufferDistance"), rp, buffer, false, 0,
                              1e6)
        || !reader.readNumber(router, QStringLiteral("segmentPenalty"), rp, penalty, false, 0, 1e9)
        || !reader.readBool(router, QStringLiteral("nudge"), rp, nudge)
        || !reader.readBool(router, QStringLiteral("nudgeChanged"), rp, nudgeChanged))
        return false;
    drawing.setAvoidRouterIsDisabled(disabled);
    drawing.setShapeBufferDistance(buffer);
    drawing.setSegmentPenalty(penalty);
    drawing.setNudgeOrthogonalSegments(nudge);
    drawing.setWasChangedFromDefaultNudgeOrthogonalSegments(nudgeChanged);
    return true;
}

// The hidden group tags, the imported elements, the sequence dictionaries, the metadata and
// the source text.
bool readTagsAndDictionaries(VRArchiveReader &reader, const QJsonObject &d, VRDrawing &drawing)
{
    const QString &p = kDrawingPath;
    const QJsonValue tags = d.value(QStringLiteral("hiddenGroupTags"));
    if (tags.isArray()) {
        QSet<int> set;
        for (const QJsonValue &t : tags.toArray()) {
            // Each tag must be a whole number of magnitude at most 1e9, so the cast to int keeps
            // its value. A value of 3.5 fails, and duplicates collapse in the set.
            if (!t.isDouble() || t.toDouble() != std::floor(t.toDouble())
                || std::abs(t.toDouble()) > 1e9)
                return reader.fail(p + QStringLiteral(".hiddenGroupTags"),
                                   VRArchiveReader::typeError("integers"));
            set.insert(int(t.toDouble()));
        }
        drawing.setHiddenGroupTags(set);
    } else if (!tags.isUndefined() && !tags.isNull()) {
        return reader.fail(p + QStringLiteral(".hiddenGroupTags"),
                           VRArchiveReader::typeError("an array or null"));
    }
    QJsonObject imported;
    if (!reader.readObjectRecord(d, QStringLiteral("importedElements"), p, imported))
        return false;
    // Each key's objects are read under the path "drawing.importedElements.<key>", and the first
    // failure stops the loop.
    for (auto it = imported.constBegin(); it != imported.constEnd(); ++it) {
        const VRObjectList elements =
            reader.readObjects(it.value(), p + QStringLiteral(".importedElements.") + it.key());
        if (reader.failed())
            return false;
        drawing.setImportedElements(elements, it.key());
    }
    QVariantMap sequenceDic, sequenceStyleDic, metadata;
    QString mermaid;
    if (!reader.readMap(d, QStringLiteral("sequenceDic"), p, sequenceDic)
        || !reader.readMap(d, QStringLiteral("sequenceStyleDic"), p, sequenceStyleDic)
        || !reader.readMap(d, QStringLiteral("metadata"), p, metadata)
        || !reader.readString(d, QStringLiteral("mermaidSourceText"), p, mermaid, false, true))
        return false;
    drawing.setSequenceDic(sequenceDic);
    // The drawing returns these dictionaries by reference, so assigning through the reference
    // replaces its contents.
    drawing.sequenceStyleDic() = sequenceStyleDic;
    drawing.metadata() = metadata;
    drawing.setMermaidSourceText(mermaid);
    return true;
}

// Gives the router the connectors of the drawing read, their ends attached now, telling
// `progress` how far it got from `from` on; false when `progress` cancels.
bool routeReadConnectors(VRDrawing &drawing, const VRArchiver::Progress &progress, double from)
{
    // The reported fraction is from + (1 - from) * (i + k/n) / layers. With from 0.9, two layers
    // and object 50 of 100 in layer 1, that is 0.9 + 0.1 * 1.5 / 2 = 0.975.
    for (int i = 0; i < drawing.countOfLayers(); ++i) {
        auto *owner = dynamic_cast<VRObjectOwnerLayer *>(drawing.objectInLayersAtIndex(i));
        if (!owner)
            continue;
        const VRObjectList &objects = owner->objects();
        for (qsizetype k = 0; k < objects.size(); ++k) {
            const VRObjectRef &o = objects.at(k);
            // Progress is reported every kProgressEvery objects. A false answer from progress
            // stops the routing at once and the function returns false.
            if (progress && k % VRArchiveReader::kProgressEvery == 0
                && !progress(from
                             + (1 - from) * (i + double(k) / double(objects.size()))
                                   / drawing.countOfLayers()))
                return false;
            if (!o->isKindOf<QntConnector>())
                continue;
            auto &connector = static_cast<QntConnector &>(*o);
            // Only connectors with routing modes 3 and 4 are handed to the router's read path.
            if (connector.routing() == 3 || connector.routing() == 4) {
                // The route stored is the one the drawing showed when it was saved: it is
                // shown again as it was, and laid anew once its ends or the shapes along it
                // change.
                drawing.avoidRouter()->routeReadConnector(connector);
            }
        }
    }
    return true;
}

} // namespace

qint64 VRArchiver::maximumFileSize()
{
    // Relaxed order is enough because the value stands alone and guards no other data.
    const qint64 set = g_maximumFileSize.load(std::memory_order_relaxed);
    return set > 0 ? set : kMaximumFileSize;
}

void VRArchiver::setMaximumFileSizeForTesting(qint64 bytes)
{
    // A value of 0 or below restores the default limit.
    g_maximumFileSize.store(std::max<qint64>(0, bytes), std::memory_order_relaxed);
}

QString VRArchiver::tooLargeToWriteMessage()
{
    // The limit is shown in MiB with one decimal: a limit of 67108864 bytes reads as 64.0.
    constexpr double kMiB = 1024.0 * 1024.0;
    return QStringLiteral("The document is too large to be saved: its file would take more than "
                          "%1 MiB, the most Quintora opens. Nothing was written; the file keeps "
                          "what it held before. Move part of the drawing into another document.")
        .arg(double(maximumFileSize()) / kMiB, 0, 'f', 1);
}

VRResult<QJsonObject> VRArchiver::parse(const QByteArray &data, const QString &expectedFormat)
{
    // The checks run cheapest first: the size, the text left after trimming, the bracket nesting,
    // and only then the JSON parser, so deeply nested text never reaches the parser.
    if (data.size() > maximumFileSize())
        return VRError{QStringLiteral("The file is too large to be a Quintora drawing.")};
    if (data.trimmed().isEmpty())
        return VRError{QStringLiteral("The file is empty.")};
    if (nestingDepth(data, kMaximumNesting) > kMaximumNesting)
        return VRError{QStringLiteral("The file is nested too deeply to be a Quintora drawing.")};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // The message carries the parser's error text and the byte offset where parsing stopped.
    if (error.error != QJsonParseError::NoError)
        return VRError{
            QStringLiteral("The file is damaged or not a Quintora drawing (%1 at byte %2).")
                .arg(error.errorString())
                .arg(error.offset)};
    if (!document.isObject())
        return VRError{QStringLiteral("The file is not a Quintora drawing.")};
    return checkRoot(document.object(), expectedFormat);
}

VRResult<QJsonObject> VRArchiver::checkRoot(const QJsonObject &root, const QString &expectedFormat)
{
    // A missing or non-string format reads as an empty string and is refused.
    if (root.value(QStringLiteral("format")).toString() != expectedFormat)
        return VRError{QStringLiteral("The file is not a Quintora drawing.")};
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The version must be a whole number of at least 1 and at most kFormatVersion: 2.5 and 0 fail
    // with the type message, and a larger value gets the newer-version message.
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble())
        || version.toDouble() < 1)
        return VRError{QStringLiteral("version: expected a positive integer")};
    if (version.toDouble() > kFormatVersion)
        return VRError{QStringLiteral("This drawing was made by a newer version of Quintora.")};
    return root;
}

QByteArray VRArchiver::documentData(const VRDrawing &drawing)
{
    // Builds the whole text in memory and returns it, with no sink in between.
    VRJsonStreamWriter out;
    writeDocument(out, drawing);
    return out.take();
}

VRResult<void> VRArchiver::writeDocument(const VRDrawing &drawing, const Sink &sink)
{
    // The text goes into a room kept from the last save, and is handed on each time the room is
    // full: a large document's text is never held whole, nor its memory asked for in a first
    // save and filled page by page.
    constexpr qsizetype kRoom = qsizetype(1) << 20;
    // The buffer borrowed from the last save may be far larger than the 1 MiB room. Past 2 MiB it
    // is given back and a fresh writer is used, and either way 1 MiB is then reserved.
    VRJsonStreamWriter out = VRArchiveWriterMemory::borrowText(kRoom);
    if (out.capacity() > 2 * kRoom) {
        // Only larger ones are kept (the parts' of a list): the pieces would be as large.
        VRArchiveWriterMemory::giveBackText(std::move(out));
        out = VRJsonStreamWriter();
    }
    out.reserve(kRoom);
    VRWriteLimit limit;
    // The limit is shared with the writer and with the spill callback, and either of them can mark
    // it as passed.
    limit.bytes = maximumFileSize();
    limit.text = &out;
    qint64 handed = 0;
    bool open = true;
    // Each full piece is counted and handed to the sink. Once the total passes the limit, or the
    // sink answers false, open stays false and later pieces are dropped without reaching the sink.
    out.spillTo([&](QByteArrayView piece) {
        handed += piece.size();
        // Past the limit nothing more is written: the write stops as soon as it can.
        if (handed > limit.bytes)
            limit.passed.store(true, std::memory_order_relaxed);
        open = open && !limit.passed.load(std::memory_order_relaxed) && sink(piece);
    });
    qint64 size = 0;
    bool failed = false;
    // On an exception the buffer is still given back before the exception goes on.
    try {
        writeDocument(out, drawing, &limit);
        out.flush();
        size = out.written();
        failed = out.spillFailed();
        // Records this save's size so that the next save can keep a fitting room.
        VRArchiveWriterMemory::keepRoomFor(size);
    } catch (...) {
        VRArchiveWriterMemory::giveBackText(std::move(out));
        throw;
    }
    VRArchiveWriterMemory::giveBackText(std::move(out));
    // A document too large is reported before a failed spill, since passing the limit also stops
    // pieces from reaching the sink.
    if (limit.passed.load(std::memory_order_relaxed) || size > limit.bytes)
        return VRError{tooLargeToWriteMessage()};
    if (failed)
        return VRError{QStringLiteral("The document could not be written in order. Nothing was "
                                      "written; the file keeps what it held before.")};
    return {};
}

void VRArchiver::writeDocument(VRJsonStreamWriter &out, const VRDrawing &drawing,
                               VRWriteLimit *limit)
{
    VRArchiveWriter writer;
    writer.setLimit(limit);
    // sequenceStyleDic and hiddenGroupTags are reached only through non-const accessors; the
    // drawing is only read here.
    auto &mutableDrawing = const_cast<VRDrawing &>(drawing);
    // Objects and styles are numbered in the order files always had: imported elements, the
    // sequence dictionaries and the metadata before the layers. Those are written first, apart,
    // so the drawing's fields can then go out in key order and its record (the whole document,
    // nearly) never needs sorting.
    VRJsonStreamWriter imported, sequence, sequenceStyles, metadata;
    // The imported elements are written as a record keyed by each of importedElementsKeys.
    imported.beginObject();
    for (const QString &key : drawing.importedElementsKeys()) {
        imported.key(key);
        writer.writeObjects(imported, drawing.importedElementsForKey(key));
    }
    imported.end();
    VRArchiveWriter::writeMap(sequence, drawing.sequenceDic(), &writer);
    VRArchiveWriter::writeMap(sequenceStyles, mutableDrawing.sequenceStyleDic(), &writer);
    VRArchiveWriter::writeMap(metadata, drawing.metadata(), &writer);

    // The document's record and the drawing's go out in key order: their text is handed on
    // as it is written (the layers', likewise, in writeLayer()).
    out.beginObject();
    // The drawing's keys follow in alphabetical order, activeLayer through units, and the root's
    // keys likewise: drawing, format, generator, images, styles, version.
    out.keysInOrder();
    out.beginObject("drawing");
    out.keysInOrder();
    out.insert("activeLayer", drawing.indexOfActiveLayer());
    if (const VRGridLayer *grid = drawing.gridLayer()) {
        // The grid record's keys are not written in order; the record is small, so sorting it when
        // it ends is cheap.
        out.beginObject("grid");
        out.insert("unitDistance", grid->unitDistance());
        out.insert("span", grid->span());
        out.insert("divisions", grid->divisions());
        out.insert("majors", grid->majors());
        out.insert("rulerSteps", grid->rulerSteps());
        out.insert("colour", VRArchiveWriter::colour(grid->spanColour()));
        out.insert("visible", grid->isVisible());
        out.insert("print", grid->shouldDrawToPrinter());
        out.end();
    }
    if (QSet<int> *tags = mutableDrawing.hiddenGroupTags()) {
        // The set's order is not fixed, so the tags are sorted to give the same text for the same
        // drawing.
        QList<int> sorted(tags->cbegin(), tags->cend());
        std::sort(sorted.begin(), sorted.end());
        out.beginArray("hiddenGroupTags");
        for (int t : sorted)
            out.value(t);
        out.end();
    } else {
        // A drawing without a tag set writes null, which readTagsAndDictionaries accepts and
        // leaves alone.
        out.insert("hiddenGroupTags", nullptr);
    }
    out.key(QLatin1String("importedElements"));
    out.rawValue(imported.text());
    out.beginArray("layers");
    for (int i = 0; i < drawing.countOfLayers(); ++i)
        writeLayer(out, *drawing.objectInLayersAtIndex(i), writer);
    out.end();
    // The order is left, top, right, bottom, the order in which readPage passes them to
    // setMarginsLeft.
    out.insert("margins", {drawing.leftMargin(), drawing.topMargin(), drawing.rightMargin(),
                           drawing.bottomMargin()});
    // A null text and an empty text are kept apart: null is written as null, and an empty string
    // as "".
    if (drawing.mermaidSourceText().isNull())
        out.insert("mermaidSourceText", nullptr);
    else
        out.insert("mermaidSourceText", drawing.mermaidSourceText());
    out.key(QLatin1String("metadata"));
    out.rawValue(metadata.text());
    // An empty path writes null, which readNotationAndRouter accepts without changing the drawing.
    if (drawing.currentNotationPath().isEmpty()) {
        out.insert("notation", nullptr);
    } else {
        out.beginObject("notation");
        out.insert("path", drawing.currentNotationPath());
        out.insert("name", drawing.currentNotationName());
        out.end();
    }
    out.insert("pageBreaks", drawing.pageBreaksVisible());
    out.insert("pagination", drawing.paginationMode());
    out.insert("paper", VRArchiveWriter::colour(drawing.paperColour()));
    // The page set-up is kept once it is not the one a drawing starts with.
    const VRPrintInfo printInfo = drawing.printInfo();
    if (printInfo != VRPrintInfo::defaultPrintInfo()) {
        // The margins are taken in points, the unit in which readPrintInfo rebuilds the layout.
        const QMarginsF m = printInfo.pageLayout().margins(QPageLayout::Point);
        out.beginObject("printInfo");
        out.insert("margins", {m.left(), m.top(), m.right(), m.bottom()});
        out.insert("orientation", printInfo.pageLayout().orientation() == QPageLayout::Landscape
                                      ? QStringLiteral("landscape")
                                      : QStringLiteral("portrait"));
        out.insert("paper", printInfo.paperId());
        out.end();
    }
    out.beginObject("router");
    out.insert("disabled", drawing.avoidRouterIsDisabled());
    out.insert("shapeBufferDistance", drawing.shapeBufferDistance());
    out.insert("segmentPenalty", drawing.segmentPenalty());
    out.insert("nudge", drawing.nudgeOrthogonalSegments());
    out.insert("nudgeChanged", drawing.wasChangedFromDefaultNudgeOrthogonalSegments());
    out.end();
    out.key(QLatin1String("sequenceDic"));
    out.rawValue(sequence.text());
    out.key(QLatin1String("sequenceStyleDic"));
    out.rawValue(sequenceStyles.text());
    const QSizeF size = drawing.drawingSize();
    out.insert("size", {size.width(), size.height()});
    out.insert("snapToGrid", drawing.snapsToGrid());
    out.beginObject("units");
    out.insert("name", drawing.drawingUnits());
    out.insert("factor", drawing.unitToPointsConversionFactor());
    out.end();
    out.end();

    out.insert("format", kDrawingFormat);
    out.insert("generator", QStringLiteral("Quintora ") + QCoreApplication::applicationVersion());
    out.key(QLatin1String("images"));
    // Written after the layers, once writing their objects has filled the images table.
    out.value(QJsonValue(writer.imagesTable()));
    // The style table is complete only now: a text held whole gets room for it at once, rather
    // than doubling its room and copying what it holds.
    out.reserve(out.size() + writer.stylesTableSize() + 64);
    out.key(QLatin1String("styles"));
    // Once the limit has been passed, the styles table is replaced by an empty array and the save
    // is refused afterwards.
    if (writer.passedLimit()) {
        out.beginArray(); // refused for its size: the rest is not written
        out.end();
    } else {
        writer.writeStylesTable(out);
    }
    out.insert("version", kFormatVersion);
    out.end();
}

QString VRArchiver::cancelledMessage()
{
    return QStringLiteral("The reading was cancelled.");
}

VRResult<std::unique_ptr<VRDrawing>> VRArchiver::drawingFromData(const QByteArray &data,
                                                                 const Progress &progress,
                                                                 const Release &release,
                                                                 bool *readAgain)
{
    // Cleared at once, so the caller sees true only when a second reading is asked for.
    if (readAgain)
        *readAgain = false;
    // Once cancelled, nothing more is read (the whole text is not parsed again either).
    bool cancelled = false;
    Progress watched;
    if (progress) {
        // Latches cancellation: once progress answers false, it is not called again, and every
        // later call answers false.
        watched = [&](double fraction) {
            cancelled = cancelled || !progress(fraction);
            return !cancelled;
        };
    }
    // Large documents are parsed in parts on worker threads while the records are read. When
    // the parts do not make up the document (or anything fails), the whole text is parsed and
    // read as one, so damaged files get the same message either way.
    if (data.size() >= kPartsThreshold && data.size() <= maximumFileSize()) {
        std::optional<VRArchiveParser> parts(std::in_place);
        // Text is given back only where a whole reading can be had again.
        if (parts->start(data, kMaximumNesting, readAgain ? release : Release())
            && parts->rootParsed()) {
            auto root = checkRoot(parts->root(), kDrawingFormat);
            if (root.ok()) {
                auto drawing = readDrawing(root.value(), &*parts, watched);
                // A reading that succeeded is still discarded when the parser reports its parts
                // broken, and the whole text is read instead.
                if (drawing.ok() && !parts->broken()) {
                    // The parsing (its threads, their trees) ends, and what is left
                    // of the text goes back, before the layers' indexes are made: a drawing
                    // this large is read to be shown, and its first paint would measure every
                    // object for them first.
                    parts.reset();
                    if (readAgain && release)
                        release(0, data.size());
                    drawing.value()->prepareLayerIndexes();
                    return drawing;
                }
            }
        }
        // Once text has been given back, the data is no longer whole and cannot be parsed here.
        // The caller is asked to read the file again, unless the reading was cancelled.
        if (parts->releasedText() && !cancelled) {
            *readAgain = true;
            return VRError{QStringLiteral("The file must be read again.")};
        }
    }
    // A cancellation during the parts reading returns here without parsing the text again.
    if (cancelled)
        return VRError{cancelledMessage()};
    auto parsed = parse(data, kDrawingFormat);
    if (!parsed.ok())
        return VRError{parsed.errorMessage()};
    auto drawing = readDrawing(parsed.value(), nullptr, watched);
    if (cancelled)
        return VRError{cancelledMessage()};
    return drawing;
}

VRResult<std::unique_ptr<VRDrawing>>
VRArchiver::readDrawing(const QJsonObject &root, VRArchiveParser *parts, const Progress &progress)
{
    VRArchiveReader reader;
    // Reading the records is most of the work; routing the connectors afterwards the rest.
    constexpr double kRecordsShare = 0.9;
    if (progress) {
        // The total is at least 1, so an empty drawing does not divide by zero. With 1000 records
        // and 500 read, progress reports 0.5 * 0.9 = 0.45.
        const double total = std::max<double>(1, recordCount(root, parts));
        reader.setProgress([&progress, total](qsizetype read) {
            return progress(std::min(1.0, double(read) / total) * kRecordsShare);
        });
    }
    // The images table is optional, but when present it must be a record.
    if (!root.value(QStringLiteral("images")).isUndefined()
        && !root.value(QStringLiteral("images")).isObject())
        return VRError{QStringLiteral("images: expected a dictionary")};
    reader.setImages(root.value(QStringLiteral("images")).toObject());
    VRRecordSource *styles = parts ? parts->styles() : nullptr;
    // The styles are read before any objects, whose records refer to them.
    if (!(styles
              ? reader.readStyles(*styles, QStringLiteral("styles"))
              : reader.readStyles(root.value(QStringLiteral("styles")), QStringLiteral("styles"))))
        return VRError{reader.errorMessage()};
    // With the style table read, the parser's decoders make the layers' objects ahead of the
    // reader, which takes them in order; they stop before the reader is gone.
    if (parts) {
        // The decoders start only after the styles are read. Each one hands the reader an object
        // array of a given layer, starting from a given index.
        parts->startDecoding([&reader](const QJsonArray &records, qsizetype layer,
                                       qsizetype first) {
            return reader.readAhead(records,
                                    QStringLiteral("drawing.layers[%1].objects").arg(layer), first);
        });
    }
    // Declared after the reader, so on every return it stops the decoders before the reader is
    // destroyed.
    const auto stopDecoding = qScopeGuard([parts] {
        if (parts)
            parts->stopDecoding();
    });
    if (!root.value(kDrawingPath).isObject())
        return VRError{QStringLiteral("drawing: expected a drawing record")};
    const QJsonObject d = root.value(kDrawingPath).toObject();

    auto drawing = std::make_unique<VRDrawing>();
    // Nothing is routed while the drawing is read (its progress lets the event loop turn): the
    // router lays the connectors once, when the drawing is whole.
    const VRAvoidRouter::Hold noRoutingWhileRead(*drawing->avoidRouter());
    VRUndoManager *um = drawing->undoManager();
    // Undo is disabled only after the early returns above, and it is enabled again below whether
    // or not the read succeeds.
    um->disableUndoRegistration();
    // The order matters: readPage sets the units that readGrid uses inside readLayers, and
    // references are resolved only after every record has been read.
    const bool read = readPage(reader, d, *drawing) && readLayers(reader, d, parts, *drawing)
                      && readNotationAndRouter(reader, d, *drawing)
                      && readTagsAndDictionaries(reader, d, *drawing) && reader.resolveReferences();
    if (read) {
        // Styles are updated only once the references are resolved.
        for (int i = 0; i < drawing->countOfLayers(); ++i) {
            if (auto *owner = dynamic_cast<VRObjectOwnerLayer *>(drawing->objectInLayersAtIndex(i)))
                updateStyles(owner->objects());
        }
        // The router met the connectors before their ends were attached: it learns the ends
        // now, with the settings the drawing was saved with.
        drawing->avoidRouter()->takeDrawingSettings();
    }
    // Connectors are routed only after a successful read, taking the last tenth of the progress.
    const bool routed = read && routeReadConnectors(*drawing, progress, kRecordsShare);
    um->enableUndoRegistration();
    if (!read)
        return VRError{reader.cancelled() ? cancelledMessage() : reader.errorMessage()};
    if (!routed)
        return VRError{cancelledMessage()};
    // The history is cleared and marked clean, so the loaded drawing starts with nothing to undo
    // and no unsaved changes.
    um->removeAllActions();
    um->markClean();
    return VRResult<std::unique_ptr<VRDrawing>>(std::move(drawing));
}

QByteArray VRArchiver::objectsData(const VRObjectList &objects)
{
    // The objects are written first, which fills the images and styles tables that the root then
    // carries. The root's keys are written in alphabetical order.
    VRArchiveWriter writer;
    VRJsonStreamWriter records;
    writer.writeObjectsInParts(records, objects);
    VRJsonStreamWriter out;
    out.beginObject();
    out.insert("format", kObjectsFormat);
    out.key(QLatin1String("images"));
    out.value(QJsonValue(writer.imagesTable()));
    out.key(QLatin1String("objects"));
    out.rawValue(records.take());
    out.key(QLatin1String("styles"));
    out.rawValue(writer.takeStylesText());
    out.insert("version", kFormatVersion);
    out.end();
    return out.take();
}

VRResult<VRObjectList> VRArchiver::objectsFromData(const QByteArray &data)
{
    auto parsed = parse(data, kObjectsFormat);
    if (!parsed.ok())
        return VRError{parsed.errorMessage()};
    const QJsonObject &root = parsed.value();
    VRArchiveReader reader;
    // Set here, unlike in readDrawing, since a copied set of objects stands apart from any
    // drawing.
    reader.setFreesEndsOfMissingElements(true);
    // A missing or non-record images value gives an empty table here rather than an error.
    reader.setImages(root.value(QStringLiteral("images")).toObject());
    if (!reader.readStyles(root.value(QStringLiteral("styles")), QStringLiteral("styles")))
        return VRError{reader.errorMessage()};
    const VRObjectList objects =
        reader.readObjects(root.value(QStringLiteral("objects")), QStringLiteral("objects"));
    // readObjects reports failure through the reader, and resolveReferences may fail after it.
    if (reader.failed() || !reader.resolveReferences())
        return VRError{reader.errorMessage()};
    updateStyles(objects);
    return objects;
}

VRObjectRef VRArchiver::objectFromData(const QByteArray &data)
{
    auto objects = objectsFromData(data);
    // Gives null unless the data reads cleanly into exactly one object; the error message is
    // dropped.
    return objects.ok() && objects.value().size() == 1 ? objects.value().first() : nullptr;
}
