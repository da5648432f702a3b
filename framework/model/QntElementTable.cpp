/*
 * Implements a table element whose grid is a list of row heights, a list of column widths and a
 * list of placements, each tying a text cell to a first row, first column and spans. Add, remove,
 * join and split each copy the current Structure, edit the copy and hand it to setStructure.
 * setStructure records the old structure for undo, rescales so the frame keeps its top-left corner
 * and scale, then lays the cells out as group members and posts the selection. Look changes go
 * through setLook with their own undo step. Archiving writes extents, placements and look, and
 * reading checks their ranges and overlaps.
 */
#include "framework/model/QntElementTable.h"

#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRArchiveWriter.h"
#include "framework/base/VRConstants.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/undo/VRUndoStep.h"
#include "framework/archive/VRJsonWriter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

VR_CLASS_IMPL(QntElementTable, QntElement)

namespace {
// Caps the row and column counts in tableWithRows, addLine and readRecord alike.
constexpr int kMaximumRowsOrColumns = 1000;

// A placement's first row or column, and how many it spans, along one axis.
template <typename Placement> auto &firstLine(Placement &p, bool rows)
{
    // Returns a reference, so addLine and removeLine can shift or grow a placement along whichever
    // axis they work on through the same code.
    return rows ? p.row : p.column;
}

template <typename Placement> auto &lineSpan(Placement &p, bool rows)
{
    return rows ? p.rowSpan : p.columnSpan;
}

// Half-open on both axes: a placement at row 1 with rowSpan 2 covers rows 1 and 2 but not row 3.
bool covers(const QntElementTable::CellPlacement &p, int row, int column)
{
    return row >= p.row && row < p.row + p.rowSpan && column >= p.column
           && column < p.column + p.columnSpan;
}
} // namespace

QntElementTable::QntElementTable() = default;

std::shared_ptr<QntElementTable> QntElementTable::tableWithRows(int rows, int columns,
                                                                QSizeF cellSize)
{
    auto table = std::make_shared<QntElementTable>();
    // Out-of-range counts are pulled into range rather than rejected: 0 rows becomes 1 and 5000
    // becomes 1000.
    rows = std::clamp(rows, 1, kMaximumRowsOrColumns);
    columns = std::clamp(columns, 1, kMaximumRowsOrColumns);
    Structure s;
    for (int r = 0; r < rows; ++r)
        s.rows.append(cellSize.height());
    for (int c = 0; c < columns; ++c)
        s.columns.append(cellSize.width());
    // Placements are made in row-major order, one 1x1 cell per slot, so the grid starts with no
    // gaps and no spans.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            s.cells.append({r, c, 1, 1, table->newCell()});
    }
    // The location is the frame's centre: 3 columns 60 wide give a width of 180 and a centre x of
    // 90. The frame is set here because the new table's extents are still empty, so setStructure
    // skips its rescaling.
    table->m_location = QPointF(columns * cellSize.width() / 2, rows * cellSize.height() / 2);
    table->m_size = QSizeF(columns * cellSize.width(), rows * cellSize.height());
    // An empty action name records no undo step for building the table.
    table->setStructure(s, QString());
    table->setOriginalSize(table->size());
    table->setOriginalSizeWithoutScale(table->size());
    return table;
}

std::shared_ptr<QntTextCell> QntElementTable::newCell() const
{
    auto cell = std::make_shared<QntTextCell>();
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    bool ok1 = false, ok2 = false;
    const double lr = defaults.objectForKey(kQntElementTableLeftRightCellPadding).toDouble(&ok1);
    const double tb = defaults.objectForKey(kQntElementTableTopBottomCellPadding).toDouble(&ok2);
    // Either padding falls back to 5.0 when its default is missing, is not a number, or is
    // negative.
    cell->setPaddings(ok1 && lr >= 0 ? lr : 5.0, ok2 && tb >= 0 ? tb : 5.0);
    return cell;
}

