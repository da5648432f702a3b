/*
 * Exercises the preferences window controller against the shared user defaults store, the global
 * drawing tools and, where a drawing is passed, a live VRDrawing with its grid layer and undo
 * manager. Each test builds a controller, drives its widgets or calls its action methods directly
 * as the window's signals would, then reads back the stored defaults, posted notifications and
 * drawing values. The fixture registers the app's defaults once and removes every key the tests
 * touch before and after each test, so values left by one test cannot leak into the next.
 * Distances on drawings are checked in points, where one centimetre is about 28.346 points and one
 * inch is 72.
 */
#include "app/panels/QntPreferenceController.h"

#include "app/common/QntConstants.h"
#include "app/common/QntUtils.h"
#include "app/panels/DIDizeZoziPrefsController.h"
#include "app/panels/SRRecorderControl.h"
#include "app/panels/SUUpdater.h"
#include "framework/base/VRConstants.h"
#include "framework/base/VRNumberFormat.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRGridLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/VRDrawingTool.h"
#include "inspectors/QntColorWell.h"
#include "platform/KeyedArchiver.h"
#include "platform/UserDefaults.h"
#include "common/ScopeExit.h"
#include "common/SharedStateKeepers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// The tests and the controller under test read and write this one shared store, which is why the
// fixture clears keys rather than making a fresh store.
UserDefaults &store()
{
    return UserDefaults::standardUserDefaults();
}

class Preferences : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Defaults are registered once per process; later SetUp calls only clear the keys the
        // tests set.
        static bool registered = false;
        if (!registered) {
            registerQntDefaults(store());
            registered = true;
        }
        forget();
    }
    void TearDown() override
    {
        forget();
        // The tools found by name are looked up again by later tests, so any code a test applied
        // is zeroed here rather than left on them.
        for (const auto &s : QntPreferenceController::shortcuts()) {
            if (VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(s.toolName))
                tool->setKeyCode(0);
        }
    }
    // Removes each shortcut key and every other key these tests set, including the update
    // checker's last check time and the saved default document.
    static void forget()
    {
        for (const auto &s : QntPreferenceController::shortcuts())
            store().removeObjectForKey(s.key);
        for (const QString &key :
             {kPreferencePane, QntShowScrollBarKey, QntPaletteBackgroundColorKey,
              QntShowBuiltInClipartKey, QntApplyDefaultsKey, kQntDefaultDocument,
              QntPaperSizePresetKey, QStringLiteral("SULastCheckTime"), QntElementScaleKey,
              QntShowStyleSchooserAfterStart})
            store().removeObjectForKey(key);
    }
    // Gives a new drawing the named units together with the standard points-per-unit factor for
    // them.
    static std::unique_ptr<VRDrawing> drawingIn(const QString &units)
    {
        auto drawing = std::make_unique<VRDrawing>();
        drawing->setDrawingUnits(units, VRDrawing::standardFactorForUnits(units));
        return drawing;
    }
};

