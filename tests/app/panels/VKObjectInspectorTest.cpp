/*
 * Tests the object inspector panel against a real drawing document. The fixture makes a document
 * in pixel units with zero margins, points the inspector base at it through the main-document
 * override, and then builds the inspector. Each test adds shapes to the active object layer and
 * changes the layer's selection, then reads back the inspector's tab, fields and metadata table;
 * most tests make no explicit refresh call. Field edits go through the type helper so that the
 * inspector sees a modified field. Undo results are read only after closing open undo groups.
 */
#include "app/panels/VKObjectInspector.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/base/VRConstants.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Holds the warnings and worse caught while keepMessage is the installed handler; the rename test
// clears it before the edit and expects it to be empty afterwards.
QStringList g_messages;
void keepMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug and info output is dropped, so only warnings, criticals and fatals can fail the rename
    // test.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages << message;
}

class ObjectInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        document = std::make_unique<VRDrawingDocument>();
        // Pixels at factor 1.0 and zero margins keep the typed sizes equal to the object's own
        // sizes, so typing 80 gives a width of 80.0.
        drawing()->setDrawingUnits(QStringLiteral("Pixels"), 1.0);
        drawing()->setMarginsLeft(0, 0, 0, 0);
        layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        // Set before the inspector is made, so the inspector works on this document.
        VRInspectorBase::setMainDocumentOverride(document.get());
        inspector = std::make_unique<VKObjectInspector>();
        // Calls window() once so the panel's window exists before any test reads its fields.
        inspector->window();
    }
    void TearDown() override
    {
        // The inspector goes first, while the document it watches still exists; then the override
        // is cleared, and then the document is freed.
        inspector.reset();
        VRInspectorBase::setMainDocumentOverride(nullptr);
        document.reset();
    }
    VRDrawing *drawing() const { return document->drawing(); }
    // Adds a plain rectangle to the active object layer without selecting it; the rect is x, y,
    // width, height, so {10, 10, 40, 20} gives a 40 by 20 shape.
    VRObjectRef add(const QRectF &rect)
    {
        VRObjectRef shape = VRDrawableShape::shapeWithRect(rect);
        layer->addObject(shape);
        return shape;
    }
    // As a user types: the field counts as edited.
    void type(QLineEdit *field, const QString &text)
    {
        field->setText(text);
        // Without the modified flag, the end of editing changes nothing, as the rounded-location
        // case below checks.
        field->setModified(true);
        emit field->editingFinished();
    }

    std::unique_ptr<VRDrawingDocument> document;
    VRObjectDrawingLayer *layer = nullptr;
    std::unique_ptr<VKObjectInspector> inspector;
};

} // namespace

// One selected object shows the single-object tab, with one metadata row for its one entry; two
// show the multiple-selection tab with a count of 2 and no rows; none shows the no-selection tab.
// A plain ungrouped shape shows "none" for the style and "n/a" for the member count.
TEST_F(ObjectInspectorTest, SelectionPicksTheTab)
{
    const VRObjectRef a = add({10, 10, 40, 20});
    const VRObjectRef b = add({100, 10, 40, 20});
    a->setString(QStringLiteral("x"), QStringLiteral("note"));
    layer->exchangeSelectionWithObjectsFromArray({a});
    EXPECT_EQ(inspector->currentTab(), VKObjectInspector::SingleObjectTab);
    EXPECT_EQ(inspector->numberOfRows(), 1);
    EXPECT_EQ(inspector->styleNameField()->text(), QStringLiteral("none"));
    EXPECT_EQ(inspector->groupItemCountField()->text(), QStringLiteral("n/a"));
    layer->exchangeSelectionWithObjectsFromArray({a, b});
    EXPECT_EQ(inspector->currentTab(), VKObjectInspector::MultipleSelectionTab);
    EXPECT_EQ(inspector->multiItemCountField()->text(), QStringLiteral("2"));
    EXPECT_EQ(inspector->numberOfRows(), 0);
    layer->exchangeSelectionWithObjectsFromArray({});
    EXPECT_EQ(inspector->currentTab(), VKObjectInspector::NoSelectionTab);
}

