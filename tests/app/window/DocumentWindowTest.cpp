/*
 * Drives document windows end to end as a user would: the start-up window and notation choice, the
 * inspector column and its sections, the status line, zoom, tool palettes, autosave, the close and
 * quit prompts, and opening by file, URL and relaunch. The DocumentWindow fixture copies notations
 * into place once per process, stops animations, clears stored section and column preferences, and
 * removes and deletes whatever documents the shared controller still lists after each test.
 * LaunchedDocumentWindow adds a launched application delegate and a scripted close prompt for the
 * closing and quitting tests. FirstShownDocumentWindow saves documents with a selection and
 * reopens them by each of five roads to check keyboard focus and what the column and status line
 * show at once.
 */
#include "app/window/CXAnimatingOutlineView.h"
#include "app/window/CXCollapsibleView.h"
#include "app/window/CXDisclosureBar.h"
#include "app/common/CXViewAnimation.h"
#include "app/window/DIDizeZoziDocument.h"
#include "framework/document/VRDrawingDocument.h"
#include "app/window/OXOverlayController.h"
#include "app/window/QntDocumentCommands.h"
#include "library/QntNotationPalette.h"
#include "library/QntOutlineView.h"
#include "app/common/QntConstants.h"
#include "app/window/QntDocumentConstants.h"
#include "app/launch/QntApplicationMain.h"
#include "app/launch/QntDocumentController.h"
#include "app/panels/QntInfoPanelController.h"
#include "app/launch/QntStartUpController.h"
#include "app/launch/QntWindowAnimation.h"
#include "app/launch/VOReruRerAppDelegate.h"
#include "app/panels/TransparentPanel.h"
#include "app/panels/VKLayersPaletteController.h"
#include "app/panels/VKObjectInspector.h"
#include "app/panels/VKToolPalette.h"
#include "app/undo/QntUndoInspector.h"
#include "connectors/QntConnectorModeInspector.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntDirectlyDrawedElement.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntText.h"
#include "inspectors/QntColorMatrix.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntTextFieldCell.h"
#include "inspectors/QntGroupModeInspector.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/notations/QntImportFromGraffle.h"
#include "framework/notations/QntNotation.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRStroke.h"
#include "style/VKStyleInspector.h"
#include "framework/styles/VRStyle.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRViewController.h"
#include "framework/view/VRZoomTool.h"
#include "platform/BackgroundWork.h"
#include "platform/Document.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "style/QntColorPicker.h"
#include "style/QntGradientView.h"
#include "app/LaunchSettingsKeeper.h"
#include "app/TestDocumentController.h"
#include "common/ScopeExit.h"
#include "common/WaitUntil.h"
#include "common/SharedStateKeepers.h"

#include <QAction>
#include <QFile>
#include <QCryptographicHash>
#include <QMenu>
#include <QScreen>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <QWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <csignal>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

#include <optional>

#include <gtest/gtest.h>

using qnt::test::waitUntil;

namespace {

// Short name for the shared test controller; every document a test makes is listed there, and
// TearDown empties it.
QntDocumentController &controller()
{
    return testDocumentController();
}

class DocumentWindow : public ::testing::Test
{
protected:
    // Declared first, so it ends last: the settings the test's windows save go back after them.
    qnt::test::UserDefaultsKeeper m_defaults;
    // Runs before every test, including the two derived fixtures, whose SetUp calls it first.
    void SetUp() override
    {
        // A function-local static carries the one-time notation copy across all fixtures and tests
        // in the process. An assertion failure returns before it is set, so the next test tries
        // the copy again.
        static bool copied = false;
        if (!copied) {
            ASSERT_TRUE(QntNotation::copyNotationsFromBundleToAppSupportFolder().ok());
            copied = true;
        }
        // The animation time scale is saved and set to zero so section collapses, column switches
        // and window growth finish at once; TearDown puts the saved scale back.
        m_timeScale = CXViewAnimation::timeScale();
        CXViewAnimation::setTimeScale(0.0);
        DIDizeZoziDocument::setSwitchAnimationScale(0.0);
        // Clearing every section's collapse key, the column switch and the last notation item
        // makes each new window open with all sections expanded and the column on, whatever an
        // earlier test stored.
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        for (auto section : allSections)
            defaults.removeObjectForKey(DIDizeZoziDocument::collapseKey(section));
        defaults.removeObjectForKey(kQntInspectorSwitchedOff);
        defaults.removeObjectForKey("QntLastNotationItem");
        controller();
    }
    void TearDown() override
    {
        // Each leftover document is removed from the controller before it is deleted, so the
        // controller never lists a freed document.
        for (Document *document : controller().documents()) {
            controller().removeDocument(document);
            delete document;
        }
        CXViewAnimation::setTimeScale(m_timeScale);
        // The switch animation scale goes back to 1.0 rather than a saved value.
        DIDizeZoziDocument::setSwitchAnimationScale(1.0);
    }

    // Picks the notation in the start-up window as a user would, and answers its document:
    // null, with the failure recorded, when any step goes wrong.
    DIDizeZoziDocument *newDocumentWithNotation(const QString &group, const QString &notation)
    {
        // On failure made stays null, which the caller's ASSERT_NE turns into a failed test.
        DIDizeZoziDocument *made = nullptr;
        pickNotation(group, notation, &made);
        return made;
    }
    // The assertions live here because gtest's ASSERT macros return from the enclosing function
    // and so can only be used in a function returning void; newDocumentWithNotation wraps this to
    // give back a pointer.
    void pickNotation(const QString &group, const QString &notation, DIDizeZoziDocument **made)
    {
        // New shows the start-up window rather than making a document, as the first test below
        // checks.
        controller().newDocument();
        QntStartUpController *startUp = QntDocumentController::startUpController();
        ASSERT_NE(startUp, nullptr);
        ASSERT_TRUE(startUp->window()->isVisible());
        ASSERT_TRUE(startUp->selectGroupNamed(group)) << group.toStdString();
        // Run after choosing the group, so that the chosen group's notations can be selected by
        // name next.
        startUp->outlineViewAction();
        ASSERT_TRUE(startUp->selectNotationNamed(notation)) << notation.toStdString();
        // OK must add exactly one document; the count taken before it makes that check independent
        // of documents other steps left open.
        const int before = int(controller().documents().size());
        startUp->okAction();
        ASSERT_EQ(int(controller().documents().size()), before + 1);
        EXPECT_FALSE(startUp->window()->isVisible());
        *made = qobject_cast<DIDizeZoziDocument *>(controller().documents().last());
        ASSERT_NE(*made, nullptr);
    }

    // Adds a default shape inside one undo group named "Add Rectangle", so a single undo takes it
    // away and the document counts as edited.
    static void addRectangle(DIDizeZoziDocument &document, QRectF frame)
    {
        auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        auto shape = std::make_shared<VRDrawableShape>();
        VRUndoManager *um = document.undoManager();
        um->beginUndoGrouping();
        layer->addObject(shape);
        shape->setSize(frame.size());
        // setLocation is given the frame's centre, so the shape covers frame.
        shape->setLocation(frame.center());
        um->endUndoGrouping();
        // The name is set after the group ends so it labels that finished group.
        um->setActionName("Add Rectangle");
    }

    // Every section whose collapse key SetUp clears.
    static constexpr DIDizeZoziDocument::Section allSections[] = {
        DIDizeZoziDocument::Section::Text,
        DIDizeZoziDocument::Section::Geometry,
        DIDizeZoziDocument::Section::CustomElement,
        DIDizeZoziDocument::Section::CustomConnector,
        DIDizeZoziDocument::Section::NoncustomElement,
        DIDizeZoziDocument::Section::NoncustomConnector,
        DIDizeZoziDocument::Section::Layers,
        DIDizeZoziDocument::Section::ColorScheme,
        DIDizeZoziDocument::Section::Layout,
        DIDizeZoziDocument::Section::Table,
        DIDizeZoziDocument::Section::Style,
        DIDizeZoziDocument::Section::SmartConnectors,
        DIDizeZoziDocument::Section::Sequence};

private:
    // The animation time scale found in SetUp, put back in TearDown.
    double m_timeScale = 1.0;
};

} // namespace

// New never makes a document on its own: it only shows the start-up window, and even
// openUntitledDocumentAndDisplay answers null.
TEST_F(DocumentWindow, NewShowsTheStartUpWindowAndNeverMakesADocument)
{
    controller().newDocument();
    QString error;
    EXPECT_EQ(controller().openUntitledDocumentAndDisplay(true, &error), nullptr);
    EXPECT_TRUE(controller().documents().isEmpty());
    QntStartUpController *startUp = QntDocumentController::startUpController();
    ASSERT_NE(startUp, nullptr);
    EXPECT_TRUE(startUp->window()->isVisible());
    const QStringList groups = startUp->groupTitles();
    // The group list leaves out "ImageBank" and ends with "Imported".
    EXPECT_FALSE(groups.contains("ImageBank"));
    ASSERT_FALSE(groups.isEmpty());
    EXPECT_EQ(groups.last(), "Imported");
    // OK without a selection does nothing.
    startUp->notationsItemsView()->clearSelection();
    // With nothing selected, OK leaves the controller without documents.
    startUp->okAction();
    EXPECT_TRUE(controller().documents().isEmpty());
}

// What picking one notation should give: the column's section labels in order, and whether the
// sequence pane starts on.
struct ColumnCase {
    const char *group;
    const char *notation;
    QStringList sections;
    bool sequencePane;
};

TEST_F(DocumentWindow, PickingANotationOpensAWindowWhoseColumnListsItsSections)
{
    // The customizable notation has no "Color Scheme" section, and the sequence diagram adds
    // "Sequence Diagram" at the top and the sequence pane.
    const ColumnCase cases[] = {
        {"FlowChart",
         "Flow Chart",
         {"Text", "Geometry", "Element", "Connector", "Layers", "Color Scheme", "Layout", "Table",
          "Style", "Smart Connectors"},
         false},
        {"Misc",
         "Customizable Style",
         {"Text", "Geometry", "Element", "Connector", "Layers", "Layout", "Table", "Style",
          "Smart Connectors"},
         false},
        {"UML",
         "UML Sequence Diagram",
         {"Sequence Diagram", "Text", "Geometry", "Element", "Connector", "Layers", "Color Scheme",
          "Layout", "Table", "Style", "Smart Connectors"},
         true},
    };
    for (const ColumnCase &c : cases) {
        DIDizeZoziDocument *document = newDocumentWithNotation(c.group, c.notation);
        ASSERT_NE(document, nullptr);
        ASSERT_NE(document->drawing()->currentNotation(), nullptr);
        EXPECT_EQ(document->drawing()->currentNotation()->notationName(), c.notation);
        // inspectorSectionLabels lists the column's section titles from the top.
        EXPECT_EQ(document->inspectorSectionLabels(), c.sections) << c.notation;
        EXPECT_TRUE(document->window()->isVisible());
        EXPECT_NE(document->mainView(), nullptr);
        EXPECT_EQ(document->isSequenceViewSwitchedOff(), !c.sequencePane);
        // Every new window starts at 100% zoom.
        EXPECT_EQ(document->zoomLabel()->text(), "100.0%");
        // Every section starts expanded, because SetUp cleared the stored collapse keys.
        for (CXCollapsibleView *item : document->inspectorOutlineView()->items())
            EXPECT_TRUE(item->expanded()) << item->disclosureBar()->label().toStdString();
    }
}

TEST_F(DocumentWindow, CollapsingASectionIsRememberedForTheNextWindow)
{
    // Collapsing a section writes a preference that the next window reads when it builds its
    // column.
    DIDizeZoziDocument *first = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(first, nullptr);
    CXCollapsibleView *style = first->sectionForView(DIDizeZoziDocument::Section::Style);
    ASSERT_NE(style, nullptr);
    // One toggle collapses the open Style section and stores true under its key; the Text
    // section's key stays false.
    style->toggleExpansionState();
    EXPECT_FALSE(style->expanded());
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults.boolForKey(kQntStyleViewCollapsed));
    EXPECT_FALSE(defaults.boolForKey(kQntElementTextViewCollapsed));
    // Kept in the stored preferences, so a restart finds it too.
    QFile stored(QDir::homePath() + "/.config/Quintora/Quintora.plist");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll().contains("kQntStyleViewCollapsed"));

    // The second window reads the stored keys: Style opens collapsed and Text open.
    DIDizeZoziDocument *second = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->sectionForView(DIDizeZoziDocument::Section::Style)->expanded());
    EXPECT_TRUE(second->sectionForView(DIDizeZoziDocument::Section::Text)->expanded());
    // Opening it again clears the key.
    second->sectionForView(DIDizeZoziDocument::Section::Style)->toggleExpansionState();
    // Expanding writes false back under the Style key.
    EXPECT_FALSE(defaults.boolForKey(kQntStyleViewCollapsed));
}

// The Style section's inspector is built when the section first comes into view, before it is
// painted, or when it is asked for: a window whose Style section is never looked at does not
// carry it.
TEST_F(DocumentWindow, TheStyleSectionIsBuiltWhenItFirstComesIntoView)
{
    // A fixed window size so that the Style section starts below the visible part of the column.
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    document->window()->resize(1200, 700);
    // Events are processed so the layout gives the section holder its real geometry before its
    // visible region is read.
    QApplication::processEvents();
    QWidget *holder = document->sectionView(DIDizeZoziDocument::Section::Style);
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(holder->visibleRegion().isEmpty()) << "the section is in view at first";
    // Not yet built, because the holder has never been in view.
    EXPECT_EQ(holder->findChild<VKStyleInspector *>(), nullptr);

    // The column is a scroll area; scrolling it is how the holder comes into view.
    auto *column = qobject_cast<QScrollArea *>(document->inspectorView());
    ASSERT_NE(column, nullptr);
    // Scrolls by the holder's y in the outline's coordinates, which brings its top to the top of
    // the viewport.
    column->verticalScrollBar()->setValue(
        holder->mapTo(document->inspectorOutlineView(), QPoint()).y());
    // Built as the scroll moved it into view, with no event handled since.
    auto *built = holder->findChild<VKStyleInspector *>();
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(holder->visibleRegion().isEmpty());
    EXPECT_TRUE(built->mainView()->isVisibleTo(holder));
    // The built inspector fills its holder's height.
    EXPECT_EQ(built->mainView()->height(), holder->height());
    // styleInspector answers the same object the scroll built, not a second one.
    EXPECT_EQ(document->styleInspector(), built);
    // It follows the selection from then on.
    addRectangle(*document, QRectF(100, 100, 120, 60));
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    const VRObjectRef shape = layer->objects().last();
    // A distinct style, so the comparison below can only pass if the inspector shows this shape's
    // style.
    shape->setStyle(VRStyle::styleWithFillColour(Qt::yellow, Qt::black, 2.0));
    layer->exchangeSelectionWithObjectsFromArray({shape});
    QApplication::processEvents();
    ASSERT_NE(built->style(), nullptr);
    EXPECT_EQ(built->style(), shape->style());

    // Asked for before it was ever in view.
    DIDizeZoziDocument *other = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(other, nullptr);
    other->window()->resize(1200, 700);
    QApplication::processEvents();
    QWidget *otherHolder = other->sectionView(DIDizeZoziDocument::Section::Style);
    ASSERT_NE(otherHolder, nullptr);
    EXPECT_EQ(otherHolder->findChild<VKStyleInspector *>(), nullptr);
    // Asking builds the inspector on demand, places it in the holder, and a second call answers
    // the same one.
    VKStyleInspector *asked = other->styleInspector();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(otherHolder->findChild<VKStyleInspector *>(), asked);
    EXPECT_EQ(other->styleInspector(), asked);
}

