/*
 * Tests for sequence-diagram documents: a fixture opens each document through the start-up
 * controller with the UML Sequence Diagram notation, fills its outline with timelines and
 * messages, and clicks the build button. The tests then find the drawing objects the build made by
 * the string tags each one carries, and check them across rebuilds, undo, save and reopen. All
 * tests share the one test document controller and the standard user defaults. TearDown removes
 * and deletes every open document and clears the font and notation keys, so each test starts from
 * the same state.
 */
#include "app/window/DIDizeZoziDocument.h"

#include "app/TestDocumentController.h"
#include "app/launch/QntDocumentController.h"
#include "app/launch/QntStartUpController.h"
#include "app/window/OXOverlayController.h"
#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStrokeDash.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/undo/VRUndoManager.h"
#include "library/QntSeqOutlineView.h"
#include "platform/UserDefaults.h"
#include "style/VKStyleInspector.h"
#include "common/PopUpChoice.h"
#include "common/SharedStateKeepers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Every helper and test reaches documents through this one shared controller, so documents a test
// opens stay open until TearDown removes them.
QntDocumentController &controller()
{
    return testDocumentController();
}

// Each test gets a fresh sequence document from sequenceDocument() and leaves cleanup to TearDown.
class DocumentSequence : public ::testing::Test
{
protected:
    // Declared first, so it ends last: the settings the test's windows save go back after them.
    qnt::test::UserDefaultsKeeper m_defaults;
    void SetUp() override
    {
        // Static, so the notations are copied once per test process. If the copy fails, the ASSERT
        // returns before the flag is set, and the next test tries again.
        static bool copied = false;
        if (!copied) {
            ASSERT_TRUE(QntNotation::copyNotationsFromBundleToAppSupportFolder().ok());
            copied = true;
        }
        // The result is discarded; the call only reaches the shared controller before the test
        // body does.
        controller();
    }
    void TearDown() override
    {
        // Each document is removed from the controller before it is deleted, so the controller
        // never keeps a pointer to a freed document.
        for (Document *document : controller().documents()) {
            controller().removeDocument(document);
            delete document;
        }
        // Clears the font keys and the last notation choice. Later tests expect the defaults
        // again, as FontChoicesGoToTheDefaults does when it expects Helvetica and size 14.
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(QntSeqFontNameKey);
        defaults.removeObjectForKey(QntSeqFontSizeKey);
        defaults.removeObjectForKey("QntLastNotationItem");
    }

    // Goes through the start-up sheet in order: new document, group "UML", the outline action,
    // notation, OK. Returns nullptr if there is no start-up controller or either name is not
    // found. It also returns nullptr if the newest document is not a DIDizeZoziDocument, since
    // qobject_cast then yields null.
    DIDizeZoziDocument *sequenceDocument()
    {
        controller().newDocument();
        QntStartUpController *startUp = QntDocumentController::startUpController();
        if (!startUp || !startUp->selectGroupNamed("UML"))
            return nullptr;
        startUp->outlineViewAction();
        if (!startUp->selectNotationNamed("UML Sequence Diagram"))
            return nullptr;
        startUp->okAction();
        return qobject_cast<DIDizeZoziDocument *>(controller().documents().last());
    }

    // Two timelines, a call from the first to the second and the response back.
    static void callAndResponse(DIDizeZoziDocument &document)
    {
        // The titles go on timelines 3 and 4, the two just added.
        // TheOutlineComesBackWithTheDrawing reads the same indexes back after reopening.
        QntSequenceDiagramController &c = *document.sequenceDiagramController();
        c.addTimeline();
        c.addTimeline();
        c.setTimelineTitle(3, "Client");
        c.setTimelineTitle(4, "Server");
        // With a row selected, addMessage puts the new message inside that row, as the option test
        // below shows. Clearing the selection first keeps the call and the response at root rows 0
        // and 1.
        c.outlineView()->clearSelection();
        c.addMessage();
        c.outlineView()->clearSelection();
        c.addResponse();
        // Rows follow insertion order, so row 0 is the call and row 1 is the response.
        QntSeqTreeNode &call = *c.rootNode()->childNodes()[0];
        QntSeqTreeNode &reply = *c.rootNode()->childNodes()[1];
        c.setText(call, "ask()");
        c.setText(reply, "answer");
        // t[0] is the first timeline, which the tests treat as the client, and t[1] the second.
        // The call goes from t[0] to t[1] and the reply comes back.
        const QStringList t = c.timelineIdentifiersOrdered();
        c.setRole(call, t[0], SimpleNodeData::Source);
        c.setRole(call, t[1], SimpleNodeData::Target);
        c.setRole(reply, t[1], SimpleNodeData::Source);
        c.setRole(reply, t[0], SimpleNodeData::Target);
        // Closes the outline edits into finished undo groups, so a later undo after a build
        // reverts the build alone.
        document.undoManager()->closeOpenGroups();
    }