// The member count is a group's the user made; an element (a note, built as a group of its
// parts) is one object to the user.
TEST_F(ObjectInspectorTest, GroupMembersAreCountedForGroupsOnly)
{
    auto contour = VRDrawableShape::shapeWithRect(QRectF(0, 0, 80, 50));
    contour->setID(QStringLiteral("contour"));
    // The element is built from the contour and then given a text shape, so it has group objects;
    // its member count must still read "n/a".
    auto note = QntElement::createWithObjects({contour}, QStringLiteral("note"), QSizeF(80, 50));
    note->addTextShape();
    ASSERT_FALSE(note->groupObjects().isEmpty());
    layer->addObject(note);
    layer->exchangeSelectionWithObjectsFromArray({note});
    EXPECT_EQ(inspector->groupItemCountField()->text(), QStringLiteral("n/a"));

    const VRObjectRef a = add({10, 100, 40, 20});
    const VRObjectRef b = add({100, 100, 40, 20});
    const VRObjectRef c = add({200, 100, 40, 20});
    layer->exchangeSelectionWithObjectsFromArray({a, b, c});
    // Grouping the three selected shapes leaves the new group as the single selection.
    document->group();
    ASSERT_TRUE(layer->singleSelection()->isMemberOf<VRShapeGroup>());
    // The group tab is updated directly with the new group before the member count of 3 is read.
    inspector->updateGroupTabWithObject(layer->singleSelection());
    EXPECT_EQ(inspector->groupItemCountField()->text(), QStringLiteral("3"));
}

// Each geometry edit must change the object and be undone as one named group. After the undo, the
// field shows the old value again: width 80 goes back to 40, and the field reads "40".
TEST_F(ObjectInspectorTest, GeometryEditsAreUndoableAndNamed)
{
    const VRObjectRef shape = add({10, 10, 40, 20});
    layer->exchangeSelectionWithObjectsFromArray({shape});
    VRUndoManager *undo = drawing()->undoManager();
    // Closes any group left over from the setup, so the next undo name belongs to the width edit
    // alone.
    undo->closeOpenGroups();

    type(inspector->widthField(), QStringLiteral("80"));
    EXPECT_DOUBLE_EQ(shape->size().width(), 80.0);
    undo->closeOpenGroups();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Set Object Size"));
    undo->undo();
    EXPECT_DOUBLE_EQ(shape->size().width(), 40.0);
    EXPECT_EQ(inspector->widthField()->text(), QStringLiteral("40"));

    type(inspector->locationXField(), QStringLiteral("200"));
    undo->closeOpenGroups();
    // Location X is typed in grid coordinates, so the expected x is the grid layer's mapping of
    // 200, not 200 itself.
    EXPECT_DOUBLE_EQ(shape->location().x(),
                     drawing()->gridLayer()->pointForGridLocation(QPointF(200, 0)).x());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Position Object"));

    type(inspector->angleField(), QStringLiteral("90"));
    undo->closeOpenGroups();
    // 90 typed in degrees is stored as pi / 2 radians.
    EXPECT_NEAR(shape->angle(), M_PI / 2, 1e-9);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Set Object Angle"));

    // Leaving a field that was not edited changes nothing, even where the shown value is rounded.
    shape->setLocation(QPointF(10.123456, 5));
    undo->closeOpenGroups();
    // The stack size is taken after closing groups, so any group made by leaving the field would
    // show up as a change in size.
    const int groups = int(undo->undoStack().size());
    emit inspector->locationXField()->editingFinished();
    undo->closeOpenGroups();
    EXPECT_DOUBLE_EQ(shape->location().x(), 10.123456);
    EXPECT_EQ(int(undo->undoStack().size()), groups);

    // Sizes without an area are refused and the field shows the size again.
    type(inspector->heightField(), QStringLiteral("-5"));
    EXPECT_DOUBLE_EQ(shape->size().height(), 20.0);
}

