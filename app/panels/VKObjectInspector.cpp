/*
 * Shows the selection of the current target in a tool window whose stacked pages are "no
 * selection", a count for several objects, and the details of a single object (centre, size,
 * angle, type, style, group member count, lock state and a metadata table). `createWindow` builds
 * the widgets, and `windowDidLoad` must follow it: it registers the change observers and fills the
 * first page. The single object is held in `mSel`, whose `lock()` yields the object or null, so
 * every action re-checks it before use. Geometry edits are parsed, converted from drawing units,
 * checked against the drawing's bounds and named for undo. Metadata rows are the object's
 * `userInfo` keys in sorted order, and refreshes during an edit in the table are deferred until
 * the edit has finished.
 */
#include "app/panels/VKObjectInspector.h"

#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/styles/VRStyle.h"

#include <QButtonGroup>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// New metadata keys count up for the whole run.
qint64 g_metaKeyCounter = 0;

// Three decimals are enough to read; the fields are only applied when the user edits them.
QString number(double value)
{
    // Fixed three decimals, then trailing zeros and a bare point are trimmed, but only while a
    // point remains, so 100.000 gives "100." and then "100" rather than eating the integer's own
    // zeros; 12.500 gives "12.5".
    QString text = QString::number(value, 'f', 3);
    while (text.contains(QLatin1Char('.'))
           && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    // A tiny negative value such as -0.0001 rounds to "-0.000" and is trimmed to "-0", which is
    // shown as "0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Paints a 16 by 16 padlock: a half-circle shackle (arc angles are in sixteenths of a degree, so
// 180 * 16 is a half turn), two short legs and a filled body.
QPixmap lockedSymbol()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 1.6));
    painter.drawArc(QRectF(4, 1.5, 8, 9), 0, 180 * 16);
    painter.drawLine(QPointF(4, 6), QPointF(4, 8));
    painter.drawLine(QPointF(12, 6), QPointF(12, 8));
    painter.fillRect(QRectF(2.5, 7.5, 11, 7.5), QColor(90, 90, 90));
    return pixmap;
}

} // namespace

VKObjectInspector::VKObjectInspector(QObject *parent)
    : VRInspectorBase(QStringLiteral("ObjectInspector"), parent)
{
}

VKObjectInspector::~VKObjectInspector() = default;

