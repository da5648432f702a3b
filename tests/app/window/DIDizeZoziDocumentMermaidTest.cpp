/*
 * Exercises the Mermaid pane of the command-driven document window: its editors and buttons,
 * building a diagram from typed text into generated shapes, failure messages, undo steps for
 * typing, saving, stylesheet sharing, and loading the renderer plugin. The DocumentMermaid fixture
 * swaps the renderer factory for ScriptedRenderer, so each build is answered from a queue of
 * prepared results, read from SVG files in the test data folder, instead of a web page. Each build
 * goes through the fixture's build helper: it sets the editor text, presses Build, and runs the
 * queued completion. The static lists of prepared results and recorded calls are shared by every
 * test in the process, so SetUp and TearDown empty them.
 */
#include "app/window/DIDizeZoziDocument.h"

#include "app/common/CXViewAnimation.h"
#include "app/launch/QntDocumentController.h"
#include "app/launch/QntStartUpController.h"
#include "app/launch/VOReruRerAppDelegate.h"
#include "app/window/OXOverlayController.h"
#include "app/window/OXOverlayView.h"
#include "app/window/OXOverlayWindow.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/notations/QntNotation.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/svg/SVGKImage.h"
#include "framework/view/VRDrawingView.h"
#include "library/mermaid/CommandsHelpWindowController.h"
#include "library/mermaid/QntMermaidPlugin.h"
#include "app/TestDocumentController.h"
#include "common/WaitUntil.h"
#include "common/ScopedEnvironment.h"
#include "common/SharedStateKeepers.h"

#include <QCoreApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QToolTip>
#include <QtTest/QTest>
#include <QMainWindow>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using qnt::test::waitUntil;

// Declares QtGui's exported accessor for the application-wide shared OpenGL context, so the plugin
// tests can see whether such a context exists.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();

namespace {

// Answers each render with the next prepared result, later on the event loop, as the web page
// does; records what it was asked.
class ScriptedRenderer : public QntMermaidRenderer
{
public:
    // One recorded render request: the host page path, the Mermaid text and the stylesheet, as the
    // document passed them.
    struct Call {
        QString hostPage, text, stylesheet;
    };
    // Static, so a test fills the queue before it presses Build and the renderer instance made by
    // the factory still sees it; the fixture clears it around each test.
    static inline QList<Result> results;
    // Every render request in order; tests read the last entry to check what a build sent, and its
    // size to tell whether a build asked for a render at all.
    static inline QList<Call> calls;

