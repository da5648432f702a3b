#include "framework/document/VRDrawingPrinter.h"

#include "framework/model/VRDrawing.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRObjectOwnerLayer.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Rows and columns of pages at most: a drawing far larger than its paper is not cut into
// millions of pages.
constexpr int kMaximumPagesPerSide = 1000;

// Whether an object's bounds show on a page. A line without width or height still shows
// where it lies.
bool overlaps(double start, double length, double pageStart, double pageEnd)
{
    return length > 0 ? start < pageEnd && start + length > pageStart
                      : start >= pageStart && start <= pageEnd;
}

bool touches(const QRectF &bounds, const QRectF &page)
{
    return overlaps(bounds.left(), bounds.width(), page.left(), page.right())
           && overlaps(bounds.top(), bounds.height(), page.top(), page.bottom());
}

// Those of `pages` (rows of the same columns, from the first's corner) that some of the objects'
// bounds touch, in order.
QList<QRectF> pagesShowing(const QList<QRectF> &pages, const QList<QRectF> &objects,
                           QSizeF imageable)
{
    if (pages.isEmpty())
        return {};
    // Tiles: each object marks the rows and columns of pages its bounds cross, so a drawing of
    // many pages and objects is not compared page by page with every object.
    const QPointF origin = pages.first().topLeft();
    const int columns = int(std::count_if(pages.begin(), pages.end(),
                                          [&](const QRectF &r) { return r.top() == origin.y(); }));
    const int rows = int(pages.size() / std::max(1, columns));
    std::vector<bool> used(size_t(pages.size()), false);
    const auto index = [](double at, double length, int count) {
        return std::clamp(int(std::floor(at / length)), 0, count - 1);
    };
    for (const QRectF &bounds : objects) {
        const int left = index(bounds.left() - origin.x(), imageable.width(), columns);
        const int right = index(bounds.right() - origin.x(), imageable.width(), columns);
        const int top = index(bounds.top() - origin.y(), imageable.height(), rows);
        const int bottom = index(bounds.bottom() - origin.y(), imageable.height(), rows);
        for (int row = top; row <= bottom; ++row) {
            for (int column = left; column <= right; ++column) {
                const int i = row * columns + column;
                if (!used[size_t(i)] && touches(bounds, pages.at(i)))
                    used[size_t(i)] = true;
            }
        }
    }
    QList<QRectF> printed;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (used[size_t(i)])
            printed.append(pages.at(i));
    }
    return printed;
}
} // namespace

QList<QRectF> VRDrawingPrinter::pageRects(const VRDrawing &drawing, QSizeF imageable,
                                          int pagination)
{
    if (pagination < 0)
        pagination = drawing.paginationMode();
    const QRectF whole(QPointF(), drawing.drawingSize());
    if (whole.isEmpty())
        return {};
    if (pagination == 1 || !(imageable.width() >= 1.0) || !(imageable.height() >= 1.0))
        return {whole};
    // A drawing a hair wider than whole pages does not start another column for it.
    const auto count = [](double length, double page) {
        return std::clamp(int(std::ceil(length / page - 1e-6)), 1, kMaximumPagesPerSide);
    };
    const int columns = count(whole.width(), imageable.width());
    const int rows = count(whole.height(), imageable.height());
    QList<QRectF> pages;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            pages.append(
                QRectF(QPointF(column * imageable.width(), row * imageable.height()), imageable)
                    .intersected(whole));
        }
    }
    return pages;
}

QList<QRectF> VRDrawingPrinter::printedPageRects(const VRDrawing &drawing, QSizeF imageable,
                                                 int pagination)
{
    if (pagination < 0)
        pagination = drawing.paginationMode();
    const QList<QRectF> pages = pageRects(drawing, imageable, pagination);
    if (pages.isEmpty())
        return {};
    // The bounds of every object that prints.
    const QRectF whole(QPointF(), drawing.drawingSize());
    QList<QRectF> objects;
    QRectF content;
    for (int i = 0; i < drawing.countOfLayers(); ++i) {
        const VRLayer *layer = drawing.objectInLayersAtIndex(i);
        if (!layer->isVisible() || !layer->shouldDrawToPrinter()
            || !layer->isKindOf<VRObjectOwnerLayer>())
            continue;
        for (const VRObjectRef &object :
             static_cast<const VRObjectOwnerLayer *>(layer)->objects()) {
            const QRectF bounds = object->bounds().normalized();
            if (!(bounds.width() > 0 || bounds.height() > 0) || !touches(bounds, whole))
                continue;
            objects.append(bounds);
            // A line without width or height still takes its length.
            const QRectF shown = bounds.adjusted(0, 0, bounds.width() > 0 ? 0 : 1e-6,
                                                 bounds.height() > 0 ? 0 : 1e-6);
            content = content.isNull() ? shown : content.united(shown);
        }
    }
    if (objects.isEmpty())
        return {};
    content = content.intersected(whole);
    // Fitted, the page shows what is drawn, not the empty paper around it.
    if (pagination == 1 || pages.size() == 1)
        return {pagination == 1 && !content.isEmpty() ? content : pages.first()};
    const QList<QRectF> onPageBreaks = pagesShowing(pages, objects, imageable);
    // Pages laid over the drawn part instead, about its middle: when they are fewer, what is
    // drawn is not cut where it need not be (a title that fits on one page prints on one).
    const auto count = [](double length, double page) {
        return std::clamp(int(std::ceil(length / page - 1e-6)), 1, kMaximumPagesPerSide);
    };
    const int columns = count(content.width(), imageable.width());
    const int rows = count(content.height(), imageable.height());
    if (qsizetype(columns) * rows >= onPageBreaks.size())
        return onPageBreaks;
    const QSizeF block(columns * imageable.width(), rows * imageable.height());
    const auto start = [](double middle, double length, double room) {
        return std::clamp(middle - length / 2.0, 0.0, std::max(0.0, room - length));
    };
    const QPointF origin(start(content.center().x(), block.width(), whole.width()),
                         start(content.center().y(), block.height(), whole.height()));
    QList<QRectF> around;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            around.append(
                QRectF(origin + QPointF(column * imageable.width(), row * imageable.height()),
                       imageable)
                    .intersected(whole));
        }
    }
    const QList<QRectF> printed = pagesShowing(around, objects, imageable);
    return printed.size() < onPageBreaks.size() ? printed : onPageBreaks;
}

bool VRDrawingPrinter::print(const VRDrawing &drawing, QPrinter &printer)
{
    // One unit a point, as the drawing and its exports measure.
    printer.setResolution(72);
    const QRectF imageable = printer.pageLayout().paintRect(QPageLayout::Point);
    const bool fitted = drawing.paginationMode() == 1;
    QList<QRectF> pages = printedPageRects(drawing, imageable.size());
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        const int first = printer.fromPage() - 1;
        const int last =
            std::min<int>(printer.toPage() > 0 ? printer.toPage() : first + 1, int(pages.size()));
        pages = first < last ? pages.mid(first, last - first) : QList<QRectF>();
    }
    if (pages.isEmpty())
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0 && !printer.newPage()) {
            painter.end();
            return false;
        }
        const QRectF part = pages.at(i);
        // The painter starts at the imageable area's top-left corner. Fitted, what is drawn
        // fills the page, made larger or smaller; a tile is never larger than the page.
        const double fill =
            std::min(imageable.width() / part.width(), imageable.height() / part.height());
        const double fit = fitted ? fill : std::min(1.0, fill);
        painter.save();
        painter.scale(fit, fit);
        painter.translate(-part.topLeft());
        drawing.render(painter, part, true, true);
        painter.restore();
    }
    return painter.end();
}