    // The active object layer, which holds the built objects and any shape the user adds.
    static VRObjectDrawingLayer *layer(DIDizeZoziDocument &document)
    {
        return document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    }
    // Returns the first object whose string for key equals id, cast to a connector. It returns
    // nullptr when nothing matches, and also when the match is not a QntConnector. Timeline lines
    // are looked up this way too.
    static std::shared_ptr<QntConnector> tagged(DIDizeZoziDocument &document, const QString &key,
                                                const QString &id)
    {
        for (const VRObjectRef &o : layer(document)->objects())
            if (o->stringForKey(key) == id)
                return std::dynamic_pointer_cast<QntConnector>(o);
        return nullptr;
    }
    // The ID of a root row's represented object. Builds tag each message's connector with it, so a
    // message's connector can still be found after a rebuild replaces the object.
    static QString idOf(DIDizeZoziDocument &document, int row)
    {
        return document.sequenceDiagramController()
            ->rootNode()
            ->childNodes()[row]
            ->representedObject()
            ->ID();
    }
    // Clicks the build button, found by object name in the outline view's window. Closing the undo
    // groups afterwards makes each build a single undo step, the one named "Sequence Layout"
    // below.
    static void build(DIDizeZoziDocument &document)
    {
        document.sequenceDiagramController()
            ->outlineView()
            ->window()
            ->findChild<QPushButton *>("buildSequenceButton")
            ->click();
        document.undoManager()->closeOpenGroups();
    }
};

} // namespace