    // The call is recorded and the result taken at once, during the click; only the completion
    // waits for the event loop.
    void render(const QString &hostPagePath, const QString &text, const QString &stylesheet,
                Completion completion) override
    {
        calls.append({hostPagePath, text, stylesheet});
        // With nothing prepared, the default Result is delivered, so an unplanned build still
        // completes.
        const Result result = results.isEmpty() ? Result{} : results.takeFirst();
        // The zero-delay timer delays the answer until control returns to the event loop, so the
        // document sees the reply after render has returned, never inside it.
        QTimer::singleShot(0, [completion, result] { completion(result); });
    }
};

// Reads a data file as UTF-8 text. If the file cannot be opened the expectation fails, but the
// test goes on with an empty string.
QString picture(const QString &name)
{
    QFile file(QStringLiteral(QNT_TEST_DATA_DIR "/mermaid/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// Wraps a data file's SVG as a successful render result with no failure and no message.
QntMermaidRenderer::Result rendered(const QString &name)
{
    return {picture(name), QntMermaidRenderer::Result::Failure::None, {}};
}

// Gives an empty string when the file cannot be opened. Tests compare this text with editor
// contents and written stylesheets.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each test gets fresh documents with instant animations and the scripted renderer in place of the
// real one. Settings, animation scale, renderer factory and support files are put back afterwards.
class DocumentMermaid : public ::testing::Test
{
protected:
    // Declared first, so it ends last: the settings the test's windows save go back after them.
    qnt::test::UserDefaultsKeeper m_defaults;
    // Ordered setup: notations are copied once, animations are zeroed, the Mermaid support folder
    // is refreshed, and then the renderer factory is replaced.
    void SetUp() override
    {
        // The notations copy is done once per process, because the static flag outlives each
        // fixture instance; later tests reuse the copied folder.
        static bool copied = false;
        if (!copied) {
            ASSERT_TRUE(QntNotation::copyNotationsFromBundleToAppSupportFolder().ok());
            copied = true;
        }
        // The current scale is saved before it is zeroed, so TearDown can put it back. With a
        // scale of zero, view moves and window switches finish without waiting for a timer.
        m_timeScale = CXViewAnimation::timeScale();
        CXViewAnimation::setTimeScale(0.0);
        DIDizeZoziDocument::setSwitchAnimationScale(0.0);
        // Copies the Mermaid support files with rewriting on, so each test starts from the bundled
        // stylesheet and host page whatever an earlier test wrote.
        VOReruRerAppDelegate::copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(true);
        // The previous factory is saved for TearDown. Tests that install the plugin's own factory
        // are undone by that same restore.
        m_factory = QntMermaidRenderer::factory();
        QntMermaidRenderer::setFactory([] { return std::make_unique<ScriptedRenderer>(); });
        ScriptedRenderer::results.clear();
        ScriptedRenderer::calls.clear();
    }
    // Documents are removed from the controller before deletion, so the controller holds no
    // dangling pointer; then every global changed in SetUp is restored.
    void TearDown() override
    {
        for (Document *document : testDocumentController().documents()) {
            testDocumentController().removeDocument(document);
            delete document;
        }
        QntMermaidRenderer::setFactory(m_factory);
        ScriptedRenderer::results.clear();
        ScriptedRenderer::calls.clear();
        CXViewAnimation::setTimeScale(m_timeScale);
        // Sets the switch scale back to 1.0, not to a saved value.
        DIDizeZoziDocument::setSwitchAnimationScale(1.0);
        // The same rewriting copy as in SetUp, so a stylesheet edited by a test does not reach the
        // next test.
        VOReruRerAppDelegate::copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(true);
    }

    // Drives the start-up chooser as a user would: new document, the "CommandDriven" group,
    // outline view, the "Command Driven Style" notation, OK. The new document is the controller's
    // last one.
    DIDizeZoziDocument *newMermaidDocument()
    {
        testDocumentController().newDocument();
        QntStartUpController *startUp = QntDocumentController::startUpController();
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void; callers check the returned pointer themselves.
        EXPECT_TRUE(startUp && startUp->selectGroupNamed("CommandDriven"));
        startUp->outlineViewAction();
        EXPECT_TRUE(startUp->selectNotationNamed("Command Driven Style"));
        startUp->okAction();
        auto *document =
            qobject_cast<DIDizeZoziDocument *>(testDocumentController().documents().last());
        EXPECT_NE(document, nullptr);
        return document;
    }

    // Precondition: the drawing has an active object layer; the pointer is dereferenced unchecked.
    static VRObjectDrawingLayer &layerOf(DIDizeZoziDocument &document)
    {
        return *document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    }
    // Only objects a build made carry GENERATED set to "YES". Filtering on it separates build
    // output from shapes the test adds by hand.
    static VRObjectList generated(DIDizeZoziDocument &document)
    {
        VRObjectList result;
        for (const VRObjectRef &object : layerOf(document).objects()) {
            if (object->stringForKey("GENERATED") == "YES")
                result.append(object);
        }
        return result;
    }
    // Types the text and presses Build, then waits for the picture to arrive.
    static void build(DIDizeZoziDocument &document, const QString &text)
    {
        document.commandEditor()->setPlainText(text);
        const int before = int(ScriptedRenderer::calls.size());
        document.buildButton()->click();
        ASSERT_EQ(int(ScriptedRenderer::calls.size()), before + 1);
        // The completion is queued: let it run.
        ASSERT_TRUE(waitUntil([&] { return ScriptedRenderer::results.isEmpty(); }));
        // This is what runs the zero-delay timer, so the document receives the result and changes
        // the drawing before build returns.
        QCoreApplication::processEvents();
    }
    // Gives an empty string when there is no overlay controller or no overlay is showing, so tests
    // can compare labels without null checks.
    static QString overlayLabel(DIDizeZoziDocument &document)
    {
        OXOverlayController *overlay = document.overlayController();
        return overlay && overlay->isOverlay() ? overlay->overlayWindow()->overlayView()->label()
                                               : QString();
    }

private:
    // Animation time scale found before SetUp zeroed it.
    double m_timeScale = 1.0;
    // Renderer factory in place before SetUp installed ScriptedRenderer.
    QntMermaidRenderer::Factory m_factory;
};

} // namespace

// Checks the pane's starting layout, the switch between the commands page and the style page, and
// the help window's toggle.
TEST_F(DocumentMermaid, ThePaneOffersEditorsAndButtonsOnlyForTheCommandNotation)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->commandView()->isVisibleTo(document->window()));
    EXPECT_TRUE(document->commandEditor()->isVisibleTo(document->window()));
    EXPECT_FALSE(document->stylesheetEditor()->isVisibleTo(document->window()));
    EXPECT_TRUE(document->helpButton()->isVisibleTo(document->window()));
    EXPECT_FALSE(document->restoreStylesheetButton()->isVisibleTo(document->window()));
    // The web page is made on the first build, not with the document.
    EXPECT_EQ(document->webView(), nullptr);
    // The stylesheet editor holds the installed stylesheet.
    EXPECT_EQ(document->stylesheetEditor()->toPlainText(),
              readFile(VOReruRerAppDelegate::mermaidSupportFolder() + "/mermaid.forest.css"));

    // Index 1 is the style page: the stylesheet editor and its restore button take the command
    // editor's place. Index 0 brings the commands back.
    document->commandsOrStyleControl()->setCurrentIndex(1);
    EXPECT_FALSE(document->commandEditor()->isVisibleTo(document->window()));
    EXPECT_TRUE(document->stylesheetEditor()->isVisibleTo(document->window()));
    EXPECT_TRUE(document->restoreStylesheetButton()->isVisibleTo(document->window()));
    document->commandsOrStyleControl()->setCurrentIndex(0);
    EXPECT_TRUE(document->commandEditor()->isVisibleTo(document->window()));

    // The help button toggles the help window, made once.
    document->helpButton()->click();
    // The controller exists only after the first click. The third click must reuse it rather than
    // make a second one.
    CommandsHelpWindowController *help = document->commandsHelpWindowController();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    document->helpButton()->click();
    EXPECT_FALSE(help->isVisible());
    document->helpButton()->click();
    EXPECT_EQ(document->commandsHelpWindowController(), help);
    EXPECT_TRUE(help->isVisible());
}

// The counts below come from the prepared picture flow-TD.svg, not from the two-node text typed
// here: the scripted renderer ignores the text.
TEST_F(DocumentMermaid, BuildMakesAttachedShapesAndReplacesOnlyItsOwnObjects)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    VRObjectDrawingLayer &layer = layerOf(*document);
    // A shape the build did not make, placed away from the diagram. It must survive both builds
    // and the undo.
    auto handDrawn = VRDrawableShape::shapeWithRect(QRectF(600, 600, 40, 40));
    layer.addObject(handDrawn);

    const QString text = "graph TD\n  A[Rectangle] --> B(Round)\n";
    ScriptedRenderer::results = {rendered("flow-TD.svg")};
    build(*document, text);
    // The text goes to Mermaid unchanged and is kept with the drawing.
    EXPECT_EQ(ScriptedRenderer::calls.last().text, text);
    EXPECT_TRUE(ScriptedRenderer::calls.last().hostPage.endsWith("/Mermaid/seq.html"));
    EXPECT_EQ(document->drawing()->mermaidSourceText(), text);
    EXPECT_EQ(document->undoManager()->undoActionName(), "Build Diagram");