TEST_F(DocumentWindow, SwitchingTheColumnOffAndOnRestoresTheLayout)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    document->window()->resize(1200, 800);
    QApplication::processEvents();
    // The geometries with the column on, to compare after switching it off and back.
    const QRect split = document->splitView()->geometry();
    const QRect inspector = document->inspectorView()->geometry();
    // The column starts 300 wide.
    EXPECT_EQ(inspector.width(), 300);
    document->switchInspector();
    EXPECT_TRUE(document->isInspectorSwitchedOff());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(kQntInspectorSwitchedOff));
    // Switching off gives the column's 300 to the split view and stores the choice.
    EXPECT_EQ(document->splitView()->width(), split.width() + 300);
    EXPECT_EQ(document->inspectorView()->width(), 0);

    // A window opened meanwhile starts with the column off.
    DIDizeZoziDocument *other = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(other, nullptr);
    // The stored choice applies to windows opened while the column is off.
    EXPECT_TRUE(other->isInspectorSwitchedOff());
    EXPECT_EQ(other->inspectorView()->width(), 0);

    document->switchInspector();
    // Switching back restores both geometries exactly, not just their widths.
    EXPECT_EQ(document->splitView()->geometry(), split);
    EXPECT_EQ(document->inspectorView()->geometry(), inspector);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(kQntInspectorSwitchedOff));
}

TEST_F(DocumentWindow, AnEditMarksTheWindowAutosavesAndUndoClearsTheMarkOfThatWindowOnly)
{
    // The autosave delay is read by windows when they are made, so it is shortened for a and b
    // only and put back at once.
    const double delay = DIDizeZoziDocument::autosaveDelayForNewWindows();
    DIDizeZoziDocument::setAutosaveDelayForNewWindows(0.2);
    DIDizeZoziDocument *a = newDocumentWithNotation("FlowChart", "Flow Chart");
    DIDizeZoziDocument *b = newDocumentWithNotation("FlowChart", "Flow Chart");
    DIDizeZoziDocument::setAutosaveDelayForNewWindows(delay);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(a->autosavingDelay(), 0.2);
    EXPECT_FALSE(a->isDocumentEdited());

    addRectangle(*a, QRectF(100, 100, 120, 60));
    addRectangle(*b, QRectF(40, 40, 80, 80));
    EXPECT_TRUE(a->isDocumentEdited());
    EXPECT_TRUE(a->window()->isWindowModified());
    EXPECT_TRUE(b->isDocumentEdited());
    // Polls until a's autosave has written a file at the path it reports.
    ASSERT_TRUE(waitUntil([&] {
        return !a->autosavedContentsPath().isEmpty() && QFile::exists(a->autosavedContentsPath());
    }));

    // a's undo manager holds only a's step: undoing it clears a's edited state and its window's
    // modified mark while b keeps both.
    a->undoManager()->undo();
    EXPECT_FALSE(a->isDocumentEdited());
    EXPECT_FALSE(a->window()->isWindowModified());
    EXPECT_TRUE(b->isDocumentEdited());
    EXPECT_TRUE(b->window()->isWindowModified());
    // Redo marks a as edited again.
    a->undoManager()->redo();
    EXPECT_TRUE(a->isDocumentEdited());
}

TEST_F(DocumentWindow, MovingOrResizingTheWindowClosesAttachedWindowsAndHidesTheInfoPanel)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    int closes = 0;
    int hides = 0;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Counts close-attached-windows notifications posted for this document only.
    auto closeToken = center.addObserver(kQntCloseAttachedWindowsNotification, document,
                                         [&](const Notification &) { ++closes; });
    // Any object's hide-info-panel notification is counted and passed on, so the panel really
    // hides when the window moves.
    auto hideToken =
        center.addObserver(kQntHideInfoPanelNotification, nullptr, [&](const Notification &n) {
            ++hides;
            QntInfoPanelController::sharedController().hideInfoPanel(n);
        });

    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // With help messages off, opening the panel shows nothing; the panel may not even exist yet.
    defaults.setBool(false, QntDisplayHelpMessagesKey);
    QntInfoPanelController &info = QntInfoPanelController::sharedController();
    info.openInfoPanel(
        {kQntShowInfoPanelNotification, nullptr, {{"msg", "Drag a shape from the library."}}});
    EXPECT_TRUE(!info.panel() || !info.panel()->isVisible());
    // With help messages on, the same request shows the panel with the message text.
    defaults.setBool(true, QntDisplayHelpMessagesKey);
    info.openInfoPanel(
        {kQntShowInfoPanelNotification, nullptr, {{"msg", "Drag a shape from the library."}}});
    ASSERT_NE(info.panel(), nullptr);
    EXPECT_TRUE(info.panel()->isVisible());
    EXPECT_EQ(info.textView()->text(), "Drag a shape from the library.");

    // A move by (30, 20); events are processed so the window's move handling runs before counting.
    document->window()->move(document->window()->pos() + QPoint(30, 20));
    QApplication::processEvents();
    EXPECT_GE(closes, 1);
    EXPECT_GE(hides, 1);
    EXPECT_FALSE(info.panel()->isVisible());
    // Resizing must post at least one more close notification than the move did.
    const int before = closes;
    document->window()->resize(document->window()->size() - QSize(40, 40));
    QApplication::processEvents();
    EXPECT_GT(closes, before);

    // Scrolling closes them too, unless an inspector keeps its window while scrolling.
    const int beforeScroll = closes;
    // One scrolling notification posts exactly one close notification.
    document->scrollingInProgressNotification();
    EXPECT_EQ(closes, beforeScroll + 1);
    // With the keep flag set, scrolling posts no close notification.
    document->setKeepAttachedWindowWhenScrolling(true);
    document->scrollingInProgressNotification();
    EXPECT_EQ(closes, beforeScroll + 1);
    // "Don't show again" turns the messages off.
    info.dontShowAgainInfoPanel(true);
    // Dismissing with "don't show again" turns the stored preference off.
    EXPECT_FALSE(defaults.boolForKey(QntDisplayHelpMessagesKey));
}

TEST_F(DocumentWindow, OverlayShowsOverTheDrawingUntilEnded)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    OXOverlayController *overlay = document->overlayController();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isOverlay());
    // showOverlayMessage puts an overlay up over the drawing.
    document->showOverlayMessage("Importing…");
    EXPECT_TRUE(overlay->isOverlay());
    document->showOverlayMessage("Again"); // the first is ended, never left behind
    EXPECT_TRUE(overlay->isOverlay());
    // Only endOverlay takes it down.
    overlay->endOverlay();
    EXPECT_FALSE(overlay->isOverlay());
}

TEST_F(DocumentWindow, SelectingAPlainShapeRelabelsTheColoursSection)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    ASSERT_NE(layer, nullptr);
    auto shape = std::make_shared<VRDrawableShape>();
    layer->addObject(shape);
    layer->addObjectToSelection(shape);
    // The selection-change notification is sent directly, so the column updates without waiting
    // for the event loop.
    document->selectedObjectDidChange({kVRLayerSelectionDidChange, layer, {}});
    // Index 2 is the first section after "Text" and "Geometry"; for a plain shape it is
    // relabelled.
    EXPECT_EQ(document->inspectorSectionLabels().at(2), "Element Color Components");
    EXPECT_FALSE(document->addedCustomElementStyleSection());
    // Its colour buttons stand on the white-to-grey ground.
    QWidget *colours = document->sectionView(DIDizeZoziDocument::Section::NoncustomElement);
    // The section is itself a gradient view, and its fill colour picker is found by object name.
    ASSERT_NE(qobject_cast<QntGradientView *>(colours), nullptr);
    EXPECT_NE(colours->findChild<QntColorPicker *>("fillColourPicker"), nullptr);
}

// Read on a thread of its own or, with no thread to spare, on the GUI thread.
TEST_F(DocumentWindow, AnUnreadableStencilShowsTheMessageAndChangesNothing)
{
    // A file whose content cannot be read as a stencil.
    QTemporaryDir dir;
    const QString path = dir.path() + "/broken.gstencil";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a stencil");
    file.close();
    controller().newDocument();
    QntStartUpController *startUp = QntDocumentController::startUpController();
    // The delay before the failure message is shortened; the ScopeExit restores it even when an
    // assertion ends the test early.
    const double delay = QntStartUpController::failureMessageDelay();
    const qnt::test::ScopeExit restoreDelay(
        [delay] { QntStartUpController::setFailureMessageDelay(delay); });
    QntStartUpController::setFailureMessageDelay(0.1);
    // The Imported folder's files before the import, which a failed import must not change.
    const QStringList before =
        QDir(QntNotation::rootNotationsFolderPath() + "/Imported").entryList(QDir::Files);
    // The same import, once on a background thread and once with threads withheld, so it runs on
    // the GUI thread.
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "on a thread" : "no thread to spare");
        // Held in an optional so it is emplaced only in the second pass and ends with that
        // iteration, giving threads back.
        std::optional<BackgroundWork::NoThreadsForTesting> noThreads;
        if (!threads)
            noThreads.emplace();
        startUp->importStencilFromPath(path);
        // The progress label shows the failure first; the import then has to finish before the
        // alert is read.
        ASSERT_TRUE(waitUntil(
            [&] { return startUp->progressLabelText() == "Could not import this file."; }));
        ASSERT_TRUE(waitUntil([&] { return !startUp->isImporting(); }));
        // Then a box says what was wrong with this file and which files can be imported.
        QMessageBox *alert = startUp->importErrorAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "Could not import this file.");
        // The alert's details name the file, the word "malformed" and the kinds of file that can
        // be imported.
        for (const char *part : {"broken.gstencil", "malformed", ".plist", ".gstencil", ".graffle"})
            EXPECT_TRUE(alert->informativeText().contains(QLatin1String(part)))
                << part << " in " << alert->informativeText().toStdString();
        alert->close();
        // A failed import makes no document, adds no file to Imported and leaves no imported
        // shapes waiting.
        EXPECT_TRUE(controller().documents().isEmpty());
        EXPECT_EQ(QDir(QntNotation::rootNotationsFolderPath() + "/Imported").entryList(QDir::Files),
                  before);
        EXPECT_FALSE(QntStartUpController::importedShapes().has_value());
    }
}

TEST_F(DocumentWindow, AnEditedUntitledDocumentComesBackAfterARestart)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    addRectangle(*document, QRectF(100, 100, 120, 60));
    ASSERT_TRUE(document->isDocumentEdited());
    // Preparing for termination writes the restoration list; the one edited untitled document
    // gives exactly one entry.
    controller().prepareForTermination();
    const QVariantList stored = controller().restorationList();
    ASSERT_EQ(stored.size(), 1);

    // A second controller plays the next launch: it reopens from the stored list.
    QntDocumentController nextLaunch;
    // Errors go to a lambda that does nothing, so no dialog can block the reopening.
    nextLaunch.setErrorPresenter([](const QString &, QWidget *) {});
    // Reopening reports the one document it brought back.
    EXPECT_EQ(nextLaunch.reopenDocumentsFromLastSession(), 1);
    ASSERT_EQ(nextLaunch.documents().size(), 1);
    auto *reopened = qobject_cast<DIDizeZoziDocument *>(nextLaunch.documents().first());
    ASSERT_NE(reopened, nullptr);
    auto *layer = reopened->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->objects().size(), 1);
    EXPECT_EQ(reopened->drawing()->currentNotationName(), "Flow Chart");
    ASSERT_NE(reopened->window(), nullptr);
    EXPECT_TRUE(reopened->window()->isVisible());
    // The reopened document belongs to nextLaunch, so it is removed and deleted there; the shared
    // controller's TearDown never sees it.
    Document *gone = reopened;
    nextLaunch.removeDocument(gone);
    delete gone;
}

TEST_F(DocumentWindow, ImportingAValidStencilAddsAnImportedNotationAndOpensADocumentWithItsShapes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Office Kit.plist";
    // Two shapes, one on each of two sheets, written as a stencil at path.
    auto first = std::make_shared<VRDrawableShape>();
    first->setSize(QSizeF(80, 40));
    first->setLocation(QPointF(60, 40));
    auto second = std::make_shared<VRDrawableShape>();
    second->setSize(QSizeF(50, 50));
    second->setLocation(QPointF(200, 60));
    ASSERT_TRUE(
        QntImportFromGraffle::writeStencil(path, {{"Desks", {first}}, {"Chairs", {second}}}).ok());

    controller().newDocument();
    QntStartUpController *startUp = QntDocumentController::startUpController();
    startUp->importStencilFromPath(path);
    // The import finishes asynchronously; its end is awaited before anything is checked.
    ASSERT_TRUE(waitUntil([&] { return !startUp->isImporting(); }));
    ASSERT_EQ(controller().documents().size(), 1);
    auto *document = qobject_cast<DIDizeZoziDocument *>(controller().documents().first());
    ASSERT_NE(document, nullptr);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    EXPECT_EQ(layer->objects().size(), 2); // both sheets, in sheet order
    ASSERT_NE(document->drawing()->currentNotation(), nullptr);
    // The document's notation lives in the Imported folder.
    EXPECT_TRUE(document->drawing()->currentNotation()->absolutePath().contains("/Imported/"));
    // The shapes the import passed on are cleared once the document has taken them.
    EXPECT_FALSE(QntStartUpController::importedShapes().has_value());
    EXPECT_TRUE(startUp->groupTitles().contains("Imported"));
    EXPECT_TRUE(document->window()->isVisible());

    // The imported notation can be deleted, after a confirmation; shipped ones cannot.
    controller().newDocument();
    ASSERT_TRUE(startUp->selectGroupNamed("Imported"));
    startUp->outlineViewAction();
    ASSERT_TRUE(startUp->selectNotationNamed("Office Kit"));
    EXPECT_TRUE(startUp->canDeleteSelectedCollectionItem());
    const QString imported = document->drawing()->currentNotation()->absolutePath();
    bool asked = false;
    // The confirmation declines: it is asked, and the file stays.
    QntStartUpController::setConfirmation([&](QWidget *, const QString &) {
        asked = true;
        return false;
    });
    startUp->deleteSelectedCollectionItem();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(QFile::exists(imported));
    // Now it accepts, and the notation's file is deleted.
    QntStartUpController::setConfirmation([](QWidget *, const QString &) { return true; });
    startUp->deleteSelectedCollectionItem();
    EXPECT_FALSE(QFile::exists(imported));
    ASSERT_TRUE(startUp->selectGroupNamed("FlowChart"));
    startUp->outlineViewAction();
    ASSERT_TRUE(startUp->selectNotationNamed("Flow Chart"));
    // A notation that shipped with the app cannot be deleted.
    EXPECT_FALSE(startUp->canDeleteSelectedCollectionItem());
    QntStartUpController::setConfirmation({});
}

