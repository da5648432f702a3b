/*
 * Plays random edits on a drawing document shown in a real window and, after each, checks three
 * things: that the layer's index covers every object's bounds, that what the window shows matches
 * a fresh paint, and that the saved text reads back to the same text and picture. Session owns the
 * document and window and turns numbers from a Pick into edits. EditSequenceCheck counts the steps
 * and keeps a short history. Every kStepsBetweenMarks steps it undoes back to the last mark,
 * compares the saved texts, redoes, compares again and sets a new mark. A failure stores a message
 * and the differing texts or pictures, and step answers false.
 */
#include "fuzz/EditSequenceCheck.h"

#include "framework/archive/VRArchiver.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/model/VRTextShape.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/VRDrawingView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace qnt::fuzz {

namespace {

// The paper is small, so the whole of it shows in the window at 100 % and each picture is
// quick to paint and compare.
constexpr QSizeF kPaper(520, 380);
constexpr QSize kWindow(680, 540);
// More objects than this and the next edit deletes some.
constexpr int kMostObjects = 24;
// step keeps only the names of the last 60 edits, dropping the oldest first, so a failure report
// lists at most 60.
constexpr int kMostHistory = 60;

// pickColour picks one of these six, each equally often.
const QColor kColours[] = {QColor(220, 40, 40),  QColor(40, 170, 60),  QColor(40, 60, 210),
                           QColor(240, 200, 40), QColor(140, 60, 170), QColor(250, 250, 250)};

// Labels for elements and free text, from one letter to one long enough to wrap, so text layout
// changes the measured bounds.
const char *const kWords[] = {"Start",
                              "Check the order",
                              "Ship",
                              "no",
                              "Wait for payment",
                              "End",
                              "A rather longer label that wraps",
                              "x"};

// Gives the document a scroll area that it owns, so the view sits in a real window that can be
// shown, grabbed and sent events.
class WindowedDocument : public VRDrawingDocument
{
public:
    QScrollArea area;
    QScrollArea *drawingScrollArea() override { return &area; }
};

// Lets the event loop turn until the drawing's router has laid every route it was asked for
// (it routes in turns of limited time) and the window has painted what changed.
void settle(VRDrawing *drawing = nullptr)
{
    // Always runs at least two rounds. With a drawing whose router still has work it goes on, but
    // stops at 100 rounds, so a router that never finishes leaves the checks to run on a partly
    // routed drawing.
    for (int k = 0; k < 2 || (k < 100 && drawing && drawing->avoidRouter()->hasPendingChanges());
         ++k) {
        // Queued events are delivered before processEvents handles window-system events and
        // paints.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The drawing as a print or an export draws it, at 1:1.
QImage printedPicture(const VRDrawing &drawing)
{
    // The size is the drawing size truncated to whole pixels. The transparent fill leaves
    // unpainted areas at alpha 0 in both pictures that checkSavedText compares.
    QImage image(drawing.drawingSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(painter, QRectF(QPointF(), drawing.drawingSize()), true);
    return image;
}

// Used in failure messages and edit names: class name, ID and bounds to one decimal, for example
// "QntElement e1 at (10.0, 20.0) 80.0×40.0".
QString describe(const VRDrawableObject &o)
{
    const QRectF b = o.bounds();
    return QStringLiteral("%1 %2 at (%3, %4) %5×%6")
        .arg(o.className(), o.ID())
        .arg(b.x(), 0, 'f', 1)
        .arg(b.y(), 0, 'f', 1)
        .arg(b.width(), 0, 'f', 1)
        .arg(b.height(), 0, 'f', 1);
}

} // namespace

// The document, its window and view, and the edits played on them.
class EditSequenceCheck::Session
{
public:
    // The order matters: the view is loaded before the area is shown, and the window is waited on
    // until exposed so that grabWindow later has real content. A scale of 1 makes drawing points
    // and window pixels match.
    explicit Session(Pick &pick)
        : m_pick(pick)
    {
        m_document.drawing()->setDrawingSize(kPaper);
        m_document.windowControllerDidLoadNib();
        m_document.area.resize(kWindow);
        m_document.area.show();
        QElapsedTimer waited;
        waited.start();
        // Waits in 20 ms slices for at most 5 s. If the window is still not exposed, it goes on
        // anyway.
        while (!(m_document.area.windowHandle() && m_document.area.windowHandle()->isExposed())
               && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        view()->setScale(1.0);
        settle();
        // Drops any undo actions made while setting up, so the first undo cannot reach back past
        // the empty drawing.
        undoManager()->removeAllActions();
        undoManager()->markClean();
    }

    VRDrawingDocument &document() { return m_document; }
    VRDrawing &drawing() { return *m_document.drawing(); }
    VRDrawingView *view() { return m_document.mainView(); }
    QScrollArea &area() { return m_document.area; }
    // Dereferenced without a check, so the drawing must have an active object layer.
    VRObjectDrawingLayer &layer() { return *drawing().activeLayerOfClass<VRObjectDrawingLayer>(); }
    VRUndoManager *undoManager() { return drawing().undoManager(); }
    // The saved text of the drawing without a selection. Undo and redo put back the selection
    // each step was made on, not the one picked by the clicks after it: the selection is no
    // edit, so it is left out where the texts before and after undoing are compared.
    QByteArray editedText()
    {
        // The selection is put back after saving, so the next edit picks from and acts on the same
        // selection as before.
        const VRObjectList selection = layer().selection();
        layer().exchangeSelectionWithObjectsFromArray({});
        const QByteArray text = VRArchiver::documentData(drawing());
        layer().exchangeSelectionWithObjectsFromArray(selection);
        return text;
    }

    // A bound of 0 or 1 answers 0 without drawing from m_pick, so such calls use up no number of
    // the sequence. Otherwise the modulo keeps the result in [0, bound).
    std::uint32_t pick(std::uint32_t bound) { return bound <= 1 ? 0 : m_pick(bound) % bound; }
    // Chooses one of 1001 evenly spaced values from `from` to `to`, both included; for example
    // pickIn(40, 120) with pick 500 gives 40 + 80 × 0.5 = 80.
    double pickIn(double from, double to) { return from + (to - from) * pick(1001) / 1000.0; }
    QPointF pickPoint(double inset = 20)
    {
        // Keeps the point at least `inset` from every edge of the paper; with 20, x lies in [20,
        // 500] and y in [20, 360].
        return {pickIn(inset, kPaper.width() - inset), pickIn(inset, kPaper.height() - inset)};
    }
    QColor pickColour() { return kColours[pick(std::size(kColours))]; }
    VRObjectRef pickObject()
    {
        const VRObjectList &objects = layer().objects();
        // Uniform over the layer's top-level objects; nullptr on an empty layer.
        return objects.isEmpty() ? nullptr : objects.at(int(pick(std::uint32_t(objects.size()))));
    }
    template <class T> std::shared_ptr<T> pickKind()
    {
        // Collects every object for which isKindOf<T> holds and picks one uniformly; nullptr when
        // there is none.
        QList<std::shared_ptr<T>> found;
        for (const VRObjectRef &o : layer().objects())
            if (o->isKindOf<T>())
                found.append(std::static_pointer_cast<T>(o));
        return found.isEmpty() ? nullptr : found.at(int(pick(std::uint32_t(found.size()))));
    }
    // One to `most` objects, selected.
    void selectSome(int most)
    {
        VRObjectList chosen;
        // Between 1 and `most` draws; a repeated object is skipped, so fewer may end up selected,
        // and on an empty layer the selection is emptied.
        const int count = 1 + int(pick(std::uint32_t(most)));
        for (int k = 0; k < count; ++k)
            if (VRObjectRef o = pickObject(); o && !chosen.contains(o))
                chosen.append(o);
        layer().exchangeSelectionWithObjectsFromArray(chosen);
    }

    // One named step around a change made through the model, as the tools and panels make it.
    void step(const QString &name, const std::function<void()> &change)
    {
        // The whole change becomes one undo action, so a single undo reverses all of it. The name
        // is set after the group is closed.
        VRUndoManager *um = undoManager();
        um->beginUndoGrouping();
        change();
        um->endUndoGrouping();
        um->setActionName(name);
    }

    void key(int key, Qt::KeyboardModifiers mods)
    {
        // Press and release are sent straight to the view, so the view handles them before this
        // returns.
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(view(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(view(), &release);
    }

    void mouse(QEvent::Type type, QPointF drawingPoint, Qt::MouseButtons buttons)
    {
        // Converts from drawing to view coordinates so the view's own mapping sees the intended
        // point. The event's button is left for press and release and none for a move, while
        // `buttons` gives the held state.
        const QPointF at = view()->mapFromDrawing(drawingPoint);
        QMouseEvent event(type, at, view()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view(), &event);
    }

    // A press, four moves at the quarter points, then a release; for example (100, 100) to (180,
    // 60) moves through (120, 90), (140, 80), (160, 70) and (180, 60).
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int k = 1; k <= 4; ++k)
            mouse(QEvent::MouseMove, from + (to - from) * (k / 4.0), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    std::shared_ptr<QntElement> addElement()
    {
        // The centre stays 50 in from the edges and the box is 40–120 by 30–80, centred on it. The
        // element is added and selected directly, not inside a step.
        const QPointF centre = pickPoint(50);
        const QSizeF size(pickIn(40, 120), pickIn(30, 80));
        const QRectF rect(centre - QPointF(size.width() / 2, size.height() / 2), size);
        auto contour = VRDrawableShape::shapeWithRect(rect, VRDrawableShape::unitRectAtOrigin());
        contour->setID(QStringLiteral("contour"));
        contour->setStyle(VRStyle::styleWithFillColour(pickColour(), Qt::black, 1));
        auto element = QntElement::createWithObjects({contour}, QStringLiteral("box"), size);
        element->addTextShape();
        element->setTextContent(QTextDocumentFragment::fromPlainText(
            QString::fromUtf8(kWords[pick(std::size(kWords))])));
        layer().addObject(element);
        layer().exchangeSelectionWithObjectsFromArray({element});
        return element;
    }

    // Two elements to join, made where there are not two.
    auto pickTwoElements()
    {
        // With no element, two are made. With one, a and b are the same element, so a second is
        // made for b.
        auto a = pickKind<QntElement>();
        auto b = pickKind<QntElement>();
        if (!a)
            a = addElement();
        if (!b || b == a)
            b = addElement();
        return std::pair(a, b);
    }

    // A connector routed round the shapes (mostly orthogonally), from an element's spot to
    // another's, as the Connector tool makes it.
    QString connectRouted()
    {
        const auto ends = pickTwoElements();
        const auto &a = ends.first;
        const auto &b = ends.second;
        const auto &spotsA = a->stickySpots();
        const auto &spotsB = b->stickySpots();
        // Gives up with nothing connected, though pickTwoElements may already have added elements.
        if (spotsA.isEmpty() || spotsB.isEmpty())
            return QStringLiteral("connect routed (no spots)");
        const int spotA = int(pick(std::uint32_t(spotsA.size())));
        const int spotB = int(pick(std::uint32_t(spotsB.size())));
        // Routing value 4 one time in four, otherwise 3.
        const int routing = pick(4) == 0 ? 4 : 3;
        auto connector = std::make_shared<QntConnector>();
        // The ends are set at the spots before attaching, so the connector starts where its ends
        // will be fixed.
        connector->setEnds(spotsA.at(spotA)->location(), spotsB.at(spotB)->location());
        // Adding, attaching, routing and selecting form one undo action, so one undo removes the
        // connector together with its attachments.
        step(QStringLiteral("Create Connector"), [&] {
            layer().addObject(connector);
            connector->startEndPoint()->attach(a, spotA);
            connector->endEndPoint()->attach(b, spotB);
            connector->setRouting(routing);
            connector->endsDidMove();
            layer().exchangeSelectionWithObjectsFromArray({connector});
        });
        return QStringLiteral("connect routed %1 spot %2 to %3 spot %4")
            .arg(a->ID())
            .arg(spotA)
            .arg(b->ID())
            .arg(spotB);
    }

    // A point on the route of an automatically routed connector; false when there is none.
    bool pickRoutePoint(QPointF &point)
    {
        // Only connectors with routing 3 or 4 and at least two path elements are candidates.
        QList<std::shared_ptr<QntConnector>> routed;
        for (const VRObjectRef &o : layer().objects())
            if (o->isKindOf<QntConnector>()) {
                auto c = std::static_pointer_cast<QntConnector>(o);
                if ((c->routing() == 3 || c->routing() == 4) && c->path().elementCount() >= 2)
                    routed.append(c);
            }
        if (routed.isEmpty())
            return false;
        const auto &c = routed.at(int(pick(std::uint32_t(routed.size()))));
        // Between 20 % and 80 % of the route's length, so the point lies away from the ends where
        // the route meets the elements.
        point = c->path().pointAtPercent(pickIn(0.2, 0.8));
        return true;
    }

    // A shape or element moved so that its middle lies on a route, by the model or by a drag.
    QString moveAcrossRoute()
    {
        QPointF onRoute;
        VRObjectRef o = pickObject();
        // Connectors are never moved here. If there is no object or no routed connector, nothing
        // changes.
        if (!o || o->isKindOf<QntConnector>() || !pickRoutePoint(onRoute))
            return QStringLiteral("move across a route (nothing)");
        // The offset is taken before the branch; the drag takes the same centre-to-route path
        // through the view instead.
        const QPointF by = onRoute - o->bounds().center();
        if (pick(2)) {
            layer().exchangeSelectionWithObjectsFromArray({o});
            // Lets the selection change be handled before the press reaches the view.
            settle();
            drag(o->bounds().center(), onRoute);
            return QStringLiteral("drag onto a route ") + describe(*o);
        }
        step(QStringLiteral("Move"), [&] { o->moveBy(by); });
        return QStringLiteral("move onto a route ") + describe(*o);
    }

    // A shape or element grown (or shrunk) so that its far corner lies past a route.
    QString resizeAcrossRoute()
    {
        QPointF onRoute;
        VRObjectRef o = pickObject();
        if (!o || o->isKindOf<QntConnector>() || !pickRoutePoint(onRoute))
            return QStringLiteral("resize across a route (nothing)");
        // Keeps the top-left corner and sets the size so that the far corner passes the route
        // point by 4–40. For example, corner (100, 50), route point (180, 90) and overshoot 10
        // give 90×50. A route point above or left of the corner clamps to 8.
        const QPointF corner = o->bounds().topLeft();
        const QSizeF size(std::clamp(onRoute.x() - corner.x() + pickIn(4, 40), 8.0, 300.0),
                          std::clamp(onRoute.y() - corner.y() + pickIn(4, 40), 8.0, 300.0));
        step(QStringLiteral("Resize"), [&] { o->setSize(size); });
        return QStringLiteral("resize across a route ") + describe(*o);
    }

    // Written by EditSequenceCheck::setPlaysRoutes; read on each play.
    bool m_playsRoutes = false;

    // Plays one edit; answers its name.
    QString play()
    {
        // Past 24 objects, the step deletes up to six of them instead of drawing an edit.
        if (layer().countOfObjects() > kMostObjects) {
            selectSome(6);
            m_document.deleteSelection();
            return QStringLiteral("delete (too many)");
        }
        // The edits with automatically routed connectors come after the others: without them
        // a seed plays the edits it always has.
        constexpr std::uint32_t kRoutedEdits = 3, kFirstRouted = 18;
        // With routes there are 23 edits, 0–22. Without them there are 20: draws 18 and 19 become
        // 21 and 22 (undo and redo), so edits 18–20 never play.
        std::uint32_t edit = pick(m_playsRoutes ? 23 : 23 - kRoutedEdits);
        if (!m_playsRoutes && edit >= kFirstRouted)
            edit += kRoutedEdits;
        switch (edit) {
        case 0:
        case 1: {
            const QPointF centre = pickPoint(40);
            const QSizeF size(pickIn(10, 140), pickIn(10, 100));
            // Cases 0 and 1 both add a shape, so a shape is twice as likely as any single edit.
            // Half the time it is the unit oval, otherwise an empty path.
            auto shape = VRDrawableShape::shapeWithRect(
                QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size),
                pick(2) ? VRDrawableShape::unitOvalAtOrigin() : QPainterPath());
            shape->setStyle(VRStyle::styleWithFillColour(pickColour(), Qt::black, pickIn(0, 4)));
            // Added and selected directly, not inside a step.
            layer().addObject(shape);
            layer().exchangeSelectionWithObjectsFromArray({shape});
            return QStringLiteral("add shape");
        }
        case 2: addElement(); return QStringLiteral("add element");
        case 3: {
            // The new text shape is added without being selected.
            auto text = std::make_shared<VRTextShape>();
            text->setLocation(pickPoint(60));
            text->setSize(QSizeF(pickIn(40, 160), pickIn(16, 60)));
            text->setString(QString::fromUtf8(kWords[pick(std::size(kWords))]));
            layer().addObject(text);
            return QStringLiteral("add text");
        }
        case 4:
            selectSome(3);
            m_document.deleteSelection();
            return QStringLiteral("delete");
        case 5: {
            selectSome(3);
            const double dx = pickIn(-60, 60), dy = pickIn(-60, 60);
            // The objects are taken from the selection just made. All of them move by the same
            // offset inside one undo action.
            const VRObjectList moved = layer().selectedAvailableObjects();
            step(QStringLiteral("Move"), [&] {
                for (const VRObjectRef &o : moved)
                    o->moveBy(QPointF(dx, dy));
            });
            return QStringLiteral("move by (%1, %2)").arg(dx).arg(dy);
        }
        case 6: {
            selectSome(2);
            // Up to two objects are nudged with one arrow key, shifted half the time, pressed 1–3
            // times.
            static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
            const int k = keys[pick(4)];
            const Qt::KeyboardModifiers mods = pick(2) ? Qt::ShiftModifier : Qt::NoModifier;
            for (int n = 1 + int(pick(3)); n > 0; --n)
                key(k, mods);
            return QStringLiteral("nudge");
        }
        case 7: {
            VRObjectRef o = pickObject();
            if (!o)
                return QStringLiteral("drag (nothing)");
            // Selects the object first so that the drag moves it from its centre through the
            // view's own handling.
            layer().exchangeSelectionWithObjectsFromArray({o});
            settle();
            const QPointF from = o->bounds().center();
            const QPointF to = from + QPointF(pickIn(-80, 80), pickIn(-80, 80));
            drag(from, to);
            return QStringLiteral("drag from (%1, %2) to (%3, %4)")
                .arg(from.x())
                .arg(from.y())
                .arg(to.x())
                .arg(to.y());
        }
        case 8: {
            VRObjectRef o = pickObject();
            if (!o || o->isKindOf<QntConnector>())
                return QStringLiteral("resize (nothing)");
            // The new size does not depend on the old one: 8–160 by 8–120.
            const QSizeF size(pickIn(8, 160), pickIn(8, 120));
            step(QStringLiteral("Resize"), [&] { o->setSize(size); });
            return QStringLiteral("resize ") + describe(*o);
        }
        case 9: {
            VRObjectRef o = pickObject();
            if (!o || o->isKindOf<QntConnector>())
                return QStringLiteral("rotate (nothing)");
            const double angle = pickIn(-3.2, 3.2);
            step(QStringLiteral("Rotate"), [&] { o->setAngle(angle); });
            return QStringLiteral("rotate ") + describe(*o);
        }
        case 10:
            selectSome(4);
            m_document.group();
            return QStringLiteral("group");
        case 11: {
            auto group = pickKind<VRShapeGroup>();
            // Only a picked object passing isMemberOf<VRShapeGroup> is ungrouped. There is no
            // second pick, so otherwise the edit does nothing.
            if (!group || !group->isMemberOf<VRShapeGroup>())
                return QStringLiteral("ungroup (nothing)");
            layer().exchangeSelectionWithObjectsFromArray({group});
            m_document.ungroup();
            return QStringLiteral("ungroup");
        }
        case 12: {
            selectSome(2);
            // One of four order commands on up to two selected objects.
            switch (pick(4)) {
            case 0: m_document.bringToFront(); return QStringLiteral("bring to front");
            case 1: m_document.sendToBack(); return QStringLiteral("send to back");
            case 2: m_document.bringForward(); return QStringLiteral("bring forward");
            default: m_document.sendBackward(); return QStringLiteral("send backward");
            }
        }
        case 13: {
            const QString words = QString::fromUtf8(kWords[pick(std::size(kWords))]);
            // Half the time a free text shape is retyped if there is one; otherwise, or when there
            // is none, an element's text is set, outside any step.
            if (pick(2)) {
                if (auto text = pickKind<VRTextShape>()) {
                    step(QStringLiteral("Typing"), [&] { text->setString(words); });
                    return QStringLiteral("type in free text");
                }
            }
            auto element = pickKind<QntElement>();
            if (!element)
                element = addElement();
            element->setTextContent(QTextDocumentFragment::fromPlainText(words));
            return QStringLiteral("type in element");
        }
        case 14: {
            VRObjectRef o = pickObject();
            if (!o)
                return QStringLiteral("style (nothing)");
            // Two picked colours and a width from 0 to 5, set outside any step.
            o->setStyle(VRStyle::styleWithFillColour(pickColour(), pickColour(), pickIn(0, 5)));
            return QStringLiteral("style ") + describe(*o);
        }
        case 15:
            selectSome(3);
            // Copy then paste through the document's commands, on up to three selected objects.
            m_document.copy();
            m_document.paste();
            return QStringLiteral("copy and paste");
        case 16:
            selectSome(3);
            m_document.duplicate();
            return QStringLiteral("duplicate");
        case 17: {
            const auto ends = pickTwoElements();
            const auto &a = ends.first;
            const auto &b = ends.second;
            // Joins the two elements at the spots nearest their centres. The routing is never set,
            // so the connector keeps the one it was made with.
            const QPointF from = a->bounds().center(), to = b->bounds().center();
            const auto spotA = a->nearestStickySpot(from), spotB = b->nearestStickySpot(to);
            if (!spotA || !spotB)
                return QStringLiteral("connect (no spots)");
            auto connector = std::make_shared<QntConnector>();
            connector->setEnds(from, to);
            step(QStringLiteral("Add Connector"), [&] {
                layer().addObject(connector);
                connector->reattachEnd(0, a, spotA->index());
                connector->reattachEnd(1, b, spotB->index());
            });
            return QStringLiteral("connect");
        }
        // Cases 18–20 are reached only while m_playsRoutes is set.
        case 18: return connectRouted();
        case 19: return moveAcrossRoute();
        case 20: return resizeAcrossRoute();
        case 21: {
            // 1–3 undos (case 21) or, below, redos (the default case), sent through the view as
            // its commands would.
            const int times = 1 + int(pick(3));
            for (int k = 0; k < times; ++k)
                view()->undo();
            return QStringLiteral("undo ×%1").arg(times);
        }
        default: {
            const int times = 1 + int(pick(3));
            for (int k = 0; k < times; ++k)
                view()->redo();
            return QStringLiteral("redo ×%1").arg(times);
        }
        }
    }

private:
    // Refers to the Pick held by EditSequenceCheck, which must outlive the session.
    Pick &m_pick;
    // Owns the scroll area, and with it the window the checks grab.
    WindowedDocument m_document;
};

// Building the session shows the window and clears its undo history. The mark then records the
// empty drawing as the first state to undo back to.
EditSequenceCheck::EditSequenceCheck(Pick pick)
    : m_pick(std::move(pick))
    , m_session(std::make_unique<Session>(m_pick))
{
    mark();
}

EditSequenceCheck::~EditSequenceCheck() = default;

// Changes only which edits later draws choose; earlier history is not affected.
void EditSequenceCheck::setPlaysRoutes(bool plays)
{
    m_session->m_playsRoutes = plays;
}

QString EditSequenceCheck::history() const
{
    // Oldest first, one "step: name" per line.
    return m_history.join(QLatin1Char('\n'));
}

bool EditSequenceCheck::fail(const QString &what)
{
    // The first arg fills %1; the three-string arg fills %2–%4 in order. For example: "after step
    // 42, with the 5 steps since the mark undone: …". m_when is empty outside the undo round trip.
    m_failure = QStringLiteral("after step %1%2: %3\nlast edits:\n%4")
                    .arg(m_steps)
                    .arg(m_when, what, history());
    // Always false, so callers can write `return fail(...)`.
    return false;
}

void EditSequenceCheck::mark()
{
    VRUndoManager *um = m_session->undoManager();
    // An open group is closed first so it is not left half-recorded when the actions are removed.
    um->closeOpenGroups();
    // With no actions left, undoing everything later stops exactly at this mark.
    um->removeAllActions();
    m_markText = m_session->editedText();
    m_sinceMark = 0;
}

bool EditSequenceCheck::step()
{
    // Plays the edit, then counts it and logs its name before any check, so a failure report
    // includes this step.
    const QString name = m_session->play();
    ++m_steps;
    ++m_sinceMark;
    m_history.append(QStringLiteral("%1: %2").arg(m_steps).arg(name));
    if (m_history.size() > kMostHistory)
        m_history.removeFirst();
    // Routing and repainting must finish before the checks look at the window or the saved text.
    settle(&m_session->drawing());
    // Any undo group still open after the edit is closed, so each edit ends as complete undo
    // actions before the next.
    m_session->undoManager()->closeOpenGroups();
    // Saved text is checked here only every m_savedTextEvery steps.
    if (!check(false))
        return false;
    if (m_sinceMark >= kStepsBetweenMarks)
        return undoToMarkAndBack();
    return true;
}

bool EditSequenceCheck::undoToMarkAndBack()
{
    VRUndoManager *um = m_session->undoManager();
    um->closeOpenGroups();
    // The current text, needed to compare after redoing.
    const QByteArray now = m_session->editedText();
    int undone = 0;
    // Undoes until nothing is left, which mark made to be the mark itself, and counts how many
    // undos that took.
    while (um->canUndo()) {
        m_session->view()->undo();
        ++undone;
    }
    settle(&m_session->drawing());
    if (const QByteArray undoneText = m_session->editedText(); undoneText != m_markText) {
        // Both texts are kept for the failure report.
        m_expectedText = m_markText;
        m_foundText = undoneText;
        return fail(QStringLiteral("undoing all %1 steps since the mark does not give back the "
                                   "mark's saved text")
                        .arg(undone));
    }
    m_when = QStringLiteral(", with the %1 steps since the mark undone").arg(undone);
    // The checks run again on the undone drawing, with m_when naming that state in any failure
    // message.
    if (!check())
        return false;
    // Redoes exactly as many steps as were undone, so the drawing should be back at `now`.
    for (int k = 0; k < undone; ++k)
        m_session->view()->redo();
    settle(&m_session->drawing());
    if (const QByteArray redoneText = m_session->editedText(); redoneText != now) {
        m_expectedText = now;
        m_foundText = redoneText;
        return fail(QStringLiteral("redoing the %1 undone steps does not give back the saved text")
                        .arg(undone));
    }
    m_when = QStringLiteral(", with the %1 steps since the mark undone and redone").arg(undone);
    if (!check())
        return false;
    // m_when is cleared, and the new mark starts a fresh undo history from here.
    m_when.clear();
    mark();
    return true;
}

bool EditSequenceCheck::check(bool full)
{
    // For example, with m_savedTextEvery 5, step checks the saved text at steps 5, 10 and so on.
    // The checks short-circuit, so the first failure's message stands and later checks do not run.
    const bool text = full || m_steps % m_savedTextEvery == 0;
    return checkIndex() && (!m_checksPictures || checkPicture()) && (!text || checkSavedText());
}

PictureDifference comparePictures(const QImage &shown, const QImage &fresh)
{
    PictureDifference difference;
    // Pictures that cannot be compared pixel for pixel are reported with a pixel count of -1.
    if (shown.size() != fresh.size() || shown.format() != fresh.format()) {
        difference.pixels = -1;
        return difference;
    }
    // Identical images answer the default-constructed difference at once.
    if (shown == fresh)
        return difference;
    // Qt's raster engine does not draw the same shapes to exactly the same pixels under every
    // clip: where a repaint's clip cuts an antialiased outline or a translucent fill, some
    // pixels come out a level or two off in a channel (a translucent rounded rectangle and a
    // 2-pixel line, repainted under 160 different clips, left 9,300 pixels one level off and 35
    // two levels off, none more). Such a pixel is the same picture; anything more differs.
    constexpr int kRounding = 2;
    // A pixel is counted only when some channel differs by more than 2; for example (100, 120,
    // 130) against (102, 121, 133) differs by 3 in blue, so it counts.
    const auto differs = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) > kRounding
               || std::abs(qGreen(a) - qGreen(b)) > kRounding
               || std::abs(qBlue(a) - qBlue(b)) > kRounding
               || std::abs(qAlpha(a) - qAlpha(b)) > kRounding;
    };
    for (int y = 0; y < shown.height(); ++y) {
        // Rows are read as QRgb, which holds for 32-bit formats such as the RGB32 that
        // checkPicture converts both pictures to.
        const auto *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(fresh.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (differs(a[x], b[x])) {
                ++difference.pixels;
                // `where` grows to the bounding rectangle of all differing pixels, so it may
                // include many matching ones.
                difference.where |= QRect(x, y, 1, 1);
            }
    }
    return difference;
}

bool EditSequenceCheck::checkPicture()
{
    // What the window shows now, painted piece by piece as the edits asked, against the whole
    // window painted afresh.
    QScrollArea &area = m_session->area();
    // grabWindow takes what the window system shows, while area.grab paints the widget anew. Both
    // are converted to RGB32, so sizes alone decide whether they can be compared.
    QScreen *screen = area.windowHandle() ? area.windowHandle()->screen() : nullptr;
    if (!screen)
        return fail(QStringLiteral("the window has no screen"));
    const QImage shown =
        screen->grabWindow(area.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const PictureDifference difference = comparePictures(shown, fresh);
    if (difference.pixels < 0) {
        m_shown = shown;
        m_fresh = fresh;
        return fail(QStringLiteral("the window's picture is %1×%2, a fresh paint's %3×%4")
                        .arg(shown.width())
                        .arg(shown.height())
                        .arg(fresh.width())
                        .arg(fresh.height()));
    }
    if (difference.pixels != 0) {
        m_shown = shown;
        m_fresh = fresh;
        const int differing = difference.pixels;
        const QRect where = difference.where;
        // The objects there, to start looking from.
        QStringList there;
        QRectF drawn;
        // The window rectangle is mapped into the view and then into drawing coordinates. Objects
        // whose outer bounds meet it, grown by 2, are named.
        if (!where.isEmpty()) {
            VRDrawingView *view = m_session->view();
            drawn = view->mapRectToDrawing(
                QRectF(QRect(view->mapFrom(&area, where.topLeft()), where.size())));
            for (const VRObjectRef &o : m_session->layer().objects())
                if (o->outerBounds().intersects(drawn.adjusted(-2, -2, 2, 2)))
                    there.append(describe(*o));
        }
        // Each arg fills the lowest placeholder left, so the values go in the order %1–%10 even
        // though the text mentions %6 last.
        return fail(QStringLiteral("the window shows %1 pixels other than a fresh paint, within "
                                   "(%2, %3) %4×%5 of the window, (%7, %8) %9×%10 of the "
                                   "drawing; there: %6")
                        .arg(differing)
                        .arg(where.x())
                        .arg(where.y())
                        .arg(where.width())
                        .arg(where.height())
                        .arg(there.join(QStringLiteral("; ")))
                        .arg(drawn.x(), 0, 'f', 1)
                        .arg(drawn.y(), 0, 'f', 1)
                        .arg(drawn.width(), 0, 'f', 1)
                        .arg(drawn.height(), 0, 'f', 1));
    }
    return true;
}

bool EditSequenceCheck::checkIndex()
{
    VRObjectDrawingLayer &layer = m_session->layer();
    for (const VRObjectRef &o : layer.objects()) {
        // The index is told of every change and holds the outer bounds it was told of: until an
        // object's exact bounds are measured (its text laid out) that is a little more than the
        // object covers, never less.
        const QRectF held = layer.indexedBounds(*o);
        const QRectF now = o->bounds();
        const auto covers = [](const QRectF &a, const QRectF &b) {
            // The tolerance absorbs floating-point rounding between the index's bounds and the
            // object's.
            constexpr double e = 1e-6;
            return a.left() <= b.left() + e && a.top() <= b.top() + e && a.right() >= b.right() - e
                   && a.bottom() >= b.bottom() - e;
        };
        if (held.isNull() || !covers(held, now))
            return fail(QStringLiteral("the layer's index holds %1 at (%2, %3) %4×%5 where "
                                       "it covers (%6, %7) %8×%9")
                            .arg(describe(*o))
                            .arg(held.x())
                            .arg(held.y())
                            .arg(held.width())
                            .arg(held.height())
                            .arg(now.x())
                            .arg(now.y())
                            .arg(now.width())
                            .arg(now.height()));
    }
    return true;
}

bool EditSequenceCheck::checkSavedText()
{
    // Saving, reading back and saving again must give the same bytes. Then both drawings, printed
    // at 1:1, must give identical pictures.
    const QByteArray text = VRArchiver::documentData(m_session->drawing());
    auto read = VRArchiver::drawingFromData(text);
    if (!read.ok())
        return fail(QStringLiteral("the saved text cannot be read: ") + read.errorMessage());
    // A document opened from the file routes its connectors as soon as it is read.
    read.value()->avoidRouter()->processPendingChanges();
    const QByteArray again = VRArchiver::documentData(*read.value());
    if (again != text) {
        m_expectedText = text;
        m_foundText = again;
        return fail(QStringLiteral("the saved text read back saves otherwise"));
    }
    const QImage drawn = printedPicture(m_session->drawing());
    const QImage saved = printedPicture(*read.value());
    // Exact equality, without comparePictures' tolerance, since both pictures are painted the same
    // way.
    if (drawn != saved) {
        m_shown = drawn;
        m_fresh = saved;
        return fail(QStringLiteral("the saved file draws another picture than the drawing"));
    }
    return true;
}

} // namespace qnt::fuzz