TEST_F(Preferences, SwitchesAreStoredAndTheWatchedOnesPostedWithTheirValue)
{
    QntPreferenceController prefs(nullptr);
    struct Row {
        QString key;
        bool posted;
    };
    // Each row names a switch and whether clicking it must post a notification under the key's own
    // name, carrying the new value under "object".
    for (const Row &row :
         {Row{QntShowScrollBarKey, true}, Row{QntShowBuiltInClipartKey, true},
          Row{QntShowStyleSchooserAfterStart, false}, Row{QntApplyDefaultsKey, false}}) {
        SCOPED_TRACE(row.key.toStdString());
        QCheckBox *box = prefs.checkBox(row.key);
        ASSERT_TRUE(box);
        // The box must start in step with the store before it is clicked.
        EXPECT_EQ(box->isChecked(), store().boolForKey(row.key));
        QList<QVariant> posted;
        NotificationToken token = NotificationCenter::defaultCenter().addObserver(
            row.key, nullptr,
            [&](const Notification &n) { posted << n.userInfo.value(QStringLiteral("object")); });
        const bool was = box->isChecked();
        box->click();
        // A click flips the stored value and must also leave it reported as a persistent value,
        // not only one held in memory.
        EXPECT_EQ(store().boolForKey(row.key), !was);
        EXPECT_TRUE(store().hasPersistentValue(row.key));
        if (row.posted) {
            ASSERT_EQ(posted.size(), 1);
            EXPECT_EQ(posted.first().toBool(), !was);
        } else {
            EXPECT_TRUE(posted.isEmpty());
        }
    }

    // The palette colour: stored as archived data, posted as the colour itself.
    QVariant posted;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        QntPaletteBackgroundColorKey, nullptr,
        [&](const Notification &n) { posted = n.userInfo.value(QStringLiteral("object")); });
    // Emitting the well's signal, as a colour pick would, drives the controller without opening a
    // colour dialog.
    emit prefs.paletteBackgroundColorWell()->colorChanged(QColor(10, 20, 30));
    EXPECT_EQ(posted.value<QColor>(), QColor(10, 20, 30));
    EXPECT_EQ(KeyedArchiver::unarchiveColor(store().dataForKey(QntPaletteBackgroundColorKey)),
              QColor(10, 20, 30));

    // The element scale is kept in single precision.
    prefs.elementScaleSlider()->setValue(133);
    // 133 on the slider becomes 1.33 after a round trip through float, so the exact stored double
    // is double(1.33f), not 1.33.
    EXPECT_EQ(store().doubleForKey(QntElementScaleKey), double(1.33f));
}

// The first controller lives in its own block so it is gone before a restart is mimicked; the
// connector starts on code 8, and pressing K in the recorder must store 40 and set the tool's Qt
// key at once.
TEST_F(Preferences, ARecordedShortcutWorksAtOnceAndAfterARestartATakenOneIsRefused)
{
    VRDrawingTool *connector = VRDrawingTool::drawingToolWithName(kVRQntConnectorToolName);
    VRDrawingTool *zoom = VRDrawingTool::drawingToolWithName(kVRStandardZoomToolName);
    ASSERT_TRUE(connector && zoom);
    {
        QntPreferenceController prefs(nullptr);
        EXPECT_EQ(prefs.shortcutRecorder()->keyCode(), 8);
        prefs.shortcutRecorder()->setFocus();
        // The recorder is focused and clicked before the key press so that the press reaches it.
        QTest::mouseClick(prefs.shortcutRecorder(), Qt::LeftButton);
        QTest::keyClick(prefs.shortcutRecorder(), Qt::Key_K);
        EXPECT_EQ(store().integerForKey("kQntConnectorToolShortcutKeyCode"), 40);
        EXPECT_EQ(connector->qtKey(), int(Qt::Key_K));

        // Z belongs to zoom in: refused, with a message, nothing stored.
        EXPECT_FALSE(prefs.shortcutRecorderKeyComboDidChange(6));
        EXPECT_TRUE(prefs.shortcutMessage()->text().contains("Zoom in"));
        EXPECT_EQ(store().integerForKey("kQntConnectorToolShortcutKeyCode"), 40);
        EXPECT_EQ(prefs.shortcutRecorder()->keyCode(), 40);

        // The text editor's key is stored only.
        prefs.toolNamePopupButton()->setCurrentIndex(prefs.toolNamePopupButton()->findData(17));
        prefs.toolNamePopupButtonAction();
        EXPECT_EQ(prefs.shortcutRecorder()->keyCode(), 17);
        EXPECT_TRUE(prefs.shortcutRecorderKeyComboDidChange(37));
        EXPECT_EQ(store().integerForKey("kQntTextEditorShortcutKeyCode"), 37);
    }
    // A new run: the tools start without codes and get the stored ones at launch.
    connector->setKeyCode(0);
    store().reload();
    QntPreferenceController::applyStoredShortcuts();
    EXPECT_EQ(connector->keyCode(), 40);
    EXPECT_EQ(zoom->keyCode(), 6);

    QntPreferenceController prefs(nullptr);
    // Restoring defaults removes every shortcut key from the store and puts the connector, the
    // popup's selection and the recorder back on 8.
    prefs.restoreDefaultShortcutsButtonAction();
    for (const auto &s : QntPreferenceController::shortcuts())
        EXPECT_FALSE(store().objectForKey(s.key).isValid()) << s.key.toStdString();
    EXPECT_EQ(connector->keyCode(), 8);
    EXPECT_EQ(prefs.toolNamePopupButton()->currentData().toInt(), 8);
    EXPECT_EQ(prefs.shortcutRecorder()->keyCode(), 8);
}