TEST_F(DocumentWindow, AQuintoraUrlOpensThatDocumentInAWindow)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/To Plan.quintora";
    {
        DIDizeZoziDocument saved;
        addRectangle(saved, QRectF(10, 10, 50, 50));
        ASSERT_TRUE(saved.writeToFile(path).ok());
    }
    VOReruRerAppDelegate delegate;
    // The path is percent-encoded with '/' left as it is and put after the app's URL scheme, as a
    // link would carry it.
    delegate.handleGetURLEvent("quintora://"
                               + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
    ASSERT_EQ(controller().documents().size(), 1);
    auto *document = qobject_cast<DIDizeZoziDocument *>(controller().documents().first());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->filePath(), path);
    ASSERT_NE(document->window(), nullptr);
    EXPECT_TRUE(document->window()->isVisible());
    // The title begins with the file's name without its extension.
    EXPECT_TRUE(document->window()->windowTitle().startsWith("To Plan"));
}

TEST_F(DocumentWindow, ACustomisableNotationInsertsTheColoursSectionOnceForADirectlyDrawnElement)
{
    // Counts new-document notifications; picking the notation must post exactly one.
    int created = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kQntNewDocumentCreatedNotification, nullptr, [&](const Notification &) { ++created; });
    DIDizeZoziDocument *document = newDocumentWithNotation("Misc", "Customizable Style");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(created, 1);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    auto plain = std::make_shared<VRDrawableShape>();
    auto drawn = std::make_shared<QntDirectlyDrawedElement>();
    layer->addObject(plain);
    layer->addObject(drawn);
    // Row count with neither object selected, the baseline for the section insertion.
    const int rows = document->inspectorOutlineView()->numberOfRows();
    // Clears the selection, selects the given object if there is one, and tells the document.
    auto select = [&](const VRObjectRef &object) {
        layer->deselectAll();
        if (object)
            layer->addObjectToSelection(object);
        document->selectedObjectDidChange({kVRLayerSelectionDidChange, layer, {}});
    };
    select(plain);
    EXPECT_EQ(document->inspectorOutlineView()->numberOfRows(), rows);
    select(drawn);
    // The directly drawn element adds one row, the colours section, at index 2.
    EXPECT_EQ(document->inspectorOutlineView()->numberOfRows(), rows + 1);
    EXPECT_EQ(document->inspectorSectionLabels().at(2), "Element Color Components");
    // The inserted section is found by its view ID.
    ASSERT_NE(document->inspectorOutlineView()->itemWithViewID(345), nullptr);
    // Selecting the same element again does not insert the section a second time.
    select(drawn);
    EXPECT_EQ(document->inspectorOutlineView()->numberOfRows(), rows + 1);
    // A plain shape takes the inserted section out again.
    select(plain);
    EXPECT_EQ(document->inspectorOutlineView()->numberOfRows(), rows);
    EXPECT_FALSE(document->addedElementColorsSection());
}

TEST_F(DocumentWindow, AMultipleSelectionShowsTheSizeAndOriginOfTheSelectedObjectsOnly)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    auto a = std::make_shared<VRDrawableShape>();
    a->setSize(QSizeF(100, 50));
    a->setLocation(QPointF(150, 125));
    auto b = std::make_shared<VRDrawableShape>();
    b->setSize(QSizeF(100, 50));
    b->setLocation(QPointF(350, 225));
    // An object left out of the selection counts for nothing.
    auto c = std::make_shared<VRDrawableShape>();
    c->setSize(QSizeF(40, 40));
    c->setLocation(QPointF(900, 700));
    layer->addObject(a);
    layer->addObject(b);
    layer->addObject(c);
    layer->addObjectToSelection(a);
    layer->addObjectToSelection(b);
    document->selectedObjectDidChange({kVRLayerSelectionDidChange, layer, {}});
    // Builds the status text expected for the current selection: width and height of the union of
    // a's and b's bounds and its top left, each formatted by the drawing.
    const auto line = [&] {
        const QRectF r = a->bounds().united(b->bounds());
        const QStringList origin = document->drawing()->formattedConvertedPoint(r.topLeft());
        return QString("W:%1 H:%2 X0:%3 Y0:%4")
            .arg(document->drawing()->formattedConvertedLength(r.width()),
                 document->drawing()->formattedConvertedLength(r.height()), origin.value(0),
                 origin.value(1))
            .toStdString();
    };
    // a spans x 100 to 200 and b spans 300 to 400, so their union is 300 wide; c, far off and
    // unselected, would widen it.
    EXPECT_DOUBLE_EQ(a->bounds().united(b->bounds()).width(), 300.0);
    EXPECT_EQ(document->infoLabel()->text().toStdString(), line());
    // A move of a selected object, and its undo, show in the line at once.
    const std::string before = line();
    VRUndoManager *undo = document->drawing()->undoManager();
    // Groups are closed on both sides of the move so it becomes one undo step of its own.
    undo->closeOpenGroups();
    b->setLocation(QPointF(550, 225));
    undo->closeOpenGroups();
    // The move changed the expected text, so the next check can only pass if the label followed.
    ASSERT_NE(line(), before);
    EXPECT_EQ(document->infoLabel()->text().toStdString(), line());
    undo->undo();
    ASSERT_EQ(line(), before);
    // The undo brings back exactly the text shown before the move.
    EXPECT_EQ(document->infoLabel()->text().toStdString(), before);
}

// The status line gives a selected object's top left corner as X0 and Y0, as for several; the
// Geometry section's X and Y, the centre, say so.
TEST_F(DocumentWindow, TheStatusLineAndTheGeometrySectionSayWhichPointTheirXAndYAre)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    auto a = std::make_shared<VRDrawableShape>();
    a->setSize(QSizeF(100, 50));
    a->setLocation(QPointF(150, 125));
    layer->addObject(a);
    layer->addObjectToSelection(a);
    // Asks the view to post the shape's information directly, as a selection change does.
    document->mainView()->postShapeInfo(a);
    const QString line = document->infoLabel()->text();
    VRDrawing &drawing = *document->drawing();
    // The expected X0 and Y0 are the top left of the logical bounds minus the drawing's margins:
    // for this shape the left is 100, so X0 is 100 minus the left margin, formatted.
    const QRectF b = a->logicalBounds();
    EXPECT_EQ(line, QString("W:%1 H:%2 X0:%3 Y0:%4")
                        .arg(drawing.formattedConvertedLength(b.width()),
                             drawing.formattedConvertedLength(b.height()),
                             drawing.formattedConvertedLength(b.left() - drawing.leftMargin()),
                             drawing.formattedConvertedLength(b.top() - drawing.topMargin())));
    // The label's tool tip explains which point X0 and Y0 are.
    EXPECT_TRUE(document->infoLabel()->toolTip().contains("top left"));

    // Every label text in the window; the Geometry section's captions must say "centre" and no
    // caption may be a bare "X".
    QStringList captions;
    for (QLabel *label : document->window()->findChildren<QLabel *>())
        captions << label->text();
    EXPECT_TRUE(captions.contains("X (centre)")) << captions.join('|').toStdString();
    EXPECT_TRUE(captions.contains("Y (centre)"));
    EXPECT_FALSE(captions.contains("X"));
}

TEST_F(DocumentWindow, TheSequencePaneComesWithTheSequenceNotationAndSwitchesBack)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("UML", "UML Sequence Diagram");
    ASSERT_NE(document, nullptr);
    document->window()->resize(1200, 800);
    QApplication::processEvents();
    // The sequence diagram notation opens with its sequence pane shown and the commands view off.
    EXPECT_TRUE(document->sequenceView()->isVisible());
    EXPECT_TRUE(document->isCommandViewSwitchedOff());
    const QRect split = document->splitView()->geometry();
    // Switching the pane off gives its 250 of height to the split view.
    document->switchSequenceInspector();
    EXPECT_TRUE(document->isSequenceViewSwitchedOff());
    EXPECT_FALSE(document->sequenceView()->isVisible());
    EXPECT_EQ(document->splitView()->height(), split.height() + 250);
    document->switchSequenceInspector();
    EXPECT_FALSE(document->isSequenceViewSwitchedOff());
    EXPECT_TRUE(document->sequenceView()->isVisible());
    // Switching it back restores the split view's geometry exactly.
    EXPECT_EQ(document->splitView()->geometry(), split);

    EXPECT_TRUE(document->switchSequenceDiagramMenuItem()->isVisible());
    EXPECT_EQ(document->switchSequenceDiagramMenuItem()->text(), "Sequence Diagram");

    // A command-driven notation keeps both views on, and the same menu item is relabelled for its
    // commands editor.
    DIDizeZoziDocument *commands = newDocumentWithNotation("CommandDriven", "Command Driven Style");
    ASSERT_NE(commands, nullptr);
    EXPECT_FALSE(commands->isSequenceViewSwitchedOff());
    EXPECT_FALSE(commands->isCommandViewSwitchedOff());
    EXPECT_EQ(commands->switchSequenceDiagramMenuItem()->text(), "Commands editor");
    DIDizeZoziDocument *plain = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(plain, nullptr);
    // A notation without either pane hides the menu item.
    EXPECT_FALSE(plain->switchSequenceDiagramMenuItem()->isVisible());
}

TEST_F(DocumentWindow, TheZoomSliderFollowsTheDrawingViewAndZoomsIt)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    DIDizeZoziDocument *other = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(other, nullptr);
    // Setting the view's scale moves this window's slider and label; the other window's slider
    // does not follow.
    document->mainView()->setScale(1.5);
    EXPECT_EQ(document->zoomSlider()->value(), 150);
    EXPECT_EQ(document->zoomLabel()->text(), "150.0%");
    EXPECT_EQ(other->zoomSlider()->value(), 100); // another window's view is not followed
    // The slider is set and its action is called with the same percentage, so the view's scale
    // follows the slider.
    document->zoomSlider()->setValue(200);
    document->zoomToPercentageWithTag(200);
    EXPECT_DOUBLE_EQ(document->mainView()->scale(), 2.0);
    EXPECT_EQ(document->zoomLabel()->text(), "200.0%");
}

TEST_F(DocumentWindow, ClosingTheWindowClosesItsDocument)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    QPointer<DIDizeZoziDocument> watched(document);
    // An edit before closing, so the window closed below holds an edited document.
    addRectangle(*document, QRectF(10, 10, 40, 40));
    int closes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kQntCloseAttachedWindowsNotification, document, [&](const Notification &) { ++closes; });
    // Closing the window must end with the controller listing no document and at least one
    // close-attached-windows notification for this document.
    document->window()->close();
    ASSERT_TRUE(waitUntil([&] { return controller().documents().isEmpty(); }));
    EXPECT_GE(closes, 1);
}

TEST_F(DocumentWindow, OpeningAnExistingFileFromTheStartUpWindowGrowsItsWindowOnce)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Existing.quintora";
    {
        DIDizeZoziDocument saved;
        ASSERT_TRUE(saved.writeToFile(path).ok());
    }
    // Window growth is made instant; the ScopeExit restores the time scale and clears the open
    // panel, even when an assertion ends the test early.
    QntWindowAnimation::setTimeScale(0.0);
    const qnt::test::ScopeExit restore([] {
        QntWindowAnimation::setTimeScale(1.0);
        controller().setOpenPanel({});
    });
    // Counts finished window growth animations; opening the file must grow its window once.
    int grown = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        QntWindowAnimation::kAnimationFromFrameDidFinishedNotification, nullptr,
        [&](const Notification &) { ++grown; });
    // The open panel answers the saved path instead of asking.
    controller().setOpenPanel([path](QWidget *) { return QStringList{path}; });
    controller().newDocument();
    QntStartUpController *startUp = QntDocumentController::startUpController();
    startUp->openExistingFileAction();
    ASSERT_EQ(controller().documents().size(), 1);
    EXPECT_EQ(grown, 1);
    EXPECT_FALSE(startUp->isOpeningExistingFile());
    // The file is already open, so the second open adds no document and no growth.
    startUp->openExistingFileAction(); // already open: no new window, no animation
    EXPECT_EQ(controller().documents().size(), 1);
    EXPECT_EQ(grown, 1);
}

// ---- closing, quitting, autosave, floating panels ---------------------------------------------

namespace {

// SHA-256 of a file's contents, or an empty array when it cannot be opened; tests compare these to
// tell whether a save touched the file.
QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Tolerates a missing start-up controller or window, both answering false.
bool startUpWindowVisible()
{
    QntStartUpController *startUp = QntDocumentController::startUpController();
    return startUp && startUp->window() && startUp->window()->isVisible();
}

// A launched application: the start-up window follows the last document window and Quit
// reviews the edited documents. The close prompt answers from a script (Cancel once spent).
class LaunchedDocumentWindow : public DocumentWindow
{
protected:
    // The base SetUp runs first, then launch settings are kept, the delegate goes through both
    // launch steps, and the start-up window is put away so each test starts with none visible.
    void SetUp() override
    {
        DocumentWindow::SetUp();
        m_launchSettings.emplace();
        m_delegate = std::make_unique<VOReruRerAppDelegate>();
        m_delegate->applicationWillFinishLaunching();
        m_delegate->applicationDidFinishLaunching();
        QntDocumentController::orderOutStartUpWindow();
        // The scripted prompt records which document it was asked about and answers the next
        // scripted choice, Cancel once the script is used up.
        controller().setClosePrompt([this](Document *document, QWidget *) {
            m_asked << document;
            return m_answers.isEmpty() ? DocumentController::CloseChoice::Cancel
                                       : m_answers.takeFirst();
        });
    }
    void TearDown() override
    {
        // From here on the prompt answers Don't Save and the save panel is cleared, so nothing
        // done during teardown depends on this test's script.
        controller().setClosePrompt(
            [](Document *, QWidget *) { return DocumentController::CloseChoice::DontSave; });
        controller().setSavePanel({});
        DocumentWindow::TearDown();
        // Events are processed after the documents go, so work they queued runs before the
        // delegate is destroyed.
        QApplication::processEvents();
        QntDocumentController::orderOutStartUpWindow();
        m_delegate.reset();
        // Opening the tool palette is remembered for the next launch: the next test's.
        UserDefaults::standardUserDefaults().removeObjectForKey(kQntToolPaletteIsVisible);
        // Launch settings are restored last, after the delegate is gone.
        m_launchSettings.reset();
    }

    // A Flow Chart document saved as name, with one shape.
    DIDizeZoziDocument *savedDocument(const QString &name)
    {
        // Failure to make the document is recorded by newDocumentWithNotation; the caller checks
        // for null.
        DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
        if (!document)
            return nullptr;
        addRectangle(*document, QRectF(60, 60, 100, 50));
        // EXPECT rather than ASSERT, because this function returns a value.
        EXPECT_TRUE(document->saveToPath(m_dir.path() + "/" + name));
        return document;
    }