QWidget *VKObjectInspector::createWindow()
{
    // The window is a tool window and is owned by no parent widget.
    auto *window = new QWidget(nullptr, Qt::Tool);
    window->setObjectName(windowName());
    window->setWindowTitle(tr("Object Inspector"));
    window->setAttribute(Qt::WA_ShowWithoutActivating);

    // Pages go in as none, multiple, single, group; each page's insertion position is the index
    // that `setCurrentIndex` selects.
    mMainTabView = new QStackedWidget(window);
    auto *none = new QLabel(tr("No selection"));
    none->setAlignment(Qt::AlignCenter);
    none->setEnabled(false);
    mMultiInfoItemCountField = new QLabel;
    auto *multi = new QWidget;
    auto *multiLayout = new QFormLayout(multi);
    multiLayout->addRow(tr("Objects selected:"), mMultiInfoItemCountField);

    auto *single = new QWidget;
    // Numeric fields accept standard notation only (no exponent form) and are right-aligned; the
    // actions below still reparse the text with the current locale.
    auto field = [] {
        auto *edit = new QLineEdit;
        auto *validator = new QDoubleValidator(edit);
        validator->setNotation(QDoubleValidator::StandardNotation);
        edit->setValidator(validator);
        edit->setAlignment(Qt::AlignRight);
        return edit;
    };
    mGenInfoLocationXField = field();
    mGenInfoLocationYField = field();
    mGenInfoWidthField = field();
    mGenInfoHeightField = field();
    mGenInfoAngleField = field();
    // Type and style are shown for reading only.
    mGenInfoTypeField = new QLineEdit;
    mGenInfoStyleNameField = new QLineEdit;
    for (QLineEdit *info : {mGenInfoTypeField, mGenInfoStyleNameField})
        info->setReadOnly(true);
    mGroupInfoItemCountField = new QLabel;
    mLockIconImageWell = new QLabel;
    mLockIconImageWell->setFixedSize(16, 16);

    auto *drawingCoordinates = new QRadioButton(tr("Drawing units"));
    auto *points = new QRadioButton(tr("Points"));
    mGenInfoCoordinateRadioButtons = new QButtonGroup(single);
    // Button id 0 means drawing units and id 1 means points; `changeCoordinatesAction` converts
    // only for id 0, matching the default check below.
    mGenInfoCoordinateRadioButtons->addButton(drawingCoordinates, 0);
    mGenInfoCoordinateRadioButtons->addButton(points, 1);
    drawingCoordinates->setChecked(true);

    auto *geometry = new QGridLayout;
    geometry->addWidget(new QLabel(tr("X (centre):")), 0, 0, Qt::AlignRight);
    geometry->addWidget(mGenInfoLocationXField, 0, 1);
    geometry->addWidget(new QLabel(tr("Y (centre):")), 0, 2, Qt::AlignRight);
    geometry->addWidget(mGenInfoLocationYField, 0, 3);
    geometry->addWidget(new QLabel(tr("Width:")), 1, 0, Qt::AlignRight);
    geometry->addWidget(mGenInfoWidthField, 1, 1);
    geometry->addWidget(new QLabel(tr("Height:")), 1, 2, Qt::AlignRight);
    geometry->addWidget(mGenInfoHeightField, 1, 3);
    geometry->addWidget(new QLabel(tr("Angle:")), 2, 0, Qt::AlignRight);
    geometry->addWidget(mGenInfoAngleField, 2, 1);
    geometry->addWidget(mLockIconImageWell, 2, 3, Qt::AlignRight);
    auto *units = new QHBoxLayout;
    units->addWidget(drawingCoordinates);
    units->addWidget(points);
    units->addStretch();
    auto *info = new QFormLayout;
    info->addRow(tr("Type:"), mGenInfoTypeField);
    info->addRow(tr("Style:"), mGenInfoStyleNameField);
    info->addRow(tr("Group members:"), mGroupInfoItemCountField);

    mMetaTableView = new QTableWidget(0, 2);
    mMetaTableView->setHorizontalHeaderLabels({tr("Key"), tr("Value")});
    mMetaTableView->horizontalHeader()->setStretchLastSection(true);
    mMetaTableView->verticalHeader()->hide();
    mMetaTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mMetaTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    mMetaAddItemButton = new QToolButton;
    mMetaAddItemButton->setText(QStringLiteral("+"));
    mMetaAddItemButton->setPopupMode(QToolButton::InstantPopup);
    auto *addMenu = new QMenu(mMetaAddItemButton);
    const std::pair<int, QString> kinds[] = {
        {StringType, tr("String")}, {IntegerType, tr("Integer")}, {RealType, tr("Real")}};
    for (const auto &[tag, title] : kinds) {
        // The loop variable is copied into a plain int so the lambda captures a value that does
        // not depend on the array.
        const int t = tag;
        addMenu->addAction(title, this, [this, t] { addMetaItemAction(t); });
    }
    mMetaAddItemButton->setMenu(addMenu);
    mMetaRemoveItemButton = new QPushButton(QStringLiteral("−"));
    mMetaRemoveItemButton->setFixedWidth(32);
    auto *metaButtons = new QHBoxLayout;
    metaButtons->addWidget(mMetaAddItemButton);
    metaButtons->addWidget(mMetaRemoveItemButton);
    metaButtons->addStretch();

    auto *singleLayout = new QVBoxLayout(single);
    singleLayout->addLayout(geometry);
    singleLayout->addLayout(units);
    singleLayout->addLayout(info);
    singleLayout->addWidget(new QLabel(tr("Metadata")));
    singleLayout->addWidget(mMetaTableView, 1);
    singleLayout->addLayout(metaButtons);

    auto *group = new QLabel(tr("Group"));
    mMainTabView->addWidget(none);
    mMainTabView->addWidget(multi);
    mMainTabView->addWidget(single);
    mMainTabView->addWidget(group);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(mMainTabView);
    window->resize(340, 460);

    connect(mGenInfoCoordinateRadioButtons, &QButtonGroup::idClicked, this,
            [this](int id) { changeCoordinatesAction(id); });
    // `editingFinished` also fires when a field merely loses focus, so each action first checks
    // the field's modified flag.
    connect(mGenInfoLocationXField, &QLineEdit::editingFinished, this,
            [this] { changeLocationAction(); });
    connect(mGenInfoLocationYField, &QLineEdit::editingFinished, this,
            [this] { changeLocationAction(); });
    connect(mGenInfoWidthField, &QLineEdit::editingFinished, this, [this] { changeSizeAction(); });
    connect(mGenInfoHeightField, &QLineEdit::editingFinished, this, [this] { changeSizeAction(); });
    connect(mGenInfoAngleField, &QLineEdit::editingFinished, this, [this] { changeAngleAction(); });
    connect(mMetaRemoveItemButton, &QPushButton::clicked, this, [this] { removeMetaItemAction(); });
    connect(mMetaTableView, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // `reloadMetadataTable` sets `m_filling` while it puts its own items in; without this
        // guard those inserts would be written back as user edits.
        if (m_filling)
            return;
        // The table is still committing the edit: replacing the item under its open editor
        // would be refused with a warning, so the rows are refreshed once the edit is over.
        m_committingEdit = true;
        // A refused edit reloads the table so it shows the stored value again; because
        // `m_committingEdit` is set, that reload runs after the edit ends.
        if (!setObjectValue(item->text(), item->column(), item->row()))
            reloadMetadataTable();
        m_committingEdit = false;
    });
    return window;
}

