/*
 * Combines a shape group's members with a separate text part, padding settings, sticky spots for
 * connector ends, colour-scheme recolouring and archiving into one notation element. Text edits go
 * through fitText, which either resizes the element to its text (performAutoSize) or only lays the
 * text out again (layoutText); textAreaForSize gives both the room the contour's outline leaves
 * for text. Paddings, autosize, scheme, transparency and spot positions travel together as a
 * Settings value, and setSettings is the single undoable step for all of them. Spot changes and
 * geometry changes re-route the connectors found through connectedConnectors, and carryHeldObjects
 * moves or stretches objects named in another object's "holds" list.
 */
#include "framework/model/QntElement.h"

#include "framework/model/QntConnector.h"
#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRArchiveWriter.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/model/VRTextBlock.h"
#include "framework/notations/QntColorScheme.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/QntConnectorTool.h"
#include "framework/view/VRDrawingView.h"
#include "framework/archive/VRJsonWriter.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

VR_CLASS_IMPL(QntElement, VRShapeGroup)

namespace {
// The notation at that path, when it can be read.
QntNotationRef validNotation(const QString &notationPath)
{
    QntNotationRef notation = QntNotation::notationWithPath(notationPath);
    // A missing and an unreadable notation both give null, so callers test a single pointer.
    return notation && notation->isValid() ? notation : nullptr;
}
// Caps spot counts in three places: setStickySpots silently drops extra positions,
// insertStickySpot refuses new ones, and readRecord fails on an archive holding more.
constexpr int kMaximumStickySpots = 1000;

// A contour's outline as polygons, in the coordinates its container gives it; none for a
// contour that is not a shape or is turned.
QList<QPolygonF> contourOutline(const VRDrawableObject &contour)
{
    // A turned contour gives no outline, so textAreaForSize keeps the plain padded rectangle for
    // it.
    if (!contour.isKindOf<VRDrawableShape>() || contour.angle() != 0)
        return {};
    // The shape's unit path goes through the contour's own transform, which places it in its
    // container's coordinates, then splits into polygons.
    return contour.transform()
        .map(static_cast<const VRDrawableShape &>(contour).unitPath())
        .toFillPolygons();
}

// How far the inside of an outline reaches left and right of x along the line at height y;
// nothing (x, x) where x is outside it.
std::pair<double, double> insideAcross(const QList<QPolygonF> &outline, double y, double x)
{
    // Crossings of the horizontal line y with every edge of every polygon, collected together.
    std::vector<double> crossings;
    for (const QPolygonF &polygon : outline) {
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF a = polygon.at(i);
            const QPointF b = polygon.at((i + 1) % polygon.size());
            // The half-open test counts a vertex shared by two edges once and skips horizontal
            // edges, so the division below never has b.y() equal to a.y().
            if ((a.y() <= y) != (b.y() <= y))
                crossings.push_back(a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
        }
    }
    // Sorted crossings pair up as entry and exit (even-odd rule); for a square from (0,0) to
    // (10,10) at y = 5 they are 0 and 10, so x = 3 gives (0, 10).
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        if (crossings[i] <= x && x <= crossings[i + 1])
            return {crossings[i], crossings[i + 1]};
    }
    // The degenerate span (x, x) can never pass roomForText's strict tests, so a line outside the
    // outline holds no text.
    return {x, x};
}

// The rectangle an outline leaves for text inside `area`: the whole area where the outline
// holds all of it, else the rectangle about the area's middle, clear of the outline's edges,
// that is widest for its height (width × √height at its largest): a diamond keeps a line of
// text two thirds as wide as its box, a document's text stays above its wavy foot.
QRectF roomForText(const QList<QPolygonF> &outline, const QRectF &area)
{
    // 64 intervals give 65 sampled lines, the top and bottom edges included.
    constexpr int kLines = 64;
    const double step = area.height() / kLines;
    const double middle = area.center().x();
    // A tolerance of a thousandth of the width absorbs rounding in the crossings.
    const double near = area.width() * 1e-3;
    std::array<std::pair<double, double>, kLines + 1> spans;
    bool whole = true;
    for (int i = 0; i <= kLines; ++i) {
        spans[i] = insideAcross(outline, area.top() + i * step, middle);
        // Whole only if every sampled line spans the full area within that tolerance.
        whole =
            whole && spans[i].first <= area.left() + near && spans[i].second >= area.right() - near;
    }
    if (whole)
        return area;
    QRectF best;
    double bestScore = 0.0;
    // Seventeen trial widths, from the full width down to a fifth of it in steps of five percent
    // (k = 16 gives 1 − 16/20 = 0.2).
    for (int k = 0; k <= 16; ++k) {
        const double width = area.width() * (1.0 - k / 20.0);
        const double left = middle - width / 2.0, right = middle + width / 2.0;
        // The longest run of lines the outline holds that wide.
        int runStart = -1, bestStart = 0, bestLength = 0;
        // The loop runs one past the last line so a run still open at the bottom gets closed by
        // the extra step.
        for (int i = 0; i <= kLines + 1; ++i) {
            const bool holds =
                i <= kLines && spans[i].first < left - near && spans[i].second > right + near;
            if (holds && runStart < 0)
                runStart = i;
            if (!holds && runStart >= 0) {
                if (i - 1 - runStart > bestLength) {
                    bestLength = i - 1 - runStart;
                    bestStart = runStart;
                }
                runStart = -1;
            }
        }
        const double height = bestLength * step;
        // Example: width 100 with height 16 scores 400, width 80 with height 36 scores 480, so the
        // narrower but taller room wins.
        const double score = width * std::sqrt(height);
        if (height > 0.0 && score > bestScore) {
            bestScore = score;
            best = QRectF(left, area.top() + bestStart * step, width, height);
        }
    }
    // When no trial width holds any run, the whole area is returned rather than an empty
    // rectangle.
    return best.isNull() ? area : best;
}

