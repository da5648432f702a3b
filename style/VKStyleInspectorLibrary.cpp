// VKStyleInspector: the style itself: the library's styles in the pop-up menu, and sharing,
// naming, cloning and unlocking the style.

#include "style/VKStyleInspector.h"

#include "app/sheets/VKBasicDialogController.h"
#include "platform/MenuAdditions.h"

#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/QntPathDecorator.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRCIFilterRastGroup.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRFillPattern.h"
#include "framework/styles/VRHatching.h"
#include "framework/styles/VRImageAdornment.h"
#include "framework/styles/VRPathDecorator.h"
#include "framework/styles/VRQuartzBlendRastGroup.h"
#include "framework/styles/VRRastGroup.h"
#include "framework/styles/VRRoughStroke.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRStyleRegistry.h"
#include "framework/styles/VRTextAdornment.h"
#include "framework/styles/VRZigZagFill.h"
#include "framework/styles/VRZigZagStroke.h"
#include "framework/undo/VRUndoManager.h"
#include "style/VKDashEditor.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- library ---------------------------------------------------------------------------------

void VKStyleInspector::populatePopUpButtonWithLibraryStyles()
{
    // Without the pop-up button there is nothing to attach a menu to, so nothing is built.
    if (!mStyleLibraryPopUpButton)
        return;
    // The QPointer goes null once the inspector is destroyed. A library item chosen after that is
    // then ignored instead of calling into a destroyed object.
    QPointer<VKStyleInspector> self(this);
    QMenu *menu = VRStyleRegistry::sharedStyleRegistry().managedStylesMenu(
        mStyleLibraryPopUpButton, [self](QAction *item) {
            if (self)
                self->libraryItemAction(item->data().toString());
        });
    menu->setObjectName(QStringLiteral("styleLibraryMenu"));
    // The disabled title heads the menu. If the registry menu is empty, actions().value(0) is
    // null, and insertAction then appends the title as the only item.
    QAction *title = new QAction(tr("Style Library"), menu);
    title->setEnabled(false);
    menu->insertAction(menu->actions().value(0), title);
    // Item states are checked again each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this] { validateMenus(); });
    // The new menu is installed before the old one is released. deleteLater defers the deletion to
    // the event loop, so a menu that is still delivering a signal is not destroyed under itself.
    QMenu *old = m_libraryMenu;
    m_libraryMenu = menu;
    mStyleLibraryPopUpButton->setMenu(menu);
    mStyleLibraryPopUpButton->setText(tr("Style Library"));
    if (old)
        old->deleteLater();
}

// Applies the registry style named by the key to every object of the current target's selection.
void VKStyleInspector::libraryItemAction(const QString &styleKey)
{
    const VRObjectList selection = selectedObjectForCurrentTarget();
    if (selection.isEmpty())
        return;
    // The lookup also records the style as recently used. An unknown key gives a null style and
    // changes nothing.
    const VRStyleRef style = VRStyleRegistry::styleForKeyAddingToRecentlyUsed(styleKey);
    if (!style)
        return;
    for (const VRObjectRef &object : selection)
        object->setEditableStyle(style);
    // Redisplay runs once, after all objects have the new style.
    redisplayContentForSelection(selection);
    setActionName(QStringLiteral("Apply Style"));
}

// Only the add and remove tags change the registry. Any other tag returns before anything is
// saved.
void VKStyleInspector::libraryMenuAction(int tag)
{
    if (!mStyle)
        return;
    if (tag == kAddToLibraryTag) {
        VRStyleRegistry::registerStyle(mStyle);
    } else if (tag == kRemoveFromLibraryTag) {
        VRStyleRegistry::unregisterStyle(mStyle);
        // Only removal rebuilds the library menu here.
        populatePopUpButtonWithLibraryStyles();
    } else {
        return;
    }
    // A failed save is only logged. The registry change made above stays in effect for this
    // session.
    const VRResult<void> saved = VRStyleRegistry::saveDefaults();
    if (!saved.ok())
        qWarning("The style library could not be saved: %s", qPrintable(saved.errorMessage()));
    updateUIForStyle();
}

// ---- style-level actions ---------------------------------------------------------------------