void VKObjectInspector::windowDidLoad()
{
    // Starts on the empty page with conversion to drawing units, which matches the radio button
    // checked in `createWindow`.
    mMainTabView->setCurrentIndex(NoSelectionTab);
    mConvertCoordinates = true;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Both observers listen to every sender; `objectChanged` and `styleChanged` ignore
    // notifications that are not about the inspected object or its style.
    m_observers.push_back(center.addObserver(kVRDrawableDidChangeNotification, nullptr,
                                             [this](const Notification &n) { objectChanged(n); }));
    m_observers.push_back(center.addObserver(kVRStyleNameChangedNotification, nullptr,
                                             [this](const Notification &n) { styleChanged(n); }));
    redisplayContentForSelection(selectedObjectForCurrentTarget());
}

int VKObjectInspector::currentTab() const
{
    // Before the window exists this reports the no-selection page.
    return mMainTabView ? mMainTabView->currentIndex() : NoSelectionTab;
}

void VKObjectInspector::redisplayContentForSelection(const VRObjectList &selection)
{
    if (!mMainTabView)
        return;
    VRObjectList objects = selection;
    // When the active layer is an object layer, that layer's own selection replaces the list
    // passed in.
    if (auto *layer = dynamic_cast<VRObjectDrawingLayer *>(currentActiveLayer()))
        objects = layer->selection();
    // Zero objects give the empty page, one gives the single-object page and two or more give the
    // count. The group page is never chosen here.
    int index = NoSelectionTab;
    if (objects.size() == 1)
        index = SingleObjectTab;
    else if (objects.size() > 1)
        index = MultipleSelectionTab;
    if (index != SingleObjectTab)
        mSel.reset();
    updateTabAtIndex(index, objects);
    // Reloaded after the tab update so the table lists the new object's keys, or none when `mSel`
    // was cleared.
    reloadMetadataTable();
    mMainTabView->setCurrentIndex(index);
}

