/*
 * Shows four check boxes, each tied to a process-wide drawing setting held by the framework
 * classes. The constructor builds the boxes, connects each click to an action method and then
 * loads the boxes from the current values through awakeFromNib. Each action writes its setting
 * from the box's checked state. The size-info switch is shared with the preferences window: both
 * change it through the static setDisplaysSizeInfoWhenDragging, whose notification makes every box
 * showing it reread the value. Only the storage choice is written to user defaults here.
 */
#include "app/panels/DIDizeZoziPrefsController.h"

#include "app/window/DIDizeZoziDocument.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QVBoxLayout>

const QString DIDizeZoziPrefsController::kSizeInfoSwitchDidChangeNotification =
    QStringLiteral("QntSizeInfoSwitchDidChange");

void DIDizeZoziPrefsController::setDisplaysSizeInfoWhenDragging(bool displays)
{
    // Setting the value it already has returns before posting, so observers hear only real
    // changes.
    if (displays == VRDrawableObject::displaysSizeInfoWhenDragging())
        return;
    VRDrawableObject::setDisplaysSizeInfoWhenDragging(displays);
    // Posted with no object. This dialog and the preferences window both observe it and reread the
    // value.
    NotificationCenter::defaultCenter().post(kSizeInfoSwitchDidChangeNotification);
}

DIDizeZoziPrefsController::DIDizeZoziPrefsController(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Drawing Switches"));
    mQualityThrottlingCheckbox = new QCheckBox(tr("Draw with lower quality while dragging"));
    mUndoSelectionsCheckbox = new QCheckBox(tr("Selection changes can be undone"));
    mStorageTypeCheckbox = new QCheckBox(tr("Index objects for large drawings"));
    _displaysSizeInfoWhenDraggingCheckbox =
        new QCheckBox(tr("Show size and position while dragging"));
    auto *layout = new QVBoxLayout(this);
    for (QCheckBox *box : {mQualityThrottlingCheckbox, mUndoSelectionsCheckbox,
                           mStorageTypeCheckbox, _displaysSizeInfoWhenDraggingCheckbox})
        layout->addWidget(box);
    connect(mQualityThrottlingCheckbox, &QCheckBox::clicked, this,
            [this] { qualityThrottlingAction(); });
    connect(mUndoSelectionsCheckbox, &QCheckBox::clicked, this,
            [this] { undoableSelectionAction(); });
    connect(mStorageTypeCheckbox, &QCheckBox::clicked, this, [this] { setStorageTypeAction(); });
    connect(_displaysSizeInfoWhenDraggingCheckbox, &QCheckBox::clicked, this,
            [this] { displaysSizeInfoWhenDraggingAction(); });
    // The switch is also in the preferences: the box follows it from there.
    m_sizeInfoObserver = NotificationCenter::defaultCenter().addObserver(
        kSizeInfoSwitchDidChangeNotification, nullptr, [this](const Notification &) {
            // setChecked does not emit clicked, so following the notification never runs the
            // action again and cannot loop.
            _displaysSizeInfoWhenDraggingCheckbox->setChecked(
                VRDrawableObject::displaysSizeInfoWhenDragging());
        });
    // Loaded once here; showDrawingSwitches in the app delegate calls it again on each opening,
    // because the values can change while the dialog is hidden.
    awakeFromNib();
}

void DIDizeZoziPrefsController::awakeFromNib()
{
    mQualityThrottlingCheckbox->setChecked(DIDizeZoziDocument::defaultQualityModulation());
    mUndoSelectionsCheckbox->setChecked(VRObjectDrawingLayer::defaultSelectionChangesAreUndoable());
    // The box shows the storage kind in force, so that it never claims a state that is not the real
    // one.
    mStorageTypeCheckbox->setChecked(&VRObjectOwnerLayer::storageClass()
                                     == &VRBSPObjectStorage::staticClass());
    _displaysSizeInfoWhenDraggingCheckbox->setChecked(
        VRDrawableObject::displaysSizeInfoWhenDragging());
}

void DIDizeZoziPrefsController::qualityThrottlingAction()
{
    // Only the document class's static changes here; applicationWillTerminate writes this flag to
    // user defaults on the way out.
    DIDizeZoziDocument::setDefaultQualityModulation(mQualityThrottlingCheckbox->isChecked());
}

void DIDizeZoziPrefsController::undoableSelectionAction()
{
    VRObjectDrawingLayer::setDefaultSelectionChangesAreUndoable(
        mUndoSelectionsCheckbox->isChecked());
}

void DIDizeZoziPrefsController::setStorageTypeAction()
{
    // Checked selects the BSP storage class and unchecked the linear one; awakeFromNib compares
    // the class in force against the BSP one by address to set the box.
    VRObjectOwnerLayer::setStorageClass(mStorageTypeCheckbox->isChecked()
                                            ? VRBSPObjectStorage::staticClass()
                                            : VRLinearObjectStorage::staticClass());
    // The class name is written back from storageClass() rather than from the box, so the stored
    // name is always the class actually set.
    UserDefaults::standardUserDefaults().setObject(VRObjectOwnerLayer::storageClass().className(),
                                                   kVRObjectStorageClassKey);
}

void DIDizeZoziPrefsController::displaysSizeInfoWhenDraggingAction()
{
    setDisplaysSizeInfoWhenDragging(_displaysSizeInfoWhenDraggingCheckbox->isChecked());
}
