/*
 * Tracks which drawing document is main and turns changes to it, to its active layer and to the
 * selection of its layers into calls of virtual hooks that subclasses override. The main document
 * is the one set by setMainDocumentOverride(), or else the document controller's current document.
 * The inspector learns of changes from notifications, focus changes and documents being added or
 * removed. Selection queries read the selection of the current drawing's active object-drawing
 * layer, filtered by the class list. The window is made lazily and is owned only when the
 * inspector made it; a tool window is placed and floated above a document window.
 */
#include "framework/document/VRInspectorBase.h"

#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/FloatingWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {
// Once a document has been named, mainDocument() returns this pointer even after that document is
// deleted and the pointer turns null; it does not fall back to the controller. Only passing
// nullptr clears the flag.
QPointer<VRDrawingDocument> g_mainDocumentOverride;
bool g_overrideSet = false;
} // namespace

VRInspectorBase::VRInspectorBase(const QString &windowName, QObject *parent)
    : QObject(parent)
    , m_windowName(windowName)
{
    // Only this constructor listens for changes; an embedded inspector only ever sees calls made
    // on it directly.
    registerObservers();
}

// The host becomes the QObject parent and the window, but the inspector does not own it, because
// m_ownsWindow stays false.
VRInspectorBase::VRInspectorBase(VREmbedded, QWidget *hostWindow)
    : QObject(hostWindow)
    , m_window(hostWindow)
{
    // A null host leaves the window unloaded, so window() still builds one with createWindow().
    m_windowLoaded = hostWindow != nullptr;
}

VRInspectorBase::~VRInspectorBase()
{
    // A window handed in by setWindow() or by a host is never deleted here, and the QPointer is
    // already null when the window has gone.
    QWidget *window = m_ownsWindow ? m_window.data() : nullptr;
    if (!window)
        return;
    // An inspector that its own window holds is being deleted by that window.
    for (const QObject *owner = parent(); owner; owner = owner->parent()) {
        if (owner == window)
            return;
    }
    delete window;
}

void VRInspectorBase::registerObservers()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_tokens.push_back(
        center.addObserver(kVRLayerSelectionDidChange, nullptr, [this](const Notification &n) {
            VRDrawing *drawing = currentDrawing();
            if (!drawing)
                return;
            // The notification's object is compared, by pointer, against every layer of the
            // current drawing, so selection changes in other drawings never reach the hook.
            for (int i = 0; i < drawing->countOfLayers(); ++i) {
                if (drawing->objectInLayersAtIndex(i) == n.object) {
                    selectedObjectDidChange(n);
                    return;
                }
            }
        }));
    m_tokens.push_back(
        center.addObserver(kVRDrawingActiveLayerDidChange, nullptr, [this](const Notification &n) {
            // Checking for a null object stops a notification without an object from matching when
            // there is no current drawing.
            if (n.object && n.object == currentDrawing())
                layerDidChange(n);
        }));
    // In an application without a GUI this cast fails and focus changes are not followed.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] {
            mainDocumentMayHaveChanged();
            // Only a document window taking the focus moves the panels; the focus moving to a
            // panel or a dialog leaves them where they float.
            keepAboveDocumentWindow(true);
        });
    DocumentController &controller = DocumentController::sharedDocumentController();
    connect(&controller, &DocumentController::documentAdded, this,
            [this] { mainDocumentMayHaveChanged(); });
    connect(&controller, &DocumentController::documentRemoved, this,
            [this] { mainDocumentMayHaveChanged(); });
}

void VRInspectorBase::mainDocumentMayHaveChanged()
{
    VRDrawingDocument *document = currentDocument();
    // Because m_lastDocument is a QPointer, a deleted document compares as null, so the hooks run
    // once for each real change and not on every focus event.
    if (document == m_lastDocument)
        return;
    m_lastDocument = document;
    QWidget *window = document ? document->windowForSheet() : nullptr;
    Notification n;
    n.name = document ? QStringLiteral("NSWindowDidBecomeMainNotification")
                      : QStringLiteral("NSWindowDidResignMainNotification");
    n.object = window;
    documentDidChange(n);
    // The hook runs first, so a subclass can rebuild for the new document before the selection is
    // redisplayed.
    redisplayContentForSelection(selectedObjectForCurrentTarget());
}

void VRInspectorBase::setMainDocumentOverride(VRDrawingDocument *document)
{
    g_mainDocumentOverride = document;
    g_overrideSet = document != nullptr;
}