    // Finds one of the window's actions by its object name, or null.
    static QAction *action(DIDizeZoziDocument *document, const char *name)
    {
        return document->window()->findChild<QAction *>(QString::fromLatin1(name));
    }

    // Optional so it can be made after the base SetUp and reset at the very end of TearDown.
    std::optional<qnt::test::LaunchSettingsKeeper> m_launchSettings;
    std::unique_ptr<VOReruRerAppDelegate> m_delegate;
    // Answers the close prompt gives, taken from the front.
    QList<DocumentController::CloseChoice> m_answers;
    // Each document the prompt was asked about, in order.
    QList<Document *> m_asked;
    // Where savedDocument writes its files; the directory is removed with the fixture.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(LaunchedDocumentWindow, CloseAndCtrlWCloseTheWindowAndTheStartUpWindowFollowsTheLast)
{
    DIDizeZoziDocument *first = newDocumentWithNotation("FlowChart", "Flow Chart");
    DIDizeZoziDocument *second = newDocumentWithNotation("FlowChart", "Flow Chart");
    // Two windows, so closing the first leaves one open and the start-up window stays hidden.
    ASSERT_TRUE(first && second);
    QPointer<QMainWindow> firstWindow = first->window();
    QAction *close = action(first, "closeAction");
    ASSERT_NE(close, nullptr);
    // The close action carries Ctrl+W; triggering it closes the first window.
    EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    close->trigger();
    ASSERT_TRUE(waitUntil([&] { return controller().documents().size() == 1; }));
    // The first window is either deleted, which clears the QPointer, or hidden.
    EXPECT_TRUE(!firstWindow || !firstWindow->isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(startUpWindowVisible());

    QMainWindow *window = second->window();
    // The second window must be active for a Ctrl+W key click to reach its shortcut.
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return controller().documents().isEmpty(); }));
    // With the last document window gone, the start-up window comes back.
    EXPECT_TRUE(waitUntil([] { return startUpWindowVisible(); }));
    // Neither document was edited, so the prompt was never asked.
    EXPECT_TRUE(m_asked.isEmpty());
}

TEST_F(LaunchedDocumentWindow, ClosingAnEditedDocumentAsksAndDontSaveLeavesTheFileAsSaved)
{
    using Choice = DocumentController::CloseChoice;
    struct Case {
        const char *name;
        Choice answer;
        bool closes;
        bool fileChanges;
    };
    // Cancel keeps the document and its file; Don't Save closes it without touching the file; Save
    // closes it and rewrites the file.
    const Case cases[] = {{"cancel", Choice::Cancel, false, false},
                          {"dont-save", Choice::DontSave, true, false},
                          {"save", Choice::Save, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same path savedDocument writes to.
        const QString file = m_dir.path() + "/" + c.name + ".quintora";
        DIDizeZoziDocument *document = savedDocument(QString::fromLatin1(c.name) + ".quintora");
        ASSERT_NE(document, nullptr);
        const QByteArray saved = checksum(file);
        // The edit is autosaved to a recovery copy, which leaves the saved file unchanged.
        addRectangle(*document, QRectF(200, 200, 80, 80));
        ASSERT_TRUE(document->autosave());
        const QString recovery = document->autosavedContentsPath();
        ASSERT_TRUE(QFile::exists(recovery));
        EXPECT_EQ(checksum(file), saved);
        m_asked.clear();
        // One scripted answer for the one question the close should ask.
        m_answers = {c.answer};
        action(document, "closeAction")->trigger();
        // Two passes of the event loop, so the steps the close queued have run before anything is
        // checked.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(m_asked.size(), 1);
        EXPECT_EQ(controller().documents().contains(document), !c.closes);
        EXPECT_EQ(checksum(file) != saved, c.fileChanges);
        // Closing deletes the recovery copy; cancelling keeps it.
        EXPECT_EQ(QFile::exists(recovery), !c.closes);
        if (!c.closes) {
            EXPECT_TRUE(document->window()->isVisible());
            // The cancelled document is taken out of the controller so the next case starts with
            // only its own document.
            controller().removeDocument(document);
        }
        QApplication::processEvents();
    }
}

TEST_F(LaunchedDocumentWindow, ATerminationSignalKeepsEveryEditForTheNextLaunchWithoutAsking)
{
    DIDizeZoziDocument *titled = savedDocument("titled.quintora");
    DIDizeZoziDocument *untitled = newDocumentWithNotation("FlowChart", "Flow Chart");
    DIDizeZoziDocument *clean = savedDocument("clean.quintora");
    // One titled and one untitled edited document, and one saved document left unedited.
    ASSERT_TRUE(titled && untitled && clean);
    const QString file = m_dir.path() + "/titled.quintora";
    const QByteArray saved = checksum(file);
    addRectangle(*titled, QRectF(200, 200, 80, 80));
    addRectangle(*untitled, QRectF(300, 300, 80, 80));
    addRectangle(*untitled, QRectF(400, 300, 80, 80));
    ASSERT_TRUE(titled->isDocumentEdited() && untitled->isDocumentEdited());
    ASSERT_FALSE(clean->isDocumentEdited());
    const QList<DIDizeZoziDocument *> edited = {titled, untitled};
    QList<QString> recoveries;
    // Runs even when an assertion ends the test early: recovery copies written here and the stored
    // open-documents list would otherwise be read by later tests.
    const qnt::test::ScopeExit removeRecoveries([&recoveries] {
        for (const QString &recovery : recoveries)
            QFile::remove(recovery);
        UserDefaults::standardUserDefaults().removeObjectForKey(
            DocumentController::kOpenDocumentsKey);
    });

    TerminationSignals termination;
    // The controller and delegate are hooked to termination requests, which handle them without
    // the close prompt.
    installTerminationHandling(controller(), *m_delegate, &termination);
    // SIGTERM is emitted from the event loop started below, as a real signal would arrive while
    // the application runs.
    QTimer::singleShot(0, &termination,
                       [&termination] { emit termination.terminationRequested(SIGTERM); });
    // A quit held up by a question ends here, unanswered.
    QTimer giveUp;
    // After 20 seconds the loop is ended with 1, which makes the exec check below fail instead of
    // hanging.
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(20000);
    // A termination that completes ends the loop with 0.
    EXPECT_EQ(QApplication::exec(), 0);
    giveUp.stop();
    // No question was asked on the way out, and the delegate is quitting.
    EXPECT_TRUE(m_asked.isEmpty());
    EXPECT_TRUE(m_delegate->isQuitting());

    // The user's file is as last saved; each edited document's recovery copy holds its edits
    // and is listed for the next launch, which reopens it marked edited.
    EXPECT_EQ(checksum(file), saved);
    // The list the next launch reopens from.
    const QVariantList reopened = controller().restorationList();
    for (DIDizeZoziDocument *document : edited) {
        SCOPED_TRACE(document->displayName().toStdString());
        const QString recovery = document->autosavedContentsPath();
        recoveries << recovery;
        ASSERT_TRUE(QFile::exists(recovery));
        VRDrawingDocument copy;
        QString error;
        ASSERT_TRUE(copy.readFromURL(recovery, &error)) << error.toStdString();
        EXPECT_EQ(
            copy.drawing()->activeLayerOfClass<VRObjectDrawingLayer>()->countOfObjects(),
            document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>()->countOfObjects());
        // Each edited document has an entry pairing its recovery copy with its file path, which is
        // empty for the untitled document.
        EXPECT_TRUE(std::any_of(reopened.begin(), reopened.end(), [&](const QVariant &entry) {
            return entry.toMap().value("autosave").toString() == recovery
                   && entry.toMap().value("path").toString() == document->filePath();
        }));
    }
    // An unedited document writes no recovery copy.
    EXPECT_TRUE(clean->autosavedContentsPath().isEmpty());

    // Nothing of the quit is left to end a loop that runs later (a dialog's, the next test's).
    QApplication::processEvents();
    // A fresh loop must end with its own code 7; a quit still queued would end it first with
    // another code.
    QEventLoop later;
    QTimer::singleShot(10, &later, [&later] { later.exit(7); });
    EXPECT_EQ(later.exec(), 7);
}

TEST_F(LaunchedDocumentWindow, QuitAsksAboutEachEditedDocumentOnceAndCancelStopsIt)
{
    using Choice = DocumentController::CloseChoice;
    DIDizeZoziDocument *clean = newDocumentWithNotation("FlowChart", "Flow Chart");
    DIDizeZoziDocument *kept = savedDocument("kept.quintora");
    DIDizeZoziDocument *dropped = savedDocument("dropped.quintora");
    ASSERT_TRUE(clean && kept && dropped);
    // Quit is reached from any document window's actions, and carries Ctrl+Q.
    QAction *quit = action(clean, "quitAction");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Without edited documents, Quit asks nothing.
    quit->trigger();
    EXPECT_TRUE(m_asked.isEmpty());
    EXPECT_TRUE(m_delegate->isQuitting());
    // The quit was agreed on; the test goes on with a delegate that has not quit.
    m_delegate.reset();
    // A new delegate goes through launch again, because the old one had agreed to quit.
    m_delegate = std::make_unique<VOReruRerAppDelegate>();
    m_delegate->applicationWillFinishLaunching();
    m_delegate->applicationDidFinishLaunching();
    QntDocumentController::orderOutStartUpWindow();

    // Checksums before the edits, to see which file the answers below rewrite.
    const QByteArray keptOnDisk = checksum(m_dir.path() + "/kept.quintora");
    const QByteArray droppedOnDisk = checksum(m_dir.path() + "/dropped.quintora");
    addRectangle(*kept, QRectF(300, 300, 40, 40));
    addRectangle(*dropped, QRectF(300, 300, 40, 40));
    // Cancel on the first question stops the quit; nothing changes.
    m_answers = {Choice::Cancel};
    action(clean, "quitAction")->trigger();
    // One question, then the quit stops: all three documents stay and both edits remain.
    EXPECT_EQ(m_asked.size(), 1);
    EXPECT_FALSE(m_delegate->isQuitting());
    EXPECT_EQ(controller().documents().size(), 3);
    EXPECT_TRUE(kept->isDocumentEdited() && dropped->isDocumentEdited());

    // Save the one, discard the other: each is asked about once, then the application quits.
    m_asked.clear();
    // The script answers Save for the first question and Don't Save for the second.
    m_answers = {Choice::Save, Choice::DontSave};
    EXPECT_TRUE(m_delegate->terminate());
    // The edited documents are asked about in the order they were made.
    EXPECT_EQ(m_asked, (QList<Document *>{kept, dropped}));
    EXPECT_TRUE(m_delegate->isQuitting());
    // kept's file is rewritten and kept is clean; dropped's file is untouched.
    EXPECT_NE(checksum(m_dir.path() + "/kept.quintora"), keptOnDisk);
    EXPECT_FALSE(kept->isDocumentEdited());
    EXPECT_EQ(checksum(m_dir.path() + "/dropped.quintora"), droppedOnDisk);
    QApplication::processEvents();
    // dropped leaves the controller once events have run.
    EXPECT_FALSE(controller().documents().contains(dropped));
    // Quitting shows no start-up window on the way out.
    QApplication::processEvents();
    EXPECT_FALSE(startUpWindowVisible());
}

TEST_F(LaunchedDocumentWindow, SaveAsClearsTheTitleMarkAndAnAutosaveNever)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    addRectangle(*document, QRectF(60, 60, 100, 50));
    QMainWindow *window = document->window();
    EXPECT_TRUE(window->isWindowModified());
    // An autosave writes a recovery copy but leaves the window marked and the document edited.
    ASSERT_TRUE(document->autosave());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(document->isDocumentEdited());

    const QString file = m_dir.path() + "/Named.quintora";
    // The save panel answers a fixed path instead of asking.
    controller().setSavePanel([&](QWidget *, const QString &) { return file; });
    ASSERT_TRUE(document->saveAs(window));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(document->isDocumentEdited());
    // Save As clears the mark and titles the window after the new file.
    EXPECT_TRUE(window->windowTitle().startsWith("Named")) << window->windowTitle().toStdString();
    const QByteArray saved = checksum(file);

    addRectangle(*document, QRectF(200, 60, 100, 50));
    EXPECT_TRUE(window->isWindowModified());
    // After the window has a file, an autosave still leaves that file and the mark as they were.
    ASSERT_TRUE(document->autosave());
    EXPECT_EQ(checksum(file), saved);
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_NE(action(document, "saveAction"), nullptr);
    // An explicit save writes the file and clears the mark.
    action(document, "saveAction")->trigger();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_NE(checksum(file), saved);
}

TEST_F(LaunchedDocumentWindow, NewWindowFrameLiesWithinTheAvailableArea)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    QApplication::processEvents();
    // The screen's available area; the window frame and the zoom slider at its bottom must both
    // lie within it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(document->window()->frameGeometry()))
        << document->window()->frameGeometry().height() << " " << available.height();
    EXPECT_TRUE(available.contains(
        QRect(document->zoomSlider()->mapToGlobal(QPoint(0, 0)), document->zoomSlider()->size())));
}

TEST_F(LaunchedDocumentWindow, FloatingPanelsFloatAboveTheActiveDocumentWindow)
{
    DIDizeZoziDocument *first = newDocumentWithNotation("FlowChart", "Flow Chart");
    DIDizeZoziDocument *second = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_TRUE(first && second);
    // The second window is made active first, so the panels opened next attach to it.
    second->window()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == second->window(); }));
    m_delegate->openToolPalette();
    m_delegate->openObjectInspector();
    m_delegate->openUndoInspector();
    // The panels' top-level windows, which are what carry the window type and transient parent.
    const QList<QWidget *> panels = {m_delegate->toolPalette()->window(),
                                     m_delegate->objectInspector()->window(),
                                     m_delegate->undoInspector()->window()};
    for (QWidget *panel : panels) {
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowType(), Qt::Tool);
        EXPECT_TRUE(panel->isVisible());
        ASSERT_NE(panel->windowHandle(), nullptr);
        // Each panel is a tool window whose transient parent is the active document window.
        EXPECT_EQ(panel->windowHandle()->transientParent(), second->window()->windowHandle());
    }
    // A click in the other document's drawing makes that window active: the panels follow it,
    // visible and where they were.
    const QPoint where = panels.first()->pos();
    first->window()->activateWindow();
    // The last panel's parent is awaited, then every panel is checked, visible and attached to the
    // newly active window.
    ASSERT_TRUE(waitUntil([&] {
        return panels.last()->windowHandle()->transientParent() == first->window()->windowHandle();
    }));
    for (QWidget *panel : panels) {
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->windowHandle()->transientParent(), first->window()->windowHandle());
    }
    // The first panel did not move when it changed parent.
    EXPECT_EQ(panels.first()->pos(), where);
    m_delegate->hideToolPalette();
    m_delegate->showObjectInspector();
    m_delegate->showUndoInspector();
}