TEST_F(Preferences, PanesStartOnGeneralAndTheChosenOneIsKept)
{
    // An unknown stored pane name falls back to the General pane; picking Update through its
    // action retitles the window and stores the new pane id.
    store().setObject(QStringLiteral("Nonsense"), kPreferencePane);
    {
        QntPreferenceController prefs(nullptr);
        EXPECT_EQ(prefs.selectedPane(), "PreferenceGeneral");
        EXPECT_EQ(prefs.windowTitle(), "General");
        prefs.findChild<QAction *>("PreferenceUpdate")->trigger();
        EXPECT_EQ(prefs.windowTitle(), "Update");
        EXPECT_EQ(store().stringForKey(kPreferencePane), "PreferenceUpdate");
    }
    // A second controller opens on the stored pane, and without a drawing the Units controls are
    // not visible.
    QntPreferenceController again(nullptr);
    EXPECT_EQ(again.selectedPane(), "PreferenceUpdate");
    EXPECT_FALSE(again.unitsPaneControls()->isVisibleTo(&again)); // no drawing
}

TEST_F(Preferences, UnitsSizesAndMarginsReachTheDrawingLive)
{
    // The grid span is set to 1 inch first, so after the Small preset switches units to
    // Centimetres the field must show 2.54 in the locale's two-decimal form.
    auto drawing = drawingIn("Inches");
    QntPreferenceController prefs(drawing.get());
    ASSERT_TRUE(drawing->gridLayer());
    prefs.gridSpanTextField()->setText("1");
    prefs.gridSpanAction();

    prefs.sizesComboBox()->setCurrentText("Small");
    prefs.sizesPresetComboBoxAction();
    // Small comes to 594.992 by 841.890 points.
    EXPECT_EQ(drawing->drawingUnits(), "Centimetres");
    EXPECT_NEAR(drawing->drawingSize().width(), 594.992, 0.001);
    EXPECT_NEAR(drawing->drawingSize().height(), 841.890, 0.001);
    EXPECT_EQ(prefs.gridSpanTextField()->text(), QLocale().toString(2.54, 'f', 2));
    EXPECT_EQ(store().stringForKey(QntPaperSizePresetKey), "Small");

    prefs.leftMarginTextField()->setText("1");
    prefs.topMarginTextField()->setText("2");
    prefs.rightMarginTextField()->setText("3");
    prefs.bottomMarginTextField()->setText("4");
    // Margins typed in centimetres reach the drawing in points: 1, 2, 3 and 4 cm give 28.346,
    // 56.693, 85.039 and 113.386.
    prefs.marginsAction();
    EXPECT_NEAR(drawing->leftMargin(), 28.346, 0.001);
    EXPECT_NEAR(drawing->topMargin(), 56.693, 0.001);
    EXPECT_NEAR(drawing->rightMargin(), 85.039, 0.001);
    EXPECT_NEAR(drawing->bottomMargin(), 113.386, 0.001);

    // Typing marks the size as "Other"; a width that is not a length is refused.
    QTest::keyClicks(prefs.widthTextField(), "x");
    EXPECT_EQ(prefs.sizesComboBox()->currentText(), "Other");
    // A negative width is refused: the drawing keeps 594.992 points and the units message is
    // filled in.
    prefs.widthTextField()->setText("-3");
    prefs.widthHeightAction();
    EXPECT_NEAR(drawing->drawingSize().width(), 594.992, 0.001);
    EXPECT_FALSE(prefs.unitsMessage()->text().isEmpty());
    // A factor of 0 is refused the same way, leaving the centimetre factor of 28.346456692913
    // points.
    prefs.conversionFactorTextField()->setText("0");
    prefs.conversionFactorAction();
    EXPECT_NEAR(drawing->unitToPointsConversionFactor(), 28.346456692913, 1e-9);

    // A kilometre is a thousand metres.
    prefs.unitsComboBox()->setCurrentText("Kilometres");
    prefs.unitsComboBoxAction();
    EXPECT_DOUBLE_EQ(drawing->unitToPointsConversionFactor(), 2834645.6692913);
    EXPECT_EQ(prefs.unitsComboBox()->count(), 7);
    EXPECT_EQ(prefs.sizesComboBox()->count(), 7);

    // Grid off and on again.
    prefs.showGrid(0);
    EXPECT_FALSE(drawing->gridLayer()->isVisible());
    prefs.showGrid(1);
    EXPECT_TRUE(drawing->gridLayer()->isVisible());
}