QWidget *VRInspectorBase::window()
{
    // m_windowLoaded keeps a null result from createWindow(), or a setWindow(nullptr), from
    // leading to another creation on every call.
    if (!m_window && !m_windowLoaded) {
        m_window = createWindow();
        m_ownsWindow = m_window != nullptr;
        m_windowLoaded = true;
        windowDidLoad();
    }
    return m_window;
}

void VRInspectorBase::setWindow(QWidget *window)
{
    // Giving back the same window only drops ownership; a different window replaces an owned one,
    // and the old one is deleted.
    if (m_ownsWindow && m_window && m_window != window)
        delete m_window.data();
    m_window = window;
    m_ownsWindow = false;
    m_windowLoaded = true;
}

void VRInspectorBase::showWindow()
{
    if (QWidget *w = window()) {
        // The transient parent has to be set first, because placeOverDocumentWindow() places the
        // panel relative to it.
        keepAboveDocumentWindow(false);
        placeOverDocumentWindow();
        w->show();
        w->raise();
    }
}

void VRInspectorBase::placeOverDocumentWindow()
{
    // A panel opens where it was last, when that place is still on a screen; otherwise over
    // the drawing, clear of the document window's menus and toolbar, a step away from the
    // panels already open there.
    QWidget *panel = m_window;
    if (!panel || !panel->isWindow() || panel->windowType() != Qt::Tool || !panel->windowHandle())
        return;
    // Qt sets WA_Moved once move() has been called, so a panel that has been placed before keeps
    // its place while the centre of its frame lies on a screen.
    if (panel->testAttribute(Qt::WA_Moved)
        && QGuiApplication::screenAt(panel->frameGeometry().center()))
        return;
    QWindow *parent = panel->windowHandle()->transientParent();
    if (!parent)
        return;
    int open = 0;
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (other != panel && other->isVisible() && other->windowType() == Qt::Tool
            && other->windowHandle() && other->windowHandle()->transientParent() == parent)
            ++open;
    }
    // With two other tool panels open over the same parent, the panel lands at the parent's
    // top-left plus (240,120) plus (60,60), that is plus (300,180).
    const QPoint origin = parent->geometry().topLeft() + QPoint(240, 120) + QPoint(30, 30) * open;
    panel->move(origin);
}

QWindow *VRInspectorBase::documentWindowToFloatAbove(bool focusedOnly) const
{
    const QList<Document *> documents = DocumentController::sharedDocumentController().documents();
    // A candidate that is null, or that is not the handle of any document's window, gives nullptr.
    const auto handleOfDocumentWindow = [&documents](QWindow *candidate) -> QWindow * {
        for (Document *document : documents) {
            for (QWidget *window : document->windows()) {
                if (window->windowHandle() && window->windowHandle() == candidate)
                    return candidate;
            }
        }
        return nullptr;
    };
    if (QWindow *focused = handleOfDocumentWindow(QGuiApplication::focusWindow()))
        return focused;
    if (focusedOnly)
        return nullptr;
    // Without a focused document window, the current document's sheet window is used, but only
    // while it is visible.
    VRDrawingDocument *document = currentDocument();
    QWidget *window = document ? document->windowForSheet() : nullptr;
    return window && window->isVisible() ? window->windowHandle() : nullptr;
}

void VRInspectorBase::keepAboveDocumentWindow(bool focusedOnly)
{
    // Only a floating panel of its own follows the document windows.
    QWidget *panel = m_window;
    if (!panel || !panel->isWindow() || panel->windowType() != Qt::Tool)
        return;
    QWindow *target = documentWindowToFloatAbove(focusedOnly);
    if (!target)
        return;
    // The document window the user just clicked keeps the focus.
    floatAboveWindow(panel, target, true);
}

QWidget *VRInspectorBase::createWindow()
{
    auto *w = new QWidget(nullptr, Qt::Tool);
    w->setWindowTitle(m_windowName);
    return w;
}

VRDrawingDocument *VRInspectorBase::mainDocument()
{
    // This returns whatever was named, even when it is null, because a named document wins over
    // the controller.
    if (g_overrideSet)
        return g_mainDocumentOverride;
    return qobject_cast<VRDrawingDocument *>(
        DocumentController::sharedDocumentController().currentDocument());
}