// After an element grew about its centre from `before` (drawing bounds of its outline): moves
// back onto the paper any side that was on it.
void keepGrowthOnThePaper(QntElement &element, const QRectF &before)
{
    // An element grows about its centre; a side that was on the paper stays on it, the element
    // moving away from the edge it would cross (to the left or top edge when it is larger than
    // the paper).
    const VRDrawing *paper = element.drawing();
    // Without a drawing or with an empty drawing size there is no sheet to keep to.
    if (!paper || paper->drawingSize().isEmpty())
        return;
    const QRectF sheet(QPointF(), paper->drawingSize());
    const QRectF after = element.logicalBounds();
    const auto shift = [](double low, double high, double wasLow, double wasHigh, double sheetLow,
                          double sheetHigh) {
        // Example with a sheet 0 to 500: before 400 to 490, after 380 to 510 gives −10 from the
        // right edge, and the left edge, at 370, is still on the sheet.
        double by = 0.0;
        if (wasHigh <= sheetHigh && high > sheetHigh)
            by = sheetHigh - high;
        // Tested after the right-hand shift, so when both edges cross, the left (or top)
        // correction replaces it.
        if (wasLow >= sheetLow && low + by < sheetLow)
            by = sheetLow - low;
        return by;
    };
    const QPointF by(shift(after.left(), after.right(), before.left(), before.right(), sheet.left(),
                           sheet.right()),
                     shift(after.top(), after.bottom(), before.top(), before.bottom(), sheet.top(),
                           sheet.bottom()));
    // Shifts below 1e-9 count as none, so an element that stayed within the sheet is not moved.
    if (std::abs(by.x()) > 1e-9 || std::abs(by.y()) > 1e-9)
        element.moveBy(by);
}
} // namespace

// Padding coefficients from the user defaults are taken only in [0, 0.5): each is applied on both
// sides, so 0.5 would use up the whole width or height.
QntElement::QntElement()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    bool ok = false;
    const double lr = defaults.objectForKey(kQntElementRightLeftPaddingCoef).toDouble(&ok);
    if (ok && lr >= 0 && lr < 0.5)
        m_paddingLR = lr;
    const double tb = defaults.objectForKey(kQntElementTopBottomPaddingCoef).toDouble(&ok);
    if (ok && tb >= 0 && tb < 0.5)
        m_paddingTB = tb;
    // Default spots at the midpoints of the top, right, bottom and left sides of the unit box.
    setStickySpots({QPointF(0, -0.5), QPointF(0.5, 0), QPointF(0, 0.5), QPointF(-0.5, 0)});
}

QntElement::~QntElement()
{
    // The text is detached only while this element is still its container, so text handed to
    // another container is left alone.
    if (m_text && m_text->container() == this)
        m_text->setContainer(nullptr);
}

// Copies the notation's prototype for the id and stamps it with the notation path, which
// schemeColour later needs; null when the notation can't be read or has no such prototype.
VRObjectRef QntElement::createWithElementId(const QString &elementId, const QString &notationPath)
{
    const QntNotationRef notation = validNotation(notationPath);
    const VRObjectRef prototype = notation ? notation->prototypeForElementId(elementId) : nullptr;
    if (!prototype)
        return nullptr;
    VRObjectRef element = prototype->copy();
    if (element && element->isKindOf<QntElement>())
        static_cast<QntElement &>(*element).m_notationPath = notationPath;
    return element;
}

// Both original sizes start as the given size; setupAfterDraggingFromPalette later scales the
// unscaled one.
std::shared_ptr<QntElement> QntElement::createWithObjects(const VRObjectList &objects,
                                                          const QString &id, QSizeF originalSize)
{
    auto element = std::make_shared<QntElement>();
    element->setGroupObjects(objects);
    element->setUserInfo({{QStringLiteral("ID"), id}});
    element->m_originalSize = originalSize;
    element->m_originalSizeWithoutScale = originalSize;
    return element;
}

// An unreadable notation yields an invalid QColor, which recolourParts checks before applying.
QColor QntElement::schemeColour(const QString &notationPath, qint64 schemeId,
                                const QString &itemsType, int index, double *alpha)
{
    const QntNotationRef notation = validNotation(notationPath);
    return notation ? QntColorScheme::colour(*notation, schemeId, itemsType, index, alpha)
                    : QColor();
}

// Undo registration is off for the whole setup, so placing a palette element doesn't add separate
// resize or autosize steps.
void QntElement::setupAfterDraggingFromPalette()
{
    VRUndoManager *um = undoManager();
    if (um)
        um->disableUndoRegistration();
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    bool ok = false;
    double scale = defaults.objectForKey(QntElementScaleKey).toDouble(&ok);
    // The negated test also catches NaN; any scale outside (0, 100] falls back to 1.
    if (!ok || !(scale > 0) || scale > 100)
        scale = 1.0;
    // Filled from the current size only when empty, so a later scale is applied to the unscaled
    // size and does not compound; an 80×40 element with scale 1.5 becomes 120×60.
    if (m_originalSizeWithoutScale.isEmpty())
        m_originalSizeWithoutScale = m_size;
    m_originalSize = m_originalSizeWithoutScale * scale;
    if (!m_originalSize.isEmpty())
        setSize(m_originalSize);
    if (defaults.boolForKey(QntGlobalAutosizeElementsKey))
        m_autoSize = true;
    fitText();
    if (um)
        um->enableUndoRegistration();
}

// Idempotent, so every text setter below calls it first and can style an element that has no text
// yet.
void QntElement::addTextShape()
{
    if (m_text)
        return;
    m_text = std::make_shared<QntTextShape>();
    m_text->setUserInfo({{QStringLiteral("ID"), QStringLiteral("text")}});
    m_text->setContainer(this);
    layoutText();
}

// The text is not one of m_members, so it is appended here to make it part of the list.
VRObjectList QntElement::parts() const
{
    VRObjectList all = m_members;
    if (m_text)
        all.append(m_text);
    return all;
}

// Only direct members are searched, and the first one whose ID is "contour" wins.
VRObjectRef QntElement::contourObject() const
{
    for (const auto &m : m_members) {
        if (m->ID() == QLatin1String("contour"))
            return m;
    }
    return nullptr;
}

