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
    const QList<QRectF> pages = pageRects(drawing, imageable, pagination);
    if (pages.isEmpty())
        return {};
    // The bounds of every object that prints.
    QList<QRectF> objects;
    for (int i = 0; i < drawing.countOfLayers(); ++i) {
        const VRLayer *layer = drawing.objectInLayersAtIndex(i);
        if (!layer->isVisible() || !layer->shouldDrawToPrinter()
            || !layer->isKindOf<VRObjectOwnerLayer>())
            continue;
        for (const VRObjectRef &object :
             static_cast<const VRObjectOwnerLayer *>(layer)->objects()) {
            const QRectF bounds = object->bounds().normalized();
            if (bounds.width() > 0 || bounds.height() > 0)
                objects.append(bounds);
        }
    }
    if (pages.size() == 1) {
        const QRectF page = pages.first();
        for (const QRectF &bounds : std::as_const(objects)) {
            if (touches(bounds, page))
                return pages;
        }
        return {};
    }
    // Tiles: each object marks the rows and columns of pages its bounds cross, so a drawing of
    // many pages and objects is not compared page by page with every object.
    const int columns = int(
        std::count_if(pages.begin(), pages.end(), [&](const QRectF &r) { return r.top() == 0; }));
    const int rows = int(pages.size() / std::max(1, columns));
    std::vector<bool> used(size_t(pages.size()), false);
    const auto index = [](double at, double length, int count) {
        return std::clamp(int(std::floor(at / length)), 0, count - 1);
    };
    for (const QRectF &bounds : std::as_const(objects)) {
        const int left = index(bounds.left(), imageable.width(), columns);
        const int right = index(bounds.right(), imageable.width(), columns);
        const int top = index(bounds.top(), imageable.height(), rows);
        const int bottom = index(bounds.bottom(), imageable.height(), rows);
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

bool VRDrawingPrinter::print(const VRDrawing &drawing, QPrinter &printer)
{
    // One unit a point, as the drawing and its exports measure.
    printer.setResolution(72);
    const QRectF imageable = printer.pageLayout().paintRect(QPageLayout::Point);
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
        // The painter starts at the imageable area's top-left corner.
        const double fit =
            std::min({1.0, imageable.width() / part.width(), imageable.height() / part.height()});
        painter.save();
        painter.scale(fit, fit);
        painter.translate(-part.topLeft());
        drawing.render(painter, part, true, true);
        painter.restore();
    }
    return painter.end();
}