    const VRObjectList first = generated(*document);
    int elements = 0, connectors = 0;
    for (const VRObjectRef &object : first) {
        // isMemberOf matches the exact class, so subgraph and node boxes count but element
        // subclasses do not. isKindOf also accepts connector subclasses.
        elements += object->isMemberOf<QntElement>() ? 1 : 0;
        connectors += object->isKindOf<QntConnector>() ? 1 : 0;
    }
    EXPECT_EQ(elements, 9); // eight nodes and the subgraph
    EXPECT_EQ(connectors, 8);
    // Every edge is attached to the two elements it names.
    for (const VRObjectRef &object : first) {
        if (!object->isKindOf<QntConnector>())
            continue;
        auto connector = std::static_pointer_cast<QntConnector>(object);
        // Each connector names its ends in its "from" and "to" strings, and findObjectWithName
        // resolves those names in the same layer.
        const auto from =
            DIDizeZoziDocument::findObjectWithName(connector->stringForKey("from"), layer);
        const auto to =
            DIDizeZoziDocument::findObjectWithName(connector->stringForKey("to"), layer);
        ASSERT_TRUE(from && to);
        EXPECT_TRUE(connector->isAttachedTo(from.get()));
        EXPECT_TRUE(connector->isAttachedTo(to.get()));
    }
    // Moving a node drags its connectors' ends along.
    const auto a = DIDizeZoziDocument::findObjectWithName("A", layer);
    std::shared_ptr<QntConnector> fromA;
    // Keeps the last connector attached to A; any one of them serves.
    for (const auto &connector : a->connectedConnectors())
        fromA = connector;
    ASSERT_NE(fromA, nullptr);
    // Moving A 120 units left must carry the path's first point more than 60 units left and leave
    // it within 3 units of A's bounds. So the end follows the node, not merely some point on the
    // path.
    const QPointF before = VRPath::firstPoint(fromA->path());
    a->moveBy(QPointF(-120, 0));
    const QPointF after = VRPath::firstPoint(fromA->path());
    EXPECT_LT(after.x(), before.x() - 60);
    EXPECT_TRUE(a->logicalBounds().adjusted(-3, -3, 3, 3).contains(after));
    // The subgraph box lies behind every other generated object.
    const auto cluster = DIDizeZoziDocument::findObjectWithName("S1", layer);
    ASSERT_NE(cluster, nullptr);
    for (const VRObjectRef &object : first) {
        if (object != cluster) {
            EXPECT_LT(layer.indexOfObject(cluster.get()), layer.indexOfObject(object.get()));
        }
    }

    // A second build replaces the first build's objects only.
    ScriptedRenderer::results = {rendered("labels.svg")};
    build(*document, "graph TD\n  Q --> R\n");
    const VRObjectList second = generated(*document);
    EXPECT_EQ(DIDizeZoziDocument::findObjectWithName("A", layer), nullptr);
    EXPECT_NE(DIDizeZoziDocument::findObjectWithName("Q", layer), nullptr);
    for (const VRObjectRef &object : first)
        EXPECT_EQ(layer.indexOfObject(object.get()), -1);
    EXPECT_NE(layer.indexOfObject(handDrawn.get()), -1);
    // After the second build the layer holds the new build plus the one hand-drawn shape, nothing
    // more.
    EXPECT_EQ(int(layer.objects().size()), int(second.size()) + 1);

    // One undo brings the first build back whole.
    document->undoManager()->undo();
    EXPECT_NE(DIDizeZoziDocument::findObjectWithName("A", layer), nullptr);
    EXPECT_EQ(DIDizeZoziDocument::findObjectWithName("Q", layer), nullptr);
    EXPECT_EQ(int(generated(*document).size()), int(first.size()));
    EXPECT_NE(layer.indexOfObject(handDrawn.get()), -1);
}

// A build reaching past the page's right and bottom edges grows the drawing to hold it, in the
// build's own undo step, and the view brings the built objects in.
TEST_F(DocumentMermaid, ABuildPastThePageGrowsTheDrawingAndComesIntoView)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    VRDrawing &drawing = *document->drawing();
    VRDrawingView *view = document->mainView();
    ASSERT_NE(view, nullptr);
    const auto builtBounds = [&] {
        QRectF bounds;
        for (const VRObjectRef &object : generated(*document))
            bounds = bounds.united(object->bounds());
        return bounds;
    };
    // True when the drawing covers the bounds plus its right and bottom margins, the room a build
    // is expected to leave past the picture.
    const auto holds = [&](const QRectF &bounds) {
        return drawing.drawingSize().width() >= bounds.right() + drawing.rightMargin()
               && drawing.drawingSize().height() >= bounds.bottom() + drawing.bottomMargin();
    };

    // A page too narrow and too low for the picture.
    ASSERT_TRUE(drawing.setDrawingSize(QSizeF(400, 150)));
    document->undoManager()->removeAllActions();
    const QSizeF page = drawing.drawingSize();
    ScriptedRenderer::results = {rendered("flow-LR.svg")};
    build(*document, "graph LR\n A-->B");
    // The union of the generated objects' bounds. Both asserts below make sure the picture really
    // runs past the small page before growth is checked.
    const QRectF wide = builtBounds();
    ASSERT_GT(wide.right(), page.width());
    ASSERT_GT(wide.bottom(), page.height());
    EXPECT_TRUE(holds(wide)) << drawing.drawingSize().width() << " " << wide.right();
    EXPECT_EQ(document->undoManager()->undoActionName(), "Build Diagram");
    // One undo takes the build and the page's growth back together.
    document->undoManager()->undo();
    EXPECT_TRUE(generated(*document).isEmpty());
    EXPECT_EQ(drawing.drawingSize(), page);

    // A build that fits leaves a larger page as it is, and comes into view from wherever the
    // view was.
    ASSERT_TRUE(drawing.setDrawingSize(QSizeF(6000, 6000)));
    // Lets the view take in the new 6000 by 6000 size before it is scrolled to the far corner.
    QCoreApplication::processEvents();
    view->scrollPointToCentre(QPointF(5800, 5800));
    ASSERT_FALSE(view->visibleDrawingRect().contains(QPointF(100, 100)));
    ScriptedRenderer::results = {rendered("flow-TD.svg")};
    build(*document, "graph TD\n A-->B");
    const QRectF built = builtBounds();
    EXPECT_EQ(drawing.drawingSize(), QSizeF(6000, 6000));
    // The view moves after the build returns, so the check polls rather than reading the rect
    // once.
    EXPECT_TRUE(waitUntil([&] { return view->visibleDrawingRect().contains(built.topLeft()); }))
        << "visible " << view->visibleDrawingRect().x() << "," << view->visibleDrawingRect().y();
    // Building again while some of the build shows keeps the view where the user put it.
    view->scrollPointToCentre(view->visibleDrawingRect().center() + QPointF(40, 30));
    const QRectF place = view->visibleDrawingRect();
    ASSERT_TRUE(place.intersects(built));
    ScriptedRenderer::results = {rendered("flow-TD.svg")};
    build(*document, "graph TD\n A-->B");
    // Two passes, so a scroll the build would schedule has had its turn before the rect is
    // compared.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->visibleDrawingRect(), place);
}

