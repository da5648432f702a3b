#include "framework/model/VRTextShapeBase.h"

#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRTextShape.h"

#include "framework/styles/VRRenderContext.h"
#include "framework/styles/VRTextAdornment.h"

#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRJsonWriter.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/UserDefaults.h"

#include <QJsonObject>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {
// While "Autosize shapes to their text" is on, a free text's box grows to hold its text as an
// element's does: as wide as its longest line, up to the drawing's width (or its fixed width),
// and as high as its lines. It grows from the side its text is aligned to and downwards, and
// never shrinks. Not when undoing or redoing, which restore the box themselves, nor when a
// document is read, which keeps the box it stored.
void growFreeTextToItsText(VRTextShapeBase &text)
{
    if (text.isPrototype() || text.textBlock().isEmpty()
        || !UserDefaults::standardUserDefaults().boolForKey(QntShapeAutosizeKey))
        return;
    const VRTextBlock &block = text.textBlock();
    const QSizeF box = text.size();
    const VRDrawing *paper = text.drawing();
    const double widest =
        paper && paper->drawingSize().width() > 0 ? paper->drawingSize().width() : 1.0e6;
    double width = box.width();
    if (block.fixedWidth() <= 0) {
        const double natural = std::ceil(block.naturalSize(0).width()) + 1.0;
        width = std::max(width, std::min(natural, widest));
    }
    const double lines = block.fixedWidth() > 0 ? block.fixedWidth() : width;
    const double height = std::max(box.height(), std::ceil(block.naturalSize(lines).height()));
    if (width == box.width() && height == box.height())
        return;
    // The side the text is aligned to, and the top, stay where they are.
    const double dw = width - box.width();
    const double dh = height - box.height();
    const double across = block.alignment() == 0 ? 0.5 : block.alignment() == 1 ? -0.5 : 0.0;
    const QPointF inBox(dw * (across + text.offset().width()), dh * (0.5 + text.offset().height()));
    const QPointF shift = QTransform().rotateRadians(text.angle()).map(inBox);
    text.setSize(QSizeF(width, height));
    text.setLocation(text.location() + shift);
    // Kept on the paper where the turn allows.
    if (paper && text.angle() == 0.0) {
        const QRectF placed = text.logicalBounds();
        double dx = 0.0;
        if (placed.right() > paper->drawingSize().width())
            dx = paper->drawingSize().width() - placed.right();
        if (placed.left() + dx < 0.0)
            dx = -placed.left();
        if (dx != 0.0)
            text.moveBy(QPointF(dx, 0.0));
    }
}

// Draws a text in a frame at a scale below 1: about the frame's centre.
QTransform scaledAboutCentre(const QRectF &frame, double scale)
{
    const QPointF centre = frame.center();
    QTransform transform = QTransform::fromTranslate(centre.x(), centre.y());
    transform.scale(scale, scale);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

// The context a text drawn through `shrink` is laid out on: the frame and outline enlarged as
// much as the text is made smaller.
VRRenderContext enlargedFor(const VRRenderContext &context, const QTransform &shrink)
{
    const QTransform enlarge = shrink.inverted();
    VRRenderContext enlarged = context;
    enlarged.bounds = enlarge.mapRect(context.bounds);
    enlarged.path = enlarge.map(context.path);
    return enlarged;
}
} // namespace

void VRTextShapeBase::setTextBlock(const VRTextBlock &block)
{
    if (block == m_text)
        return;
    const VRTextBlock old = m_text;
    recordUndo("setTextBlock:", QStringLiteral("Changing text attributes"),
               [old](VRDrawableObject &o) { static_cast<VRTextShapeBase &>(o).setTextBlock(old); });
    m_text = block;
    notifyVisualChange();
    const VRUndoManager *undo = undoManager();
    if (isKindOf<VRTextShape>() && !(undo && (undo->isUndoing() || undo->isRedoing())))
        growFreeTextToItsText(*this);
}

void VRTextShapeBase::setString(const QString &text)
{
    VRTextBlock block = m_text;
    block.setPlainText(text);
    setTextBlock(block);
}

void VRTextShapeBase::setFont(const QFont &font)
{
    VRTextBlock block = m_text;
    block.setFont(font);
    setTextBlock(block);
}

void VRTextShapeBase::setFontSize(double size)
{
    if (!(size > 0) || size > 5000)
        return;
    QFont font = m_text.font();
    font.setPointSizeF(size);
    setFont(font);
}

void VRTextShapeBase::setTextColour(const QColor &colour)
{
    VRTextBlock block = m_text;
    block.setColour(colour);
    setTextBlock(block);
}