VRDrawingDocument *VRInspectorBase::currentDocument() const
{
    return mainDocument();
}

VRDrawing *VRInspectorBase::currentDrawing() const
{
    // A bound inspector whose drawing has gone works on nothing, not on another document.
    if (m_boundToDrawing)
        return m_targetDrawing.data();
    VRDrawingDocument *document = currentDocument();
    return document ? document->drawing() : nullptr;
}

void VRInspectorBase::setTargetDrawing(VRDrawing *drawing)
{
    m_targetDrawing = drawing;
    m_boundToDrawing = drawing != nullptr;
}

VRLayer *VRInspectorBase::currentActiveLayer() const
{
    VRDrawing *drawing = currentDrawing();
    return drawing ? drawing->activeLayer() : nullptr;
}

VRDrawing *VRInspectorBase::drawingForTargetWindow(QWidget *window) const
{
    if (!window)
        return nullptr;
    for (Document *d : DocumentController::sharedDocumentController().documents()) {
        auto *document = qobject_cast<VRDrawingDocument *>(d);
        if (!document)
            continue;
        for (QWidget *w : document->windows()) {
            if (w == window || w->isAncestorOf(window))
                return document->drawing();
        }
    }
    return nullptr;
}

double VRInspectorBase::totalScreensWidth() const
{
    double right = 0;
    // QRect::right() is one less than left plus width, so 1 is added. Two screens spanning 0..1919
    // and 1920..3839 give 3840.
    for (QScreen *screen : QGuiApplication::screens())
        right = std::max(right, double(screen->geometry().right() + 1));
    return right;
}

void VRInspectorBase::setObjectsClass(const VRClassInfo *cls)
{
    m_classes.clear();
    // Passing null empties the list, which turns filtering off.
    if (cls)
        m_classes.append(cls);
}

const VRClassInfo *VRInspectorBase::objectsClass() const
{
    return m_classes.isEmpty() ? nullptr : m_classes.first();
}

VRObjectList VRInspectorBase::selectedObjectForCurrentTarget() const
{
    VRDrawing *drawing = currentDrawing();
    auto *layer = drawing ? drawing->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
    if (!layer)
        return {};
    // An empty class list returns the layer's whole selection without filtering it.
    if (m_classes.isEmpty())
        return layer->selection();
    return objectsInSelectionOfClasses(m_classes);
}

VRObjectList VRInspectorBase::objectsInSelectionOfClass(const VRClassInfo &cls) const
{
    return objectsInSelectionOfClasses({&cls});
}

VRObjectList
VRInspectorBase::objectsInSelectionOfClasses(const QList<const VRClassInfo *> &classes) const
{
    VRDrawing *drawing = currentDrawing();
    auto *layer = drawing ? drawing->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
    if (!layer)
        return {};
    VRObjectList result;
    // Selection order is kept, and an object matching several classes is added once, because of
    // the break below. Null classes are skipped.
    for (const auto &o : layer->selection()) {
        for (const VRClassInfo *cls : classes) {
            if (cls && o->isKindOfClass(*cls)) {
                result.append(o);
                break;
            }
        }
    }
    return result;
}

VRObjectRef VRInspectorBase::firstObjectOfClassInSelection(const VRClassInfo &cls) const
{
    const VRObjectList objects = objectsInSelectionOfClass(cls);
    return objects.isEmpty() ? nullptr : objects.first();
}

bool VRInspectorBase::isMemberOfElements(const VRDrawableObject &object) const
{
    // isMemberOfClass requires the exact class rather than a subclass, and a name that byName()
    // does not know is simply skipped.
    static const char *const names[] = {"QntElement", "QntText", "QntDirectlyDrawedElement",
                                        "QntUMLSequenceElement"};
    for (const char *name : names) {
        if (const VRClassInfo *cls = VRClassInfo::byName(QString::fromLatin1(name));
            cls && object.isMemberOfClass(*cls))
            return true;
    }
    return false;
}

// These are empty default hooks, except that the default selection hook below redisplays the
// filtered selection of the current target.
void VRInspectorBase::documentDidChange(const Notification &)
{
}

void VRInspectorBase::selectedObjectDidChange(const Notification &)
{
    redisplayContentForSelection(selectedObjectForCurrentTarget());
}

void VRInspectorBase::layerDidChange(const Notification &)
{
}

void VRInspectorBase::redisplayContentForSelection(const VRObjectList &)
{
}