// All cases run in order on the same shape, so later cases depend on earlier accepted ones. Once x
// 9999900 is kept, a width of 400 reaches past the drawing. After a turn of 90 degrees the same
// width fits, and turning back to 0 is refused. A refused edit leaves no undo group, posts the
// too-far-out message, restores location, size and angle, and puts the object's own value back in
// the field.
TEST_F(ObjectInspectorTest, PlacesSizesAndAnglesThatWouldLeaveTheDrawingAreRefused)
{
    QString told;
    // Records the message of each refused-change notification the drawing posts; it is cleared
    // before every case, so a case with no refusal leaves it empty.
    const NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kVRDrawingRefusedChangeNotification, drawing(), [&told](const Notification &n) {
            told = n.userInfo.value(QStringLiteral("message")).toString();
        });
    // A long thin shape: turned upright it fits where it would not lie level.
    const double far = VRDrawing::kMaximumCoordinate;
    struct Case {
        // Accessor for the field a case types into, called on the live inspector.
        QLineEdit *(VKObjectInspector::*field)() const;
        const char *text;
        bool refused;
    };
    const Case cases[] = {
        {&VKObjectInspector::locationXField, "1e300", true},
        {&VKObjectInspector::locationXField, "20000000", true},
        {&VKObjectInspector::locationYField, "-10000001", true},
        {&VKObjectInspector::locationXField, "9999990", true}, // the right edge beyond
        {&VKObjectInspector::locationXField, "9999900", false},
        {&VKObjectInspector::widthField, "1e300", true},
        {&VKObjectInspector::widthField, "400", true}, // at 9999900 that reaches beyond
        {&VKObjectInspector::heightField, "20000001", true},
        {&VKObjectInspector::angleField, "90", false},
        {&VKObjectInspector::widthField, "400", false}, // upright it reaches down only
        {&VKObjectInspector::angleField, "0", true},
    };
    // A 200 by 10 shape: lying level, its long side runs along x, which is what makes its right
    // edge matter.
    const VRObjectRef shape = add({100, 100, 200, 10});
    layer->exchangeSelectionWithObjectsFromArray({shape});
    VRUndoManager *undo = drawing()->undoManager();
    for (const Case &c : cases) {
        undo->closeOpenGroups();
        // Each case starts with an empty undo stack, so canUndo afterwards tells whether that
        // case's edit alone was recorded.
        undo->removeAllActions();
        const VRDrawableObject::Geometry before = shape->saveGeometry();
        told.clear();
        QLineEdit *field = (inspector.get()->*c.field)();
        type(field, QString::fromLatin1(c.text));
        undo->closeOpenGroups();
        EXPECT_EQ(undo->canUndo(), !c.refused) << c.text;
        EXPECT_EQ(told.isEmpty(), !c.refused) << c.text;
        // Refused or not, the shape must still fit the drawing after every case.
        EXPECT_TRUE(shape->fitsTheDrawing()) << c.text;
        if (c.refused) {
            EXPECT_EQ(shape->location(), before.location) << c.text;
            EXPECT_EQ(shape->size(), before.size) << c.text;
            EXPECT_EQ(shape->angle(), before.angle) << c.text;
            EXPECT_EQ(told, VRDrawing::objectsTooFarOutMessage()) << c.text;
            // The field shows the object's own value again.
            EXPECT_NE(field->text(), QString::fromLatin1(c.text)) << c.text;
        }
    }
    // After all cases, the right edge still lies within the maximum coordinate.
    EXPECT_LE(shape->logicalBounds().right(), far);
}

// A locked shape disables the geometry fields and the metadata table, shows a lock icon and
// refuses editing row 0. A path keeps its location editable but not its angle or height.
TEST_F(ObjectInspectorTest, LockedObjectsAndPathsRefuseTheirEdits)
{
    const VRObjectRef shape = add({10, 10, 40, 20});
    shape->setLocked(true);
    layer->exchangeSelectionWithObjectsFromArray({shape});
    EXPECT_FALSE(inspector->locationXField()->isEnabled());
    EXPECT_FALSE(inspector->widthField()->isEnabled());
    EXPECT_FALSE(inspector->metaTableView()->isEnabled());
    EXPECT_FALSE(inspector->lockIconImageWell()->pixmap().isNull());
    EXPECT_FALSE(inspector->shouldEdit(0));

    auto path = std::make_shared<VRDrawablePath>();
    path->setLocation(QPointF(5, 5));
    layer->addObject(path);
    layer->exchangeSelectionWithObjectsFromArray({path});
    EXPECT_TRUE(inspector->locationXField()->isEnabled());
    EXPECT_FALSE(inspector->angleField()->isEnabled());
    EXPECT_FALSE(inspector->heightField()->isEnabled());
}