TEST_F(LaunchedDocumentWindow, ToolPaletteLeftOpenComesBackBesideTheFirstDocumentWindow)
{
    // Left open at the last quit: it reopens with the first document, once that window is on
    // screen, over its drawing and clear of its menus.
    UserDefaults::standardUserDefaults().setBool(true, kQntToolPaletteIsVisible);
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    // The palette appears once the document's window is on screen, so its appearance is awaited.
    ASSERT_TRUE(waitUntil([&] {
        return m_delegate->toolPalette() && m_delegate->toolPalette()->window()->isVisible();
    }));
    QWidget *palette = m_delegate->toolPalette()->window();
    QMainWindow *window = document->window();
    ASSERT_NE(palette->windowHandle(), nullptr);
    EXPECT_EQ(palette->windowHandle()->transientParent(), window->windowHandle());
    // The menu bar's rectangle in global coordinates; the palette's top must lie below it while
    // still inside the window's frame.
    const QRect menus(window->menuBar()->mapToGlobal(QPoint(0, 0)), window->menuBar()->size());
    EXPECT_TRUE(window->frameGeometry().contains(palette->pos())) << palette->pos().y();
    EXPECT_GT(palette->y(), menus.bottom());
    m_delegate->hideToolPalette();
}

// The palette left open comes back once a window of the new document is on screen, whatever
// the order in which the window is shown, listed among the document's windows and the document
// added, and whatever other documents were added meanwhile.
TEST_F(LaunchedDocumentWindow, ToolPaletteLeftOpenComesBackWhateverTheOrderTheWindowAppearsIn)
{
    // The orders in which a window is shown, listed with its document and the document added, plus
    // one with another document added in between.
    enum class Order {
        ShownAfterTheDocumentWasAdded,
        ShownBeforeTheDocumentWasAdded,
        ShownBeforeItWasListed,
        AnotherDocumentAddedMeanwhile,
    };
    for (const Order order :
         {Order::ShownAfterTheDocumentWasAdded, Order::ShownBeforeTheDocumentWasAdded,
          Order::ShownBeforeItWasListed, Order::AnotherDocumentAddedMeanwhile}) {
        SCOPED_TRACE(int(order));
        // Set again on each pass, because a palette shown and hidden may store a new value.
        UserDefaults::standardUserDefaults().setBool(true, kQntToolPaletteIsVisible);
        // Bare documents and plain widgets, so only the order of events matters, not anything a
        // document window does when built.
        auto *document = new Document;
        auto *other = new Document;
        QWidget window;
        QWidget otherWindow;
        // The other document's window is listed before any case, and it is never shown.
        other->addWindow(&otherWindow);
        switch (order) {
        case Order::ShownAfterTheDocumentWasAdded:
            controller().addDocument(document);
            document->addWindow(&window);
            window.show();
            break;
        case Order::ShownBeforeTheDocumentWasAdded:
            document->addWindow(&window);
            window.show();
            controller().addDocument(document);
            break;
        case Order::ShownBeforeItWasListed:
            controller().addDocument(document);
            window.show();
            document->addWindow(&window);
            break;
        case Order::AnotherDocumentAddedMeanwhile:
            controller().addDocument(document);
            controller().addDocument(other);
            document->addWindow(&window);
            window.show();
            break;
        }
        EXPECT_TRUE(waitUntil([&] {
            return m_delegate->toolPalette() && m_delegate->toolPalette()->window()->isVisible();
        }));
        // A document the controller holds is closed; other, unlisted in three of the four orders,
        // is deleted directly.
        for (Document *open : {document, other}) {
            if (controller().documents().contains(open))
                open->close();
            else
                delete open;
        }
        // Hidden, so the next pass must bring it back again.
        m_delegate->hideToolPalette();
        QApplication::processEvents();
    }
}

// A document closed before its window was shown brings nothing back.
TEST_F(LaunchedDocumentWindow, ToolPaletteStaysAwayForADocumentClosedBeforeItsWindowWasShown)
{
    // The document is listed with its window and closed before the window is shown; showing it
    // afterwards must not bring the palette back.
    UserDefaults::standardUserDefaults().setBool(true, kQntToolPaletteIsVisible);
    auto *document = new Document;
    QWidget window;
    document->addWindow(&window);
    controller().addDocument(document);
    document->close();
    window.show();
    // Two passes, so events the show queued have been handled before checking.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(!m_delegate->toolPalette() || !m_delegate->toolPalette()->window()->isVisible());
}

TEST_F(LaunchedDocumentWindow, ToolsMenuNamesNotationElementsByTitleInEveryBuiltInNotation)
{
    // The Tools menu the delegate builds, refilled for the current document when it is about to
    // show.
    QMenu *tools = m_delegate->userToolMenu();
    int notations = 0;
    for (const QVariantMap &entry : QntNotation::notations()) {
        const QString path = entry.value("notationPath").toString();
        // The built-in notations; stencils imported by the user come without titles.
        if (path.contains("/Imported/"))
            continue;
        const QntNotationRef notation = QntNotation::notationWithPath(path);
        if (!notation || !notation->isValid())
            continue;
        SCOPED_TRACE(path.toStdString());
        ++notations;
        // The notation is selected only while the document is made and cleared right after, so no
        // later step sees it.
        QntStartUpController::setSelectedNotation(notation);
        QString error;
        Document *made =
            controller().makeUntitledDocumentOfType(controller().defaultType(), &error);
        QntStartUpController::setSelectedNotation(nullptr);
        ASSERT_NE(made, nullptr) << error.toStdString();
        made->makeWindowControllers();
        controller().addDocument(made);
        // Each element's id with its title.
        QMap<QString, QString> titleOfId;
        for (const QntElementRecord &record : notation->allElementsAsPrototypesList())
            titleOfId.insert(record.elementId, record.title);
        // Emitting aboutToShow makes the menu fill itself for the new document.
        emit tools->aboutToShow();
        QStringList shown;
        for (QAction *item : tools->actions())
            shown << item->text();
        for (auto it = titleOfId.cbegin(); it != titleOfId.cend(); ++it) {
            // Elements whose id differs from their title must appear by title: the id must not be
            // any item's text.
            if (it.key() != it.value()) {
                EXPECT_FALSE(shown.contains(it.key())) << "the id " << it.key().toStdString();
            }
        }
        controller().removeDocument(made);
        QApplication::processEvents();
    }
    // More than five built-in notations were checked, so the skips cannot have left the loop
    // empty.
    EXPECT_GT(notations, 5);
}

TEST_F(DocumentWindow, AStencilImportedIntoAnOpenDrawingShowsUpInItsShapeLibrary)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->notationPalette(), nullptr);
    QTemporaryDir dir;
    // A stencil with one sheet holding one shape.
    const QString path = dir.filePath(QStringLiteral("Garden Kit.gstencil"));
    ASSERT_TRUE(
        QntImportFromGraffle::writeStencil(
            path, {{QStringLiteral("One"), {VRDrawableShape::shapeWithRect(QRectF(0, 0, 40, 20))}}})
            .ok());
    // Imported through the open document's commands rather than the start-up window.
    ASSERT_TRUE(document->commands()->performImportFilepath(path));
    const QStringList keys = document->drawing()->importedElementsKeys();
    ASSERT_EQ(keys.size(), 1);
    // The import adds exactly one key to the drawing, and the shape library shows that key as a
    // group title.
    EXPECT_TRUE(document->notationPalette()->shownGroupTitles().contains(keys.first()));
}

TEST_F(DocumentWindow, TheSmartConnectorsSectionShowsTheRouterValuesAndAReadFileRoutesWithItsOwn)
{
    // A field's value, or -1 when it is missing, so a missing field fails the comparisons instead
    // of crashing.
    const auto field = [](DIDizeZoziDocument &document, const char *name) {
        auto *box = document.window()->findChild<QDoubleSpinBox *>(name);
        return box ? box->value() : -1.0;
    };
    DIDizeZoziDocument *drawn = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(drawn, nullptr);
    VRAvoidRouter *router = drawn->drawing()->avoidRouter();
    // A new drawing stores nothing: the section shows what the router uses.
    EXPECT_EQ(field(*drawn, "bufferDistanceField"), router->routingParameter(6));
    EXPECT_EQ(field(*drawn, "segmentPenaltyField"), router->routingParameter(0));
    EXPECT_EQ(drawn->shapeBufferDistance(), 8.0);

    QTemporaryDir dir;
    const QString path = dir.filePath("Routed.quintora");
    // Values unlike the router's, so the reads below can only pass if they come from the file.
    drawn->drawing()->setShapeBufferDistance(30);
    drawn->drawing()->setSegmentPenalty(25);
    ASSERT_TRUE(drawn->writeToURL(path, nullptr));

    // Read into a document before its window, and into one whose window is open.
    auto *fresh = new DIDizeZoziDocument;
    QString error;
    // Read before the document has window controllers, then listed and given them; the fields must
    // still show the file's values.
    ASSERT_TRUE(fresh->readFromURL(path, &error)) << error.toStdString();
    controller().addDocument(fresh);
    fresh->makeWindowControllers();
    // Read again into a document whose window is already open.
    ASSERT_TRUE(drawn->readFromURL(path, &error)) << error.toStdString();
    for (DIDizeZoziDocument *document : {fresh, drawn}) {
        EXPECT_EQ(document->drawing()->avoidRouter()->routingParameter(6), 30.0);
        EXPECT_EQ(document->drawing()->avoidRouter()->routingParameter(0), 25.0);
        EXPECT_EQ(field(*document, "bufferDistanceField"), 30.0);
        EXPECT_EQ(field(*document, "segmentPenaltyField"), 25.0);
    }
}

TEST_F(DocumentWindow, ToolbarItemsAndToolMatrixCellsChooseTheirToolsAndAutoRevert)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->toolbar(), nullptr);
    VRViewController *controller = document->mainView()->controller();
    // Finds a toolbar action by object name.
    const auto item = [document](const QString &identifier) {
        return document->toolbar()->findChild<QAction *>(identifier);
    };
    // Each toolbar item's tool, and whether picking it makes the tool revert after one use.
    const struct {
        const char *identifier;
        const char *tool;
        bool autoRevert;
    } items[] = {
        {"SelectToolbarItemId", "Select", true},
        {"MoveStickySpotToolbarItemId", "Select Sticky Spot", false},
        {"TableToolbarItemId", "e100TABLE", true},
        {"ConnectorToolItemId", "Connector", true},
        {"ConnectorDoubleToolItemId", "Double Text Connector", true},
        {"PanToolbarItemId", "Pan", false},
        {"ZoomToolbarItemId", "Zoom", false},
        {"ZoomOutToolbarItemId", "Zoom Out", false},
        {"RectangleToolbarItemId", "Rectangle", true},
    };
    for (const auto &c : items) {
        SCOPED_TRACE(c.identifier);
        QAction *action = item(c.identifier);
        ASSERT_NE(action, nullptr);
        // Auto-revert is first set to the opposite, so the check below shows the trigger itself
        // set it.
        controller->setAutoRevert(!c.autoRevert);
        action->trigger();
        // The tool must be registered under that name.
        ASSERT_NE(VRDrawingTool::drawingToolWithName(c.tool), nullptr);
        ASSERT_NE(controller->drawingTool(), nullptr);
        EXPECT_EQ(controller->drawingTool()->registeredName(), c.tool);
        EXPECT_EQ(controller->autoRevert(), c.autoRevert);
        EXPECT_TRUE(action->isChecked());
    }

    // The tool matrix cells, by title, with the same tool and revert expectations.
    const struct {
        const char *title;
        const char *tool;
        bool autoRevert;
    } cells[] = {
        {"Select", "Select", true},      {"Select Sticky Spot", "Select Sticky Spot", false},
        {"Pan", "Pan", false},           {"Zoom In", "Zoom", false},
        {"Zoom Out", "Zoom Out", false}, {"Style Copy Tool", "Style Copy Tool", false},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(c.title);
        QToolButton *cell = document->toolMatrixCell(c.title);
        ASSERT_NE(cell, nullptr);
        // The cell's tool is the registered one of that name.
        EXPECT_EQ(document->toolMatrixTool(c.title), VRDrawingTool::drawingToolWithName(c.tool));
        controller->setAutoRevert(!c.autoRevert);
        cell->click();
        ASSERT_NE(controller->drawingTool(), nullptr);
        EXPECT_EQ(controller->drawingTool()->registeredName(), c.tool);
        EXPECT_EQ(controller->autoRevert(), c.autoRevert);
        EXPECT_TRUE(cell->isChecked());
    }
    // "Zoom In" picks the one zoom tool and makes it zoom in again.
    auto *zoom = dynamic_cast<VRZoomTool *>(VRDrawingTool::drawingToolWithName("Zoom"));
    ASSERT_NE(zoom, nullptr);
    // The shared zoom tool is put into zoom-out first.
    zoom->setZoomsOut(true);
    document->toolMatrixCell("Zoom In")->click();
    EXPECT_FALSE(zoom->zoomsOut());
    // The Select tool is set back, because the chosen tool is shared across windows and tests.
    VRDrawingTool::drawingToolWithName("Select")->set();
}

TEST_F(DocumentWindow, WhenAWindowHasGrownTheStartUpWindowGoesAndTheDrawingTakesTheKeyboard)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    QntStartUpController *startUp = QntDocumentController::startUpController();
    // The start-up window is shown so the growth notification has something to put away.
    startUp->window()->show();
    document->window()->setFocus();
    // The growth notification is posted directly, as the animation posts it when it finishes.
    NotificationCenter::defaultCenter().post(
        QntWindowAnimation::kAnimationFromFrameDidFinishedNotification, document->window());
    EXPECT_FALSE(startUp->window()->isVisible());
    EXPECT_NE(document->notationPalette(), nullptr);
    // The drawing view now holds the window's focus.
    EXPECT_EQ(document->window()->focusWidget(), document->mainViewWidget());
}

// The shape library is a palette beside the drawing: a click on its rows or its "Show Groups"
// menu, closed with Escape, leaves the keys with the drawing; so does a click on the drawing's
// scroll bar.
TEST_F(DocumentWindow, ClicksInTheShapeLibraryLeaveTheKeysWithTheDrawing)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    QntNotationPalette *palette = document->notationPalette();
    ASSERT_NE(palette, nullptr);
    QMainWindow *window = document->window();
    // The window has to be active before focus can be checked.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    // Each click by name, so a failure names the click that took focus away.
    const auto clicks = {
        std::pair<const char *, std::function<void()>>{
            "a row",
            [&] { QTest::mouseClick(palette->outlineView()->viewport(), Qt::LeftButton); }},
        {"the drawing's scroll bar",
         [&] {
             // An assertion inside a void lambda returns from the lambda only.
             auto *area = window->findChild<QScrollArea *>(QStringLiteral("scrollView"));
             ASSERT_NE(area, nullptr);
             QTest::mouseClick(area->verticalScrollBar(), Qt::LeftButton);
         }},
        {"Show Groups, then Escape",
         [&] {
             // Queued before the click: the filter's click opens a menu that runs its own event
             // loop, and this timer fires inside it and sends Escape to the active popup.
             QTimer::singleShot(0, [] {
                 if (QWidget *menu = QApplication::activePopupWidget())
                     QTest::keyClick(menu, Qt::Key_Escape);
             });
             QTest::mouseClick(palette->paletteFilter(), Qt::LeftButton);
         }},
    };
    for (const auto &[name, click] : clicks) {
        SCOPED_TRACE(name);
        // Focus is put on the drawing before each click, so each click is tested on its own.
        document->mainViewWidget()->setFocus();
        ASSERT_TRUE(
            waitUntil([&] { return QApplication::focusWidget() == document->mainViewWidget(); }));
        click();
        QApplication::processEvents();
        // No menu is left open after the click.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The offscreen platform leaves giving the window back its activation to us.
        window->activateWindow();
        // The drawing still holds the window's focus after the click.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        EXPECT_EQ(window->focusWidget(), document->mainViewWidget());
    }
}