// A build larger than the window is zoomed out to fit it, wherever the view was; one that fits
// comes into sight at the zoom the user chose.
TEST_F(DocumentMermaid, ABuildLargerThanTheWindowIsFittedIntoSight)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    VRDrawingView *view = document->mainView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(document->drawing()->setDrawingSize(QSizeF(6000, 6000)));
    QCoreApplication::processEvents();
    const auto builtBounds = [&] {
        QRectF bounds;
        for (const VRObjectRef &object : generated(*document))
            bounds = bounds.united(object->bounds());
        return bounds;
    };

    // At a scale of 4 and centred far from the origin, the wide picture neither fits nor shows.
    view->setScale(4.0);
    view->scrollPointToCentre(QPointF(5000, 5000));
    ScriptedRenderer::results = {rendered("flow-LR.svg")};
    build(*document, "graph LR\n A-->B");
    const QRectF wide = builtBounds();
    // Confirms the picture is too large for the window at this zoom, so fitting must lower the
    // scale.
    ASSERT_GT(wide.width() * 4.0, view->visibleDrawingRect().width());
    EXPECT_TRUE(waitUntil([&] { return view->visibleDrawingRect().contains(wide); }))
        << "scale " << view->scale();
    EXPECT_LT(view->scale(), 4.0);

    // The user zooms in and goes elsewhere: a smaller build comes into sight at that zoom.
    document->undoManager()->undo();
    // After undoing the wide build, the view is set to a scale of 0.2 and moved away again.
    view->setScale(0.2);
    view->scrollPointToCentre(QPointF(5000, 5000));
    ScriptedRenderer::results = {rendered("flow-TD.svg")};
    build(*document, "graph TD\n A-->B");
    const QRectF small = builtBounds();
    // Room is the visible size times 0.2, less 100 on each side; the asserts make sure the small
    // build fits in it, so no zoom change is called for.
    const QSizeF room = view->visibleDrawingRect().size() * 0.2 - QSizeF(100, 100);
    ASSERT_LT(small.width() * 0.2, room.width());
    ASSERT_LT(small.height() * 0.2, room.height());
    EXPECT_TRUE(waitUntil([&] { return view->visibleDrawingRect().contains(small); }));
    // The zoom the user chose is kept exactly.
    EXPECT_DOUBLE_EQ(view->scale(), 0.2);
}

// A first good build gives a drawing to compare against. Each failing result must leave it as it
// was and show its own overlay label.
TEST_F(DocumentMermaid, FailuresShowTheirMessageAndLeaveTheDrawing)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    ScriptedRenderer::results = {rendered("flow-LR.svg")};
    build(*document, "graph LR\n A-->B");
    const VRObjectList built = layerOf(*document).objects();
    using Failure = QntMermaidRenderer::Result::Failure;
    // Pairs each failing result with the overlay label it must show: a syntax failure, a page
    // failure, a well-formed SVG with no content, and an SVG that never closes its tags.
    const std::pair<QntMermaidRenderer::Result, const char *> cases[] = {
        {{QString(), Failure::Syntax, "Parse error on line 1"}, "Syntax error"},
        {{QString(), Failure::Page, "did not answer"}, "Mermaid failed"},
        {{"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", Failure::None, {}}, "Empty diagram"},
        {{"<svg><g>", Failure::None, {}}, "Unreadable picture"}};
    for (const auto &[result, message] : cases) {
        // Names the case in any failure message.
        SCOPED_TRACE(message);
        ScriptedRenderer::results = {result};
        build(*document, "graph LR\n A-->");
        EXPECT_EQ(overlayLabel(*document), QString::fromLatin1(message));
        EXPECT_EQ(layerOf(*document).objects(), built);
        // The message goes away by itself.
        EXPECT_TRUE(waitUntil([&] { return !document->overlayController()->isOverlay(); }));
    }

    // An empty text asks nothing of Mermaid and changes nothing.
    const int calls = int(ScriptedRenderer::calls.size());
    document->commandEditor()->setPlainText("  \n ");
    document->buildButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(int(ScriptedRenderer::calls.size()), calls);
    EXPECT_EQ(layerOf(*document).objects(), built);
}

// A diagram past the limits of a build is a message that names the limit and stays until the
// user closes it, not an overlay that goes by itself; the drawing stays as it was.
TEST_F(DocumentMermaid, ATooLargeDiagramIsAMessageThatStaysUntilClosed)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    ScriptedRenderer::results = {rendered("flow-LR.svg")};
    build(*document, "graph LR\n A-->B");
    const VRObjectList built = layerOf(*document).objects();
    // The message text comes back unchanged as the dialog's informative text; the numbers in it
    // are only compared, never worked out.
    const QString why = "The text is 5,242,880 characters long; a diagram is built from at most "
                        "200,000 characters.";
    ScriptedRenderer::results = {{QString(), QntMermaidRenderer::Result::Failure::TooLarge, why}};
    build(*document, "graph LR\n A-->");
    QMessageBox *box = nullptr;
    // The dialog is found by its object name among the window's children; polled, because it may
    // open after build returns.
    ASSERT_TRUE(waitUntil([&] {
        box = document->window()->findChild<QMessageBox *>("MermaidTooLarge");
        return box && box->isVisible();
    }));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Diagram too large"));
    EXPECT_EQ(box->informativeText(), why);
    EXPECT_FALSE(document->overlayController() && document->overlayController()->isOverlay());
    EXPECT_EQ(layerOf(*document).objects(), built);
    // Still there well after an overlay would have gone.
    QTest::qWait(1500);
    // QPointer clears itself when the dialog is destroyed, so the final wait shows that closing it
    // also deletes it.
    QPointer<QMessageBox> kept(box);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isVisible());
    kept->close();
    EXPECT_TRUE(waitUntil([&] { return !kept; }));
}

// Without its plugin (here an empty plugin folder) Mermaid cannot build: the document says so
// and why, keeps its drawing, and tries the plugin again on the next build.
TEST_F(DocumentMermaid, AMissingPluginIsAMessageNotACrash)
{
    // An empty temporary folder stands in for the plugin folder, so the plugin file is missing.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The old value is kept, and also whether the variable was set at all, so an unset variable is
    // unset again rather than set to empty.
    const QByteArray previous = qgetenv("QNT_PLUGIN_DIR");
    const bool hadPrevious = qEnvironmentVariableIsSet("QNT_PLUGIN_DIR");
    qputenv("QNT_PLUGIN_DIR", folder.path().toUtf8());
    // Replaces the scripted renderer with the plugin's own factory, which must fail here. TearDown
    // restores the factory saved in SetUp.
    QntMermaidRenderer::setFactory(&QntMermaidPlugin::createRenderer);
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    const VRObjectList before = layerOf(*document).objects();
    document->commandEditor()->setPlainText("graph LR\n A-->B");
    // Two attempts: the second shows the document tries the plugin again and fails the same way,
    // with no state left from the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        document->buildButton()->click();
        QMessageBox *box = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            box = document->window()->findChild<QMessageBox *>("MermaidUnavailable");
            return box && box->isVisible();
        }));
        ASSERT_NE(box, nullptr);
        // The message names the full path it looked for, under the temporary folder, and says the
        // file is missing.
        EXPECT_TRUE(box->informativeText().contains(folder.path() + "/libqnt_mermaid.so"))
            << box->informativeText().toStdString();
        EXPECT_TRUE(box->informativeText().contains("missing"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Mermaid is not available"));
        box->close();
        EXPECT_EQ(layerOf(*document).objects(), before);
        // Failing before any render means no web view is made.
        EXPECT_EQ(document->webView(), nullptr);
    }
    EXPECT_FALSE(QntMermaidPlugin::isLoaded());
    if (hadPrevious)
        qputenv("QNT_PLUGIN_DIR", previous);
    else
        qunsetenv("QNT_PLUGIN_DIR");
}