// Adds an integer entry and a string entry, whose placeholder keys start with "** change me ". It
// then sets the integer's value, renames its key, checks the entry's sorted row and the current
// cell, refuses a rename onto an existing key, and removes the entry.
TEST_F(ObjectInspectorTest, MetadataAddRenameAndRemove)
{
    const VRObjectRef shape = add({10, 10, 40, 20});
    layer->exchangeSelectionWithObjectsFromArray({shape});
    const int before = inspector->numberOfRows();
    inspector->addMetaItemAction(VKObjectInspector::IntegerType);
    inspector->addMetaItemAction(VKObjectInspector::StringType);
    ASSERT_EQ(inspector->numberOfRows(), before + 2);
    QStringList added;
    for (int row = 0; row < inspector->numberOfRows(); ++row)
        if (inspector->objectValue(0, row).toString().startsWith(QStringLiteral("** change me ")))
            added << inspector->objectValue(0, row).toString();
    ASSERT_EQ(added.size(), 2);

    // Rename the integer entry: the value follows and the row moves to its sorted place.
    const int row = int(std::find(added.begin(), added.end(), added.first()) - added.begin());
    Q_UNUSED(row);
    int integerRow = -1;
    // Integer entries hold their value as a LongLong, which is how the new integer row is told
    // apart from the string row.
    for (int r = 0; r < inspector->numberOfRows(); ++r)
        if (inspector->objectValue(1, r).typeId() == QMetaType::LongLong)
            integerRow = r;
    ASSERT_GE(integerRow, 0);
    // Column 1 is the value and column 0 the key; setting "42" as text stores the number 42.
    ASSERT_TRUE(inspector->setObjectValue(QStringLiteral("42"), 1, integerRow));
    const QString integerKey = inspector->objectValue(0, integerRow).toString();
    ASSERT_TRUE(inspector->setObjectValue(QStringLiteral("aaa count"), 0, integerRow));
    // Rows are kept in key order, so the renamed key's row is its index among the shape's sorted
    // keys.
    QStringList sorted = shape->userInfo().keys();
    std::sort(sorted.begin(), sorted.end());
    const int renamedRow = int(sorted.indexOf(QStringLiteral("aaa count")));
    EXPECT_EQ(inspector->objectValue(0, renamedRow).toString(), QStringLiteral("aaa count"));
    EXPECT_EQ(shape->metadataObjectForKey(QStringLiteral("aaa count")).toLongLong(), 42);
    EXPECT_FALSE(shape->hasMetadataForKey(integerKey));
    // The renamed entry's value is the current cell, wherever the entry moved.
    EXPECT_EQ(inspector->metaTableView()->currentRow(), renamedRow);
    EXPECT_EQ(inspector->metaTableView()->currentColumn(), 1);
    EXPECT_EQ(inspector->metaTableView()->item(renamedRow, 0)->text(), "aaa count");

    // A rename onto a key that exists is refused: nothing is overwritten.
    const QString other = inspector->objectValue(0, renamedRow == 0 ? 1 : 0).toString();
    EXPECT_FALSE(inspector->setObjectValue(other, 0, renamedRow));
    EXPECT_TRUE(shape->hasMetadataForKey(QStringLiteral("aaa count")));

    // Removal acts on the current row, so the renamed row is made current first.
    inspector->metaTableView()->setCurrentCell(renamedRow, 0);
    inspector->removeMetaItemAction();
    EXPECT_FALSE(shape->hasMetadataForKey(QStringLiteral("aaa count")));
}

// The shape's keys are "mmm" and "nnn", so "mmm" sorts first at row 0. The key is edited in place
// through the table's own editor and committed with Return. No warning may be logged, and once
// renamed to "zzz" the entry moves to row 1.
TEST_F(ObjectInspectorTest, RenamingAKeyInTheTableLogsNoWarning)
{
    const VRObjectRef shape = add({10, 10, 40, 20});
    shape->setString(QStringLiteral("v"), QStringLiteral("mmm"));
    shape->setString(QStringLiteral("w"), QStringLiteral("nnn"));
    layer->exchangeSelectionWithObjectsFromArray({shape});
    QTableWidget *table = inspector->metaTableView();
    // Shown so that the cell editor can take focus.
    table->window()->show();
    ASSERT_EQ(table->item(0, 0)->text(), QStringLiteral("mmm"));
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    // As the user does it: the key's cell edited in place and the edit ended with Return.
    table->setCurrentCell(0, 0);
    table->editItem(table->item(0, 0));
    // The editor is looked for first as the focus widget, then among the viewport's children.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor)
        editor = table->viewport()->findChild<QLineEdit *>();
    if (editor) {
        editor->setText(QStringLiteral("zzz"));
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &down);
    }
    // Two event passes, so that queued work from the commit also runs while warnings are still
    // being caught.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The earlier handler is put back before any assertion can end the test.
    qInstallMessageHandler(previous);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shape->hasMetadataForKey(QStringLiteral("zzz")));
    EXPECT_FALSE(shape->hasMetadataForKey(QStringLiteral("mmm")));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("zzz"));
    table->window()->hide();
}