// With "Layers palette with a new document" on, the layers palette comes up when the new
// window has grown; with it off, it does not.
TEST_F(DocumentWindow, TheLayersPaletteComesUpWithTheGrownWindowWhenThePreferenceIsOn)
{
    // A delegate of the test's own; the palette checked is this delegate's.
    VOReruRerAppDelegate delegate;
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    // Posts the notification a finished window growth posts.
    const auto grown = [&] {
        NotificationCenter::defaultCenter().post(
            QntWindowAnimation::kAnimationFromFrameDidFinishedNotification, document->window());
    };
    const auto paletteShown = [&] {
        return delegate.layersPalette() && delegate.layersPalette()->window()->isVisible();
    };
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // With the preference off, growth brings no palette.
    defaults.setBool(false, QntShowLayersPaletteKey);
    grown();
    EXPECT_FALSE(paletteShown());

    defaults.setBool(true, QntShowLayersPaletteKey);
    grown();
    EXPECT_TRUE(paletteShown());
    // A palette already up stays up when the next window has grown.
    grown();
    EXPECT_TRUE(paletteShown());
}

TEST_F(DocumentWindow, TheColoursSectionShowsTheColourListOfASingleDirectlyDrawnElement)
{
    const struct {
        const char *group;
        const char *notation;
    } cases[] = {{"FlowChart", "Flow Chart"}, {"Misc", "Customizable Style"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notation);
        DIDizeZoziDocument *document = newDocumentWithNotation(c.group, c.notation);
        ASSERT_NE(document, nullptr);
        auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        auto plain = std::make_shared<VRDrawableShape>();
        auto drawn = std::make_shared<QntDirectlyDrawedElement>();
        QList<QColor> colours;
        // Six distinct colours with hues 0, 50, 100, 150, 200 and 250.
        for (int k = 0; k < 6; ++k)
            colours.append(QColor::fromHsv(k * 50, 200, 200));
        drawn->setColors(colours);
        layer->addObject(plain);
        layer->addObject(drawn);
        // Selects one object, tells the document, then runs events and delivers deferred
        // deletions, so sections taken down are really gone before the next check.
        auto select = [&](const VRObjectRef &object) {
            layer->exchangeSelectionWithObjectsFromArray({object});
            document->selectedObjectDidChange({kVRLayerSelectionDidChange, layer, {}});
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // The element's colour list in the colours section, or null when the section, the list, or
        // its visibility within the section is missing.
        auto shownList = [&]() -> QntColorMatrix * {
            QWidget *section = document->sectionView(DIDizeZoziDocument::Section::NoncustomElement);
            auto *list =
                section ? section->findChild<QntColorMatrix *>("elementColorList") : nullptr;
            return list && list->isVisibleTo(section) ? list : nullptr;
        };
        // Shown for the element, gone for a plain shape, and back again (the list outlives a
        // section taken down and put up again).
        select(drawn);
        ASSERT_NE(shownList(), nullptr);
        select(plain);
        EXPECT_EQ(shownList(), nullptr);
        select(drawn);
        QntColorMatrix *list = shownList();
        ASSERT_NE(list, nullptr);

        // It is the element's list: a swatch there opens the spectrum picker; the same grid
        // without the picker (its menu tracks the mouse) edits that entry, one undo step.
        ASSERT_NE(list->cellAtRow(0, 2), nullptr);
        // The middle pixel of swatch (0, 2) is the element's third colour.
        const QImage swatch = list->cellAtRow(0, 2)->image;
        EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2).rgb(),
                  colours.at(2).rgb());
        VRUndoManager *undo = document->drawing()->undoManager();
        undo->closeOpenGroups();
        // Stack depth after closing groups, so the change below must add exactly one step.
        const size_t depth = undo->undoStack().size();
        QntGroupModeInspector *group = document->groupModeInspector();
        // A separate grid filled with the same colours; its callback does nothing.
        QntColorMatrix *grid =
            group->populateColorMatrix(colours, 1, Qt::black, [](QntColorMatrix *) {});
        // Takes ownership only when the grid has no parent, so an unparented grid is freed at the
        // end of the pass and a parented one is left to its parent.
        const std::unique_ptr<QntColorMatrix> owned(grid->parent() ? nullptr : grid);
        // Clicking cell (0, 2), picking that swatch and giving red from the picker must change the
        // element's third colour.
        grid->performClickOnCell(0, 2);
        ASSERT_TRUE(group->pickSwatch(grid));
        ASSERT_TRUE(group->colourChangeFromPicker(Qt::red));
        EXPECT_EQ(drawn->colors().at(2), QColor(Qt::red));
        undo->closeOpenGroups();
        EXPECT_EQ(undo->undoStack().size(), depth + 1);
        undo->undo();
        // One undo brings back every original colour.
        EXPECT_EQ(drawn->colors(), colours);
    }
}

TEST_F(DocumentWindow, TheConnectorAndTableSectionsChangeTheSelectionInOneStep)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    VRObjectList all;
    std::vector<std::shared_ptr<QntConnector>> connectors;
    std::vector<std::shared_ptr<QntElementTable>> tables;
    const QList<QntElementRecord> shapes =
        document->drawing()->currentNotation()->shapeElementsList();
    ASSERT_FALSE(shapes.isEmpty());
    // Places an ordinary copy of the notation's first shape element at a point and answers it as
    // an element.
    auto place = [&](QPointF at) {
        VRObjectRef element = shapes.at(0).prototype->copy();
        element->setIsPrototype(false);
        element->setLocation(at);
        layer->addObject(element);
        return std::static_pointer_cast<QntElement>(element);
    };
    // Two rows 150 apart, each with two connected elements and a 2 × 2 table beside them.
    for (int k = 0; k < 2; ++k) {
        const auto a = place(QPointF(100, 100 + 150 * k));
        const auto b = place(QPointF(300, 160 + 150 * k));
        auto connector = std::make_shared<QntConnector>();
        auto style = VRStyle::create();
        style->addRenderer(std::make_shared<VRArrowStroke>());
        connector->setStyle(style);
        connector->setEnds(a->location(), b->location());
        layer->addObject(connector);
        // Each connector's ends are attached to its two elements at the given indices.
        connector->startEndPoint()->attach(a, 1);
        connector->endEndPoint()->attach(b, 3);
        connector->makeStraight();
        connector->updateStyle();
        connector->endsDidMove();
        connectors.push_back(connector);
        auto table = QntElementTable::tableWithRows(2, 2, QSizeF(60, 30));
        table->setLocation(QPointF(500, 100 + 150 * k));
        layer->addObject(table);
        tables.push_back(table);
        all << connector << table;
    }
    // All four objects, two connectors and two tables, are selected before the sections are
    // worked.
    layer->exchangeSelectionWithObjectsFromArray(all);
    document->selectedObjectDidChange({kVRLayerSelectionDidChange, layer, {}});
    VRUndoManager *undo = document->drawing()->undoManager();
    // Every connector's routing and every table's grid flag in one string, so any change to any of
    // them changes it.
    auto looks = [&] {
        QString s;
        for (const auto &c : connectors)
            s += QString::number(c->routing()) + QLatin1Char(',');
        for (const auto &t : tables)
            s += QString::number(t->showGrid()) + QLatin1Char(',');
        return s;
    };
    QWidget *connectorSection =
        document->sectionView(DIDizeZoziDocument::Section::NoncustomConnector);
    QWidget *tableSection = document->sectionView(DIDizeZoziDocument::Section::Table);
    ASSERT_NE(connectorSection, nullptr);
    ASSERT_NE(tableSection, nullptr);
    // The routing menu of the pane (the customizable notations' line controls, hidden here,
    // hold another one).
    QComboBox *routing = nullptr;
    // The last visible combo named "connectorType" is kept; a hidden one with that name is
    // skipped.
    for (auto *combo : connectorSection->findChildren<QComboBox *>("connectorType"))
        if (combo->isVisibleTo(connectorSection))
            routing = combo;
    auto *grid = tableSection->findChild<QCheckBox *>("tableShowGridButton");
    ASSERT_NE(routing, nullptr);
    ASSERT_NE(grid, nullptr);
    // The section's own controls, as a user works them.
    const std::function<void()> changes[] = {
        [&] { routing->activated(routing->findData(3)); },
        // Several tables leave the switch as it was; it shows the grid is on before a click.
        [&] {
            // The box is set to the first table's state before clicking, so the click turns the
            // grid the other way.
            grid->setChecked(tables[0]->showGrid());
            grid->click();
        },
    };
    for (const auto &change : changes) {
        // The change's index, from its place in the array.
        SCOPED_TRACE(&change - changes);
        // Each change must alter the look, add exactly one undo step, and be taken back by one
        // undo.
        undo->closeOpenGroups();
        const size_t depth = undo->undoStack().size();
        const QString before = looks();
        change();
        undo->closeOpenGroups();
        EXPECT_NE(looks(), before);
        EXPECT_EQ(undo->undoStack().size(), depth + 1);
        undo->undo();
        EXPECT_EQ(looks(), before);
    }
}

TEST_F(DocumentWindow, TheSectionsShowTheSelectionAsAnUndoOrARedoLeavesIt)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    const QntElementRecord &shape =
        document->drawing()->currentNotation()->shapeElementsList().value(0);
    ASSERT_NE(shape.prototype, nullptr);
    std::shared_ptr<QntElement> elements[2];
    for (int k = 0; k < 2; ++k) {
        VRObjectRef element = shape.prototype->copy();
        element->setIsPrototype(false);
        element->setLocation(QPointF(100 + 250 * k, 120));
        layer->addObject(element);
        elements[k] = std::static_pointer_cast<QntElement>(element);
    }
    auto connector = std::make_shared<QntConnector>();
    auto style = VRStyle::create();
    style->addRenderer(std::make_shared<VRArrowStroke>());
    connector->setStyle(style);
    connector->setEnds(elements[0]->location(), elements[1]->location());
    layer->addObject(connector);
    connector->startEndPoint()->attach(elements[0], 1);
    connector->endEndPoint()->attach(elements[1], 3);
    connector->makeStraight();
    connector->updateStyle();
    VRUndoManager *undo = document->drawing()->undoManager();
    // Closes open groups on both sides of act, so each act is one step and is finished before the
    // check that follows.
    const auto step = [undo](const std::function<void()> &act) {
        undo->closeOpenGroups();
        act();
        undo->closeOpenGroups();
    };

    // The connector section: a body change moves the connector to the thick set; undo and redo
    // move the section's live set with it.
    layer->exchangeSelectionWithObjectsFromArray({connector});
    QWidget *section = document->sectionView(DIDizeZoziDocument::Section::NoncustomConnector);
    ASSERT_NE(section, nullptr);
    auto *thin = section->findChild<QWidget *>("thinConnectors");
    auto *thick = section->findChild<QWidget *>("thickConnectors");
    auto *body = section->findChild<QComboBox *>("thinStrokeDash");
    ASSERT_TRUE(thin && thick && body);
    // "10" while the thin set is enabled and the thick set disabled, "01" the other way round.
    const auto live = [&] {
        return QStringLiteral("%1%2").arg(thin->isEnabled()).arg(thick->isEnabled());
    };
    EXPECT_EQ(live(), QStringLiteral("10"));
    // The index of the first thick line body in the body combo.
    const int thickBody =
        body->findData(QntConnectorModeInspector::kFirstThickLineTag, Qt::UserRole);
    ASSERT_GE(thickBody, 0);
    step([&] {
        // The index is set and activated is emitted, as a user's choice does; setCurrentIndex on
        // its own does not emit activated.
        body->setCurrentIndex(thickBody);
        body->activated(thickBody);
    });
    ASSERT_TRUE(QntConnectorModeInspector::isThick(*connector));
    EXPECT_EQ(live(), QStringLiteral("01"));
    // Undo and redo each move the live set along with the connector's body.
    step([&] { undo->undo(); });
    ASSERT_FALSE(QntConnectorModeInspector::isThick(*connector));
    EXPECT_EQ(live(), QStringLiteral("10"));
    step([&] { undo->redo(); });
    EXPECT_EQ(live(), QStringLiteral("01"));

    // The element section's fill button shows the fill as each change, undo and redo leaves it.
    layer->exchangeSelectionWithObjectsFromArray({elements[0]});
    // The element colours section's fill button.
    auto *fill = document->sectionView(DIDizeZoziDocument::Section::NoncustomElement)
                     ->findChild<QntColorPicker *>("fillColourPicker");
    ASSERT_NE(fill, nullptr);
    const QColor before = elements[0]->editableStyle()->fillColour();
    EXPECT_EQ(fill->color(), before);
    // A style change made outside the section must show in the button too.
    step([&] { elements[0]->editableStyle()->setFillColour(QColor(Qt::red)); });
    EXPECT_EQ(fill->color(), QColor(Qt::red));
    step([&] { undo->undo(); });
    EXPECT_EQ(fill->color(), before);
    step([&] { undo->redo(); });
    EXPECT_EQ(fill->color(), QColor(Qt::red));
}