// A file in the plugin's place that is not a plugin is refused with the loader's reason.
TEST(MermaidPlugin, AFileThatIsNotThePluginIsRefusedWithItsReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A text file under the plugin's name, so the loader finds a file but cannot load it.
    QFile file(folder.filePath("libqnt_mermaid.so"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library");
    file.close();
    const QByteArray previous = qgetenv("QNT_PLUGIN_DIR");
    const bool hadPrevious = qEnvironmentVariableIsSet("QNT_PLUGIN_DIR");
    qputenv("QNT_PLUGIN_DIR", folder.path().toUtf8());
    // The plugin path follows the variable set just above.
    EXPECT_EQ(QntMermaidPlugin::pluginPath(), folder.filePath("libqnt_mermaid.so"));
    EXPECT_EQ(QntMermaidPlugin::createRenderer(), nullptr);
    EXPECT_TRUE(QntMermaidPlugin::errorString().contains("cannot be loaded"))
        << QntMermaidPlugin::errorString().toStdString();
    EXPECT_FALSE(QntMermaidPlugin::isLoaded());
    // A failed load must not create the shared OpenGL context as a side effect.
    EXPECT_EQ(qt_gl_global_share_context(), nullptr);
    if (hadPrevious)
        qputenv("QNT_PLUGIN_DIR", previous);
    else
        qunsetenv("QNT_PLUGIN_DIR");
}

// The OpenGL context the web engine shares is made as its plugin is loaded, not with the
// application: made at launch, it would start the OpenGL driver in every process.
TEST(MermaidPlugin, TheSharedOpenGLContextIsMadeOnlyForThePlugin)
{
    // The checks only make sense before the web engine has started in this process, since the
    // context and the loaded plugin cannot be undone.
    if (QntMermaidPlugin::isLoaded() || qt_gl_global_share_context())
        GTEST_SKIP() << "the web engine already runs in this process";
    // What the preparation sets in the environment is put back afterwards.
    const auto current = [](const char *name) {
        // Gives nullopt for an unset variable, so ScopedEnvironmentVariable can unset it again
        // rather than leave it empty.
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name).toStdString())
                                               : std::nullopt;
    };
    const qnt::test::ScopedEnvironmentVariable flags("QTWEBENGINE_CHROMIUM_FLAGS",
                                                     current("QTWEBENGINE_CHROMIUM_FLAGS"));
    const qnt::test::ScopedEnvironmentVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX",
                                                       current("QTWEBENGINE_DISABLE_SANDBOX"));
    // Preparing the application must leave OpenGL alone: no sharing attribute and no context.
    QntMermaidPlugin::prepareApplication();
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    EXPECT_EQ(qt_gl_global_share_context(), nullptr);

    // The first call makes the context and sets the sharing attribute; the second must return with
    // the same context in place, not a new one.
    QntMermaidPlugin::prepareSharedOpenGLContext();
    QOpenGLContext *shared = qt_gl_global_share_context();
    EXPECT_NE(shared, nullptr);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    QntMermaidPlugin::prepareSharedOpenGLContext();
    EXPECT_EQ(qt_gl_global_share_context(), shared);

    // Deleting the context clears the global pointer, and the attribute is reset, so later code in
    // the process sees no shared context.
    delete shared;
    EXPECT_EQ(qt_gl_global_share_context(), nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
}

// Both windows share one stylesheet file: an edit in one is written at once, reaches the other
// editor, reaches the next render, and Restore puts the bundled file back in both.
TEST_F(DocumentMermaid, TheStylesheetIsSharedEditedAndRestored)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    DIDizeZoziDocument *other = newMermaidDocument();
    ASSERT_TRUE(document && other);
    const QString folder = VOReruRerAppDelegate::mermaidSupportFolder();
    const QString shipped = readFile(folder + "/mermaid.forest.css");
    ASSERT_FALSE(shipped.isEmpty());
    document->commandsOrStyleControl()->setCurrentIndex(1);
    const QString edited = ".node rect { fill: #ff0000; }\n";
    document->stylesheetEditor()->setPlainText(edited);
    // An edit is written to the support folder's file straight away, without a build or a save.
    EXPECT_EQ(readFile(folder + "/mermaid.forest.css"), edited);
    // The host page's link gets a fresh query: seconds since 1970 with six decimals.
    static const QRegularExpression link(
        R"re(<link rel="stylesheet" href="mermaid\.forest\.css\?\d+\.\d{6}"/><!-- -->)re");
    EXPECT_TRUE(link.match(readFile(folder + "/seq.html")).hasMatch());
    // The other window's editor follows, so its next edit keeps this one.
    EXPECT_EQ(other->stylesheetEditor()->toPlainText(), edited);
    // The other editor takes the new text without marking its own document edited.
    EXPECT_FALSE(other->isDocumentEdited());

    // The next build renders with the edited stylesheet.
    ScriptedRenderer::results = {rendered("flow-TD.svg")};
    build(*document, "graph TD\n A-->B");
    // The render receives the edited stylesheet text itself.
    EXPECT_EQ(ScriptedRenderer::calls.last().stylesheet, edited);

    // Restore writes the stylesheet read before the edit back to the file, and both editors take
    // it.
    document->restoreStylesheetButton()->click();
    EXPECT_EQ(readFile(folder + "/mermaid.forest.css"), shipped);
    EXPECT_EQ(document->stylesheetEditor()->toPlainText(), shipped);
    EXPECT_EQ(other->stylesheetEditor()->toPlainText(), shipped);
}