// The element's own style takes precedence; otherwise the contour's style is the one presented for
// editing.
VRStyleRef QntElement::editableStyle() const
{
    if (style())
        return style();
    const VRObjectRef contour = contourObject();
    return contour ? contour->style() : nullptr;
}

// Writes to the same object editableStyle reads from, so reading after writing returns the new
// style.
void QntElement::setEditableStyle(VRStyleRef style)
{
    const VRObjectRef contour = contourObject();
    if (this->style() || !contour) {
        setStyle(std::move(style));
        return;
    }
    contour->setStyle(std::move(style));
    notifyVisualChange();
}

// Depth-first, each element before its nested ones; elements inside a member that is not an
// element are not reached.
QList<std::shared_ptr<QntElement>> QntElement::allElements() const
{
    QList<std::shared_ptr<QntElement>> result;
    for (const auto &m : m_members) {
        if (m->isKindOf<QntElement>()) {
            auto element = std::static_pointer_cast<QntElement>(m);
            result.append(element);
            result.append(element->allElements());
        }
    }
    return result;
}

QTextDocumentFragment QntElement::textContent() const
{
    return m_text ? m_text->textContent() : QTextDocumentFragment();
}

// Content, font family, typeface and size can change the text's measured size, so each of those
// setters calls fitText; colour and alignment below don't.
void QntElement::setTextContent(const QTextDocumentFragment &content)
{
    addTextShape();
    m_text->setTextContent(content);
    fitText();
    notifyVisualChange();
}

void QntElement::setTextFontFamily(const QString &family)
{
    addTextShape();
    QFont font = m_text->font();
    font.setFamily(family);
    m_text->setFont(font);
    fitText();
    notifyVisualChange();
}

void QntElement::setTextFontTypeface(int traitMask, bool underlined)
{
    addTextShape();
    m_text->setFont(VRTextBlock::fontWithTraits(m_text->font(), traitMask, underlined));
    fitText();
    notifyVisualChange();
}

void QntElement::setTextFontSize(double size)
{
    addTextShape();
    m_text->setFontSize(size);
    fitText();
    notifyVisualChange();
}

void QntElement::setTextColor(const QColor &colour)
{
    addTextShape();
    m_text->setTextColour(colour);
    notifyVisualChange();
}

void QntElement::setTextAlign(int alignment)
{
    addTextShape();
    m_text->setAlignment(alignment);
    notifyVisualChange();
}

// Spots are captured as relative positions, the form setSettings and setStickySpots take back.
QntElement::Settings QntElement::settings() const
{
    Settings s;
    s.paddingMode = m_paddingMode;
    s.paddingLR = m_paddingLR;
    s.paddingTB = m_paddingTB;
    s.autoSize = m_autoSize;
    s.keepFixedWidth = m_keepFixedWidth;
    s.colorSchemeId = m_colorSchemeId;
    s.transparency = m_transparency;
    for (const auto &spot : m_spots)
        s.spots.append(spot->relativePosition());
    return s;
}

// The undo action calls setSettings with the old values, which records the current ones again, so
// undo and redo alternate through the same method.
void QntElement::setSettings(const Settings &s, const QString &actionName)
{
    const Settings old = settings();
    recordUndo("setSettings:", actionName, [old, actionName](VRDrawableObject &o) {
        static_cast<QntElement &>(o).setSettings(old, actionName);
    });
    m_paddingMode = s.paddingMode;
    m_paddingLR = s.paddingLR;
    m_paddingTB = s.paddingTB;
    m_autoSize = s.autoSize;
    m_keepFixedWidth = s.keepFixedWidth;
    m_colorSchemeId = s.colorSchemeId;
    m_transparency = s.transparency;
    QList<QPointF> current;
    for (const auto &spot : std::as_const(m_spots))
        current.append(spot->relativePosition());
    // Spots are rebuilt only when their positions differ, because setStickySpots detaches the old
    // spot objects from this element.
    const bool spotsMoved = current != s.spots;
    if (spotsMoved)
        setStickySpots(s.spots);
    // Paddings may have changed, so the text room is recomputed in every case.
    layoutText();
    // The connectors on the spots follow them, also when an undo puts the spots back.
    if (spotsMoved)
        updateConnectedConnectors();
    notifyVisualChange();
}

// Any mode other than 1 becomes 0; mode 1 treats paddings as absolute, 0 as fractions of the size.
void QntElement::setPaddingMode(int mode)
{
    Settings s = settings();
    s.paddingMode = mode == 1 ? 1 : 0;
    setSettings(s, QStringLiteral("Change Paddings"));
    fitText();
}

// Example in mode 0: paddingTB 0.1 on a height of 80 gives 8 points on each side.
double QntElement::paddingTopBottomAbs() const
{
    return m_paddingMode == 1 ? m_paddingTB : m_paddingTB * m_size.height();
}

double QntElement::paddingLeftRightAbs() const
{
    return m_paddingMode == 1 ? m_paddingLR : m_paddingLR * m_size.width();
}

// Negative and non-finite paddings are ignored; there is no upper bound here, as textAreaForSize
// clamps the resulting area at zero.
void QntElement::setPaddingTopBottom(double padding)
{
    if (!std::isfinite(padding) || padding < 0)
        return;
    Settings s = settings();
    s.paddingTB = padding;
    setSettings(s, QStringLiteral("Change Paddings"));
    fitText();
}

void QntElement::setPaddingLeftRight(double padding)
{
    if (!std::isfinite(padding) || padding < 0)
        return;
    Settings s = settings();
    s.paddingLR = padding;
    setSettings(s, QStringLiteral("Change Paddings"));
    fitText();
}

// Turning autosize on resizes at once; turning it off leaves the current size.
void QntElement::setAutoSize(bool autoSize)
{
    Settings s = settings();
    s.autoSize = autoSize;
    setSettings(s, QStringLiteral("Change Autosize"));
    if (autoSize)
        performAutoSize();
}