TEST_F(DocumentWindow, TheElementColourButtonsShowAndChangeOnlyAnUnlockedShape)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    auto shape = VRDrawableShape::shapeWithRect(QRectF(100, 100, 120, 80));
    shape->setStyle(VRStyle::styleWithFillColour(Qt::yellow, Qt::darkGreen, 2.0));
    layer->addObject(shape);
    auto connector = std::make_shared<QntConnector>();
    auto connectorStyle = VRStyle::create();
    connectorStyle->addRenderer(std::make_shared<VRArrowStroke>());
    connector->setStyle(connectorStyle);
    connector->setEnds(QPointF(300, 300), QPointF(500, 300));
    layer->addObject(connector);
    QWidget *section = document->sectionView(DIDizeZoziDocument::Section::NoncustomElement);
    ASSERT_NE(section, nullptr);
    auto *fill = section->findChild<QntColorPicker *>("fillColourPicker");
    auto *stroke = section->findChild<QntColorPicker *>("strokeColourPicker");
    ASSERT_TRUE(fill && stroke);

    // What the two buttons show for each selection: a colour the object has, or nothing (an
    // empty swatch, disabled) for a connector, whose line colour is the Connector section's,
    // and for a locked shape.
    struct Case {
        // Each case's name, selection, lock state and the colours both buttons should show.
        const char *name;
        VRObjectRef selected;
        bool locked;
        QColor fill, stroke;
    };
    // A transparent colour stands for an empty swatch.
    const QColor none(Qt::transparent);
    const Case cases[] = {
        {"shape", shape, false, QColor(Qt::yellow), QColor(Qt::darkGreen)},
        {"connector", connector, false, none, none},
        {"locked shape", shape, true, none, none},
        {"nothing", nullptr, false, none, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The lock is set before selecting, since the buttons are read when the selection changes.
        shape->setLocked(c.locked);
        layer->exchangeSelectionWithObjectsFromArray(c.selected ? VRObjectList{c.selected}
                                                                : VRObjectList{});
        // Buttons are enabled exactly when they show a colour.
        const bool live = c.fill != none;
        EXPECT_EQ(fill->isEnabled(), live);
        EXPECT_EQ(stroke->isEnabled(), live);
        EXPECT_EQ(fill->color(), c.fill);
        EXPECT_EQ(stroke->color(), c.stroke);
        // A colour given through the button reaches only what the button shows.
        const QColor connectorStroke = connectorStyle->strokeColour();
        // The new colour is handed on only when the delegate has a context object, so a disabled
        // button changes nothing.
        fill->setColor(Qt::blue);
        if (fill->delegate()->contextObject())
            fill->delegate()->changeColor(*fill);
        // The shape takes blue only when its buttons were live; the connector's colours are never
        // touched.
        EXPECT_EQ(shape->style()->fillColour(), live ? QColor(Qt::blue) : QColor(Qt::yellow));
        EXPECT_EQ(connectorStyle->strokeColour(), connectorStroke);
        EXPECT_FALSE(connectorStyle->fillColour().isValid());
        // The lock and fill are reset so each case starts the same.
        shape->setLocked(false);
        shape->editableStyle()->setFillColour(Qt::yellow);
    }

    // Several shapes: the colour they share, or an empty swatch named "Several"; a colour given
    // goes to each of them in one step.
    auto other = VRDrawableShape::shapeWithRect(QRectF(300, 100, 120, 80));
    other->setStyle(VRStyle::styleWithFillColour(Qt::red, Qt::darkGreen, 1.0));
    layer->addObject(other);
    // The connector in the selection counts for nothing: the buttons stay enabled for the two
    // shapes.
    layer->exchangeSelectionWithObjectsFromArray({shape, other, connector});
    EXPECT_TRUE(fill->isEnabled());
    // The fills differ, so the fill swatch is empty and named "Several"; the strokes share dark
    // green, shown without a tool tip.
    EXPECT_EQ(fill->color(), none);
    EXPECT_EQ(fill->toolTip(), "Several");
    EXPECT_EQ(stroke->color(), QColor(Qt::darkGreen));
    EXPECT_EQ(stroke->toolTip(), "");
    VRUndoManager *undo = document->drawing()->undoManager();
    undo->closeOpenGroups();
    const auto depth = undo->undoStack().size();
    fill->setColor(Qt::blue);
    // One change sets both shapes' fills in a single undo step and leaves the connector without a
    // fill.
    fill->delegate()->changeColor(*fill);
    undo->closeOpenGroups();
    EXPECT_EQ(undo->undoStack().size(), depth + 1);
    EXPECT_EQ(shape->style()->fillColour(), QColor(Qt::blue));
    EXPECT_EQ(other->style()->fillColour(), QColor(Qt::blue));
    EXPECT_EQ(fill->color(), QColor(Qt::blue));
    EXPECT_FALSE(connectorStyle->fillColour().isValid());
    undo->undo();
    EXPECT_EQ(shape->style()->fillColour(), QColor(Qt::yellow));
    EXPECT_EQ(other->style()->fillColour(), QColor(Qt::red));
}

TEST_F(DocumentWindow, TheConnectorSectionGivesArrowheadLengthsInTheDrawingsUnits)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    QWidget *section = document->sectionView(DIDizeZoziDocument::Section::NoncustomConnector);
    ASSERT_NE(section, nullptr);
    // Texts of the unit labels in the thin and thick sets, in that order; a missing set gives a
    // one-item list naming it so the comparison fails legibly.
    const auto unitsShown = [section] {
        QStringList shown;
        for (const char *set : {"thinConnectors", "thickConnectors"}) {
            auto *box = section->findChild<QWidget *>(QString::fromLatin1(set));
            if (!box)
                return QStringList{QStringLiteral("no %1").arg(QString::fromLatin1(set))};
            for (QLabel *label : box->findChildren<QLabel *>())
                if (QStringList{"pt", "px", "pc", "in", "mm", "cm", "m", "km"}.contains(
                        label->text()))
                    shown << label->text();
        }
        return shown;
    };
    // Nothing selected: the units the drawing has from the start, then each new one.
    const QString first = document->drawing()->abbreviatedDrawingUnits();
    // Four unit labels across the two sets, all showing the drawing's first units.
    EXPECT_EQ(unitsShown(), QStringList(4, first));
    for (const QString &units :
         {QStringLiteral("Centimetres"), QStringLiteral("Inches"), QStringLiteral("Millimetres")}) {
        SCOPED_TRACE(units.toStdString());
        // Each unit change, with its standard factor, must relabel all four.
        document->drawing()->setDrawingUnits(units, VRDrawing::standardFactorForUnits(units));
        EXPECT_EQ(unitsShown(), QStringList(4, VRDrawing::abbreviationForUnits(units)));
    }
}

TEST_F(DocumentWindow, TheContourStyleSectionEditsTheOneSelectedDrawnElementOneStepEach)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    // Directly drawn elements with contours of their own, and a plain shape.
    const auto drawnElement = [&](double width, QPointF at) {
        auto contour = std::make_shared<VRDrawableShape>();
        contour->setID("contour");
        VRStyleRef style = VRStyle::create();
        style->addRenderer(VRFill::fillWithColour(Qt::white));
        style->addRenderer(VRStroke::strokeWithWidth(width, Qt::darkRed));
        contour->setStyle(style);
        contour->setSize(QSizeF(120, 80));
        contour->setLocation(QPointF(60, 40));
        auto drawn = std::make_shared<QntDirectlyDrawedElement>();
        drawn->setGroupObjects({contour}, QRectF(0, 0, 120, 80));
        drawn->setSize(QSizeF(120, 80));
        drawn->setLocation(at);
        layer->addObject(drawn);
        return std::pair{drawn, style};
    };
    // Widths 2 and 5, so the width field shows which element's style it reads.
    const auto [first, firstStyle] = drawnElement(2.0, QPointF(150, 150));
    const auto [second, style] = drawnElement(5.0, QPointF(350, 150));
    auto plain = std::make_shared<VRDrawableShape>();
    layer->addObject(plain);
    // Selects one object, tells the document, then runs events and delivers deferred deletions, so
    // sections taken down are really gone.
    const auto select = [&](const VRObjectRef &object) {
        layer->exchangeSelectionWithObjectsFromArray({object});
        document->selectedObjectDidChange({kVRLayerSelectionDidChange, layer, {}});
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QWidget *section = document->groupModeInspector()->contourStyleSectionView();
    ASSERT_NE(section, nullptr);
    auto *width = section->findChild<QntTextFieldCell *>("contourWidthTextbox");
    auto *opacity = section->findChild<QntTextFieldCell *>("contourTransparencyTextbox");
    auto *colour = section->findChild<QntColorWell *>("contourColorWell");
    auto *shadow = section->findChild<QCheckBox *>("contourShadowCheckbox");
    auto *line = section->findChild<QComboBox *>("contourLineTypeCombobox");
    auto *fill = section->findChild<QComboBox *>("fillTypesCombobox");
    ASSERT_TRUE(width && opacity && colour && shadow && line && fill);
    // The width field parsed in the current locale, as it was written.
    const auto shownWidth = [&] { return QLocale().toDouble(width->text()); };

    // The section comes with the element, and shows the style of the one selected.
    select(first);
    EXPECT_EQ(document->inspectorSectionLabels().value(2), "Contour style");
    EXPECT_TRUE(section->isVisibleTo(document->window()));
    // The field shows the contour width converted to the drawing's units.
    EXPECT_NEAR(shownWidth(), document->drawing()->convertLength(2.0), 0.01);
    select(second);
    EXPECT_NEAR(shownWidth(), document->drawing()->convertLength(5.0), 0.01);
    EXPECT_TRUE(section->findChild<QWidget *>("simpleStyleView")->isEnabled());

    // Sets the text, marks the field modified and emits editingFinished, as typing and leaving the
    // field does.
    const auto type = [](QLineEdit *field, const QString &text) {
        field->setText(text);
        field->setModified(true);
        emit field->editingFinished();
    };
    // The parts of a style the controls change, in one string: stroke width, colour, shadow, dash
    // and gradient fill.
    const auto look = [](const VRStyle &s) {
        const VRFill *f = s.fill();
        return QStringList{QString::number(s.strokeWidth()), s.strokeColour().name(QColor::HexArgb),
                           QString::number(s.stroke()->shadow().has_value()),
                           QString::number(s.stroke()->dash() != nullptr),
                           QString::number(f && f->gradient())}
            .join(',');
    };
    const struct {
        const char *control;
        std::function<void()> change;
    } changes[] = {
        {"width", [&] { type(width, "0.2"); }},
        {"opacity", [&] { type(opacity, "40"); }},
        {"colour",
         [&] {
             colour->setColor(Qt::darkGreen);
             emit colour->colorChanged(Qt::darkGreen);
         }},
        {"shadow", [&] { shadow->click(); }},
        {"line",
         [&] {
             line->setCurrentIndex(line->count() - 1);
             line->activated(line->count() - 1);
         }},
        {"fill",
         [&] {
             fill->setCurrentIndex(1);
             fill->activated(1);
         }},
    };
    VRUndoManager *undo = document->drawing()->undoManager();
    const QString untouched = look(*firstStyle);
    undo->closeOpenGroups();
    // The stack is emptied before the loop.
    undo->removeAllActions();
    for (const auto &c : changes) {
        SCOPED_TRACE(c.control);
        undo->closeOpenGroups();
        const size_t depth = undo->undoStack().size();
        const QString before = look(*style);
        c.change();
        undo->closeOpenGroups();
        // Each control changes the selected element's style in one undo step, and one undo
        // restores it.
        EXPECT_NE(look(*style), before);
        EXPECT_EQ(undo->undoStack().size(), depth + 1);
        undo->undo();
        EXPECT_EQ(look(*style), before);
        // The first element, not selected, is never changed.
        EXPECT_EQ(look(*firstStyle), untouched);
    }
    // After an undo the controls show the element again.
    EXPECT_NEAR(shownWidth(), document->drawing()->convertLength(5.0), 0.01);

    // A text without a contour or parts has nothing these controls change: they are off.
    auto text = std::make_shared<QntText>();
    layer->addObject(text);
    select(text);
    EXPECT_EQ(document->inspectorSectionLabels().value(2), "Contour style");
    // The section stays but its controls are disabled for a text.
    EXPECT_FALSE(section->findChild<QWidget *>("simpleStyleView")->isEnabled());

    // Gone for a plain shape, back (and filled) for the element.
    select(plain);
    EXPECT_FALSE(document->inspectorSectionLabels().contains("Contour style"));
    EXPECT_FALSE(document->addedCustomElementStyleSection());
    select(first);
    EXPECT_EQ(document->inspectorSectionLabels().value(2), "Contour style");
    // The same section view comes back for the element, filled with its width.
    EXPECT_EQ(document->groupModeInspector()->contourStyleSectionView(), section);
    EXPECT_NEAR(shownWidth(), document->drawing()->convertLength(2.0), 0.01);
    EXPECT_TRUE(section->findChild<QWidget *>("simpleStyleView")->isEnabled());
}

TEST_F(DocumentWindow, TheTableSwitchesShowTheSelectedTablesState)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    std::vector<std::shared_ptr<QntElementTable>> tables;
    for (int k = 0; k < 2; ++k) {
        auto table = QntElementTable::tableWithRows(2, 2, QSizeF(60, 30));
        table->setLocation(QPointF(200 + 150 * k, 200));
        layer->addObject(table);
        tables.push_back(table);
    }
    QWidget *section = document->sectionView(DIDizeZoziDocument::Section::Table);
    ASSERT_NE(section, nullptr);
    auto *grid = section->findChild<QCheckBox *>("tableShowGridButton");
    auto *frame = section->findChild<QCheckBox *>("tableShowTableFrameButton");
    ASSERT_TRUE(grid && frame);
    // Selects both tables and runs events so the switches update.
    const auto selectBoth = [&] {
        layer->exchangeSelectionWithObjectsFromArray({tables[0], tables[1]});
        QCoreApplication::processEvents();
    };
    const struct {
        bool grids[2];
        Qt::CheckState shown;
    } cases[] = {{{true, true}, Qt::Checked},
                 {{false, false}, Qt::Unchecked},
                 {{true, false}, Qt::PartiallyChecked}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.shown));
        // The selection is cleared before changing the tables, so selecting them again makes the
        // switches read their new state.
        layer->deselectAll();
        for (int k = 0; k < 2; ++k) {
            tables[size_t(k)]->setShowGrid(c.grids[k]);
            tables[size_t(k)]->setShowTableFrame(c.grids[k]);
        }
        selectBoth();
        EXPECT_EQ(grid->checkState(), c.shown);
        EXPECT_EQ(frame->checkState(), c.shown);
    }
    // From the mixed state a click turns the grid on in both, and the next one off in both.
    grid->click();
    EXPECT_TRUE(tables[0]->showGrid() && tables[1]->showGrid());
    EXPECT_EQ(grid->checkState(), Qt::Checked);
    grid->click();
    EXPECT_FALSE(tables[0]->showGrid() || tables[1]->showGrid());
    EXPECT_EQ(grid->checkState(), Qt::Unchecked);
}

// The customizable notation's connector section shows a width only when a connector is selected.
TEST_F(DocumentWindow, TheConnectorSectionShowsNoWidthWithoutAConnector)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("Misc", "Customizable Style");
    ASSERT_NE(document, nullptr);
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    auto connector = std::make_shared<QntConnector>();
    VRStyleRef style = VRStyle::create();
    style->addRenderer(VRStroke::strokeWithWidth(3.0, Qt::black));
    connector->setStyle(style);
    connector->setEnds(QPointF(100, 100), QPointF(300, 160));
    layer->addObject(connector);
    auto plain = std::make_shared<VRDrawableShape>();
    layer->addObject(plain);
    QWidget *section = document->sectionView(DIDizeZoziDocument::Section::CustomConnector);
    ASSERT_NE(section, nullptr);
    auto *width = section->findChild<QLineEdit *>("simpleStyleWidthTextbox");
    ASSERT_NE(width, nullptr);
    layer->exchangeSelectionWithObjectsFromArray({connector});
    QCoreApplication::processEvents();
    // The connector's 3.0 stroke width, converted to the drawing's units.
    EXPECT_NEAR(QLocale().toDouble(width->text()), document->drawing()->convertLength(3.0), 0.01);
    for (const VRObjectList &selection : {VRObjectList{plain}, VRObjectList{}}) {
        layer->exchangeSelectionWithObjectsFromArray(selection);
        QCoreApplication::processEvents();
        // Empty for a plain shape and for an empty selection.
        EXPECT_TRUE(width->text().isEmpty()) << selection.size();
    }
}