TEST_F(DocumentMermaid, TheTextIsSavedWithTheDrawing)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    // Quotes, an ampersand and non-Latin characters check that the text is written and read back
    // without change.
    const QString text = "graph TD\n  A[\"Fish & Chips\"] --> B[日本]\n";
    document->commandEditor()->setPlainText(text);
    // Setting the editor text alone marks the document edited, before any build.
    EXPECT_TRUE(document->isDocumentEdited());
    ScriptedRenderer::results = {rendered("flow-TD.svg")};
    build(*document, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("Mermaid.quintora");
    QString error;
    ASSERT_TRUE(document->writeToURL(path, &error)) << error.toStdString();

    // The reopened document is added to the controller, so TearDown deletes it. Window controllers
    // are made so that it has a command editor to read.
    auto *reopened = new DIDizeZoziDocument;
    ASSERT_TRUE(reopened->readFromURL(path, &error)) << error.toStdString();
    testDocumentController().addDocument(reopened);
    reopened->makeWindowControllers();
    EXPECT_EQ(reopened->commandEditor()->toPlainText(), text);
    EXPECT_EQ(generated(*reopened).size(), generated(*document).size());
}

namespace {

// Types the text at the editor's cursor a character at a time, as keys do.
void type(QPlainTextEdit &editor, const QString &text)
{
    for (const QChar c : text)
        editor.insertPlainText(QString(c));
}

// Counts the undo groups named "Edit Mermaid Text"; the comparison adds one for a match and none
// otherwise.
int editSteps(VRUndoManager &undo)
{
    int steps = 0;
    for (const auto &group : undo.undoStack())
        steps += group->actionName() == "Edit Mermaid Text";
    return steps;
}

} // namespace

TEST_F(DocumentMermaid, TypedTextReachesTheDrawingAsOneUndoStepPerBurst)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    QPlainTextEdit &editor = *document->commandEditor();
    // The drawing's own undo manager, which holds the edit groups counted below.
    VRUndoManager &undo = *document->drawing()->undoManager();
    EXPECT_FALSE(document->isDocumentEdited());

    // Every key reaches the drawing at once, unbuilt; the burst is one step.
    type(editor, "graph TD\n");
    // The drawing's text follows each key at once, without waiting for a build or for the pause.
    EXPECT_EQ(document->drawing()->mermaidSourceText(), "graph TD\n");
    EXPECT_TRUE(document->isDocumentEdited());
    // Running events between the two bursts must not end the first: both bursts land in one step.
    QCoreApplication::processEvents();
    type(editor, "  A-->B");
    QCoreApplication::processEvents();
    EXPECT_EQ(document->drawing()->mermaidSourceText(), "graph TD\n  A-->B");
    EXPECT_EQ(editSteps(undo), 1);
    EXPECT_EQ(undo.undoActionName(), "Edit Mermaid Text");

    // Another step in between ends the burst; so does a pause.
    layerOf(*document).addObject(VRDrawableShape::shapeWithRect(QRectF(10, 10, 40, 40)));
    QCoreApplication::processEvents();
    type(editor, "\n  B-->C");
    QCoreApplication::processEvents();
    EXPECT_EQ(editSteps(undo), 2);
    // Waits longer than the editing pause, so the next typing starts a third step.
    QTest::qWait(DIDizeZoziDocument::kCommandEditingPauseMs + 300);
    type(editor, "\n  C-->D");
    QCoreApplication::processEvents();
    EXPECT_EQ(editSteps(undo), 3);
    EXPECT_EQ(document->drawing()->mermaidSourceText(), "graph TD\n  A-->B\n  B-->C\n  C-->D");

    // Undo in the drawing takes the burst back, in the drawing and in the editor; redo again.
    undo.undo();
    EXPECT_EQ(document->drawing()->mermaidSourceText(), "graph TD\n  A-->B\n  B-->C");
    EXPECT_EQ(editor.toPlainText(), "graph TD\n  A-->B\n  B-->C");
    undo.redo();
    EXPECT_EQ(editor.toPlainText(), "graph TD\n  A-->B\n  B-->C\n  C-->D");
    // From the redone state the stack holds, newest first: the third burst, the second burst, the
    // added shape, the first burst. Four undos take all of them back, so the text is empty and the
    // document unedited.
    undo.undo();
    undo.undo();
    undo.undo();
    undo.undo();
    EXPECT_EQ(editor.toPlainText(), "");
    EXPECT_FALSE(document->isDocumentEdited());
    // Typing after an undo starts a step of its own.
    type(editor, "pie");
    QCoreApplication::processEvents();
    EXPECT_EQ(editSteps(undo), 1);
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(DocumentMermaid, UnbuiltTextIsInTheRecoveryCopyAndTheSavedFile)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    // Typed, never built: the text must still reach both the recovery copy and the saved file.
    const QString text = "graph LR\n  A[\"Fish & Chips\"] --> B[日本]";
    type(*document->commandEditor(), text);
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(document->autosave(&error)) << error.toStdString();
    const auto textIn = [](const QString &path) {
        // Read with a plain drawing document, without a window, so only the saved file's contents
        // are checked.
        VRDrawingDocument read;
        QString error;
        EXPECT_TRUE(read.readFromURL(path, &error)) << error.toStdString();
        return read.drawing()->mermaidSourceText();
    };
    ASSERT_FALSE(document->autosavedContentsPath().isEmpty());
    EXPECT_EQ(textIn(document->autosavedContentsPath()), text);
    ASSERT_TRUE(document->saveToPath(dir.filePath("Plan.quintora"), &error)) << error.toStdString();
    EXPECT_EQ(textIn(dir.filePath("Plan.quintora")), text);
}