void VRTextShapeBase::setAlignment(int alignment)
{
    VRTextBlock block = m_text;
    block.setAlignment(alignment);
    setTextBlock(block);
}

void VRTextShapeBase::setFixedWidth(double width)
{
    VRTextBlock block = m_text;
    block.setFixedWidth(width);
    setTextBlock(block);
}

void VRTextShapeBase::setTextAngle(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    VRTextBlock block = m_text;
    block.setAngleInDegrees(degrees);
    setTextBlock(block);
}

void VRTextShapeBase::setTextContent(const QTextDocumentFragment &content)
{
    VRTextBlock block = m_text;
    block.setFragment(content);
    setTextBlock(block);
}

std::optional<VRRenderContext> VRTextShapeBase::textContext() const
{
    const QTransform t = transformIncludingParent();
    const QRectF frame(QPointF(),
                       QSizeF(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22())));
    QRectF placed = frame;
    placed.moveCenter(t.map(QPointF(0, 0)));
    if (placed.width() <= 0)
        return std::nullopt;
    VRRenderContext context;
    // renderingPath(), through the transform at hand.
    context.path = t.map(unitPath());
    context.bounds = textFrameInBox(placed);
    context.angle = std::atan2(t.m12(), t.m11());
    return context;
}

std::optional<QRectF> VRTextShapeBase::textFrame() const
{
    const std::optional<VRRenderContext> context = textContext();
    return context ? std::optional<QRectF>(context->bounds) : std::nullopt;
}

void VRTextShapeBase::drawContent(QPainter &painter) const
{
    VRDrawableShape::drawContent(painter);
    const std::optional<VRRenderContext> context = textContext();
    if (!context)
        return;
    const double scale = textScaleInFrame(context->bounds, true).value_or(1.0);
    if (scale >= 1.0) {
        textAdornment()->render(painter, *context);
        return;
    }
    const QTransform shrink = scaledAboutCentre(context->bounds, scale);
    painter.save();
    painter.setTransform(shrink, true);
    textAdornment()->render(painter, enlargedFor(*context, shrink));
    painter.restore();
}

QRectF VRTextShapeBase::computeBounds(VRBoundsMeasure measure) const
{
    // The glyphs may reach past the box (an italic's overhang, a descender of the last line,
    // text longer than the box): the bounds hold all they paint.
    const QRectF bounds = VRDrawableShape::computeBounds(measure);
    const std::optional<VRRenderContext> context = textContext();
    if (!context)
        return bounds;
    const auto inkOn = [&](const VRRenderContext &on) {
        return m_textRenderer.inkBounds(m_text, on, std::nullopt, measure);
    };
    std::optional<double> scale =
        textScaleInFrame(context->bounds, measure == VRBoundsMeasure::Exact);
    // Turned, a text drawn smaller is not held by the bounds below: its scale is found.
    if (!scale && (context->angle != 0.0 || m_text.angleInDegrees() != 0.0))
        scale = textScaleInFrame(context->bounds, true);
    QRectF ink;
    if (scale && *scale < 1.0) {
        const QTransform shrink = scaledAboutCentre(context->bounds, *scale);
        ink = shrink.mapRect(inkOn(enlargedFor(*context, shrink)));
    } else {
        ink = inkOn(*context);
        // Where the scale is not known yet: a text drawn smaller lies across the frame, an em to
        // spare for its glyphs' reach, and no higher than at its size (in the frame enlarged its
        // lines only get fewer).
        if (!scale && !ink.isNull()) {
            const QFont font = m_text.font();
            const double em = std::max({1.0, font.pointSizeF(), double(font.pixelSize())});
            ink |= QRectF(context->bounds.left() - em, ink.top(),
                          context->bounds.width() + 2.0 * em, ink.height());
        }
    }
    return ink.isNull() ? bounds : bounds.united(ink);
}

VRObjectRef VRTextShapeBase::copy() const
{
    auto object = VRDrawableShape::copy();
    if (object)
        static_cast<VRTextShapeBase &>(*object).m_text = m_text;
    return object;
}

void VRTextShapeBase::writeRecord(VRJsonWriter &r, VRArchiveWriter &writer) const
{
    VRDrawableShape::writeRecord(r, writer);
    m_text.write(r);
}

bool VRTextShapeBase::readRecord(const QJsonObject &r, VRArchiveReader &reader, const QString &path)
{
    return VRDrawableShape::readRecord(r, reader, path) && m_text.read(r, reader, path);
}

VRTextAdornment *VRTextShapeBase::textAdornment() const
{
    return m_textRenderer.renderer(m_text, [this] {
        return VROwnTextRenderer::writingBackTo(*this, &VRTextShapeBase::textBlock,
                                                &VRTextShapeBase::setTextBlock);
    });
}