TEST_F(Preferences, AChosenSizeIsUndoneAsOneDrawingSizeStep)
{
    // In every case the drawing already has the preset's size in points, so only units and grid
    // move, yet the change must still be undone as a single named step.
    const struct {
        const char *units;
        QSizeF size; // points
        const char *preset;
    } cases[] = {
        // Only the units and the grid change: the drawing already has that size.
        {"Inches", QSizeF(594.992, 841.89), "Small"},
        {"Centimetres", QSizeF(1685.197, 1191.969), "Medium landscape"},
        {"Inches", QSizeF(1685.197, 1191.969), "Imageable part of printer paper"},
    };
    for (const auto &c : cases) {
        auto drawing = drawingIn(c.units);
        drawing->setDrawingSize(c.size);
        VRUndoManager *undo = drawing->undoManager();
        // Open groups are closed and all actions dropped so that the preset's step is the only one
        // on the stack afterwards.
        undo->closeOpenGroups();
        undo->removeAllActions();
        QntPreferenceController prefs(drawing.get());
        prefs.sizesComboBox()->setCurrentText(c.preset);
        prefs.sizesPresetComboBoxAction();
        // Groups are closed again before the stack is read so the preset's changes count as one
        // finished step.
        undo->closeOpenGroups();
        EXPECT_EQ(undo->undoActionName(), "Change Drawing Size") << c.preset;
        EXPECT_EQ(undo->undoStack().size(), 1) << c.preset;
        // One undo must bring back both the old units and the old size.
        undo->undo();
        EXPECT_EQ(drawing->drawingUnits(), c.units) << c.preset;
        EXPECT_EQ(drawing->drawingSize(), c.size) << c.preset;
    }
}

TEST_F(Preferences, ThePointsPerUnitShowWholeInTheirField)
{
    auto drawing = drawingIn("Centimetres");
    QntPreferenceController prefs(drawing.get());
    QLineEdit *field = prefs.conversionFactorTextField();
    // Each units choice must show its factor as vrFormattedNumber with 6 gives it, from 1 for
    // Pixels up to 2834645.669291 for Kilometres.
    const struct {
        const char *units;
        double factor;
    } cases[] = {
        {"Centimetres", 28.346457},
        {"Millimetres", 2.834646},
        {"Kilometres", 2834645.669291},
        {"Inches", 72},
        {"Pixels", 1},
    };
    for (const auto &c : cases) {
        prefs.unitsComboBox()->setCurrentText(c.units);
        prefs.unitsComboBoxAction();
        EXPECT_EQ(field->text(), vrFormattedNumber(c.factor, 6)) << c.units;
        // The whole number is in sight, beside the field's frame and margins, however narrow
        // the window.
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->minimumWidth() - 10)
            << c.units << " " << field->text().toStdString();
        // The cursor at 0 keeps the start of the number in view.
        EXPECT_EQ(field->cursorPosition(), 0) << c.units;
    }
}