void VKStyleInspector::sharedStyleCheckboxAction()
{
    // With no style, or a locked one, the checkbox change is ignored.
    if (!mStyle || mStyle->isLocked())
        return;
    mStyle->setStyleSharable(mStyleSharedCheckbox->isChecked());
}

void VKStyleInspector::styleNameAction()
{
    if (!mStyle || mStyle->isLocked())
        return;
    mStyle->setName(mStyleNameTextField->text());
    // A registered style's name appears in the library menu, so the menu is rebuilt to show the
    // new name.
    if (mStyle->isStyleRegistered())
        populatePopUpButtonWithLibraryStyles();
    setActionName(QStringLiteral("Change Style Name"));
}

void VKStyleInspector::cloneStyleAction()
{
    if (!mStyle)
        return;
    VRStyleRef copy = mStyle->copy();
    // The clone starts unnamed. It takes a name only when its text attributes hold a value
    // convertible to QFont; otherwise the name stays empty.
    copy->setName(QString());
    if (copy->hasTextAttributes()) {
        const QVariant font = copy->textAttributes().value(QStringLiteral("font"));
        if (font.canConvert<QFont>())
            copy->setName(VRStyle::styleNameForFont(font.value<QFont>()));
    }
    const VRObjectList selection = selectedObjectForCurrentTarget();
    // With nothing selected the copy is dropped, but the action name is still set.
    if (!selection.isEmpty()) {
        for (const VRObjectRef &object : selection)
            object->setEditableStyle(copy);
        redisplayContentForSelection(selection);
    }
    setActionName(QStringLiteral("Clone Style"));
}

void VKStyleInspector::unlockStyleAction()
{
    if (!mStyle)
        return;
    // The checkbox already shows the state the user asked for.
    const bool wantLocked = mStyleLockCheckbox->isChecked();
    // Only unlocking a registered style asks first. Locking, or any change to an unregistered
    // style, is applied directly.
    if (mStyle->isStyleRegistered() && !wantLocked) {
        bool unlock = false;
        // When m_unlockQuestion is set, it replaces the dialog: it gets the style name and returns
        // whether to unlock.
        if (m_unlockQuestion) {
            unlock = m_unlockQuestion(mStyle->name());
        } else {
            QMessageBox alert(QMessageBox::Warning, tr("Caution: Registered Style"),
                              tr("Caution: Registered Style"), QMessageBox::NoButton,
                              mainView()->window());
            alert.setInformativeText(
                tr("Editing a registered style can have unforseen consequences as such styles "
                   "may become permanently changed. Are you sure you want to unlock the style "
                   "'%1' for editing?")
                    .arg(mStyle->name()));
            QPushButton *cancel = alert.addButton(tr("Cancel"), QMessageBox::RejectRole);
            QPushButton *unlockButton =
                alert.addButton(tr("Unlock Anyway"), QMessageBox::AcceptRole);
            // Cancel is the default, so pressing Return does not unlock.
            alert.setDefaultButton(cancel);
            alert.setWindowModality(Qt::ApplicationModal);
            alert.exec();
            // Any way of closing other than Unlock Anyway, such as Escape, counts as a refusal and
            // leaves the style locked.
            unlock = alert.clickedButton() == unlockButton;
        }
        if (unlock)
            mStyle->setLocked(false);
    } else {
        mStyle->setLocked(wantLocked);
    }
    updateUIForStyle();
    // The checkbox is read again after the refresh, so the menu is rebuilt only when a registered
    // style ends up locked.
    if (mStyle->isStyleRegistered() && mStyleLockCheckbox->isChecked())
        populatePopUpButtonWithLibraryStyles();
    // The name follows the resulting state, so a refused unlock records "Lock Style".
    setActionName(mStyle->isLocked() ? QStringLiteral("Lock Style")
                                     : QStringLiteral("Unlock Style"));
}

void VKStyleInspector::removeTextAttributesAction()
{
    // Needs an unlocked style that has text attributes.
    if (!mStyle || mStyle->isLocked() || !mStyle->hasTextAttributes())
        return;
    mStyle->removeTextAttributes();
    setActionName(QStringLiteral("Remove Text Attributes"));
}