void QntElement::setKeepFixedWidth(bool keep)
{
    // Returns early on no change, so no undo record is made.
    if (keep == m_keepFixedWidth)
        return;
    Settings s = settings();
    s.keepFixedWidth = keep;
    setSettings(s, QStringLiteral("Change Autosize"));
    fitText();
}

QRectF QntElement::textAreaForSize(QSizeF size) const
{
    const double w = std::max(0.0, size.width()), h = std::max(0.0, size.height());
    const QRectF box(-w / 2, -h / 2, w, h);
    const double lr = m_paddingMode == 1 ? m_paddingLR : m_paddingLR * w;
    const double tb = m_paddingMode == 1 ? m_paddingTB : m_paddingTB * h;
    QRectF area = box.adjusted(lr, tb, -lr, -tb);
    area.setWidth(std::max(0.0, area.width()));
    area.setHeight(std::max(0.0, area.height()));
    // The text keeps inside the contour: its outline, from the content rectangle its parts are
    // placed in to the element's box.
    const VRObjectRef contour = contourObject();
    if (!contour || area.isEmpty() || contentIsDegenerate())
        return area;
    QList<QPolygonF> outline = contourOutline(*contour);
    if (outline.isEmpty())
        return area;
    QTransform toElement;
    // QTransform applies the later translate first: points are centred on the content rectangle,
    // then scaled to the box; content (0,0,50,50) on a 100×100 box maps (50,50) to (50,50), the
    // box corner.
    toElement.scale(w / m_contentRect.width(), h / m_contentRect.height());
    toElement.translate(-m_contentRect.center().x(), -m_contentRect.center().y());
    // Foot ends as the lowest y the outline reaches in element coordinates.
    double foot = -std::numeric_limits<double>::infinity();
    for (QPolygonF &polygon : outline) {
        polygon = toElement.map(polygon);
        foot = std::max(foot, polygon.boundingRect().bottom());
    }
    // An icon with its label below: the outline stops well short of the box's foot and the text
    // is set at the foot. The label keeps to the band under the picture, never over it: as wide
    // as the box, or as its longest line up to twice that, and hanging further down when it
    // needs more lines than the band holds.
    if (m_text && m_text->textBlock().verticalAlignment() == 2
        && foot < box.bottom() - std::max(2.0, 0.08 * h)) {
        const VRTextBlock &text = m_text->textBlock();
        const double width = std::clamp(std::ceil(text.naturalSize(0.0).width()) + 1.0,
                                        area.width(), std::max(area.width(), 2.0 * w));
        const double top = std::max(foot, box.top());
        // The label's top is the outline's foot; its height is the band down to the box foot or
        // the wrapped text's height if larger, so it may hang below the box.
        const double height =
            std::max(box.bottom() - top, text.isEmpty() ? 0.0 : text.naturalSize(width).height());
        return QRectF(-width / 2.0, top, width, height);
    }
    return roomForText(outline, area);
}

void QntElement::performAutoSize()
{
    // Nothing to fit without text, or with empty text.
    if (!m_text || m_text->textBlock().isEmpty())
        return;
    // An empty element is measured as 100×100 so the linear estimate below has a non-zero base.
    const QSizeF size = m_size.isEmpty() ? QSizeF(100, 100) : m_size;
    const QRectF area = textAreaForSize(size);
    // With a fixed width the text is measured wrapped at the room's width; otherwise at width 0,
    // the call textAreaForSize also uses for the longest line.
    const QSizeF text =
        m_text->textBlock().naturalSize(m_keepFixedWidth ? std::max(1.0, area.width()) : 0.0);
    // The text's room grows in step with the element (paddings may be fractions of its size):
    // the size whose room holds the text, measured in whole points with a point to spare, as
    // lines are broken at the room's width.
    const QRectF twice = textAreaForSize(size * 2);
    // Room is taken to grow linearly with size; example in mode 0 with lr 0.1: at 200 the room is
    // 160, at 400 it is 320, 0.8 per point, so wanting 241 gives 200 + 81/0.8 = 301.25.
    const auto fitting = [](double room, double roomTwice, double length, double wanted) {
        const double perPoint = (roomTwice - room) / length;
        // If the room barely grows (absolute paddings eaten by an outline, or an empty area), the
        // size is kept rather than dividing by almost zero.
        if (!(perPoint > 1e-3))
            return length;
        return length + (wanted - room) / perPoint;
    };
    const double width = m_keepFixedWidth ? size.width()
                                          : fitting(area.width(), twice.width(), size.width(),
                                                    std::ceil(text.width()) + 1);
    const double height =
        fitting(area.height(), twice.height(), size.height(), std::ceil(text.height()));
    QSizeF wanted(width, height);
    const bool mayShrink =
        UserDefaults::standardUserDefaults().boolForKey(QntAllowAutosizeToMinSizeKey);
    // Unless the user default allows it, autosize never goes below the original size.
    if (!mayShrink && !m_originalSize.isEmpty())
        wanted = wanted.expandedTo(m_originalSize);
    // Sizes must be positive and under a million, and differ by more than 1e-6 from the current
    // size, or no resize happens.
    if (wanted.width() > 0 && wanted.height() > 0 && wanted.width() < 1e6 && wanted.height() < 1e6
        && (std::abs(wanted.width() - m_size.width()) > 1e-6
            || std::abs(wanted.height() - m_size.height()) > 1e-6)) {
        // Bounds before the resize let keepGrowthOnThePaper tell which sides were on the sheet.
        const QRectF before = logicalBounds();
        setSize(wanted);
        keepGrowthOnThePaper(*this, before);
    }
}

void QntElement::fitText()
{
    if (m_autoSize)
        performAutoSize();
    else
        layoutText(); // a name below an icon takes the lines it needs
}