void VKObjectInspector::updateTabAtIndex(int index, const VRObjectList &selection)
{
    // Cleared first so that pages other than the single-object page never keep a stale object for
    // the actions to edit.
    mSel.reset();
    switch (index) {
    case MultipleSelectionTab:
        mMultiInfoItemCountField->setText(QString::number(selection.size()));
        break;
    case SingleObjectTab:
        if (!selection.isEmpty()) {
            // Of a list of objects, the last is the one inspected.
            mSel = selection.last();
            updateSingleItemTabWithObject(selection.last());
        }
        break;
    case GroupTab:
        if (!selection.isEmpty())
            updateGroupTabWithObject(selection.last());
        break;
    default: break;
    }
}

void VKObjectInspector::updateGroupTabWithObject(const VRObjectRef &group)
{
    // A group the user made; an element, a table or a picture is one object to the user even
    // though it is built as a group of parts.
    const bool userGroup = group && group->isMemberOf<VRShapeGroup>();
    mGroupInfoItemCountField->setText(
        userGroup ? QString::number(static_cast<VRShapeGroup &>(*group).groupObjects().size())
                  : QStringLiteral("n/a"));
}

void VKObjectInspector::updateSingleItemTabWithObject(const VRObjectRef &object)
{
    if (!object)
        return;
    // An object that reports no drawing is measured against the current drawing instead.
    VRDrawing *drawing = object->drawing() ? object->drawing() : currentDrawing();
    QPointF location = object->location();
    double factor = 1.0;
    if (mConvertCoordinates && drawing) {
        // Sizes are shown in drawing units: with a conversion factor of 10 points per unit, a
        // width of 50 points reads as 5. The location is instead mapped through the grid layer
        // when one exists.
        factor = 1.0 / drawing->unitToPointsConversionFactor();
        if (VRGridLayer *grid = drawing->gridLayer())
            location = grid->gridLocationForPoint(location);
    }
    const bool locked = object->isLocked();
    // Paths and locked objects keep their shape, so angle, width and height cannot be edited; a
    // locked object also cannot be moved or have its metadata changed.
    const bool shapeFixed = dynamic_cast<VRDrawablePath *>(object.get()) != nullptr || locked;
    for (QLineEdit *field : {mGenInfoAngleField, mGenInfoWidthField, mGenInfoHeightField})
        field->setEnabled(!shapeFixed);
    mGenInfoAngleField->setText(number(object->angleInDegrees()));
    mGenInfoWidthField->setText(number(object->size().width() * factor));
    mGenInfoHeightField->setText(number(object->size().height() * factor));
    mGenInfoLocationXField->setText(number(location.x()));
    mGenInfoLocationYField->setText(number(location.y()));
    mGenInfoTypeField->setText(object->className());
    mGenInfoLocationXField->setEnabled(!locked);
    mGenInfoLocationYField->setEnabled(!locked);
    mLockIconImageWell->setPixmap(locked ? lockedSymbol() : QPixmap());
    mLockIconImageWell->setToolTip(locked ? QStringLiteral("locked_symbol") : QString());
    mMetaTableView->setEnabled(!locked);
    mMetaAddItemButton->setEnabled(!locked);
    mMetaRemoveItemButton->setEnabled(!locked);
    updateGroupTabWithObject(object);
    const VRStyleRef style = object->style();
    // No style shows "none", and a style with an empty name shows "(unnamed)".
    mGenInfoStyleNameField->setText(!style                    ? QStringLiteral("none")
                                    : style->name().isEmpty() ? QStringLiteral("(unnamed)")
                                                              : style->name());
    reloadMetadataTable();
}

void VKObjectInspector::nameUndoAction(const QString &name)
{
    VRObjectRef object = mSel.lock();
    // The undo name goes to the undo manager of the object's drawing, or of the current drawing,
    // and is dropped when there is neither.
    VRDrawing *drawing = object && object->drawing() ? object->drawing() : currentDrawing();
    if (drawing && drawing->undoManager())
        drawing->undoManager()->setActionName(name);
}