TEST_F(DocumentWindow, TheObjectMenuSendsEachVerbForTheOneSelectedObject)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    auto *window = qobject_cast<QMainWindow *>(document->window());
    ASSERT_NE(window, nullptr);
    QMenu *menu = nullptr;
    // The Object menu is found in the menu bar by its object name.
    for (QAction *item : window->menuBar()->actions())
        if (item->menu() && item->menu()->objectName() == QLatin1String("objectMenu"))
            menu = item->menu();
    ASSERT_NE(menu, nullptr);
    // It is the same menu the drawing view uses.
    EXPECT_EQ(menu, document->mainView()->objectMenu());
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    auto element = std::make_shared<QntElement>();
    element->setSize(QSizeF(100, 60));
    element->setLocation(QPointF(200, 200));
    layer->addObject(element);
    auto connector = std::make_shared<QntConnector>();
    connector->setEnds(QPointF(300, 300), QPointF(500, 300));
    layer->addObject(connector);

    // Each verb names the notification it posts for an element and for a connector.
    struct Verb {
        const char *title;
        QString element, connector;
    };
    const Verb verbs[] = {
        {"Save Defaults", kQntSaveElementDefaultsNotification,
         kQntSaveConnectorDefaultsNotification},
        {"Apply Defaults", kQntApplyElementDefaultsNotification,
         kQntApplyConnectorDefaultsNotification},
        {"Reset Defaults", kQntResetDefaultsForElementNotification,
         kQntResetDefaultsForConnectorNotification},
        {"Reset This Only", kQntResetDefaultsForCurrentOnlyElementNotification,
         kQntResetDefaultsForCurrentOnlyConnectorNotification},
    };
    QStringList heard;
    const void *heardObject = nullptr;
    // Tokens are kept for the whole test so the observers stay registered.
    std::vector<NotificationToken> tokens;
    for (const Verb &verb : verbs) {
        for (const QString &name : {verb.element, verb.connector})
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [&heard, &heardObject](const Notification &n) {
                    heard << n.name;
                    heardObject = n.object;
                }));
    }
    auto itemTitled = [menu](const char *title) -> QAction * {
        for (QAction *item : menu->actions())
            if (item->text() == QLatin1String(title))
                return item;
        return nullptr;
    };
    for (const VRObjectRef &selected : VRObjectList{element, connector}) {
        layer->exchangeSelectionWithObjectsFromArray({selected});
        // Emitting aboutToShow makes the menu update its items for the current selection.
        emit menu->aboutToShow();
        for (const Verb &verb : verbs) {
            SCOPED_TRACE(verb.title);
            QAction *item = itemTitled(verb.title);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->isEnabled());
            heard.clear();
            item->trigger();
            // Each trigger posts exactly one notification, the element or connector form of the
            // verb, for the selected object.
            EXPECT_EQ(heard, QStringList{selected == element ? verb.element : verb.connector});
            EXPECT_EQ(heardObject, selected.get());
        }
    }
    // Without a single selection every verb is off.
    layer->exchangeSelectionWithObjectsFromArray({element, connector});
    emit menu->aboutToShow();
    for (QAction *item : menu->actions())
        EXPECT_TRUE(item->isSeparator() || !item->isEnabled()) << item->text().toStdString();
}

// The Undo and Redo cells beside the tool matrix take the steps back and forth, each on while
// there is a step to take.
TEST_F(DocumentWindow, TheUndoRedoCellsTakeTheStepsAndFollowWhatCanBeTaken)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    QWidget *matrix = document->undoRedoMatrix();
    ASSERT_NE(matrix, nullptr);
    // The undo and redo cells sit in the status bar.
    EXPECT_TRUE(document->window()->statusBar()->isAncestorOf(matrix));
    auto *undoCell = matrix->findChild<QToolButton *>("undoCell");
    auto *redoCell = matrix->findChild<QToolButton *>("redoCell");
    ASSERT_NE(undoCell, nullptr);
    ASSERT_NE(redoCell, nullptr);
    // The undo stack is emptied so both cells start disabled.
    document->undoManager()->removeAllActions();
    EXPECT_FALSE(undoCell->isEnabled());
    EXPECT_FALSE(redoCell->isEnabled());

    addRectangle(*document, QRectF(100, 100, 120, 60));
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    // The count after the add, to see the undo take exactly that shape away.
    const int added = layer->countOfObjects();
    EXPECT_TRUE(undoCell->isEnabled());
    // Undo removes the shape, turns undo off and redo on.
    undoCell->click();
    EXPECT_EQ(layer->countOfObjects(), added - 1);
    EXPECT_FALSE(undoCell->isEnabled());
    EXPECT_TRUE(redoCell->isEnabled());
    // Redo brings the shape back and turns the cells round again.
    redoCell->click();
    EXPECT_EQ(layer->countOfObjects(), added);
    EXPECT_TRUE(undoCell->isEnabled());
    EXPECT_FALSE(redoCell->isEnabled());
}

// ---- the window as it first shows ---------------------------------------------------------------

namespace {

// The roads by which a saved document comes up in a window of its own.
enum class Road { OpenRecent, OpenFromStartUp, FileOpen, Link, Reopened };

// A readable name for each road, used in SCOPED_TRACE; the empty string after the switch covers
// values outside the enum.
const char *roadName(Road road)
{
    switch (road) {
    case Road::OpenRecent: return "Open Recent in the start-up window";
    case Road::OpenFromStartUp: return "Open in the start-up window";
    case Road::FileOpen: return "File > Open";
    case Road::Link: return "a quintora:// link";
    case Road::Reopened: return "reopened at launch with its recovery copy";
    }
    return "";
}

class FirstShownDocumentWindow : public DocumentWindow
{
protected:
    // Window growth, the open panel and the recent list are reset before the base TearDown removes
    // the documents.
    void TearDown() override
    {
        QntWindowAnimation::setTimeScale(1.0);
        controller().setOpenPanel({});
        controller().clearRecentDocuments();
        DocumentWindow::TearDown();
    }

    // A Flow Chart document with `count` of its first element side by side, all selected,
    // saved and closed: its path.
    QString savedWithSelection(const QString &name, int count)
    {
        // Failure is recorded by newDocumentWithNotation, and the empty path answered makes the
        // caller's check fail.
        DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
        if (!document)
            return {};
        auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        const QntElementRecord &shape =
            document->drawing()->currentNotation()->shapeElementsList().value(0);
        if (!shape.prototype)
            return {};
        VRObjectList made;
        for (int k = 0; k < count; ++k) {
            VRObjectRef element = shape.prototype->copy();
            element->setIsPrototype(false);
            // Elements 200 apart from x = 150, so none overlaps another.
            element->setLocation(QPointF(150 + 200 * k, 150));
            layer->addObject(element);
            made.append(element);
        }
        // The selection is stored with the document when it is saved.
        layer->exchangeSelectionWithObjectsFromArray(made);
        const QString path = m_dir.path() + "/" + name;
        EXPECT_TRUE(document->saveToPath(path));
        // Removed and deleted, so the road that opens the path makes a fresh document.
        controller().removeDocument(document);
        delete document;
        return path;
    }

    // Opens the document at `path` by `road`: its document, or null.
    DIDizeZoziDocument *open(Road road, const QString &path)
    {
        // Window growth is made instant, and the open panel answers path for the roads that show
        // it.
        QntWindowAnimation::setTimeScale(0.0);
        controller().setOpenPanel([path](QWidget *) { return QStringList{path}; });
        switch (road) {
        case Road::OpenRecent: {
            // The recent list holds only this path, and openRecentAction(1) must open it.
            controller().clearRecentDocuments();
            controller().noteNewRecentDocumentURL(path);
            controller().newDocument();
            QntDocumentController::startUpController()->openRecentAction(1);
            break;
        }
        case Road::OpenFromStartUp:
            controller().newDocument();
            QntDocumentController::startUpController()->openExistingFileAction();
            break;
        case Road::FileOpen: controller().openDocument(nullptr); break;
        case Road::Link: {
            VOReruRerAppDelegate delegate;
            delegate.handleGetURLEvent("quintora://"
                                       + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
            break;
        }
        case Road::Reopened: {
            // The file is copied to a recovery path, replacing any earlier copy, and reopened as a
            // relaunch would reopen it with that copy.
            const QString copy = m_dir.path() + "/recovery.quintora";
            QFile::remove(copy);
            if (!QFile::copy(path, copy))
                return nullptr;
            controller().reopenDocument(path, copy, nullptr);
            break;
        }
        }
        // Answers the listed document whose file is path, or null when no road opened it.
        for (Document *document : controller().documents()) {
            if (QFileInfo(document->filePath()) == QFileInfo(path))
                return qobject_cast<DIDizeZoziDocument *>(document);
        }
        return nullptr;
    }

    void closeAll()
    {
        // Each document is removed before it is deleted, so the next road starts with an empty
        // controller.
        for (Document *document : controller().documents()) {
            controller().removeDocument(document);
            delete document;
        }
    }

    // The window took the keyboard: an arrow key sent to whatever holds it moves the selection
    // one point right.
    static void expectArrowKeysMoveTheSelection(DIDizeZoziDocument &document)
    {
        // The selection must be non-empty, since its first object is the one expected to move.
        auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        ASSERT_FALSE(layer->selection().isEmpty());
        const VRObjectRef first = layer->selection().first();
        const QPointF before = first->location();
        // Waits up to two seconds for any widget to take focus.
        EXPECT_TRUE(waitUntil([] { return QApplication::focusWidget() != nullptr; },
                              std::chrono::seconds(2)));
        EXPECT_EQ(QApplication::focusWidget(), document.mainViewWidget());
        // The key goes to whatever holds focus, so the move shows focus really is on the drawing.
        if (QWidget *keys = QApplication::focusWidget())
            QTest::keyClick(keys, Qt::Key_Right);
        // One arrow key moves the selection one point right.
        EXPECT_EQ(first->location(), before + QPointF(1, 0));
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(FirstShownDocumentWindow, TheDrawingHasTheKeyboardAsSoonAsItsWindowIsShown)
{
    {
        // A new document made from the start-up window, before the roads that open a saved file.
        SCOPED_TRACE("Choose in the start-up window");
        DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
        ASSERT_NE(document, nullptr);
        addRectangle(*document, QRectF(100, 100, 120, 60));
        auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        // Selected by hand, since a new document has no stored selection.
        layer->selectAll();
        expectArrowKeysMoveTheSelection(*document);
        closeAll();
    }
    // One element, saved selected.
    const QString path = savedWithSelection("Keys.quintora", 1);
    ASSERT_FALSE(path.isEmpty());
    // Every road must give the drawing the keyboard as soon as its window shows.
    for (Road road :
         {Road::OpenRecent, Road::OpenFromStartUp, Road::FileOpen, Road::Link, Road::Reopened}) {
        SCOPED_TRACE(roadName(road));
        DIDizeZoziDocument *document = open(road, path);
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(document->window()->isVisible());
        expectArrowKeysMoveTheSelection(*document);
        closeAll();
    }
}

// A document read with objects selected shows them in the column and the status line as a
// selection made in the window does, from the start.
TEST_F(FirstShownDocumentWindow, AStoredSelectionShowsInTheColumnAndTheStatusLineAtOnce)
{
    struct Case {
        int count;
        const char *colours;
    };
    // One element selected shows "Element Color Presets" at index 2; two show "Element Color
    // Components".
    for (const Case c : {Case{1, "Element Color Presets"}, Case{2, "Element Color Components"}}) {
        const QString path =
            savedWithSelection(QStringLiteral("Selected%1.quintora").arg(c.count), c.count);
        ASSERT_FALSE(path.isEmpty());
        for (Road road : {Road::OpenRecent, Road::Link, Road::Reopened}) {
            SCOPED_TRACE(std::string(roadName(road)) + ", " + std::to_string(c.count)
                         + " selected");
            DIDizeZoziDocument *document = open(road, path);
            ASSERT_NE(document, nullptr);
            // Events are processed once before reading, so work queued by opening has run.
            QApplication::processEvents();
            EXPECT_EQ(document->inspectorSectionLabels().value(2), c.colours);
            // What a selection made now shows.
            const QString shown = document->infoLabel()->text();
            EXPECT_FALSE(shown.isEmpty());
            auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
            const VRObjectList selection = layer->selection();
            ASSERT_EQ(selection.size(), c.count);
            // The stored selection is cleared and selected again; the status line must not change.
            layer->deselectAll();
            layer->exchangeSelectionWithObjectsFromArray(selection);
            QApplication::processEvents();
            EXPECT_EQ(document->infoLabel()->text(), shown);
            closeAll();
        }
    }
}

// The status line shows the selection as it is after every step: one object's geometry, the
// union of several, nothing without a selection, also when an undo takes the selected copies
// away or a selection comes back to an object reported before.
TEST_F(DocumentWindow, TheStatusLineShowsTheSelectionAsItIsAfterEveryStep)
{
    DIDizeZoziDocument *document = newDocumentWithNotation("FlowChart", "Flow Chart");
    ASSERT_NE(document, nullptr);
    addRectangle(*document, QRectF(100, 100, 120, 60));
    addRectangle(*document, QRectF(400, 300, 80, 40));
    auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    // The two rectangles, in the order they were added.
    const VRObjectRef a = layer->objects().at(0);
    const VRObjectRef b = layer->objects().at(1);
    VRUndoManager *undo = document->undoManager();
    // What the line says of the selection now, read afresh.
    const auto fresh = [&] {
        const VRObjectList selection = layer->selection();
        if (selection.isEmpty())
            return QString();
        if (selection.size() >= 2) {
            document->showSelectionBounds(*layer);
        } else {
            document->mainView()->postShapeInfo(selection.first());
        }
        return document->infoLabel()->text();
    };
    const auto select = [&](const VRObjectList &objects) {
        layer->exchangeSelectionWithObjectsFromArray(objects);
    };
    // Duplicates inside closed groups, so the duplication is one step and the undo that follows
    // takes it back whole.
    const auto duplicate = [&] {
        undo->closeOpenGroups();
        document->duplicate();
        undo->closeOpenGroups();
    };
    const auto undoLast = [&] { undo->undo(); };
    struct Step {
        const char *name;
        std::function<void()> act;
    };
    // Each step is followed by the same check, including an undo that takes the selected copies
    // away and selecting a again after it was reported before.
    const Step steps[] = {
        {"select one", [&] { select({a}); }},
        {"duplicate it", duplicate},
        {"undo the duplication", undoLast},
        {"select two",
         [&] {
             select({a, b});
         }},
        {"duplicate them", duplicate},
        {"undo the duplication of two", undoLast},
        {"select one of them again", [&] { select({a}); }},
        {"select none", [&] { select({}); }},
        {"select the same one again", [&] { select({a}); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        QApplication::processEvents();
        // The text is read before fresh runs, since fresh rewrites the label.
        const QString shown = document->infoLabel()->text();
        EXPECT_EQ(shown, fresh());
        // The line is empty exactly when nothing is selected.
        EXPECT_EQ(shown.isEmpty(), layer->selection().isEmpty());
    }
}