// Text geometry is found in element-size coordinates, then scaled into the content rectangle;
// offset and angle are reset each time.
void QntElement::layoutText()
{
    if (!m_text)
        return;
    QRectF content = m_contentRect;
    // Without a content rectangle, a box of the element's size about the origin stands in.
    if (content.isEmpty())
        content = QRectF(QPointF(m_size.width() / -2, m_size.height() / -2), m_size);
    const double sx = m_size.width() > 0 ? content.width() / m_size.width() : 1.0;
    const double sy = m_size.height() > 0 ? content.height() / m_size.height() : 1.0;
    const QRectF area = textAreaForSize(m_size);
    Geometry g = m_text->saveGeometry();
    // Example: content 50×50 centred at the origin for a 100×100 element gives a scale of 0.5, so
    // a text area centred at (0,10) lands at (0,5).
    g.location = content.center() + QPointF(area.center().x() * sx, area.center().y() * sy);
    g.size = QSizeF(area.width() * sx, area.height() * sy);
    g.offset = QSizeF(0, 0);
    g.angle = 0;
    // The element only moved: the text, in the same place within it, moves what it has
    // measured along.
    const std::optional<QPointF> moved = contentIsDegenerate() ? std::nullopt : beingMovedBy();
    // Only when location, size, offset and angle all match the text's current ones is it shifted;
    // any difference goes through a full restore.
    if (moved && g.location == m_text->location() && g.size == m_text->size()
        && m_text->offset().isNull() && m_text->angle() == 0) {
        m_text->containerWasMovedBy(*moved);
        return;
    }
    m_text->restoreGeometry(g);
}

// The base class moves members only, so the text, held beside them, is moved here first.
void QntElement::containerWasMovedBy(QPointF delta)
{
    // The text, a part beside the members, moves with them.
    if (m_text && !contentIsDegenerate())
        m_text->containerWasMovedBy(delta);
    VRShapeGroup::containerWasMovedBy(delta);
}

// Text first, then the base class, then connectors, so connectors re-route against the element's
// new geometry.
void QntElement::geometryDidChange()
{
    layoutText();
    VRShapeGroup::geometryDidChange();
    updateConnectedConnectors();
}

QRectF QntElement::computeBounds(VRBoundsMeasure measure) const
{
    // The text is laid out inside the paddings, but its glyphs may reach past the element.
    const QRectF bounds = VRShapeGroup::computeBounds(measure);
    // Empty text adds nothing, so an unused text part doesn't widen the bounds.
    if (!m_text || m_text->textBlock().isEmpty())
        return bounds;
    return bounds.united(m_text->bounds(measure));
}