std::shared_ptr<QntTextCell> QntElementTable::cellAt(int row, int column) const
{
    // Returns the first placement covering the slot, so a spanned cell is found from any slot it
    // covers. Slots outside the grid, or slots no placement covers, give null.
    for (const auto &p : m_cells) {
        if (covers(p, row, column))
            return p.cell;
    }
    return nullptr;
}

QntElementTable::Structure QntElementTable::structure() const
{
    return {m_rows, m_columns, m_cells, m_selection};
}

void QntElementTable::setStructure(const Structure &s, const QString &actionName)
{
    const Structure old = structure();
    if (!actionName.isEmpty()) {
        // The undo closure calls setStructure with the same non-empty name, so undoing records the
        // reverse step as well.
        recordUndo("setStructure:", actionName, [old, actionName](VRDrawableObject &o) {
            static_cast<QntElementTable &>(o).setStructure(old, actionName);
        });
    }
    // The scale factors compare the frame's current size with the sum of the old extents. For
    // example, columns of 60 + 60 = 120 drawn 240 wide give sx = 2.
    double oldWidth = 0, oldHeight = 0;
    for (double w : std::as_const(m_columns))
        oldWidth += w;
    for (double h : std::as_const(m_rows))
        oldHeight += h;
    const double sx = oldWidth > 0 && m_size.width() > 0 ? m_size.width() / oldWidth : 1.0;
    const double sy = oldHeight > 0 && m_size.height() > 0 ? m_size.height() / oldHeight : 1.0;
    // The unit box's top-left corner in the table's transform is the point the new frame is
    // anchored to.
    const QPointF topLeft = transform().map(QPointF(-0.5, -0.5));
    m_rows = s.rows;
    m_columns = s.columns;
    m_cells = s.cells;
    m_selection = s.selection;
    double width = 0, height = 0;
    for (double w : std::as_const(m_columns))
        width += w;
    for (double h : std::as_const(m_rows))
        height += h;
    // This is skipped while the old extents sum to zero, as for a new table, which leaves the size
    // and location already set. Otherwise the new extents are scaled by the old factors: adding a
    // 60 column at sx = 2 makes the frame 360 wide.
    if (oldWidth > 0 && oldHeight > 0) {
        m_size = QSizeF(width * sx, height * sy);
        m_offset = QSizeF(0, 0);
        QTransform t;
        t.rotateRadians(m_angle);
        // Half the new size, turned by the table's angle, is added to the fixed corner, so a
        // rotated table grows away from its top-left corner.
        m_location = topLeft + t.map(QPointF(m_size.width() / 2, m_size.height() / 2));
    }
    // The cells are laid out before the change notifications, so listeners see cells already
    // placed in the new grid.
    relayout();
    notifyVisualChange();
    postSelectionChanged();
}

void QntElementTable::relayout()
{
    // Prefix sums give each line's edge: columns 60 and 80 give xs = 0, 60, 140.
    QList<double> xs{0}, ys{0};
    for (double w : std::as_const(m_columns))
        xs.append(xs.last() + w);
    for (double h : std::as_const(m_rows))
        ys.append(ys.last() + h);
    VRObjectList members;
    for (const auto &p : std::as_const(m_cells)) {
        // The end edges are clamped to the counts, so a span reaching past the grid stops at its
        // last edge.
        const int r2 = std::min(p.row + p.rowSpan, int(m_rows.size()));
        const int c2 = std::min(p.column + p.columnSpan, int(m_columns.size()));
        const QRectF rect(QPointF(xs.value(p.column), ys.value(p.row)),
                          QPointF(xs.value(c2), ys.value(r2)));
        // Each cell keeps its other saved geometry, but it is centred on its slot rectangle, sized
        // to it and unrotated, so cells stay axis-aligned inside the table.
        Geometry g = p.cell->saveGeometry();
        g.location = rect.center();
        g.size = rect.size();
        g.offset = QSizeF(0, 0);
        g.angle = 0;
        // Each cell is taken out of its container before its geometry is restored, and all cells
        // are then handed back together through setGroupObjects.
        p.cell->setContainer(nullptr);
        p.cell->restoreGeometry(g);
        members.append(p.cell);
    }
    // The content rectangle spans the summed extents, so the group's content coordinates match the
    // cell rectangles above.
    setGroupObjects(members, QRectF(0, 0, xs.last(), ys.last()));
    layoutText();
}