void VKObjectInspector::changeCoordinatesAction(int tag)
{
    // Switching units only redisplays the fields; no object value changes.
    mConvertCoordinates = tag == 0;
    if (VRObjectRef object = mSel.lock())
        updateSingleItemTabWithObject(object);
}

void VKObjectInspector::changeLocationAction()
{
    VRObjectRef object = mSel.lock();
    if (!object || object->isLocked())
        return;
    if (!mGenInfoLocationXField->isModified() && !mGenInfoLocationYField->isModified())
        return;
    // Both flags are cleared before parsing, so when the other field also finishes editing, that
    // second signal finds nothing modified and does not apply the location again.
    mGenInfoLocationXField->setModified(false);
    mGenInfoLocationYField->setModified(false);
    bool okX = false, okY = false;
    QPointF location(QLocale().toDouble(mGenInfoLocationXField->text(), &okX),
                     QLocale().toDouble(mGenInfoLocationYField->text(), &okY));
    // Unparsable or infinite input restores the fields from the object, without an undo step.
    if (!okX || !okY || !std::isfinite(location.x()) || !std::isfinite(location.y())) {
        updateSingleItemTabWithObject(object);
        return;
    }
    VRDrawing *drawing = object->drawing() ? object->drawing() : currentDrawing();
    if (mConvertCoordinates && drawing && drawing->gridLayer())
        location = drawing->gridLayer()->pointForGridLocation(location);
    // An unchanged location returns before the undo name is set, so no empty "Position Object"
    // step is named.
    if (location == object->location())
        return;
    // The check is made with the offset from the current location before anything is moved.
    if (!object->fitsTheDrawing(location - object->location())) {
        refuseTooFarOut(object, drawing);
        return;
    }
    object->setLocation(location);
    nameUndoAction(tr("Position Object"));
}

void VKObjectInspector::refuseTooFarOut(const VRObjectRef &object, VRDrawing *drawing)
{
    // The fields show the object's own values again; the document window says why.
    updateSingleItemTabWithObject(object);
    if (drawing)
        drawing->refuseObjectsTooFarOut();
}

void VKObjectInspector::changeSizeAction()
{
    VRObjectRef object = mSel.lock();
    if (!object || object->isLocked() || dynamic_cast<VRDrawablePath *>(object.get()))
        return;
    if (!mGenInfoWidthField->isModified() && !mGenInfoHeightField->isModified())
        return;
    mGenInfoWidthField->setModified(false);
    mGenInfoHeightField->setModified(false);
    bool okW = false, okH = false;
    QSizeF size(QLocale().toDouble(mGenInfoWidthField->text(), &okW),
                QLocale().toDouble(mGenInfoHeightField->text(), &okH));
    VRDrawing *drawing = object->drawing() ? object->drawing() : currentDrawing();
    // Converts back to points: with a factor of 10, typing 5 gives 50.
    if (mConvertCoordinates && drawing)
        size *= drawing->unitToPointsConversionFactor();
    // A size must have an area: zero, negative or not-a-number sizes are refused.
    if (!okW || !okH || !(size.width() > 0) || !(size.height() > 0) || !std::isfinite(size.width())
        || !std::isfinite(size.height())) {
        updateSingleItemTabWithObject(object);
        return;
    }
    if (size == object->size())
        return;
    // The new size is tried through `wouldFitTheDrawingAfter` first, so an out-of-bounds size
    // leaves the object untouched.
    if (!object->wouldFitTheDrawingAfter([size](VRDrawableObject &o) { o.setSize(size); })) {
        refuseTooFarOut(object, drawing);
        return;
    }
    object->setSize(size);
    nameUndoAction(tr("Set Object Size"));
}