// Members first, the text over them, and the blue snapping outline last so it stays visible on
// top.
void QntElement::drawContent(QPainter &painter) const
{
    VRShapeGroup::drawContent(painter);
    if (m_text)
        m_text->render(painter);
    if (m_highlighted) {
        painter.save();
        QPen pen(QColor(0, 120, 255));
        pen.setWidthF(2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(VRDrawableShape::renderingPath());
        painter.restore();
    }
}

namespace {

// Whether the object lies in the layer itself or inside plain groups there (not inside an
// element), where the layer's users meet its connectors.
bool liesInLayer(const VRDrawableObject &object, const VRObjectOwnerLayer *layer)
{
    // Walks up the containers; reaching a container that is not exactly a VRShapeGroup, such as an
    // element, answers false.
    for (const VRDrawableContainer *c = object.container(); c;) {
        if (c == layer)
            return true;
        const auto *group = dynamic_cast<const VRShapeGroup *>(c);
        if (!group || !group->isMemberOf<VRShapeGroup>())
            return false;
        c = group->container();
    }
    return false;
}

} // namespace

// Empty when the element is in no layer; otherwise built from the ends attached to this element's
// spots.
QList<std::shared_ptr<QntConnector>> QntElement::connectedConnectors() const
{
    QList<std::shared_ptr<QntConnector>> result;
    const VRObjectOwnerLayer *l = layer();
    if (!l)
        return result;
    for (const QntConnectorEndPoint *end : m_attachedEnds) {
        QntConnector *connector = end->owner();
        // A connector with both ends here is listed once, for its start.
        if (end == connector->endEndPoint()
            && connector->startEndPoint()->targetElement().get() == this)
            continue;
        if (liesInLayer(*connector, l))
            result.append(std::static_pointer_cast<QntConnector>(connector->shared_from_this()));
    }
    return result;
}

// Moved objects are in the done set from the start, so nothing is moved twice, and the recursion
// through held elements cannot loop.
void QntElement::carryHeldObjects(const VRObjectList &moved, QPointF delta)
{
    if (delta.isNull() || !std::isfinite(delta.x()) || !std::isfinite(delta.y()))
        return;
    QSet<const VRDrawableObject *> done;
    for (const VRObjectRef &object : moved)
        done.insert(object.get());
    // The spots to slide, each once however many held connectors end on it.
    QHash<QntElement *, QSet<int>> spots;
    QList<std::shared_ptr<QntElement>> spotOwners;
    // The objects naming each uid in their "holds", gathered when first asked.
    std::optional<QHash<QString, QList<const VRDrawableObject *>>> holdersOf;
    // An element held by several, as a note over two participants, runs from the leftmost of
    // them to the rightmost as far out as before when only some of them moved: it stretches
    // (or shrinks) across them instead of going along. Answers whether it was so.
    const auto stretchAcrossHolders = [&](QntElement &held, const VRObjectOwnerLayer &layer) {
        if (!holdersOf) {
            holdersOf.emplace();
            for (const VRObjectRef &object : layer.objects()) {
                for (const QString &uid : object->stringForKey(QStringLiteral("holds"))
                                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    (*holdersOf)[uid].append(object.get());
            }
        }
        const auto holders = holdersOf->value(held.stringForKey(QStringLiteral("uid")));
        if (holders.size() < 2)
            return false;
        const auto boxOf = [](const VRDrawableObject &object) {
            // The unit square through the object's transform is its box in its container's
            // coordinates.
            return object.transform().mapRect(QRectF(-0.5, -0.5, 1, 1));
        };
        constexpr double kInf = std::numeric_limits<double>::infinity();
        double leftWas = kInf, leftIs = kInf, rightWas = -kInf, rightIs = -kInf;
        bool allMoved = true;
        for (const VRDrawableObject *holder : holders) {
            const double x = boxOf(*holder).center().x();
            const bool moved = done.contains(holder);
            allMoved = allMoved && moved;
            // A holder in the moved set is measured where it was before the delta.
            const double was = moved ? x - delta.x() : x;
            leftWas = std::min(leftWas, was);
            rightWas = std::max(rightWas, was);
            leftIs = std::min(leftIs, x);
            rightIs = std::max(rightIs, x);
        }
        // When every holder moved, the held element simply goes along with them below.
        if (allMoved)
            return false;
        done.insert(&held);
        const QRectF box = boxOf(held);
        // Example: holders at x 100 and 300, the right one moved +50: the left edge stays and the
        // right edge moves +50, so the held element stretches.
        held.stretchAcross(box.left() + (leftIs - leftWas), box.right() + (rightIs - rightWas));
        return true;
    };
    const std::function<void(const VRDrawableObject &)> carry =
        [&](const VRDrawableObject &holder) {
            const QString holds = holder.stringForKey(QStringLiteral("holds"));
            VRObjectOwnerLayer *layer = holder.layer();
            if (holds.isEmpty() || !layer)
                return;
            const QStringList uids = holds.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const VRObjectRef &object : layer->objects()) {
                if (done.contains(object.get())
                    || !uids.contains(object->stringForKey(QStringLiteral("uid"))))
                    continue;
                done.insert(object.get());
                // A held connector is not moved itself; its ends on spots are gathered so those
                // spots can slide.
                if (object->isKindOf<QntConnector>()) {
                    const auto &connector = static_cast<const QntConnector &>(*object);
                    for (const QntConnectorEndPoint *end :
                         {connector.startEndPoint(), connector.endEndPoint()}) {
                        const auto element = end->targetElement();
                        if (!element || !end->targetStickySpot())
                            continue;
                        // The list keeps each spot owner alive and in order, while the hash, keyed
                        // by raw pointer, keeps each spot index once.
                        if (!spots.contains(element.get()))
                            spotOwners.append(element);
                        spots[element.get()].insert(end->spotIndex());
                    }
                } else if (object->isKindOf<QntElement>()) {
                    if (stretchAcrossHolders(static_cast<QntElement &>(*object), *layer))
                        continue;
                    // A held element moves by the same delta and then carries what it holds in
                    // turn.
                    object->setLocation(object->location() + delta);
                    carry(*object);
                }
            }
        };
    // Only moved elements start the carrying; other moved objects are holders for nobody.
    for (const VRObjectRef &object : moved) {
        if (object->isKindOf<QntElement>())
            carry(*object);
    }
    for (const auto &element : std::as_const(spotOwners)) {
        // An element that moved itself, or went along with a holder, takes its spots with it:
        // a held transition between two held states keeps its ends where they are on them.
        if (done.contains(element.get()))
            continue;
        const double height = element->size().height();
        // A flat element can't convert the delta into relative units.
        if (height <= 0)
            continue;
        Settings s = element->settings();
        for (int index : std::as_const(spots[element.get()])) {
            if (index < 0 || index >= s.spots.size())
                continue;
            QPointF &spot = s.spots[index];
            // A spot on the element stays on it; one down a lifeline below it (a participant's
            // header carries its lifeline's spots) goes where the holder takes it.
            const double y = spot.y() + delta.y() / height;
            spot.setY(std::abs(spot.y()) <= 0.5 ? std::clamp(y, -0.5, 0.5) : y);
        }
        // Going through setSettings makes the slide undoable and re-routes the connectors on those
        // spots.
        element->setSettings(s, QStringLiteral("Move"));
    }
}

void QntElement::updateConnectedConnectors()
{
    if (state() == 1)
        return; // members are being scaled programmatically
    for (const auto &connector : connectedConnectors())
        connector->endsDidMove();
}

// Repaints only when the highlight actually changes.
void QntElement::setHighlightedForConnectorSnapping(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    notifyVisualChange();
}

void QntElement::postMouseDownAtPoint(QPointF point, VRDrawingView *view)
{
    if (!view)
        return;
    // Elements armed for a connector start the drag through the current connector tool.
    if (auto *tool = dynamic_cast<QntConnectorTool *>(view->drawingTool()))
        tool->beginDragFromElement(*view, *this, point);
}

void QntElement::connectToTargetElement(QntElement *target,
                                        const std::shared_ptr<QntConnector> &connector)
{
    if (!connector)
        return;
    // The element's centre in drawing coordinates; the target's centre, or with no target the
    // connector's current end, is what the spots should face.
    const QPointF from = transformIncludingParent().map(QPointF(0, 0));
    const QPointF to = target ? target->transformIncludingParent().map(QPointF(0, 0))
                              : connector->endEndPoint()->location();
    // An end drawn on a spot (within half a point) stays on it, as a message meets a lifeline
    // at its own height; any other end takes the spot that faces the other element.
    constexpr double kSpotAtEndDistance = 0.5;
    const auto spotAt = [](const QntElement &element, QPointF point) {
        auto spot = element.nearestStickySpot(point);
        // A spot more than half a point from where the end was drawn doesn't count as drawn on.
        if (spot && QLineF(spot->location(), point).length() > kSpotAtEndDistance)
            spot = nullptr;
        return spot;
    };
    const QPointF start = connector->startEndPoint()->location();
    const QPointF end = connector->endEndPoint()->location();
    auto startSpot = spotAt(*this, start);
    if (!startSpot)
        startSpot = nearestStickySpot(to);
    connector->startEndPoint()->attachTo(startSpot.get());
    if (target) {
        auto endSpot = spotAt(*target, end);
        // The end may not share the start's spot, as when a connector loops on one element; then
        // the spot nearest this element's centre is taken.
        if (!endSpot || endSpot == startSpot)
            endSpot = target->nearestStickySpot(from);
        connector->endEndPoint()->attachTo(endSpot.get());
    }
    // After both ends attach, the connector re-routes once.
    connector->endsDidMove();
}

std::shared_ptr<QntStickySpot> QntElement::stickySpotAtIndex(int index) const
{
    return index >= 0 && index < m_spots.size() ? m_spots.at(index) : nullptr;
}

// Compares squared distances; ties keep the earlier spot, and an element without spots answers
// null.
std::shared_ptr<QntStickySpot> QntElement::nearestStickySpot(QPointF point) const
{
    std::shared_ptr<QntStickySpot> best;
    double bestDistance = 0;
    for (const auto &spot : m_spots) {
        const QPointF d = spot->location() - point;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (!best || distance < bestDistance) {
            best = spot;
            bestDistance = distance;
        }
    }
    return best;
}

void QntElement::setStickySpots(const QList<QPointF> &positions)
{
    // Old spots lose their owner first, so spot pointers still held elsewhere no longer point back
    // to this element.
    for (const auto &spot : std::as_const(m_spots))
        spot->setOwner(nullptr);
    // The spots share one block, which each spot given out keeps: an element pays for its
    // spots in two blocks (a large document's elements have four each).
    const qsizetype count = std::min<qsizetype>(positions.size(), kMaximumStickySpots);
    auto block = std::make_shared<std::vector<QntStickySpot>>();
    // Reserving is required: each spot pointer aliases an entry of the vector, and a reallocation
    // during emplace_back would leave the earlier ones dangling.
    block->reserve(size_t(count));
    QList<std::shared_ptr<QntStickySpot>> spots;
    spots.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        block->emplace_back(this, positions.at(i));
        // Aliasing shared_ptr: every spot shares ownership of the whole block, which lives until
        // the last spot pointer goes.
        spots.append(std::shared_ptr<QntStickySpot>(block, &block->back()));
    }
    m_spots = std::move(spots);
}