void QntElementTable::postSelectionChanged()
{
    // A table outside a layer posts nothing.
    if (!layer())
        return;
    QVariantList cells;
    // The notification lists the selected cells in row-major order, not in the order they were
    // selected.
    for (const auto &c : selectedCells())
        cells.append(QVariant::fromValue(c));
    NotificationCenter::defaultCenter().post(
        kQntTextCellSelectionChangedNotification, this,
        {{QStringLiteral("selection"), cells},
         {QStringLiteral("object"), QVariant::fromValue(shared_from_this())}});
}

bool QntElementTable::validateAction(const QByteArray &action) const
{
    if (action == "addRow:" || action == "addColumn:")
        return true;
    // Removing is refused at one row or column, matching removeLine's own guard.
    if (action == "removeRow:")
        return m_rows.size() > 1;
    if (action == "removeColumn:")
        return m_columns.size() > 1;
    // Joining needs at least two selected cells that together fill a rectangle.
    if (action == "joinCells:")
        return m_selection.size() >= 2 && selectionIsRectangle(nullptr, nullptr, nullptr, nullptr);
    if (action == "splitCells:") {
        // Splitting is offered only when some selected cell spans more than one row or column.
        // Unknown actions are refused.
        for (const auto &p : m_cells) {
            if (m_selection.contains(p.cell) && (p.rowSpan > 1 || p.columnSpan > 1))
                return true;
        }
    }
    return false;
}

int QntElementTable::targetLine(Axis axis) const
{
    const bool rows = axis == Axis::Rows;
    // Looks for the placement of the last selected cell and returns its last line, so a cell at
    // row 2 with rowSpan 2 gives 3. With no selection, or a selected cell that has no placement,
    // the last line of the grid is used.
    for (auto it = m_cells.crbegin(); it != m_cells.crend(); ++it) {
        if (!m_selection.isEmpty() && m_selection.last() == it->cell)
            return firstLine(*it, rows) + lineSpan(*it, rows) - 1;
    }
    return int((rows ? m_rows : m_columns).size()) - 1;
}

void QntElementTable::addRow(QObject *)
{
    addLine(Axis::Rows);
}

void QntElementTable::removeRow(QObject *)
{
    removeLine(Axis::Rows);
}

void QntElementTable::addColumn(QObject *)
{
    addLine(Axis::Columns);
}

void QntElementTable::removeColumn(QObject *)
{
    removeLine(Axis::Columns);
}

// The new line takes the size of the one it follows; the cells spanning across that line grow
// into it, and the new line gets a cell wherever none covers it.
void QntElementTable::addLine(Axis axis)
{
    const bool rows = axis == Axis::Rows;
    // At the cap the command does nothing and records no undo step.
    if ((rows ? m_rows : m_columns).size() >= kMaximumRowsOrColumns)
        return;
    Structure s = structure();
    QList<double> &sizes = rows ? s.rows : s.columns;
    const int after = targetLine(axis);
    // The new line copies the size of the target line. The 20 and 60 defaults are used only if
    // that index is not in the list.
    sizes.insert(after + 1, sizes.value(after, rows ? 20.0 : 60.0));
    // With after = 1, a placement at row 2 moves to row 3, and one at row 1 with span 2 (ending at
    // row 2) grows to span 3. One ending at row 1 is left alone.
    for (auto &p : s.cells) {
        if (firstLine(p, rows) > after)
            ++firstLine(p, rows);
        else if (firstLine(p, rows) + lineSpan(p, rows) - 1 > after)
            ++lineSpan(p, rows);
    }
    // For a new row this walks the columns, and for a new column it walks the rows.
    const int across = int((rows ? s.columns : s.rows).size());
    for (int i = 0; i < across; ++i) {
        CellPlacement added;
        firstLine(added, rows) = after + 1;
        firstLine(added, !rows) = i;
        const bool covered =
            std::any_of(s.cells.cbegin(), s.cells.cend(),
                        [&](const CellPlacement &p) { return covers(p, added.row, added.column); });
        // A slot already covered by a grown span gets no new cell.
        if (covered)
            continue;
        added.cell = newCell();
        s.cells.append(added);
    }
    setStructure(s, rows ? QStringLiteral("Add Row") : QStringLiteral("Add Column"));
}