TEST_F(Preferences, ConfirmingAFieldUnchangedOrAfterARefusalLeavesTheDrawingExact)
{
    // Values that the fields can only show rounded.
    auto drawing = drawingIn("Centimetres");
    // A size and margins that the fields can only show rounded, and a span of 0.12345 that is
    // shown as 0.123 once the dialog is prepared again.
    drawing->setDrawingSize(QSizeF(595, 842));
    drawing->setMarginsLeft(34.7, 29.1, 34.75, 29.15);
    QntPreferenceController prefs(drawing.get());
    prefs.gridSpanTextField()->setText("0.12345");
    prefs.gridSpanAction();
    // prepareDialogWithDrawing refills the fields from the drawing, so they now hold rounded text.
    prefs.prepareDialogWithDrawing(drawing.get());
    ASSERT_EQ(prefs.gridSpanTextField()->text(), QLocale().toString(0.123, 'f', 3));

    // Equal up to the last bits that converting units back and forth may touch.
    struct Snapshot {
        std::vector<double> values;
        // Compares each value within 1e-9, since converting between units and points can move the
        // last bits; both snapshots hold the same eight values.
        bool operator==(const Snapshot &other) const
        {
            for (size_t i = 0; i < values.size(); ++i)
                if (std::abs(values[i] - other.values[i]) > 1e-9)
                    return false;
            return true;
        }
    };
    const auto snapshot = [&] {
        return Snapshot{{drawing->drawingSize().width(), drawing->drawingSize().height(),
                         drawing->leftMargin(), drawing->topMargin(), drawing->rightMargin(),
                         drawing->bottomMargin(), drawing->unitToPointsConversionFactor(),
                         drawing->gridLayer()->spanDistance()}};
    };
    // The values before any field is confirmed, with an empty undo stack to go with them.
    const Snapshot before = snapshot();
    drawing->undoManager()->closeOpenGroups();
    drawing->undoManager()->removeAllActions();
    for (QLineEdit *field :
         {prefs.widthTextField(), prefs.heightTextField(), prefs.leftMarginTextField(),
          prefs.topMarginTextField(), prefs.rightMarginTextField(), prefs.bottomMarginTextField(),
          prefs.conversionFactorTextField(), prefs.gridSpanTextField()}) {
        // Confirming an untouched field must neither write its rounded text back to the drawing
        // nor leave an undo step.
        emit field->editingFinished(); // Return in the untouched field
        EXPECT_TRUE(snapshot() == before) << field->objectName().toStdString();
        drawing->undoManager()->closeOpenGroups();
        EXPECT_FALSE(drawing->undoManager()->canUndo()) << field->objectName().toStdString();
    }

    // A refused factor shows the one in force; leaving the field then changes nothing either.
    prefs.conversionFactorTextField()->setText("0");
    emit prefs.conversionFactorTextField()->editingFinished();
    EXPECT_FALSE(prefs.unitsMessage()->text().isEmpty());
    emit prefs.conversionFactorTextField()->editingFinished();
    EXPECT_TRUE(snapshot() == before);

    // A typed value is still taken as typed.
    prefs.widthTextField()->setText("20");
    emit prefs.widthTextField()->editingFinished();
    // 20 typed in centimetres is taken exactly, 20 × 28.346456692913 ≈ 566.929 points, while the
    // height stays at its unrounded 842.
    EXPECT_DOUBLE_EQ(drawing->drawingSize().width(), 20 * 28.346456692913);
    EXPECT_NEAR(drawing->drawingSize().height(), 842, 1e-9);
}