// Non-finite positions and inserts at the cap are refused; the insert goes through setSettings so
// it can be undone.
void QntElement::insertStickySpot(QPointF relativePosition)
{
    if (!std::isfinite(relativePosition.x()) || !std::isfinite(relativePosition.y())
        || m_spots.size() >= kMaximumStickySpots)
        return;
    Settings s = settings();
    s.spots.append(relativePosition);
    setSettings(s, QStringLiteral("Insert Sticky Spot"));
}

void QntElement::removeStickySpot(QntStickySpot *spot)
{
    // Only a spot with a valid index that belongs to this element is removed.
    const int index = spot ? spot->index() : -1;
    if (index < 0 || spot->owner() != this)
        return;
    Settings s = settings();
    s.spots.removeAt(index);
    setSettings(s, QStringLiteral("Delete Sticky Spot"));
}

void QntElement::replaceColorScheme(qint64 schemeId)
{
    VRUndoManager *um = undoManager();
    // Grouping makes the settings change and the recolouring one undo step under one name.
    if (um)
        um->beginUndoGrouping();
    Settings s = settings();
    s.colorSchemeId = schemeId;
    setSettings(s, QStringLiteral("Change Colour Scheme"));
    recolourParts();
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Change Colour Scheme"));
    }
}

void QntElement::changeTransparencyWithCoef(double coef)
{
    if (!std::isfinite(coef))
        return;
    Settings s = settings();
    // Transparency is clamped to [0, 2] and later multiplies the scheme's alpha; alpha 0.8 at 1.5
    // gives 1.2, clamped to 1.
    s.transparency = std::clamp(coef, 0.0, 2.0);
    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    setSettings(s, QStringLiteral("Change Transparency"));
    recolourParts();
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Change Transparency"));
    }
}

void QntElement::recolourParts()
{
    if (m_mode == 2)
        return; // image-bank pictures keep their own colours
    // An invalid colour is passed through, so parts keep their colour when the notation or scheme
    // gives none.
    auto colourFor = [this](const QString &type, int index) {
        double alpha = 1.0;
        QColor c = schemeColour(m_notationPath, m_colorSchemeId, type, index, &alpha);
        if (c.isValid())
            c.setAlphaF(std::clamp(alpha * m_transparency, 0.0, 1.0));
        return c;
    };
    for (const auto &part : allPartsOfClass(VRDrawableObject::staticClass())) {
        const QVariantMap &info = part->userInfo();
        // A part's fill follows the scheme only when its userInfo names a fill index and it has no
        // manually set gradient.
        if (info.contains(QStringLiteral("QntSchemeFill")) && part->style()
            && !part->hasManuallyAssignedGradient()) {
            const QColor c = colourFor(QStringLiteral("Fill"),
                                       int(part->intValueForKey(QStringLiteral("QntSchemeFill"))));
            if (c.isValid())
                part->style()->setFillColour(c);
        }
        if (info.contains(QStringLiteral("QntSchemeStroke")) && part->style()) {
            const QColor c =
                colourFor(QStringLiteral("Stroke"),
                          int(part->intValueForKey(QStringLiteral("QntSchemeStroke"))));
            if (c.isValid())
                part->style()->setStrokeColour(c);
        }
        part->notifyVisualChange();
    }
    // The text colour follows the element's own QntSchemeText value, not the text part's.
    if (m_text && hasMetadataForKey(QStringLiteral("QntSchemeText"))) {
        const QColor c =
            colourFor(QStringLiteral("Text"), int(intValueForKey(QStringLiteral("QntSchemeText"))));
        if (c.isValid())
            m_text->setTextColour(c);
    }
    notifyVisualChange();
}

// Spots are rebuilt for the copy, so its spot objects are its own; the text is copied and given
// the copy as container.
void QntElement::copyElementInto(QntElement &t) const
{
    t.m_notationPath = m_notationPath;
    t.m_originalSize = m_originalSize;
    t.m_originalSizeWithoutScale = m_originalSizeWithoutScale;
    t.m_colorSchemeId = m_colorSchemeId;
    t.m_transparency = m_transparency;
    t.m_paddingLR = m_paddingLR;
    t.m_paddingTB = m_paddingTB;
    t.m_paddingMode = m_paddingMode;
    t.m_mode = m_mode;
    t.m_canUngroup = m_canUngroup;
    t.m_editAllPartsAtOnce = m_editAllPartsAtOnce;
    t.m_onlyContourMode = m_onlyContourMode;
    t.m_autoSize = m_autoSize;
    t.m_keepFixedWidth = m_keepFixedWidth;
    QList<QPointF> spots;
    for (const auto &spot : m_spots)
        spots.append(spot->relativePosition());
    t.setStickySpots(spots);
    if (m_text) {
        t.m_text = std::static_pointer_cast<QntTextShape>(m_text->copy());
        t.m_text->setContainer(&t);
    }
}

