#include "framework/model/QntElementTable.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

TEST(QntElementTable, CommandsFollowTheirPreconditions)
{
    auto table = QntElementTable::tableWithRows(2, 2, QSizeF(40, 20));
    EXPECT_TRUE(table->validateAction("addRow:"));
    EXPECT_TRUE(table->validateAction("removeColumn:"));
    EXPECT_FALSE(table->validateAction("joinCells:"));
    const VRObjectList cells = table->cells();
    table->selectCells({cells.at(0), cells.at(3)}); // diagonal: not a rectangle
    EXPECT_FALSE(table->validateAction("joinCells:"));
    table->selectCells({cells.at(0), cells.at(1), cells.at(2), cells.at(3)});
    EXPECT_TRUE(table->validateAction("joinCells:"));
    table->joinCells();
    EXPECT_EQ(table->cells().size(), 1);
    EXPECT_TRUE(table->validateAction("splitCells:"));
    table->splitCells();
    EXPECT_EQ(table->cells().size(), 4);
    table->selectCells({});
    table->removeRow();
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_FALSE(table->validateAction("removeRow:"));
    EXPECT_EQ(table->size(), QSizeF(80, 20));
}

// A row added or removed beside a joined cell: the joined cell spans the new row and shrinks
// with a removed one, the new row gets cells only where none spans it. Columns work the same,
// transposed.
TEST(QntElementTable, JoinedCellsGrowAndShrinkWithTheLinesTheySpan)
{
    struct Axis {
        const char *name;
        void (QntElementTable::*add)(QObject *);
        void (QntElementTable::*remove)(QObject *);
        bool columns;
    };
    for (const Axis &axis :
         {Axis{"rows", &QntElementTable::addRow, &QntElementTable::removeRow, false},
          Axis{"columns", &QntElementTable::addColumn, &QntElementTable::removeColumn, true}}) {
        SCOPED_TRACE(axis.name);
        auto table = QntElementTable::tableWithRows(3, 3, QSizeF(40, 20));
        // Line, then place across it.
        const auto at = [&](int line, int across) {
            return axis.columns ? table->cellAt(across, line) : table->cellAt(line, across);
        };
        const auto lines = [&] { return axis.columns ? table->columnCount() : table->rowCount(); };
        const auto sizes = [&] {
            return axis.columns ? table->columnWidths() : table->rowHeights();
        };
        table->selectCells({at(0, 0), at(1, 0)});
        table->joinCells();
        const auto joined = at(0, 0);
        ASSERT_EQ(at(1, 0), joined);

        // After line 0, inside the joined cell.
        table->selectCells({at(0, 1)});
        (table.get()->*axis.add)(nullptr);
        EXPECT_EQ(lines(), 4);
        EXPECT_EQ(table->cells().size(), 10);
        EXPECT_EQ(sizes().at(1), axis.columns ? 40.0 : 20.0);
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(at(line, 0), joined) << line;
        EXPECT_NE(at(3, 0), joined);
        for (int across = 1; across < 3; ++across) {
            ASSERT_TRUE(at(1, across));
            EXPECT_NE(at(1, across), at(0, across));
            EXPECT_NE(at(1, across), at(2, across));
        }

        // After the last line, beside the joined cell's end: it does not grow.
        table->selectCells({joined});
        (table.get()->*axis.add)(nullptr);
        EXPECT_EQ(lines(), 5);
        EXPECT_EQ(at(2, 0), joined);
        EXPECT_NE(at(3, 0), joined);
        EXPECT_EQ(table->cells().size(), 13);

        // Line 0 goes: the joined cell shrinks, the other cells of the line go with it.
        const auto second = at(1, 1);
        table->selectCells({at(0, 1)});
        (table.get()->*axis.remove)(nullptr);
        EXPECT_EQ(lines(), 4);
        EXPECT_EQ(at(0, 0), joined);
        EXPECT_EQ(at(1, 0), joined);
        EXPECT_NE(at(2, 0), joined);
        EXPECT_EQ(at(0, 1), second);
        EXPECT_EQ(table->cells().size(), 11);
        EXPECT_TRUE(table->selectedCells().isEmpty());
    }
}

// The outer corners are round with the corner radius, whether or not the grid is shown: the
// corner cells' lines and fills do not stick out past the frame.
TEST(QntElementTable, RoundCornersStayRoundUnderTheGrid)
{
    auto table = QntElementTable::tableWithRows(2, 2, QSizeF(100, 50));
    table->setLocation(QPointF(150, 100)); // spans (50, 50) to (250, 150)
    table->setGridColor(Qt::blue);
    table->setGridLineWidth(8);
    table->setRectangleCornerRaduis(30);
    for (const bool grid : {true, false}) {
        table->setShowGrid(grid);
        QImage picture(300, 200, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        table->render(painter);
        painter.end();
        SCOPED_TRACE(grid ? "grid" : "no grid");
        // Beyond the rounded corner: paper.
        for (const QPoint corner :
             {QPoint(52, 52), QPoint(247, 52), QPoint(52, 147), QPoint(247, 147)})
            EXPECT_EQ(picture.pixelColor(corner), QColor(Qt::white)) << corner.x() << corner.y();
        // The frame's straight edges and the rounded edge are drawn.
        EXPECT_EQ(picture.pixelColor(150, 50), QColor(Qt::blue));
        EXPECT_EQ(picture.pixelColor(50, 100), QColor(Qt::blue));
        const QPointF onArc = QPointF(80, 80) - QPointF(30, 30) / std::sqrt(2.0);
        EXPECT_EQ(picture.pixelColor(onArc.toPoint()).blue(), 255);
    }
}