// The cells only in the removed line go; those spanning across it shrink.
void QntElementTable::removeLine(Axis axis)
{
    const bool rows = axis == Axis::Rows;
    // The last row or column is never removed.
    if ((rows ? m_rows : m_columns).size() <= 1)
        return;
    Structure s = structure();
    const int line = targetLine(axis);
    (rows ? s.rows : s.columns).removeAt(line);
    QList<CellPlacement> kept;
    for (auto p : std::as_const(s.cells)) {
        int &first = firstLine(p, rows);
        int &span = lineSpan(p, rows);
        // A placement lying only in the removed line is dropped, and its cell leaves the table.
        // One starting there with a larger span stays where it starts and shrinks.
        if (first == line && span == 1)
            continue;
        // With line = 2, a placement at row 3 moves to row 2, and one at row 1 with span 3 shrinks
        // to span 2.
        if (first > line)
            --first;
        else if (first + span - 1 >= line)
            --span;
        kept.append(p);
    }
    s.cells = kept;
    // The selection is cleared, since it could hold a cell that has just been dropped.
    s.selection.clear();
    setStructure(s, rows ? QStringLiteral("Remove Row") : QStringLiteral("Remove Column"));
}

bool QntElementTable::selectionIsRectangle(int *top, int *left, int *bottom, int *right) const
{
    if (m_selection.isEmpty())
        return false;
    // Accumulates the bounding box of the selected placements and the total area they cover.
    int t = INT_MAX, l = INT_MAX, b = -1, r = -1;
    int area = 0;
    for (const auto &p : m_cells) {
        if (!m_selection.contains(p.cell))
            continue;
        t = std::min(t, p.row);
        l = std::min(l, p.column);
        b = std::max(b, p.row + p.rowSpan - 1);
        r = std::max(r, p.column + p.columnSpan - 1);
        area += p.rowSpan * p.columnSpan;
    }
    // The selection is a rectangle only when its placements' areas add up to the box's area.
    // Selected cells at (0,0) and (1,1) give a 2x2 box of area 4 but only 2 covered slots, so the
    // answer is false. Output pointers may be null.
    if (area != (b - t + 1) * (r - l + 1))
        return false;
    if (top)
        *top = t;
    if (left)
        *left = l;
    if (bottom)
        *bottom = b;
    if (right)
        *right = r;
    return true;
}

void QntElementTable::joinCells(QObject *)
{
    int t, l, b, r;
    if (m_selection.size() < 2 || !selectionIsRectangle(&t, &l, &b, &r))
        return;
    Structure s = structure();
    QList<CellPlacement> kept;
    std::shared_ptr<QntTextCell> joined;
    for (const auto &p : std::as_const(s.cells)) {
        // Only a placement's first slot is tested, so a placement starting inside the rectangle is
        // treated as part of it.
        const bool inside = p.row >= t && p.row <= b && p.column >= l && p.column <= r;
        if (!inside) {
            kept.append(p);
        } else if (p.row == t && p.column == l) {
            joined = p.cell;
            kept.append({t, l, b - t + 1, r - l + 1, p.cell});
        }
    }
    s.cells = kept;
    // After joining, the selection is just the joined cell.
    s.selection = {joined};
    setStructure(s, QStringLiteral("Join Cells"));
}