VRObjectRef QntElement::copy() const
{
    // The base class copies the members; the element's own fields and text are added after.
    auto object = VRShapeGroup::copy();
    if (object)
        copyElementInto(static_cast<QntElement &>(*object));
    return object;
}

void QntElement::writeRecord(VRJsonWriter &r, VRArchiveWriter &writer) const
{
    VRShapeGroup::writeRecord(r, writer);
    r.key(QLatin1String("text"));
    // An element without text writes an explicit null.
    if (m_text)
        writer.writeObject(r, *m_text);
    else
        r.null();
    r.insert("notationPath", m_notationPath);
    r.insert("colorSchemeId", m_colorSchemeId);
    r.insert("transparency", m_transparency);
    r.beginObject("padding");
    r.insert("mode", m_paddingMode);
    r.insert("lr", m_paddingLR);
    r.insert("tb", m_paddingTB);
    r.end();
    r.insert("originalSize", {m_originalSize.width(), m_originalSize.height()});
    r.insert("originalSizeWithoutScale",
             {m_originalSizeWithoutScale.width(), m_originalSizeWithoutScale.height()});
    r.insert("autoSize", m_autoSize);
    r.insert("keepFixedWidth", m_keepFixedWidth);
    r.insert("onlyContourMode", m_onlyContourMode);
    r.insert("editAllPartsAtOnce", m_editAllPartsAtOnce);
    r.insert("canUngroup", m_canUngroup);
    r.insert("mode", m_mode);
    r.beginArray("stickySpots");
    for (const auto &spot : m_spots) {
        const QPointF p = spot->relativePosition();
        // Spots are written as [x, y] pairs in the element's relative coordinates.
        r.numbers({p.x(), p.y()});
    }
    r.end();
}

bool QntElement::readRecord(const QJsonObject &r, VRArchiveReader &reader, const QString &path)
{
    if (!VRShapeGroup::readRecord(r, reader, path))
        return false;
    const QJsonValue text = r.value(QStringLiteral("text"));
    // A text object must read back as a text part; a missing or null text record sets no text
    // here, and any other value fails.
    if (text.isObject()) {
        auto object = reader.readObject(text, path + QStringLiteral(".text"));
        if (!object)
            return false;
        if (!object->isKindOf<QntTextShape>())
            return reader.fail(path + QStringLiteral(".text"),
                               QStringLiteral("expected a text part"));
        m_text = std::static_pointer_cast<QntTextShape>(object);
        m_text->setContainer(this);
    } else if (!text.isUndefined() && !text.isNull()) {
        return reader.fail(path + QStringLiteral(".text"),
                           VRArchiveReader::typeError("a text record or null"));
    }
    QJsonObject padding;
    if (!reader.readString(r, QStringLiteral("notationPath"), path, m_notationPath)
        || !reader.readInt64(r, QStringLiteral("colorSchemeId"), path, m_colorSchemeId)
        || !reader.readNumber(r, QStringLiteral("transparency"), path, m_transparency, false, 0, 2)
        || !reader.readObjectRecord(r, QStringLiteral("padding"), path, padding)
        || !reader.readSize(r, QStringLiteral("originalSize"), path, m_originalSize)
        || !reader.readSize(r, QStringLiteral("originalSizeWithoutScale"), path,
                            m_originalSizeWithoutScale)
        || !reader.readBool(r, QStringLiteral("autoSize"), path, m_autoSize)
        || !reader.readBool(r, QStringLiteral("keepFixedWidth"), path, m_keepFixedWidth)
        || !reader.readBool(r, QStringLiteral("onlyContourMode"), path, m_onlyContourMode)
        || !reader.readBool(r, QStringLiteral("editAllPartsAtOnce"), path, m_editAllPartsAtOnce)
        || !reader.readBool(r, QStringLiteral("canUngroup"), path, m_canUngroup)
        || !reader.readInt(r, QStringLiteral("mode"), path, m_mode, false, 0, 100))
        return false;
    const QString pp = path + QStringLiteral(".padding");
    // Padding mode is read as 0 or 1, and paddings from 0 to 1e6.
    if (!reader.readInt(padding, QStringLiteral("mode"), pp, m_paddingMode, false, 0, 1)
        || !reader.readNumber(padding, QStringLiteral("lr"), pp, m_paddingLR, false, 0, 1e6)
        || !reader.readNumber(padding, QStringLiteral("tb"), pp, m_paddingTB, false, 0, 1e6))
        return false;
    QJsonArray spots;
    if (!reader.readArray(r, QStringLiteral("stickySpots"), path, spots))
        return false;
    // Without a stickySpots key the element's existing spots stay.
    if (r.contains(QStringLiteral("stickySpots"))) {
        if (spots.size() > kMaximumStickySpots)
            return reader.fail(path + QStringLiteral(".stickySpots"),
                               QStringLiteral("too many sticky spots"));
        QList<QPointF> positions;
        for (int i = 0; i < spots.size(); ++i) {
            QPointF p;
            if (!VRArchiveReader::pointFromValue(spots.at(i), p)) {
                // The bad value is read again as a point under "p" so the failure is reported at
                // that spot's own path.
                reader.readPoint(QJsonObject{{QStringLiteral("p"), spots.at(i)}},
                                 QStringLiteral("p"),
                                 path + QStringLiteral(".stickySpots[%1]").arg(i), p, true);
                return false;
            }
            positions.append(p);
        }
        setStickySpots(positions);
    }
    return true;
}