TEST_F(DocumentMermaid, ASyntaxErrorMarksTheFailingLineUntilTheTextChanges)
{
    DIDizeZoziDocument *document = newMermaidDocument();
    ASSERT_NE(document, nullptr);
    ScriptedRenderer::results = {rendered("flow-LR.svg")};
    build(*document, "graph LR\n A-->B");
    const VRObjectList built = layerOf(*document).objects();
    QPlainTextEdit &editor = *document->commandEditor();

    using Failure = QntMermaidRenderer::Result::Failure;
    // The message is the parser's text with a pointer line. errorLine and errorColumn, which start
    // at 1, say where the error is.
    const QString message = "Parse error on line 2:\n A-->\n----^\nExpecting 'AMP', 'ALPHA', got "
                            "'EOF'";
    QntMermaidRenderer::Result failed{QString(), Failure::Syntax, message};
    failed.errorLine = 2;
    failed.errorColumn = 5;
    ScriptedRenderer::results = {failed};
    build(*document, "graph LR\n A-->\n B");
    EXPECT_EQ(overlayLabel(*document), "Syntax error");
    EXPECT_EQ(layerOf(*document).objects(), built);
    EXPECT_EQ(document->commandErrorLine(), 2);
    // The line is marked from its start, the rest of it from the column on.
    const QList<QTextEdit::ExtraSelection> marks = editor.extraSelections();
    // Two marks: the whole failing line, and the part of it from the column on.
    ASSERT_EQ(marks.size(), 2);
    // The line's block number is 1, since blocks count from 0.
    EXPECT_EQ(marks[0].cursor.block().blockNumber(), 1);
    EXPECT_EQ(marks[1].cursor.selectionStart(),
              editor.document()->findBlockByNumber(1).position() + 4);
    EXPECT_EQ(marks[1].cursor.selectedText(), ">");
    const QString tip = document->commandErrorToolTip();
    // The tooltip starts with the place and then holds the parser's message.
    EXPECT_TRUE(tip.startsWith("Line 2, column 5\n")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Expecting 'AMP', 'ALPHA', got 'EOF'")) << tip.toStdString();

    // The tooltip shows over the failing line, not over the others.
    document->window()->show();
    const QRect line2 = editor.cursorRect(QTextCursor(editor.document()->findBlockByNumber(1)));
    const QPoint at = line2.center() + QPoint(10, 0);
    QHelpEvent over(QEvent::ToolTip, at, editor.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(editor.viewport(), &over);
    EXPECT_EQ(QToolTip::text(), tip);
    EXPECT_TRUE(QToolTip::isVisible());
    const QRect line1 = editor.cursorRect(QTextCursor(editor.document()->findBlockByNumber(0)));
    QHelpEvent away(QEvent::ToolTip, line1.center(),
                    editor.viewport()->mapToGlobal(line1.center()));
    QCoreApplication::sendEvent(editor.viewport(), &away);
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }));

    // An error without a place marks nothing; a change of the text takes the mark away.
    ScriptedRenderer::results = {{QString(), Failure::Syntax, "No diagram type detected"}};
    build(*document, "nonsense");
    EXPECT_EQ(document->commandErrorLine(), 0);
    EXPECT_TRUE(editor.extraSelections().isEmpty());
    // An error told on the line after the last marks the last one.
    QntMermaidRenderer::Result atTheEnd = failed;
    atTheEnd.errorLine = 4;
    ScriptedRenderer::results = {atTheEnd};
    build(*document, "graph LR\n A-->\n B");
    EXPECT_EQ(document->commandErrorLine(), 3);
    EXPECT_TRUE(document->commandErrorToolTip().startsWith("Line 3\n"));
    EXPECT_EQ(editor.extraSelections().size(), 2);
    // Any change of text clears the line, the marks and the tooltip.
    type(editor, "x");
    EXPECT_EQ(document->commandErrorLine(), 0);
    EXPECT_TRUE(editor.extraSelections().isEmpty());
    EXPECT_EQ(document->commandErrorToolTip(), "");
}

TEST(DocumentMermaidNames, FindObjectWithNameTakesTheFirstElementByNameOrUid)
{
    // A bare layer, without a document, to test the two static helpers directly.
    VRObjectOwnerLayer layer;
    // A plain shape named "A". It is not a QntElement, so the search passes it by.
    auto plain = VRDrawableShape::shapeWithRect(QRectF(0, 0, 10, 10));
    plain->setString("A", "name");
    // Matched by its uid, "A". It comes before the element named "A", so it is the one returned.
    auto byUid = std::make_shared<QntElement>();
    byUid->setString("A", "uid");
    auto byName = std::make_shared<QntElement>();
    byName->setString("A", "name");
    auto other = std::make_shared<QntElement>();
    other->setString("B", "name");
    layer.addObjectsFromArray({plain, byUid, byName, other});
    EXPECT_EQ(DIDizeZoziDocument::findObjectWithName("A", layer), byUid);
    EXPECT_EQ(DIDizeZoziDocument::findObjectWithName("B", layer), other);
    EXPECT_EQ(DIDizeZoziDocument::findObjectWithName("C", layer), nullptr);
    // An empty name matches nothing, not even an object with no name.
    EXPECT_EQ(DIDizeZoziDocument::findObjectWithName("", layer), nullptr);

    // Connectors attach to the elements they name; one naming no element stays free. Subgraph
    // boxes go to the back.
    for (const auto &element : {byUid, other}) {
        // Both elements get 40 by 20 bounds and sticky spots at the top and bottom centre, so
        // connectors have places to attach.
        element->setGroupObjects({}, QRectF(0, 0, 40, 20));
        element->setSize(QSizeF(40, 20));
        element->setStickySpots({QPointF(0, -0.5), QPointF(0, 0.5)});
    }
    other->setLocation(QPointF(100, 100));
    auto good = std::make_shared<QntConnector>();
    good->setEnds(QPointF(100, 90), QPointF(0, 10));
    good->setString("B", "from");
    good->setString("A", "to");
    // Its "from" names a real element, but its "to" names none: it stays attached at neither end,
    // and its end keeps the point it was given.
    auto stray = std::make_shared<QntConnector>();
    stray->setEnds(QPointF(100, 90), QPointF(300, 300));
    stray->setString("B", "from");
    stray->setString("Missing", "to");
    // The class string "cluster default" marks a subgraph box; connectElements moves it to the
    // layer's front, index 0, behind the rest.
    auto cluster = std::make_shared<QntElement>();
    cluster->setString("cluster default", "class");
    layer.addObjectsFromArray({good, stray, cluster});
    DIDizeZoziDocument::connectElements(layer);
    EXPECT_TRUE(good->isAttachedTo(other.get()));
    EXPECT_TRUE(good->isAttachedTo(byUid.get()));
    EXPECT_FALSE(stray->isAttachedTo(other.get()));
    EXPECT_EQ(VRPath::lastPoint(stray->path()), QPointF(300, 300));
    EXPECT_EQ(layer.indexOfObject(cluster.get()), 0);
}