void VKObjectInspector::changeAngleAction()
{
    VRObjectRef object = mSel.lock();
    if (!object || object->isLocked() || dynamic_cast<VRDrawablePath *>(object.get()))
        return;
    if (!mGenInfoAngleField->isModified())
        return;
    mGenInfoAngleField->setModified(false);
    bool ok = false;
    const double degrees = QLocale().toDouble(mGenInfoAngleField->text(), &ok);
    if (!ok || !std::isfinite(degrees)) {
        updateSingleItemTabWithObject(object);
        return;
    }
    // Degrees are typed but the object stores radians: 90 becomes about 1.5708.
    const double radians = degrees * M_PI / 180.0;
    // A difference below 1e-12 counts as unchanged, so retyping the shown value names no undo
    // action.
    if (std::abs(radians - object->angle()) < 1e-12)
        return;
    if (!object->wouldFitTheDrawingAfter([radians](VRDrawableObject &o) { o.setAngle(radians); })) {
        refuseTooFarOut(object, object->drawing() ? object->drawing() : currentDrawing());
        return;
    }
    object->setAngle(radians);
    nameUndoAction(tr("Set Object Angle"));
}

QStringList VKObjectInspector::sortedKeys() const
{
    VRObjectRef object = mSel.lock();
    if (!object)
        return {};
    QStringList keys = object->userInfo().keys();
    // Every row-based method maps rows through this sorted list, so the table order and the edited
    // entry always agree.
    std::sort(keys.begin(), keys.end());
    return keys;
}

int VKObjectInspector::numberOfRows() const
{
    VRObjectRef object = mSel.lock();
    return object ? int(object->userInfo().size()) : 0;
}

QVariant VKObjectInspector::objectValue(int column, int row) const
{
    const QStringList keys = sortedKeys();
    if (row < 0 || row >= keys.size())
        return {};
    // Column 0 holds the key; any other column holds the stored value.
    if (column == 0)
        return keys.at(row);
    return mSel.lock()->userInfo().value(keys.at(row));
}

bool VKObjectInspector::shouldEdit(int) const
{
    VRObjectRef object = mSel.lock();
    return object && !object->isLocked();
}

bool VKObjectInspector::setObjectValue(const QVariant &value, int column, int row)
{
    VRObjectRef object = mSel.lock();
    const QStringList keys = sortedKeys();
    if (!object || object->isLocked() || row < 0 || row >= keys.size())
        return false;
    const QString key = keys.at(row);
    if (column == 0) {
        // A rename must not silently replace another entry.
        const QString newKey = value.toString().trimmed();
        // Names are trimmed. An empty name, or one that belongs to another entry, is refused, and
        // the caller then reloads to show the old key.
        if (newKey.isEmpty() || (newKey != key && object->hasMetadataForKey(newKey)))
            return false;
        if (newKey == key)
            return true;
        // The value is copied before its key is removed, then stored under the new key, so its
        // kind is kept.
        const QVariant held = object->metadataObjectForKey(key);
        object->removeMetadataForKey(key);
        object->setMetadataObject(held, newKey);
        // The entry moves to its sorted place: its value is what is edited next, not whatever
        // entry now lies where it was.
        const auto showRenamed = [this, newKey] {
            reloadMetadataTable();
            const int moved = int(sortedKeys().indexOf(newKey));
            // The table or the renamed key may be gone by the time a deferred call runs.
            if (!mMetaTableView || moved < 0)
                return;
            mMetaTableView->setCurrentCell(moved, 1);
            mMetaTableView->scrollToItem(mMetaTableView->item(moved, 1));
            QPointer<QTableWidget> table(mMetaTableView);
            // The value editor is opened one event later, and only if the table is still visible
            // and its current row still holds the renamed key.
            QTimer::singleShot(0, mMetaTableView, [table, newKey] {
                if (!table || !table->isVisible())
                    return;
                const int row = table->currentRow();
                if (row >= 0 && table->item(row, 0) && table->item(row, 0)->text() == newKey)
                    table->editItem(table->item(row, 1));
            });
        };
        // During the table's own commit the rows cannot be replaced, so the whole refresh is
        // queued.
        if (m_committingEdit && mMetaTableView)
            QTimer::singleShot(0, mMetaTableView, showRenamed);
        else
            showRenamed();
        return true;
    } else {
        // The entry keeps its kind: numbers stay numbers.
        const QVariant old = object->metadataObjectForKey(key);
        QVariant stored = value;
        bool ok = true;
        // Integers and reals are parsed in the current locale: if the old value is 3 and the user
        // types 7.5, `toLongLong` fails and the edit is refused. Other kinds store the text as
        // given.
        if (old.typeId() == QMetaType::LongLong || old.typeId() == QMetaType::Int)
            stored = QLocale().toLongLong(value.toString(), &ok);
        else if (old.typeId() == QMetaType::Double)
            stored = QLocale().toDouble(value.toString(), &ok);
        if (!ok)
            return false;
        object->setMetadataObject(stored, key);
    }
    reloadMetadataTable();
    return true;
}

