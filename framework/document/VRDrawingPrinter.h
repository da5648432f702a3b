#pragma once

#include <QList>
#include <QRectF>

class QPrinter;
class VRDrawing;

// Prints a drawing as its pagination lays it out. Tiled (pagination 0), the drawing is cut
// into pieces the size of the page's imageable area, row by row from its top-left corner,
// unless pages laid about what is drawn take fewer; the view shows its page breaks where these
// pages meet. Fitted (pagination 1), what is drawn fills one page's imageable area, made larger
// or smaller. Only the layers that print are drawn, so the grid only while its printing flag is
// on, and guides never; selection handles belong to the view and are never printed.
class VRDrawingPrinter
{
public:
    // The parts of the drawing the pages show, in printing order, for pages whose imageable
    // area has that size (points). Empty for an empty drawing.
    // `pagination` -1 takes the drawing's own.
    static QList<QRectF> pageRects(const VRDrawing &drawing, QSizeF imageable, int pagination = -1);
    // The pages that print: those of pageRects() that show some of the objects of the layers
    // that print, or, when fewer pages hold them, pages laid about their bounds (so a title that
    // fits on a page is not cut by a page break). A page with none would come out blank, and is
    // left out; a drawing without objects prints no page. Fitted, the one page is the bounds
    // of those objects.
    static QList<QRectF> printedPageRects(const VRDrawing &drawing, QSizeF imageable,
                                          int pagination = -1);
    // Prints the pages that print (printedPageRects) in the printer's page range (all without
    // one) with the printer's page layout. False when there is nothing to print or the printer
    // could not begin.
    static bool print(const VRDrawing &drawing, QPrinter &printer);
};