// A build brings the arrowheads it names into a drawing of any notation: built through the same
// steps as Build into a drawing with no notation or with the flowchart's, every message of a
// sequence is drawn with its head, and so is a copy of one put into another such drawing.
TEST_F(DocumentMermaid, ABuildBringsItsArrowheadsIntoADrawingOfAnyNotation)
{
    // The sequence picture is parsed once and reused for each notation below.
    const auto image = SVGKImage::imageWithData(picture("sequence.svg").toUtf8());
    ASSERT_TRUE(image.ok()) << image.errorMessage().toStdString();
    QString flowchart;
    // Keeps the last notation whose path ends in "/FlowChart.db".
    for (const QVariantMap &entry : QntNotation::notations()) {
        if (entry.value("notationPath").toString().endsWith("/FlowChart.db"))
            flowchart = entry.value("notationPath").toString();
    }
    ASSERT_FALSE(flowchart.isEmpty());
    // The ink across a level message's line, `back` points before its end.
    const auto inkAcross = [](const VRDrawing &drawing, const QntConnector &message, double back) {
        QImage picture(drawing.drawingSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        drawing.render(painter, QRectF(), false, true);
        painter.end();
        const QPointF start = VRPath::firstPoint(message.path());
        const QPointF end = VRPath::lastPoint(message.path());
        const int x = qRound(end.x() + (end.x() > start.x() ? -back : back));
        int ink = 0;
        for (int y = qRound(end.y()) - 12; y <= qRound(end.y()) + 12; ++y)
            ink += qGray(picture.pixel(x, y)) < 160 ? 1 : 0;
        return ink;
    };
    const auto checkHeads = [&](const VRDrawing &drawing, int expected) {
        int messages = 0;
        for (const VRObjectRef &object :
             drawing.activeLayerOfClass<VRObjectDrawingLayer>()->objects()) {
            if (!object->isKindOf<QntConnector>())
                continue;
            const auto &message = static_cast<const QntConnector &>(*object);
            ++messages;
            // Each message must have an end arrow with drawn parts, not just an arrow record.
            ASSERT_NE(message.endEndPoint()->arrow(), nullptr);
            EXPECT_FALSE(message.endEndPoint()->arrow()->groupObjects().isEmpty());
            // Across its middle the head is wider than the line.
            const double middle = message.endEndPoint()->arrow()->size().width() / 2;
            // The column through the middle of the head must have at least 3 more dark pixels than
            // a column 60 units back on the bare line.
            EXPECT_GE(inkAcross(drawing, message, middle), inkAcross(drawing, message, 60) + 3);
        }
        EXPECT_EQ(messages, expected);
    };
    // An empty path means no notation; the other case uses the flowchart notation.
    for (const QString &notation : {QString(), flowchart}) {
        SCOPED_TRACE(notation.toStdString());
        VRDrawing drawing;
        if (!notation.isEmpty())
            drawing.setCurrentNotationPath(notation, QStringLiteral("Flow Chart"));
        // The same static steps Build uses, applied straight to a drawing without a window. The
        // picture has three messages.
        auto tree = DIDizeZoziDocument::buildTree(**image);
        DIDizeZoziDocument::replaceBuild(drawing, *tree);
        checkHeads(drawing, 3);

        VRDrawing other;
        if (!notation.isEmpty())
            other.setCurrentNotationPath(notation, QStringLiteral("Flow Chart"));
        // Copies only the first connector found, to check that a lone copy keeps its head in
        // another drawing.
        for (const VRObjectRef &object :
             drawing.activeLayerOfClass<VRObjectDrawingLayer>()->objects()) {
            if (object->isKindOf<QntConnector>()) {
                other.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(object->copy());
                break;
            }
        }
        checkHeads(other, 1);
    }
}

// A built class diagram, copied whole and pasted into a flowchart's drawing, is drawn as the
// original is right after the paste: every relation's arrowheads lie outside both its boxes.
TEST_F(DocumentMermaid, APastedClassDiagramKeepsItsArrowheadsOutsideTheBoxes)
{
    DIDizeZoziDocument *source = newMermaidDocument();
    ASSERT_NE(source, nullptr);
    ScriptedRenderer::results = {rendered("class-relations.svg")};
    build(*source, picture("class-relations.mmd"));
    // The arrowheads' bounds that meet the box of either element a relation joins.
    const auto headsInBoxes = [](VRObjectDrawingLayer &layer) {
        QStringList inBoxes;
        int heads = 0;
        for (const VRObjectRef &object : layer.objects()) {
            if (!object->isKindOf<QntConnector>())
                continue;
            const auto &connector = static_cast<const QntConnector &>(*object);
            const auto from =
                DIDizeZoziDocument::findObjectWithName(object->stringForKey("from"), layer);
            const auto to =
                DIDizeZoziDocument::findObjectWithName(object->stringForKey("to"), layer);
            // Connectors whose ends do not both resolve are skipped.
            if (!from || !to)
                continue;
            for (const QntConnectorEndPoint *tip :
                 {connector.startEndPoint(), connector.endEndPoint()}) {
                const QntConnectorArrow *arrow = tip->arrow();
                if (!arrow || arrow->groupObjects().isEmpty())
                    continue;
                ++heads;
                // The head's bounds are found by mapping a unit square centred on the origin
                // through the arrow's transform.
                const QRectF head = arrow->transform().mapRect(QRectF(-0.5, -0.5, 1, 1));
                for (const auto &element : {from, to}) {
                    // The element's box, centred on its location.
                    const QRectF box(
                        element->location()
                            - QPointF(element->size().width() / 2, element->size().height() / 2),
                        element->size());
                    // The box is shrunk by 0.5 on each side, so a head that only touches the edge
                    // does not count.
                    if (box.adjusted(0.5, 0.5, -0.5, -0.5).intersects(head))
                        inBoxes.append(object->stringForKey("from") + ">"
                                       + object->stringForKey("to") + " in "
                                       + element->stringForKey("name"));
                }
            }
        }
        // The class picture is expected to hold three drawn heads among its relations.
        EXPECT_EQ(heads, 3);
        return inBoxes.join(", ").toStdString();
    };
    VRObjectDrawingLayer &built = layerOf(*source);
    EXPECT_EQ(headsInBoxes(built), "");
    // Selects everything the build made and copies it through the document's clipboard action.
    built.selectAll();
    source->copy();

    // A flowchart document is made through the start-up chooser, with the same steps as
    // newMermaidDocument but another group and notation.
    testDocumentController().newDocument();
    QntStartUpController *startUp = QntDocumentController::startUpController();
    ASSERT_TRUE(startUp && startUp->selectGroupNamed("FlowChart"));
    startUp->outlineViewAction();
    ASSERT_TRUE(startUp->selectNotationNamed("Flow Chart"));
    startUp->okAction();
    auto *other = qobject_cast<DIDizeZoziDocument *>(testDocumentController().documents().last());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, source);
    other->paste();
    VRObjectDrawingLayer &pasted = layerOf(*other);
    // The paste must bring every built object.
    EXPECT_EQ(pasted.objects().size(), built.objects().size());
    EXPECT_EQ(headsInBoxes(pasted), "");
    // Checked again after events run, so layout deferred after the paste must also keep the heads
    // outside the boxes.
    QCoreApplication::processEvents();
    EXPECT_EQ(headsInBoxes(pasted), "");
}