void QntElementTable::splitCells(QObject *)
{
    Structure s = structure();
    bool changed = false;
    QList<CellPlacement> result;
    for (const auto &p : std::as_const(s.cells)) {
        // Unselected and 1x1 placements pass through unchanged.
        if (!s.selection.contains(p.cell) || (p.rowSpan == 1 && p.columnSpan == 1)) {
            result.append(p);
            continue;
        }
        changed = true;
        for (int r = p.row; r < p.row + p.rowSpan; ++r) {
            for (int c = p.column; c < p.column + p.columnSpan; ++c)
                result.append({r, c, 1, 1, r == p.row && c == p.column ? p.cell : newCell()});
        }
    }
    // When no selected cell spans more than one slot, nothing is changed and no undo step is
    // recorded.
    if (!changed)
        return;
    s.cells = result;
    setStructure(s, QStringLiteral("Split Cells"));
}

VRObjectList QntElementTable::selectedCells() const
{
    QList<CellPlacement> sorted;
    for (const auto &p : m_cells) {
        if (m_selection.contains(p.cell))
            sorted.append(p);
    }
    // Sorted by first row, then first column, which gives row-major order.
    std::sort(sorted.begin(), sorted.end(), [](const CellPlacement &a, const CellPlacement &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    VRObjectList result;
    for (const auto &p : std::as_const(sorted))
        result.append(p.cell);
    return result;
}

// Every cell in row-major order, whatever order the placements are stored in.
VRObjectList QntElementTable::cells() const
{
    QList<CellPlacement> sorted = m_cells;
    std::sort(sorted.begin(), sorted.end(), [](const CellPlacement &a, const CellPlacement &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    VRObjectList result;
    for (const auto &p : std::as_const(sorted))
        result.append(p.cell);
    return result;
}

void QntElementTable::selectCells(const VRObjectList &cells)
{
    QList<std::shared_ptr<QntTextCell>> selection;
    // Keeps only cells that belong to this table and drops duplicates. Otherwise it keeps the
    // caller's order, which decides the last selected cell that targetLine works from.
    for (const auto &c : cells) {
        for (const auto &p : std::as_const(m_cells)) {
            if (p.cell == c && !selection.contains(p.cell))
                selection.append(p.cell);
        }
    }
    // An unchanged selection posts no notification.
    if (selection == m_selection)
        return;
    m_selection = selection;
    notifyVisualChange();
    postSelectionChanged();
}

void QntElementTable::selectAllTextCells()
{
    selectCells(cells());
}

QntTextCell *QntElementTable::activeTextCell() const
{
    // A cell being edited comes first. Otherwise this returns the first selected cell in row-major
    // order, or null.
    for (const auto &p : m_cells) {
        if (p.cell->isEditing())
            return p.cell.get();
    }
    const VRObjectList selected = selectedCells();
    return selected.isEmpty() ? nullptr : static_cast<QntTextCell *>(selected.first().get());
}

void QntElementTable::setLook(const Look &look)
{
    // Skipping an equal look avoids recording an empty undo step. The closure's own setLook call
    // records the reverse step.
    if (look == m_look)
        return;
    const Look old = m_look;
    recordUndo("setLook:", QStringLiteral("Change Table"),
               [old](VRDrawableObject &o) { static_cast<QntElementTable &>(o).setLook(old); });
    m_look = look;
    notifyVisualChange();
}

void QntElementTable::setShowGrid(bool show)
{
    Look l = m_look;
    l.showGrid = show;
    setLook(l);
}

void QntElementTable::setShowTableFrame(bool show)
{
    Look l = m_look;
    l.showFrame = show;
    setLook(l);
}

void QntElementTable::setGridColor(const QColor &colour)
{
    // Invalid colours are ignored without any change or undo step.
    if (!colour.isValid())
        return;
    Look l = m_look;
    l.gridColour = colour;
    setLook(l);
}

void QntElementTable::setGridLineWidth(double width)
{
    // A negative or non-finite width is ignored. A width of 0 is kept but draws no grid or frame.
    if (!std::isfinite(width) || width < 0)
        return;
    Look l = m_look;
    l.gridWidth = width;
    setLook(l);
}

void QntElementTable::setRectangleCornerRaduis(double radius)
{
    if (!std::isfinite(radius) || radius < 0)
        return;
    Look l = m_look;
    l.cornerRadius = radius;
    setLook(l);
}

QList<std::shared_ptr<QntTextCell>> QntElementTable::cellsForPaddingChange(bool all) const
{
    // Uses the selection in its selection order, unless all cells are asked for or nothing is
    // selected. In those cases it returns every cell in placement order. The getters below report
    // the first cell of this list.
    if (!all && !m_selection.isEmpty())
        return m_selection;
    QList<std::shared_ptr<QntTextCell>> result;
    for (const auto &p : m_cells)
        result.append(p.cell);
    return result;
}

double QntElementTable::cellPaddingTopBottom() const
{
    const auto cells = cellsForPaddingChange(false);
    // 5.0 matches newCell's fallback and is reached only when the table has no placements.
    return cells.isEmpty() ? 5.0 : cells.first()->paddingTopBottom();
}

double QntElementTable::cellPaddingLeftRight() const
{
    const auto cells = cellsForPaddingChange(false);
    return cells.isEmpty() ? 5.0 : cells.first()->paddingLeftRight();
}

void QntElementTable::setCellPaddingTopBottom(double padding, bool all)
{
    // All per-cell padding changes fall into one undo step, and each cell keeps its other padding.
    vrInOneUndoStep(undoManager(), QStringLiteral("Change Cell Padding"), [&] {
        for (const auto &c : cellsForPaddingChange(all))
            c->setPaddings(c->paddingLeftRight(), padding);
    });
}

void QntElementTable::setCellPaddingLeftRight(double padding, bool all)
{
    vrInOneUndoStep(undoManager(), QStringLiteral("Change Cell Padding"), [&] {
        for (const auto &c : cellsForPaddingChange(all))
            c->setPaddings(padding, c->paddingTopBottom());
    });
}

double QntElementTable::cellTextAngle() const
{
    const auto cells = cellsForPaddingChange(false);
    return cells.isEmpty() ? 0.0 : cells.first()->textAngle();
}

void QntElementTable::setCellTextAngle(double degrees, bool all)
{
    vrInOneUndoStep(undoManager(), QStringLiteral("Change Text Angle"), [&] {
        for (const auto &c : cellsForPaddingChange(all))
            c->setTextAngle(degrees);
    });
}

void QntElementTable::drawContent(QPainter &painter) const
{
    // Relative radii count in per cent of half a side.
    const auto relativeRadius = [this](double side) {
        // Qt's relative radii are percentages of half a side. A radius of 10 on a side of 200
        // gives 10 / 200 * 200 = 10 per cent, which is 10 of the half-side of 100. The value is
        // capped at 100.
        return side > 0 ? std::min(100.0, m_look.cornerRadius / side * 200) : 0.0;
    };
    QPainterPath unitFrame;
    unitFrame.addRoundedRect(QRectF(-0.5, -0.5, 1, 1), relativeRadius(m_size.width()),
                             relativeRadius(m_size.height()), Qt::RelativeSize);
    // The unit frame is mapped through the table's transform, including its parent, so the painter
    // receives the frame in drawing coordinates.
    const QPainterPath frame = transformIncludingParent().map(unitFrame);
    QPen pen(m_look.gridColour);
    pen.setWidthF(m_look.gridWidth);
    pen.setCosmetic(false);
    painter.save();
    // Clipping is used only for rounded corners, and the outline includes the stroke so the
    // frame's outer half-line is not clipped away.
    if (m_look.cornerRadius > 0) {
        // Rounded corners: the cells' fills and grid lines end at the frame's outer edge, so the
        // corner cells do not stick out square.
        QPainterPath outline = frame;
        if (m_look.gridWidth > 0) {
            QPainterPathStroker stroker;
            stroker.setWidth(m_look.gridWidth);
            outline = outline.united(stroker.createStroke(frame));
        }
        painter.setClipPath(outline, Qt::IntersectClip);
    }
    // The base class draws the cells, and the grid lines follow each cell's rendering path inside
    // the same clip.
    QntElement::drawContent(painter);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    if (m_look.showGrid && m_look.gridWidth > 0) {
        for (const auto &p : m_cells)
            painter.drawPath(p.cell->renderingPath());
    }
    // The clip is dropped before the frame is drawn, so the frame's stroke is not cut.
    painter.restore();
    if (m_look.showFrame && m_look.gridWidth > 0) {
        painter.save();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen);
        painter.drawPath(frame);
        painter.restore();
    }
}

QRectF QntElementTable::computeBounds(VRBoundsMeasure measure) const
{
    // The grid lines and the frame are drawn centred on the cells' edges and the outline: half a
    // line lies outside the outline (the pen's bevelled corners reach no further).
    QRectF r = QntElement::computeBounds(measure);
    // The bounds grow only when a grid or frame is actually drawn with a positive width.
    if ((m_look.showGrid || m_look.showFrame) && m_look.gridWidth > 0) {
        const double half = m_look.gridWidth / 2;
        r = r.united(logicalBounds().adjusted(-half, -half, half, half));
    }
    return r;
}

VRObjectRef QntElementTable::copy() const
{
    auto object = QntElement::copy();
    if (!object)
        return object;
    auto &t = static_cast<QntElementTable &>(*object);
    // Members were deep-copied in order; rebuild the placements on those copies.
    const VRObjectList copied = t.groupObjects();
    t.m_rows = m_rows;
    t.m_columns = m_columns;
    t.m_look = m_look;
    t.m_cells.clear();
    // The count stops at the shorter of the two lists. The copy starts with no selection.
    for (int i = 0; i < m_cells.size() && i < copied.size(); ++i) {
        CellPlacement p = m_cells.at(i);
        p.cell = std::static_pointer_cast<QntTextCell>(copied.at(i));
        t.m_cells.append(p);
    }
    return object;
}

void QntElementTable::writeRecord(VRJsonWriter &r, VRArchiveWriter &writer) const
{
    QntElement::writeRecord(r, writer);
    // The base record's members are removed because each cell is written inside its placement
    // instead.
    r.remove(QLatin1String("members")); // the cells are the members
    r.beginArray("rows");
    for (double h : m_rows)
        r.value(h);
    r.end();
    r.beginArray("columns");
    for (double w : m_columns)
        r.value(w);
    r.end();
    r.beginArray("cells");
    for (const auto &p : m_cells) {
        r.beginObject();
        r.insert("row", p.row);
        r.insert("column", p.column);
        r.insert("rowSpan", p.rowSpan);
        r.insert("columnSpan", p.columnSpan);
        r.key(QLatin1String("cell"));
        writer.writeObject(r, *p.cell);
        r.end();
    }
    r.end();
    r.insert("showGrid", m_look.showGrid);
    r.insert("showTableFrame", m_look.showFrame);
    r.insert("gridColor", VRArchiveWriter::colour(m_look.gridColour));
    r.insert("gridLineWidth", m_look.gridWidth);
    r.insert("cornerRadius", m_look.cornerRadius);
}

bool QntElementTable::readRecord(const QJsonObject &r, VRArchiveReader &reader, const QString &path)
{
    if (!QntElement::readRecord(r, reader, path))
        return false;
    QJsonArray rows, columns, cells;
    // Rows, columns and cells are required fields. The grid width must lie from 0 to 1e4 and the
    // corner radius from 0 to 1e6.
    if (!reader.readArray(r, QStringLiteral("rows"), path, rows, true)
        || !reader.readArray(r, QStringLiteral("columns"), path, columns, true)
        || !reader.readArray(r, QStringLiteral("cells"), path, cells, true)
        || !reader.readBool(r, QStringLiteral("showGrid"), path, m_look.showGrid)
        || !reader.readBool(r, QStringLiteral("showTableFrame"), path, m_look.showFrame)
        || !reader.readColour(r, QStringLiteral("gridColor"), path, m_look.gridColour)
        || !reader.readNumber(r, QStringLiteral("gridLineWidth"), path, m_look.gridWidth, false, 0,
                              1e4)
        || !reader.readNumber(r, QStringLiteral("cornerRadius"), path, m_look.cornerRadius, false,
                              0, 1e6))
        return false;
    // An empty grid, or one over the cap, is rejected before any extent is read.
    if (rows.isEmpty() || columns.isEmpty() || rows.size() > kMaximumRowsOrColumns
        || columns.size() > kMaximumRowsOrColumns)
        return reader.fail(path + QStringLiteral(".rows"),
                           QStringLiteral("a table needs 1 to 1000 rows and columns"));
    auto readExtents = [&](const QJsonArray &array, const QString &key, QList<double> &out) {
        for (int i = 0; i < array.size(); ++i) {
            // The -1 fallback fails any value that is not a number, as does a negative, infinite
            // or oversized value. Zero is allowed.
            const double v = array.at(i).toDouble(-1);
            if (!array.at(i).isDouble() || !std::isfinite(v) || v < 0
                || v > VRArchiveReader::kMaximumCoordinate)
                return reader.fail(path + QStringLiteral(".%1[%2]").arg(key).arg(i),
                                   VRArchiveReader::typeError("a non-negative number"));
            out.append(v);
        }
        return true;
    };
    QList<double> heights, widths;
    if (!readExtents(rows, QStringLiteral("rows"), heights)
        || !readExtents(columns, QStringLiteral("columns"), widths))
        return false;
    QList<CellPlacement> placements;
    // One flag per slot, stored row-major.
    QVector<bool> covered(heights.size() * widths.size(), false);
    for (int i = 0; i < cells.size(); ++i) {
        const QString cp = path + QStringLiteral(".cells[%1]").arg(i);
        if (!cells.at(i).isObject())
            return reader.fail(cp, VRArchiveReader::typeError("a cell placement"));
        const QJsonObject o = cells.at(i).toObject();
        CellPlacement p;
        // Each span's upper limit is the number of lines left from its start, so a placement never
        // reaches past the grid.
        if (!reader.readInt(o, QStringLiteral("row"), cp, p.row, true, 0, int(heights.size()) - 1)
            || !reader.readInt(o, QStringLiteral("column"), cp, p.column, true, 0,
                               int(widths.size()) - 1)
            || !reader.readInt(o, QStringLiteral("rowSpan"), cp, p.rowSpan, false, 1,
                               int(heights.size()) - p.row)
            || !reader.readInt(o, QStringLiteral("columnSpan"), cp, p.columnSpan, false, 1,
                               int(widths.size()) - p.column))
            return false;
        for (int rr = p.row; rr < p.row + p.rowSpan; ++rr) {
            for (int cc = p.column; cc < p.column + p.columnSpan; ++cc) {
                // With 3 columns, slot (1, 2) is flag 1 * 3 + 2 = 5. A slot claimed twice fails
                // the read.
                bool &slot = covered[rr * widths.size() + cc];
                if (slot)
                    return reader.fail(cp, QStringLiteral("cells overlap"));
                slot = true;
            }
        }
        VRObjectRef cell =
            reader.readObject(o.value(QStringLiteral("cell")), cp + QStringLiteral(".cell"));
        if (!cell)
            return false;
        // Any archived object other than a text cell is rejected for a cell.
        if (!cell->isKindOf<QntTextCell>())
            return reader.fail(cp + QStringLiteral(".cell"),
                               QStringLiteral("expected a table cell"));
        p.cell = std::static_pointer_cast<QntTextCell>(cell);
        placements.append(p);
    }
    m_rows = heights;
    m_columns = widths;
    m_cells = placements;
    // The selection always starts empty after reading.
    m_selection.clear();
    // Keep the stored frame: lay the cells out in content coordinates only.
    const QPointF location = m_location;
    const QSizeF size = m_size;
    // relayout runs setGroupObjects, so the stored location and size are saved first and written
    // back afterwards.
    relayout();
    m_location = location;
    m_size = size;
    // The bounds cache is cleared because the location and size were written directly, without the
    // notifications that setStructure sends.
    invalidateBoundsCache();
    return true;
}