void VKObjectInspector::reloadMetadataTable()
{
    if (!mMetaTableView)
        return;
    if (m_committingEdit) {
        // Repeated requests during one commit collapse into a single queued reload.
        if (!m_reloadPending) {
            m_reloadPending = true;
            QTimer::singleShot(0, mMetaTableView, [this] {
                m_reloadPending = false;
                reloadMetadataTable();
            });
        }
        return;
    }
    // Guards the `itemChanged` handler while items are replaced.
    m_filling = true;
    const QStringList keys = sortedKeys();
    mMetaTableView->setRowCount(int(keys.size()));
    VRObjectRef object = mSel.lock();
    // Both columns are editable only while an unlocked object is inspected.
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                | (shouldEdit(0) ? Qt::ItemIsEditable : Qt::NoItemFlags);
    for (int row = 0; row < keys.size(); ++row) {
        auto *keyItem = new QTableWidgetItem(keys.at(row));
        // Values are shown as their text form; `setObjectValue` restores the number kind when they
        // are edited.
        auto *valueItem = new QTableWidgetItem(object->userInfo().value(keys.at(row)).toString());
        keyItem->setFlags(flags);
        valueItem->setFlags(flags);
        mMetaTableView->setItem(row, 0, keyItem);
        mMetaTableView->setItem(row, 1, valueItem);
    }
    m_filling = false;
}

void VKObjectInspector::addMetaItemAction(int tag)
{
    VRObjectRef object = mSel.lock();
    // The counter advances even when nothing is added, so numbers can skip, but a key is never
    // repeated within a run.
    const QString key = QStringLiteral("** change me %1 **").arg(++g_metaKeyCounter);
    if (!object || object->isLocked())
        return;
    switch (tag) {
    // The initial value sets the kind that later value edits keep: empty text, integer 0 or real
    // 0.0.
    case StringType: object->setString(QString(), key); break;
    case IntegerType: object->setIntValue(0, key); break;
    case RealType: object->setFloatValue(0.0, key); break;
    default: break;
    }
    reloadMetadataTable();
}

void VKObjectInspector::removeMetaItemAction()
{
    VRObjectRef object = mSel.lock();
    if (!object || object->isLocked() || !mMetaTableView)
        return;
    // The current row is mapped to its key through the same sorted order the table was filled in.
    const int row = mMetaTableView->currentRow();
    const QStringList keys = sortedKeys();
    if (row < 0 || row >= keys.size())
        return;
    object->removeMetadataForKey(keys.at(row));
    reloadMetadataTable();
}

void VKObjectInspector::objectChanged(const Notification &notification)
{
    VRObjectRef object = mSel.lock();
    if (object && notification.object == object.get())
        updateSingleItemTabWithObject(object);
}

void VKObjectInspector::styleChanged(const Notification &notification)
{
    VRObjectRef object = mSel.lock();
    if (object && object->style() && notification.object == object->style().get())
        updateSingleItemTabWithObject(object);
}