// Checks that a build makes one line per timeline, a labelled call and a dashed response, and that
// rebuilding replaces the built objects but leaves the user's own shape alone.
TEST_F(DocumentSequence, BuildsLifelinesACallAndADashedResponse)
{
    DIDizeZoziDocument *document = sequenceDocument();
    ASSERT_NE(document, nullptr);
    callAndResponse(*document);
    // A drawing of the user's own stays through every build.
    auto own = VRDrawableShape::shapeWithRect(QRectF(600, 600, 40, 40));
    layer(*document)->addObject(own);
    build(*document);

    const QStringList timelines =
        document->sequenceDiagramController()->timelineIdentifiersOrdered();
    for (const QString &t : timelines)
        EXPECT_NE(tagged(*document, "SEQUENCE_DIAGRAM_TIMELINE_ID", t), nullptr);
    // Looked up by row ID because the connector objects change from build to build.
    auto call = tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", idOf(*document, 0));
    auto reply = tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", idOf(*document, 1));
    ASSERT_NE(call, nullptr);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(call->label().plainText(), "ask()");
    const auto *replyStroke = dynamic_cast<VRArrowStroke *>(reply->style()->stroke());
    ASSERT_NE(replyStroke, nullptr);
    EXPECT_NE(replyStroke->dash(), nullptr);
    EXPECT_EQ(replyStroke->arrowHeadAtEnd(), 11);
    EXPECT_EQ(document->undoManager()->undoActionName(), "Sequence Layout");

    // A second build gives the same object count and keeps the user's shape. The call connector is
    // a new object, so the pointer comparison on the next lines shows the first build's call is
    // gone.
    const int count = int(layer(*document)->objects().size());
    build(*document);
    EXPECT_EQ(int(layer(*document)->objects().size()), count);
    EXPECT_TRUE(layer(*document)->objects().contains(own));
    EXPECT_NE(tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", idOf(*document, 0)), call);
    // Undo brings the first build's objects back in one step.
    document->undoManager()->undo();
    EXPECT_EQ(int(layer(*document)->objects().size()), count);
    EXPECT_EQ(tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", idOf(*document, 0)), call);
}

// Colour and label offset changed on built objects survive a rebuild. A role change keeps the
// colour but resets the offset once, and a kind change resets everything.
TEST_F(DocumentSequence, RestyledMessagesKeepTheirLookUntilTheirKindOrRolesChange)
{
    DIDizeZoziDocument *document = sequenceDocument();
    ASSERT_NE(document, nullptr);
    callAndResponse(*document);
    build(*document);
    const QString id = idOf(*document, 0);
    auto call = tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", id);
    ASSERT_NE(call, nullptr);
    call->style()->setStrokeColour(Qt::red);
    call->setTextXOffset(0.3);
    auto line = tagged(*document, "SEQUENCE_DIAGRAM_TIMELINE_ID",
                       document->sequenceDiagramController()->timelineIdentifiersOrdered()[0]);
    line->style()->setStrokeColour(Qt::blue);
    build(*document);
    call = tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", id);
    EXPECT_EQ(call->style()->strokeColour(), QColor(Qt::red));
    EXPECT_EQ(call->textXOffset(), 0.3);
    line = tagged(*document, "SEQUENCE_DIAGRAM_TIMELINE_ID",
                  document->sequenceDiagramController()->timelineIdentifiersOrdered()[0]);
    EXPECT_EQ(line->style()->strokeColour(), QColor(Qt::blue));

    // A new source: the line keeps its look, the label its default place, once.
    QntSequenceDiagramController &c = *document->sequenceDiagramController();
    QntSeqTreeNode &node = *c.rootNode()->childNodes()[0];
    const QStringList t = c.timelineIdentifiersOrdered();
    // Swaps source and target, which makes the rebuilt call reset its label offset to 0.0. The
    // offset set right after it is then kept by the next build.
    c.setRole(node, t[1], SimpleNodeData::Source);
    c.setRole(node, t[0], SimpleNodeData::Target);
    build(*document);
    call = tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", id);
    EXPECT_EQ(call->style()->strokeColour(), QColor(Qt::red));
    EXPECT_EQ(call->textXOffset(), 0.0);
    call->setTextXOffset(-0.2);
    build(*document);
    EXPECT_EQ(tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", id)->textXOffset(), -0.2);

    // A new kind: everything starts from the defaults.
    c.setKind(node, SimpleNodeData::Response);
    build(*document);
    call = tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", id);
    EXPECT_NE(call->style()->strokeColour(), QColor(Qt::red));
    EXPECT_EQ(call->textXOffset(), 0.0);
}

// A skin added to a built call, made of a body, an arrowhead and a dashed shaft, must survive
// rebuilds and a save and reopen. Changing the message's kind drops it.
TEST_F(DocumentSequence, ASkinnedMessageKeepsItsBodyArrowheadAndDashThroughRebuildsAndFiles)
{
    DIDizeZoziDocument *document = sequenceDocument();
    ASSERT_NE(document, nullptr);
    callAndResponse(*document);
    build(*document);
    const QString id = idOf(*document, 0);
    auto call = tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", id);
    ASSERT_NE(call, nullptr);
    // What the connector inspector does when a dash is chosen for a notation's connector.
    VRStyleRef dashed = call->shaftStyle()->copy();
    dashed->stroke()->setDash(VRStrokeDash::create({12, 4, 4, 4}));
    call->addSkin({{"bodyID", "usqMessage"},
                   {"endArrowheadId", "usqHeadFilled"},
                   {"shaftStyle", QVariant::fromValue(dashed)}});
    ASSERT_NE(call->endEndPoint()->arrow(), nullptr);
    // The arrowhead's bounds right after skinning; after the rebuild the arrowhead must come out
    // the same size.
    const QRectF head = call->endEndPoint()->arrow()->bounds();

    // Shared by the checks before and after reopening. It finds the connector anew each time,
    // because every build replaces it.
    const auto expectSkinned = [&id](DIDizeZoziDocument &d) {
        auto rebuilt = tagged(d, "SEQUENCE_DIAGRAM_CONNECTOR_ID", id);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(rebuilt->skinOptions().value("bodyID").toString(), "usqMessage");
        EXPECT_EQ(rebuilt->skinOptions().value("endArrowheadId").toString(), "usqHeadFilled");
        const VRDashRef dash = rebuilt->shaftStyle()->stroke()->dash();
        ASSERT_NE(dash, nullptr);
        EXPECT_EQ(dash->dashPattern(), QList<double>({12, 4, 4, 4}));
        EXPECT_NE(rebuilt->endEndPoint()->arrow(), nullptr);
    };
    build(*document);
    auto rebuilt = tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", id);
    expectSkinned(*document);
    // The arrowhead is made from the notation, as drawn before the rebuild.
    EXPECT_EQ(rebuilt->endEndPoint()->arrow()->bounds().size(), head.size());
    // The old connector, kept by undo, does not share the new one's shaft style.
    EXPECT_NE(rebuilt->shaftStyle(), dashed);

    QTemporaryDir dir;
    const QString path = dir.filePath("Skinned.quintora");
    ASSERT_TRUE(document->saveToPath(path));
    // Removed from the controller and deleted before reopening, so the reopened document is read
    // only from the file.
    controller().removeDocument(document);
    delete document;
    QString error;
    auto *reopened = qobject_cast<DIDizeZoziDocument *>(
        controller().openDocumentWithContentsOfURL(path, true, &error));
    ASSERT_NE(reopened, nullptr) << error.toStdString();
    // Built again after reopening, so the skin must come back from the saved file, not from
    // objects still in memory.
    build(*reopened);
    expectSkinned(*reopened);

    // A new kind starts from the defaults: no skin.
    QntSequenceDiagramController &c = *reopened->sequenceDiagramController();
    c.setKind(*c.rootNode()->childNodes()[0], SimpleNodeData::Response);
    build(*reopened);
    EXPECT_TRUE(tagged(*reopened, "SEQUENCE_DIAGRAM_CONNECTOR_ID", id)->skinOptions().isEmpty());
}

// Timeline headers and an option frame restyled through the Style inspector or in place must keep
// their looks through rebuilds, saving and reopening.
TEST_F(DocumentSequence, RestyledHeadersAndFramesKeepTheirLookThroughRebuildsAndFiles)
{
    DIDizeZoziDocument *document = sequenceDocument();
    ASSERT_NE(document, nullptr);
    callAndResponse(*document);
    // An option around one more call.
    QntSequenceDiagramController &c = *document->sequenceDiagramController();
    c.outlineView()->clearSelection();
    // The selection is cleared, so the option container is added as root row 2, after the call and
    // the response.
    c.addOptionContainer();
    QntSeqTreeNode *option = c.rootNode()->childNodes()[2].get();
    QItemSelectionModel *rows = c.outlineView()->selectionModel();
    // Selecting the option row makes the next addMessage go inside it, as option->childNodes()[0].
    rows->select(c.indexForNode(option), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    c.addMessage();
    QntSeqTreeNode &inner = *option->childNodes()[0];
    const QStringList t = c.timelineIdentifiersOrdered();
    c.setRole(inner, t[0], SimpleNodeData::Source);
    c.setRole(inner, t[1], SimpleNodeData::Target);
    document->undoManager()->closeOpenGroups();
    build(*document);

    // Returns an empty pointer when no object has the element ID or the match is not a QntElement.
    // Both returns must have the same type for the lambda's return type to be deduced.
    const auto element = [](DIDizeZoziDocument &d, const QString &id) {
        for (const VRObjectRef &o : layer(d)->objects())
            if (o->stringForKey("SEQUENCE_DIAGRAM_ELEMENT_ID") == id)
                return std::dynamic_pointer_cast<QntElement>(o);
        return std::shared_ptr<QntElement>();
    };
    // A header's element ID is its timeline ID followed by "-TIMELINE_HEADER".
    const QString first = t[0] + "-TIMELINE_HEADER", second = t[1] + "-TIMELINE_HEADER";
    const QString frameId = option->representedObject()->ID();
    auto header = element(*document, first);
    ASSERT_NE(header, nullptr);
    // The Style section shows a selected header's look, which is its contour's style.
    layer(*document)->exchangeSelectionWithObjectsFromArray({header});
    // The inspector is checked only after pending events are processed, once it has taken up the
    // new selection.
    QApplication::processEvents();
    VKStyleInspector *styles = document->styleInspector();
    ASSERT_NE(styles, nullptr);
    ASSERT_NE(styles->style(), nullptr);
    EXPECT_EQ(styles->style(), header->contourObject()->style());
    styles->style()->setFillColour(Qt::red);
    // A copy of the look made for the second header only.
    layer(*document)->exchangeSelectionWithObjectsFromArray({element(*document, second)});
    QApplication::processEvents();
    // Cloning while the second header is selected gives it a style of its own. The green set below
    // then reaches only that header, and the first one stays red.
    styles->cloneStyleAction();
    ASSERT_NE(element(*document, second)->editableStyle(), nullptr);
    element(*document, second)->editableStyle()->setFillColour(Qt::green);
    EXPECT_EQ(header->editableStyle()->fillColour(), QColor(Qt::red));
    auto frame = element(*document, frameId);
    ASSERT_NE(frame, nullptr);
    frame->editableStyle()->setStrokeColour(Qt::blue);

    const auto expectLooks = [&](DIDizeZoziDocument &d) {
        ASSERT_NE(element(d, first), nullptr);
        ASSERT_NE(element(d, second), nullptr);
        ASSERT_NE(element(d, frameId), nullptr);
        EXPECT_EQ(element(d, first)->editableStyle()->fillColour(), QColor(Qt::red));
        EXPECT_EQ(element(d, second)->editableStyle()->fillColour(), QColor(Qt::green));
        EXPECT_EQ(element(d, frameId)->editableStyle()->strokeColour(), QColor(Qt::blue));
    };
    build(*document);
    expectLooks(*document);

    QTemporaryDir dir;
    const QString path = dir.filePath("Restyled.quintora");
    ASSERT_TRUE(document->saveToPath(path));
    controller().removeDocument(document);
    delete document;
    QString error;
    auto *reopened = qobject_cast<DIDizeZoziDocument *>(
        controller().openDocumentWithContentsOfURL(path, true, &error));
    ASSERT_NE(reopened, nullptr) << error.toStdString();
    // The looks are checked once right after opening and again after a build, so both the file and
    // the rebuild must keep them.
    expectLooks(*reopened);
    build(*reopened);
    expectLooks(*reopened);
    // A look changed in place after reopening is the one the next build keeps.
    element(*reopened, first)->editableStyle()->setFillColour(Qt::yellow);
    build(*reopened);
    EXPECT_EQ(element(*reopened, first)->editableStyle()->fillColour(), QColor(Qt::yellow));
}

// Delete pressed in the outline removes the selected message row but no drawing object, even
// though every drawing object is selected.
TEST_F(DocumentSequence, DeleteInTheOutlineRemovesEntitiesNotDrawingObjects)
{
    DIDizeZoziDocument *document = sequenceDocument();
    ASSERT_NE(document, nullptr);
    callAndResponse(*document);
    build(*document);
    const int objects = int(layer(*document)->objects().size());
    // Everything in the drawing is selected, so a Delete that reached the canvas would change the
    // object count checked below.
    layer(*document)->selectAll();
    QntSequenceDiagramController &c = *document->sequenceDiagramController();
    QntSeqOutlineView *outline = c.outlineView();
    // The window is shown and activated before the key click, so the outline can hold focus and
    // receive the Delete key.
    document->window()->show();
    QApplication::setActiveWindow(document->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(document->window()));
    outline->setFocus();
    outline->selectionModel()->select(c.indexForNode(c.rootNode()->childNodes()[0].get()),
                                      QItemSelectionModel::ClearAndSelect
                                          | QItemSelectionModel::Rows);
    QTest::keyClick(outline, Qt::Key_Delete);
    EXPECT_EQ(c.rowCount(), 1);
    EXPECT_EQ(int(layer(*document)->objects().size()), objects);
    document->undoManager()->closeOpenGroups();
    // The open groups are closed first, so undo reverts exactly the deletion and brings the count
    // back to two rows.
    document->undoManager()->undo();
    EXPECT_EQ(c.rowCount(), 2);
}

// A fresh document has a message but no timeline and no roles. Its build adds no objects, keeps
// the document's sequence style entries, and leaves the overlay controller reporting an overlay.
TEST_F(DocumentSequence, AnOutlineThatCannotBuildKeepsTheDrawingAndItsLooks)
{
    DIDizeZoziDocument *document = sequenceDocument();
    ASSERT_NE(document, nullptr);
    document->drawing()->sequenceStyleDic().insert("kept", "look");
    document->sequenceDiagramController()->addMessage();
    build(*document);
    EXPECT_TRUE(layer(*document)->objects().isEmpty());
    EXPECT_TRUE(document->drawing()->sequenceStyleDic().contains("kept"));
    EXPECT_TRUE(document->overlayController()->isOverlay());
}

// The outline is saved with the drawing even if it was never built. Reopening gives back the same
// dictionary, titles and row count.
TEST_F(DocumentSequence, TheOutlineComesBackWithTheDrawing)
{
    DIDizeZoziDocument *document = sequenceDocument();
    ASSERT_NE(document, nullptr);
    callAndResponse(*document);
    QntSequenceDiagramController &c = *document->sequenceDiagramController();
    const QVariantMap outline = c.sequenceDictionary();
    QTemporaryDir dir;
    const QString path = dir.filePath("Sequence.quintora");
    // Saved without a build: the outline is in the drawing all the same.
    ASSERT_TRUE(document->saveToPath(path));
    controller().removeDocument(document);
    delete document;

    QString error;
    auto *reopened = qobject_cast<DIDizeZoziDocument *>(
        controller().openDocumentWithContentsOfURL(path, true, &error));
    ASSERT_NE(reopened, nullptr) << error.toStdString();
    QntSequenceDiagramController &again = *reopened->sequenceDiagramController();
    EXPECT_EQ(again.sequenceDictionary(), outline);
    EXPECT_EQ(again.timelineTitle(3), "Client");
    EXPECT_EQ(again.timelineTitle(4), "Server");
    EXPECT_EQ(again.rowCount(), 2);
}

// PopUpChoice answers the pop-up with the named item when it opens. The pop-up is a separate menu
// with the same title and actions as the document's size menu.
TEST_F(DocumentSequence, SizeButtonPopsTheSizesUpOverItselfAndWaitsForTheChoice)
{
    DIDizeZoziDocument *document = sequenceDocument();
    ASSERT_NE(document, nullptr);
    QMenu *sizes = document->fontSizeMenu();
    {
        qnt::test::PopUpChoice choice(QStringLiteral("24"));
        document->fontSizeMenuButton()->click();
        ASSERT_TRUE(choice.opened());
        EXPECT_NE(choice.menu(), sizes);
        EXPECT_EQ(choice.title(), sizes->title());
        EXPECT_EQ(choice.actions(), sizes->actions());
        // No action in the pop-up may remain active after the choice.
        EXPECT_FALSE(choice.anyActive());
        EXPECT_EQ(document->fontSizeTextField()->text(), "24");
    }
    // Dismissing the sizes leaves the field as it was.
    qnt::test::PopUpChoice dismissed(QStringLiteral("no such size"));
    document->fontSizeMenuButton()->click();
    EXPECT_TRUE(dismissed.opened());
    EXPECT_EQ(document->fontSizeTextField()->text(), "24");
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QntSeqFontSizeKey), 14);
}

// Font family and typed sizes are written to the user defaults. A size picked from the menu
// changes only its own window's field.
TEST_F(DocumentSequence, FontChoicesGoToTheDefaultsAndMenuSizesStayInTheirWindow)
{
    DIDizeZoziDocument *first = sequenceDocument();
    DIDizeZoziDocument *second = sequenceDocument();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(first->fontName(), "Helvetica");
    EXPECT_EQ(first->fontSize(), 14);

    first->fontFamilyAction("DejaVu Serif");
    EXPECT_EQ(defaults.stringForKey(QntSeqFontNameKey), "DejaVu Serif");
    EXPECT_EQ(first->fontName(), "DejaVu Serif");

    // Item 3 of the menu. Whatever its text, it must appear only in the first window's field,
    // while the second field and the default size stay at 14.
    QAction *size = first->fontSizeMenu()->actions().at(3);
    size->trigger();
    EXPECT_EQ(first->fontSizeTextField()->text(), size->text());
    EXPECT_EQ(second->fontSizeTextField()->text(), "14");
    EXPECT_EQ(defaults.integerForKey(QntSeqFontSizeKey), 14);

    first->fontSizeTextField()->setText("22");
    // Typing a size and running the field's action is what writes it to the defaults: "22" gives
    // 22.
    first->fontSizeTextFieldAction();
    EXPECT_EQ(defaults.integerForKey(QntSeqFontSizeKey), 22);
    // The width is read from the field's leading digits, so "200px" gives 200. Text with no
    // digits, such as "wide", gives 0.
    first->sequenceParameterField(QntSeqMinEntityWidthKey)->setText("200px");
    EXPECT_EQ(first->entityWidth(), 200);
    first->sequenceParameterField(QntSeqMinEntityWidthKey)->setText("wide");
    EXPECT_EQ(first->entityWidth(), 0);
}

// Moving a participant's header drags the line and message ends attached to it, and a rebuild puts
// everything back at its built place.
TEST_F(DocumentSequence, AMovedParticipantCarriesItsLinesAndARebuildLaysThemOutAfresh)
{
    DIDizeZoziDocument *document = sequenceDocument();
    ASSERT_NE(document, nullptr);
    callAndResponse(*document);
    build(*document);
    const QStringList t = document->sequenceDiagramController()->timelineIdentifiersOrdered();
    const auto header = [&](const QString &timeline) -> VRObjectRef {
        for (const VRObjectRef &o : layer(*document)->objects())
            if (o->stringForKey("SEQUENCE_DIAGRAM_ELEMENT_ID") == timeline + "-TIMELINE_HEADER")
                return o;
        return nullptr;
    };
    const auto ends = [](const std::shared_ptr<QntConnector> &c) {
        return std::make_pair(c->startEndPoint()->location(), c->endEndPoint()->location());
    };
    const VRObjectRef client = header(t[0]);
    ASSERT_NE(client, nullptr);
    auto call = tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", idOf(*document, 0));
    auto reply = tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", idOf(*document, 1));
    auto line = tagged(*document, "SEQUENCE_DIAGRAM_TIMELINE_ID", t[0]);
    ASSERT_NE(call, nullptr);
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(line, nullptr);
    const auto callBuilt = ends(call);
    const auto replyBuilt = ends(reply);
    const auto lineBuilt = ends(line);
    const QRectF clientBuilt = client->bounds();

    // The client header is moved 60 to the left. The client's line moves with both ends, the call
    // only at its start on the client, and the reply only at its end on the client. The call's end
    // on the server stays where it was.
    const QPointF delta(-60, 0);
    client->moveBy(delta);
    EXPECT_EQ(ends(line).first, lineBuilt.first + delta);
    EXPECT_EQ(ends(line).second, lineBuilt.second + delta);
    EXPECT_EQ(ends(call).first, callBuilt.first + delta);
    EXPECT_EQ(ends(call).second, callBuilt.second);
    EXPECT_EQ(ends(reply).second, replyBuilt.second + delta);

    // Built again, the diagram is laid out as at first.
    build(*document);
    EXPECT_EQ(header(t[0])->bounds(), clientBuilt);
    EXPECT_EQ(ends(tagged(*document, "SEQUENCE_DIAGRAM_CONNECTOR_ID", idOf(*document, 0))),
              callBuilt);
    EXPECT_EQ(ends(tagged(*document, "SEQUENCE_DIAGRAM_TIMELINE_ID", t[0])), lineBuilt);
}