TEST_F(Preferences, FactoryDefaultsOnAnInchDrawingAndSavedDefaultsOnNewDocumentsWhenAsked)
{
    auto drawing = drawingIn("Inches");
    QntPreferenceController prefs(drawing.get());
    // With 2 the factory values go onto the inch drawing: centimetres, 1685.197 by 1191.968
    // points, margins of 1.225 and 1.025 cm, white paper, 5 divisions, 10 majors and 2 ruler
    // steps; no default document is stored.
    prefs.saveAsDefaults(2);
    EXPECT_EQ(drawing->drawingUnits(), "Centimetres");
    EXPECT_DOUBLE_EQ(drawing->unitToPointsConversionFactor(), 28.346456692913);
    EXPECT_NEAR(drawing->drawingSize().width(), 1685.197, 0.001);
    EXPECT_NEAR(drawing->drawingSize().height(), 1191.968, 0.001);
    EXPECT_NEAR(drawing->leftMargin(), 1.225 * 28.346456692913, 0.001);
    EXPECT_NEAR(drawing->topMargin(), 1.025 * 28.346456692913, 0.001);
    EXPECT_EQ(drawing->paperColour(), QColor(Qt::white));
    VRGridLayer *grid = drawing->gridLayer();
    EXPECT_EQ(grid->divisions(), 5);
    EXPECT_EQ(grid->majors(), 10);
    EXPECT_EQ(grid->rulerSteps(), 2);
    EXPECT_FALSE(grid->shouldDrawToPrinter());
    EXPECT_TRUE(grid->isVisible());
    EXPECT_FALSE(store().objectForKey(kQntDefaultDocument).isValid());

    // Saved: 3 divisions, grid hidden.
    prefs.gridDivsSpin()->setValue(3);
    prefs.showGridCheckbox()->setChecked(false);
    prefs.setShowGridAction();
    prefs.saveAsDefaults(0);
    ASSERT_TRUE(store().objectForKey(kQntDefaultDocument).isValid());

    struct Row {
        bool apply;
        int divisions;
        bool gridVisible;
    };
    // A new document is announced by posting the creation notification; with the apply switch on
    // it takes the saved 3 divisions and hidden grid, with it off it keeps 5 and a visible grid.
    for (const Row &row : {Row{true, 3, false}, Row{false, 5, true}}) {
        SCOPED_TRACE(row.apply);
        store().setBool(row.apply, QntApplyDefaultsKey);
        VRDrawingDocument document;
        document.setDrawing(std::make_unique<VRDrawing>());
        NotificationCenter::defaultCenter().post(
            QStringLiteral("kQntNewDocumentCreatedNotification"), &document,
            {{QStringLiteral("object"), QVariant::fromValue<QObject *>(&document)}});
        EXPECT_EQ(document.drawing()->gridLayer()->divisions(), row.divisions);
        EXPECT_EQ(document.drawing()->gridLayer()->isVisible(), row.gridVisible);
    }
    // saveAsDefaults(1) removes the stored default document again.
    prefs.saveAsDefaults(1);
    EXPECT_FALSE(store().objectForKey(kQntDefaultDocument).isValid());
}

TEST_F(Preferences, CheckingForUpdatesRecordsTheDateAndSaysHowUpdatesCome)
{
    QntPreferenceController prefs(nullptr);
    QStringList said;
    // The alert hook captures the local list by reference, so it is cleared right after the check
    // to keep later alerts from reaching a list that no longer exists.
    SUUpdater::sharedUpdater().setAlert([&](const QString &text) { said << text; });
    prefs.checkForUpdatesAction();
    SUUpdater::sharedUpdater().setAlert({});
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first(), SUUpdater::checkResultText());
    // The check must record a valid date, and the pane must stop showing Never.
    EXPECT_TRUE(SUUpdater::sharedUpdater().lastUpdateCheckDate().isValid());
    EXPECT_NE(prefs.lastUpdateCheckDate()->text(), "Never");
}

// The size shown while dragging is held by the drawing framework and switched here and in
// Window ▸ Drawing Switches: each box shows it as it is, whichever changed it.
TEST_F(Preferences, TheSizeWhileDraggingBoxShowsTheSwitchAsItIs)
{
    // The guard's lambda switches the global setting off again however the test ends, since the
    // setting is held by the drawing framework, not by either controller.
    const qnt::test::UserDefaultsKeeper defaults;
    const qnt::test::ScopeExit off(
        [] { VRDrawableObject::setDisplaysSizeInfoWhenDragging(false); });
    VRDrawableObject::setDisplaysSizeInfoWhenDragging(false);
    QntPreferenceController prefs(nullptr);
    // Two views of the same global switch: a click in either must flip the global and the other
    // box.
    DIDizeZoziPrefsController switches;
    QCheckBox *here = prefs.findChild<QCheckBox *>("displayDragInfoButton");
    QCheckBox *there = switches.displaysSizeInfoWhenDraggingCheckbox();
    ASSERT_TRUE(here && there);
    EXPECT_FALSE(here->isChecked());

    there->click();
    EXPECT_TRUE(VRDrawableObject::displaysSizeInfoWhenDragging());
    EXPECT_TRUE(here->isChecked());
    here->click();
    EXPECT_FALSE(VRDrawableObject::displaysSizeInfoWhenDragging());
    EXPECT_FALSE(there->isChecked());

    // Changed by anything else while the window was away: shown as it is when it comes back.
    VRDrawableObject::setDisplaysSizeInfoWhenDragging(true);
    // showWindow must read the switch again, so a change made while the window was hidden is
    // shown.
    prefs.showWindow();
    EXPECT_TRUE(here->isChecked());
    prefs.hide();
}

// Each pane gives the window its own height; the window stays where it is, one width for all.
TEST_F(Preferences, TheWindowKeepsItsPlaceAndTakesEachPanesHeight)
{
    const qnt::test::UserDefaultsKeeper defaults;
    QntPreferenceController prefs(nullptr);
    // The window must be exposed before its place and width are taken as the reference.
    prefs.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prefs));
    const QPoint place = prefs.geometry().topLeft();
    const int width = prefs.width();
    const int toolbar = prefs.findChild<QToolBar *>()->sizeHint().height();
    std::map<QString, int> heights;
    // Update and General are each visited twice, so that returning to a pane after a taller or
    // shorter one is checked as well as the first visit.
    for (const char *id : {"PreferenceUpdate", "PreferenceUnits", "PreferenceGeneral",
                           "PreferenceUpdate", "PreferenceGeneral"}) {
        SCOPED_TRACE(id);
        prefs.findChild<QAction *>(id)->trigger();
        QApplication::processEvents();
        // The pane widget for each toolbar action is found by its object name.
        const QString name = QString(id) == "PreferenceUpdate"  ? "updatePane"
                             : QString(id) == "PreferenceUnits" ? "unitsPane"
                                                                : "generalPane";
        QWidget *pane = prefs.findChild<QWidget *>(name);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(prefs.geometry().topLeft(), place);
        EXPECT_EQ(prefs.width(), width);
        // The height is the pane's size hint plus the toolbar's, with the top-left corner and the
        // width held.
        EXPECT_EQ(prefs.height(), pane->sizeHint().height() + toolbar);
        heights[name] = prefs.height();
    }
    // The short Update pane is not given the General pane's height.
    EXPECT_LT(heights["updatePane"] * 2, heights["generalPane"]);
    prefs.hide();
}

} // namespace
