// VKStyleInspector: the inspector itself: its window and controls, the outline of the style's
// renderer tree with its model and rows, and the number control its panes use.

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

// ---- the outline's model ------------------------------------------------------------------

// The style's renderer tree: one top row (the style), a group's children in drawing order.
// Column 0 shows the renderer's kind, column 1 its "enabled" check box.
class VKStyleInspectorModel : public QAbstractItemModel
{
public:
    // The model is a QObject child of the inspector and reads its mStyle and mDragItem directly.
    explicit VKStyleInspectorModel(VKStyleInspector &inspector)
        : QAbstractItemModel(&inspector)
        , m_inspector(inspector)
    {
    }

    static VRRasterizer *itemOf(const QModelIndex &index)
    {
        // Each index carries the renderer itself as its internal pointer; the root index carries
        // none.
        return index.isValid() ? static_cast<VRRasterizer *>(index.internalPointer()) : nullptr;
    }

    QModelIndex indexForItem(const VRRasterizer *item, int column = 0) const
    {
        // The row is the renderer's position within its container, not the flat row from rowsOf,
        // and the style is row 0 at the top. A renderer with no container, or missing from it,
        // gets an invalid index.
        const VRStyle *style = m_inspector.mStyle.get();
        if (!item || !style)
            return {};
        if (item == style)
            return createIndex(0, column, const_cast<VRRasterizer *>(item));
        const VRRastGroup *container = item->container();
        if (!container)
            return {};
        const int row = container->indexOfRenderer(item);
        if (row < 0)
            return {};
        return createIndex(row, column, const_cast<VRRasterizer *>(item));
    }

    void reload()
    {
        // An empty reset makes the view ask for every row again; the model keeps no copy of the
        // tree.
        beginResetModel();
        endResetModel();
    }

    QModelIndex index(int row, int column, const QModelIndex &parent) const override
    {
        // Only columns 0 and 1 exist. The top level has exactly one row, the style, and only while
        // a style is shown.
        if (row < 0 || column < 0 || column > 1)
            return {};
        if (!parent.isValid()) {
            if (row == 0 && m_inspector.mStyle)
                return createIndex(0, column, m_inspector.mStyle.get());
            return {};
        }
        VRRasterizer *item = itemOf(parent);
        // Only groups have children, and the row is the drawing-order index into the group's
        // render list.
        if (!item || !item->isKindOf<VRRastGroup>())
            return {};
        const VRRendererRef child = static_cast<VRRastGroup *>(item)->rendererAtIndex(row);
        return child ? createIndex(row, column, child.get()) : QModelIndex();
    }

    QModelIndex parent(const QModelIndex &child) const override
    {
        VRRasterizer *item = itemOf(child);
        // The style has no parent. Any other renderer's parent is its container, always given in
        // column 0.
        if (!item || item == m_inspector.mStyle.get())
            return {};
        return indexForItem(item->container());
    }

    int rowCount(const QModelIndex &parent) const override
    {
        if (!parent.isValid())
            return m_inspector.mStyle ? 1 : 0;
        // Only rows in column 0 have children.
        if (parent.column() > 0)
            return 0;
        VRRasterizer *item = itemOf(parent);
        if (!item || !item->isKindOf<VRRastGroup>())
            return 0;
        return static_cast<VRRastGroup *>(item)->countOfRenderList();
    }

    int columnCount(const QModelIndex &) const override { return 2; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? VKStyleInspector::tr("Component") : VKStyleInspector::tr("On");
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        VRRasterizer *item = itemOf(index);
        if (!item)
            return {};
        // A locked style greys every name in column 0; flags() disables its check boxes.
        const bool locked = m_inspector.mStyle && m_inspector.mStyle->isLocked();
        if (index.column() == 0) {
            if (role == Qt::DisplayRole)
                return item->uiName();
            if (role == Qt::ForegroundRole)
                return QColor(locked ? Qt::lightGray : Qt::black);
            if (role == Qt::ToolTipRole)
                return QString();
            return {};
        }
        // Column 1 shows the renderer's "enabled" key as a check box.
        if (role == Qt::CheckStateRole)
            return item->valueForKey(QStringLiteral("enabled")).toBool() ? Qt::Checked
                                                                         : Qt::Unchecked;
        return {};
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        VRRasterizer *item = itemOf(index);
        if (!item || index.column() != 1 || role != Qt::CheckStateRole)
            return false;
        // The toggle is handed to the inspector's setEnabledAction rather than written here, and
        // it is always reported as accepted.
        m_inspector.setEnabledAction(item, value.toInt() == Qt::Checked);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        VRRasterizer *item = itemOf(index);
        // The invisible root accepts drops, so an item can land at the top level, where the style
        // becomes the drop target.
        if (!item)
            return Qt::ItemIsDropEnabled;
        const bool locked = m_inspector.mStyle && m_inspector.mStyle->isLocked();
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (index.column() == 1) {
            flags |= Qt::ItemIsUserCheckable;
            if (locked)
                flags &= ~Qt::ItemIsEnabled;
        }
        // The style row is never draggable, and no row is draggable while the style is locked;
        // only groups take drops.
        if (item != m_inspector.mStyle.get() && !locked)
            flags |= Qt::ItemIsDragEnabled;
        if (item->isKindOf<VRRastGroup>())
            flags |= Qt::ItemIsDropEnabled;
        return flags;
    }

    Qt::DropActions supportedDropActions() const override
    {
        // A drop may move or copy, but a drag started here is offered only as a move.
        return Qt::MoveAction | Qt::CopyAction;
    }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {kVRTableRowInternalDragPasteboardType}; }

    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        VRRasterizer *item = indexes.isEmpty() ? nullptr : itemOf(indexes.first());
        // The dragged renderer is remembered on the inspector even when no data is returned. The
        // payload is empty and only marks the drag as this outline's own.
        m_inspector.mDragItem = item;
        if (!item || item == m_inspector.mStyle.get())
            return nullptr;
        auto *data = new QMimeData;
        data->setData(kVRTableRowInternalDragPasteboardType, QByteArray());
        return data;
    }

    bool canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                         const QModelIndex &parent) const override
    {
        if (!data || !data->hasFormat(kVRTableRowInternalDragPasteboardType))
            return false;
        // A drop between top-level rows targets the style; whether the dragged item may go there
        // is decided by validateDrop.
        VRRasterizer *target = parent.isValid() ? itemOf(parent) : m_inspector.mStyle.get();
        return m_inspector.validateDrop(m_inspector.mDragItem, target);
    }

    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override
    {
        if (!canDropMimeData(data, action, row, column, parent))
            return false;
        VRRasterizer *target = parent.isValid() ? itemOf(parent) : m_inspector.mStyle.get();
        // The view's own removal after a move finds nothing to remove: the drop moved it.
        return m_inspector.acceptDrop(m_inspector.mDragItem, target, row);
    }

private:
    VKStyleInspector &m_inspector;
};

// ---- number control --------------------------------------------------------------------------

VKStyleNumberControl::VKStyleNumberControl(double minimum, double maximum, int decimals,
                                           QWidget *parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_slider = new QSlider(Qt::Horizontal, this);
    // The slider runs from 0 to 1000, mapped linearly onto [minimum, maximum]; the spin box holds
    // the actual value.
    m_slider->setRange(0, 1000);
    m_field = new QDoubleSpinBox(this);
    m_field->setRange(minimum, maximum);
    m_field->setDecimals(decimals);
    // With keyboard tracking off, the field reports a value only when an edit is committed, not on
    // every keystroke.
    m_field->setKeyboardTracking(false);
    m_field->setFixedWidth(64);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_field);
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // Slider to value: with a range of 0 to 10, position 250 gives 2.5. The field's signals
        // are blocked so its handler does not run, and valueEdited fires once with the value as
        // the field rounded it to its decimals.
        const double v = m_minimum + (m_maximum - m_minimum) * position / 1000.0;
        m_field->blockSignals(true);
        m_field->setValue(v);
        m_field->blockSignals(false);
        emit valueEdited(m_field->value());
    });
    connect(m_field, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        m_slider->blockSignals(true);
        // Value to slider: 2.5 in a range of 0 to 10 gives position 250. The slider's signals are
        // blocked for the same reason.
        m_slider->setValue(int(std::lround((v - m_minimum) / (m_maximum - m_minimum) * 1000.0)));
        m_slider->blockSignals(false);
        emit valueEdited(v);
    });
}

double VKStyleNumberControl::value() const
{
    return m_field->value();
}

void VKStyleNumberControl::setValue(double value)
{
    // NaN and infinity are ignored, leaving both widgets as they were.
    if (!std::isfinite(value))
        return;
    // Both widgets are blocked, so setting a value from code never emits valueEdited.
    m_field->blockSignals(true);
    m_slider->blockSignals(true);
    m_field->setValue(value);
    // The field clamps to its own range, and the slider position is computed from the same clamped
    // value, so the two agree.
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    m_slider->setValue(int(std::lround((clamped - m_minimum) / (m_maximum - m_minimum) * 1000.0)));
    m_slider->blockSignals(false);
    m_field->blockSignals(false);
}

// ---- the inspector ---------------------------------------------------------------------------

VKStyleInspector::VKStyleInspector(QObject *parent)
    : VRInspectorBase(QStringLiteral("StyleInspector"), parent)
{
    m_model = new VKStyleInspectorModel(*this);
    // Every observer token is kept in m_tokens, which the destructor clears before anything else
    // is torn down.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_tokens.push_back(center.addObserver(kVRDrawableStyleWillBeDetachedNotification, nullptr,
                                          [this](const Notification &n) { styleAttached(n); }));
    m_tokens.push_back(center.addObserver(kVRStyleRegistryDidFlagPossibleUIChange, nullptr,
                                          [this](const Notification &n) { styleRegistered(n); }));
}

// The embedded variant is bound to one drawing and follows that drawing's selection itself.
VKStyleInspector::VKStyleInspector(VREmbedded embedded, QWidget *host, VRDrawing *drawing)
    : VRInspectorBase(embedded, host)
    , m_drawing(drawing)
    , m_embedded(true)
{
    m_model = new VKStyleInspectorModel(*this);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_tokens.push_back(center.addObserver(kVRDrawableStyleWillBeDetachedNotification, nullptr,
                                          [this](const Notification &n) { styleAttached(n); }));
    m_tokens.push_back(center.addObserver(kVRStyleRegistryDidFlagPossibleUIChange, nullptr,
                                          [this](const Notification &n) { styleRegistered(n); }));
    // The section follows its own drawing's selection, whichever window is main.
    m_tokens.push_back(
        center.addObserver(kVRLayerSelectionDidChange, nullptr, [this](const Notification &n) {
            if (!m_drawing)
                return;
            // The selection notification arrives for every drawing; only one whose object is a
            // layer of this drawing triggers a redisplay.
            for (int i = 0; i < m_drawing->countOfLayers(); ++i) {
                if (m_drawing->objectInLayersAtIndex(i) == n.object) {
                    redisplayContentForSelection(selectedObjectForCurrentTarget());
                    return;
                }
            }
        }));
    m_tokens.push_back(
        center.addObserver(kVRDrawingActiveLayerDidChange, drawing, [this](const Notification &) {
            redisplayContentForSelection(selectedObjectForCurrentTarget());
        }));
}

VKStyleInspector::~VKStyleInspector()
{
    // Observers are dropped first, so no notification can reach a half-destroyed inspector.
    m_styleToken.reset();
    m_tokens.clear();
    // Without a main view no window was ever built, so there is nothing left to delete.
    if (!m_mainView)
        return;
    // A view that owns this inspector (a document's section) is being deleted already.
    for (QObject *owner = parent(); owner; owner = owner->parent()) {
        if (owner == m_mainView)
            return;
    }
    // Deleting the top-level window deletes the main view with it. This happens only when the view
    // is itself top-level or sits in the tool window that createWindow names, not when it is
    // placed in some other window.
    QWidget *top = m_mainView->window();
    if (top == m_mainView || top->objectName() == QLatin1String("styleInspectorWindow"))
        delete top;
}

VRDrawing *VKStyleInspector::targetDrawing() const
{
    // An embedded inspector works on its own drawing; otherwise it uses the current drawing, which
    // may be null.
    return m_embedded ? m_drawing.data() : currentDrawing();
}

VRUndoManager *VKStyleInspector::undoManager() const
{
    VRDrawing *drawing = targetDrawing();
    // The result is null when there is no drawing, so callers must allow for no undo manager.
    return drawing ? drawing->undoManager() : nullptr;
}

void VKStyleInspector::setActionName(const QString &name)
{
    // The name is translated here, so callers pass untranslated text; without an undo manager
    // nothing happens.
    if (VRUndoManager *undo = undoManager())
        undo->setActionName(tr(name.toUtf8().constData()));
}

VRObjectList VKStyleInspector::selectedObjectForCurrentTarget() const
{
    if (!m_embedded)
        return VRInspectorBase::selectedObjectForCurrentTarget();
    // The embedded result is the selection of the drawing's active layer when that layer is an
    // object layer. It is an empty list when there is no drawing or the active layer is of another
    // class.
    auto *layer = m_drawing ? m_drawing->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
    return layer ? layer->selection() : VRObjectList();
}

QWidget *VKStyleInspector::createWindow()
{
    // A tool window with no parent. WA_DeleteOnClose is off, so closing only hides it, and the
    // destructor later recognises it by the object name set below.
    auto *window = new QWidget(nullptr, Qt::Tool);
    window->setObjectName(QStringLiteral("styleInspectorWindow"));
    window->setWindowTitle(tr("Style"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // mainView builds the content on its first call.
    layout->addWidget(mainView());
    window->resize(320, 760);
    return window;
}

void VKStyleInspector::windowDidLoad()
{
    QWidget *w = VRInspectorBase::window();
    if (!w)
        return;
    // At the right edge of the first screen.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect visible = screen->availableGeometry();
        // Only x changes: on a 1920-wide screen starting at 0, a 320-wide window moves to x = 1920
        // - 320 - 20 = 1580.
        w->move(visible.x() + visible.width() - w->width() - 20, w->y());
    }
    // The window opens showing the style of the current selection.
    redisplayContentForSelection(selectedObjectForCurrentTarget());
}

QWidget *VKStyleInspector::mainView()
{
    // The view is built once; later calls return the same view.
    if (m_mainView)
        return m_mainView;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("styleInspectorView"));
    m_mainView = view;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    // The style controls are added first, so they sit above the outline; buildStyleControls relies
    // on the QVBoxLayout created just above.
    buildStyleControls(view);

    mOutlineView = new QTreeView(view);
    mOutlineView->setObjectName(QStringLiteral("styleOutlineView"));
    mOutlineView->setModel(m_model);
    mOutlineView->setSelectionMode(QAbstractItemView::SingleSelection);
    mOutlineView->setDragEnabled(true);
    mOutlineView->setAcceptDrops(true);
    mOutlineView->setDropIndicatorShown(true);
    mOutlineView->setDragDropMode(QAbstractItemView::DragDrop);
    mOutlineView->setDefaultDropAction(Qt::MoveAction);
    mOutlineView->setMinimumHeight(110);
    mOutlineView->header()->setStretchLastSection(false);
    mOutlineView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    mOutlineView->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    mOutlineView->setColumnWidth(1, 32);
    layout->addWidget(mOutlineView, 1);
    connect(mOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The handler is ignored while reloadOutline resets and reselects the tree, so a reload
        // does not switch panes.
        if (m_updating)
            return;
        // This is the flat depth-first row, not the model row. With a locked style the style's own
        // pane shows whatever row is picked, and the row is stored on the style.
        const int row = selectedRow();
        if (row < 0) {
            selectTabPaneForObject(nullptr);
            return;
        }
        if (mStyle && mStyle->isLocked())
            selectTabPaneForObject(mStyle.get());
        else
            selectTabPaneForObject(itemAtRow(row));
        if (mStyle)
            mStyle->setLastSelectedRowInInspector(row);
    });

    auto *treeButtons = new QHBoxLayout;
    treeButtons->setSpacing(4);
    mAddRendererPopUpButton = new QToolButton(view);
    mAddRendererPopUpButton->setObjectName(QStringLiteral("addRendererButton"));
    mAddRendererPopUpButton->setText(tr("Add"));
    mAddRendererPopUpButton->setPopupMode(QToolButton::InstantPopup);
    m_addMenu = new QMenu(mAddRendererPopUpButton);
    m_addMenu->setObjectName(QStringLiteral("addRendererMenu"));
    // Each entry's tag picks the kind of renderer added; a null title marks a divider.
    const std::pair<int, const char *> addItems[] = {
        {AddStroke, "Stroke"},
        {AddArrowStroke, "Arrow Stroke"},
        {AddZigZagStroke, "Zig-Zag Stroke"},
        {AddRoughStroke, "Rough Stroke"},
        {-99, nullptr},
        {AddFill, "Fill"},
        {AddZigZagFill, "Zig-Zag Fill"},
        {AddHatch, "Hatch"},
        {AddFillPattern, "Fill Pattern"},
        {-99, nullptr},
        {AddImage, "Image"},
        {AddText, "Text Label"},
        {AddPathDecorator, "Path Decorator"},
        {AddElementDecorator, "Element Decorator"},
        {-99, nullptr},
        {AddGroup, "Group"},
        {AddEffect, "Effect Group"},
        {AddBlend, "Blend Group"},
    };
    for (const auto &[tag, title] : addItems) {
        if (!title) {
            MenuAdditions::setTag(m_addMenu->addSeparator(), tag);
            continue;
        }
        QAction *item = m_addMenu->addAction(tr(title));
        item->setData(tag);
        MenuAdditions::setTag(item, tag);
        item->setObjectName(QStringLiteral("addRenderer%1").arg(tag));
        // tag = tag copies the binding into the lambda, since a structured binding cannot be
        // captured by name before C++20.
        connect(item, &QAction::triggered, this,
                [this, tag = tag] { addRendererElementAction(tag); });
    }
    // Dividers carry the tag -99 and never take a click; no item shows a check mark.
    MenuAdditions::disableItemsWithTag(m_addMenu, -99);
    MenuAdditions::uncheckAllItems(m_addMenu);
    mAddRendererPopUpButton->setMenu(m_addMenu);
    mRemoveRendererButton = new QPushButton(QStringLiteral("\u2212"), view);
    mRemoveRendererButton->setObjectName(QStringLiteral("removeRendererButton"));
    mRemoveRendererButton->setToolTip(tr("Delete the selected component"));
    mRemoveRendererButton->setFixedWidth(32);
    connect(mRemoveRendererButton, &QPushButton::clicked, this,
            [this] { removeRendererElementAction(); });
    mActionsPopUpButton = new QToolButton(view);
    mActionsPopUpButton->setObjectName(QStringLiteral("rendererActionsButton"));
    mActionsPopUpButton->setText(tr("Actions"));
    mActionsPopUpButton->setPopupMode(QToolButton::InstantPopup);
    m_actionsMenu = new QMenu(mActionsPopUpButton);
    m_copyItem = m_actionsMenu->addAction(tr("Copy Component"), this,
                                          [this] { copyRendererElementAction(); });
    m_pasteItem = m_actionsMenu->addAction(tr("Paste Component"), this,
                                           [this] { pasteRendererElementAction(); });
    m_duplicateItem = m_actionsMenu->addAction(tr("Duplicate Component"), this,
                                               [this] { duplicateRendererElementAction(); });
    m_removeItem = m_actionsMenu->addAction(tr("Delete Component"), this,
                                            [this] { removeRendererElementAction(); });
    m_actionsMenu->addSeparator();
    m_removeTextAttributesItem = m_actionsMenu->addAction(tr("Remove Text Attributes"), this,
                                                          [this] { removeTextAttributesAction(); });
    // Items are validated each time the menu opens, not when the selection changes.
    connect(m_actionsMenu, &QMenu::aboutToShow, this, [this] { validateMenus(); });
    MenuAdditions::uncheckAllItems(m_actionsMenu);
    mActionsPopUpButton->setMenu(m_actionsMenu);
    QFont small = mAddRendererPopUpButton->font();
    small.setPointSize(9);
    mAddRendererPopUpButton->setFont(small);
    mActionsPopUpButton->setFont(small);
    treeButtons->addWidget(mAddRendererPopUpButton);
    treeButtons->addWidget(mRemoveRendererButton);
    treeButtons->addStretch(1);
    treeButtons->addWidget(mActionsPopUpButton);
    layout->addLayout(treeButtons);

    mTabView = new QStackedWidget(view);
    mTabView->setObjectName(QStringLiteral("styleTabView"));
    buildPanes();
    layout->addWidget(mTabView);

    mDashEditController = new VKDashEditor(view);
    connect(mDashEditController, &VKDashEditor::dashChanged, this,
            [this] { dashDidChange(mDashEditController); });
    connect(mDashEditController, &VKDashEditor::sheetEnded, this,
            [this](int code) { sheetDidEnd(mDashEditController, code); });

    // After building, the view starts empty, with no style and the no-style pane, until a
    // selection is shown.
    populatePopUpButtonWithLibraryStyles();
    mStyle.reset();
    updateUIForStyle();
    showPane(NoStylePane);
    return view;
}

void VKStyleInspector::buildStyleControls(QWidget *view)
{
    auto *layout = static_cast<QVBoxLayout *>(view->layout());
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    mStylePreviewImageWell = new QLabel(view);
    mStylePreviewImageWell->setObjectName(QStringLiteral("stylePreview"));
    mStylePreviewImageWell->setFixedSize(64, 64);
    mStylePreviewImageWell->setFrameShape(QFrame::StyledPanel);
    mStylePreviewImageWell->setAlignment(Qt::AlignCenter);
    top->addWidget(mStylePreviewImageWell);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    mStyleNameTextField = new QLineEdit(view);
    mStyleNameTextField->setObjectName(QStringLiteral("styleNameField"));
    mStyleNameTextField->setPlaceholderText(tr("Style name"));
    connect(mStyleNameTextField, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires when focus leaves the field, so the name is changed only when
        // the text actually differs.
        if (mStyle && mStyleNameTextField->text() != mStyle->name())
            styleNameAction();
    });
    column->addWidget(mStyleNameTextField);
    auto *boxes = new QHBoxLayout;
    mStyleLockCheckbox = new QCheckBox(tr("Locked"), view);
    mStyleLockCheckbox->setObjectName(QStringLiteral("styleLockCheckbox"));
    // clicked fires only on user clicks, not on setChecked, so filling in the boxes for a style
    // does not trigger these actions.
    connect(mStyleLockCheckbox, &QCheckBox::clicked, this, [this] { unlockStyleAction(); });
    mStyleSharedCheckbox = new QCheckBox(tr("Shared"), view);
    mStyleSharedCheckbox->setObjectName(QStringLiteral("styleSharedCheckbox"));
    connect(mStyleSharedCheckbox, &QCheckBox::clicked, this,
            [this] { sharedStyleCheckboxAction(); });
    boxes->addWidget(mStyleLockCheckbox);
    boxes->addWidget(mStyleSharedCheckbox);
    boxes->addStretch(1);
    column->addLayout(boxes);
    auto *counts = new QHBoxLayout;
    mStyleClientCountText = new QLabel(view);
    mStyleClientCountText->setObjectName(QStringLiteral("styleClientCount"));
    mStyleRegisteredIndicatorText = new QLabel(tr("Registered"), view);
    mStyleRegisteredIndicatorText->setObjectName(QStringLiteral("styleRegisteredIndicator"));
    mStyleRegisteredIndicatorText->setStyleSheet(QStringLiteral("color: #2060c0;"));
    counts->addWidget(mStyleClientCountText);
    counts->addStretch(1);
    counts->addWidget(mStyleRegisteredIndicatorText);
    column->addLayout(counts);
    top->addLayout(column, 1);
    layout->addLayout(top);

    auto *library = new QHBoxLayout;
    library->setSpacing(4);
    mStyleLibraryPopUpButton = new QToolButton(view);
    mStyleLibraryPopUpButton->setObjectName(QStringLiteral("styleLibraryButton"));
    mStyleLibraryPopUpButton->setText(tr("Style Library"));
    mStyleLibraryPopUpButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mStyleLibraryPopUpButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mStyleLibraryPopUpButton->setToolTip(tr("Apply a style of the library to the selection"));
    mStyleLibraryPopUpButton->setPopupMode(QToolButton::InstantPopup);
    mStyleAddToLibraryButton = new QPushButton(tr("Add"), view);
    mStyleAddToLibraryButton->setObjectName(QStringLiteral("styleAddToLibraryButton"));
    mStyleAddToLibraryButton->setToolTip(tr("Add the style to the library"));
    connect(mStyleAddToLibraryButton, &QPushButton::clicked, this,
            [this] { libraryMenuAction(kAddToLibraryTag); });
    mStyleRemoveFromLibraryButton = new QPushButton(tr("Remove"), view);
    mStyleRemoveFromLibraryButton->setObjectName(QStringLiteral("styleRemoveFromLibraryButton"));
    mStyleRemoveFromLibraryButton->setToolTip(tr("Remove the style from the library"));
    connect(mStyleRemoveFromLibraryButton, &QPushButton::clicked, this,
            [this] { libraryMenuAction(kRemoveFromLibraryTag); });
    mStyleCloneButton = new QPushButton(tr("Clone"), view);
    mStyleCloneButton->setObjectName(QStringLiteral("styleCloneButton"));
    mStyleCloneButton->setToolTip(tr("Give the selected objects a copy of the style of their own"));
    connect(mStyleCloneButton, &QPushButton::clicked, this, [this] { cloneStyleAction(); });
    library->addWidget(mStyleLibraryPopUpButton, 1);
    library->addWidget(mStyleCloneButton);
    mStyleScriptButton = new QPushButton(tr("Script\u2026"), view);
    mStyleScriptButton->setObjectName(QStringLiteral("styleScriptButton"));
    mStyleScriptButton->setToolTip(tr("Write a script for the style"));
    connect(mStyleScriptButton, &QPushButton::clicked, this, [this] { scriptButtonAction(); });
    library->addWidget(mStyleScriptButton);
    layout->addLayout(library);
    auto *membership = new QHBoxLayout;
    membership->setSpacing(4);
    membership->addWidget(new QLabel(tr("Library:"), view));
    membership->addWidget(mStyleAddToLibraryButton);
    membership->addWidget(mStyleRemoveFromLibraryButton);
    membership->addStretch(1);
    layout->addLayout(membership);
}

void VKStyleInspector::scriptButtonAction()
{
    // The script sheet and its editor are built on first use and reused afterwards.
    if (!mScriptEditController) {
        mScriptEditController = new VKBasicDialogController(window());
        mScriptEditController->setObjectName(QStringLiteral("styleScriptSheet"));
        mScriptEditController->setWindowTitle(tr("Style Script"));
        auto *editor = new QPlainTextEdit(mScriptEditController);
        editor->setObjectName(QStringLiteral("styleScriptEditor"));
        editor->setPlaceholderText(tr("Script"));
        editor->setMinimumSize(360, 200);
        mScriptEditController->contentLayout()->addWidget(editor);
        mScriptEditController->setPrimaryItem(editor);
    }
    // The completion handler does nothing with the result code.
    mScriptEditController->runAsSheetInParentWindow(window(),
                                                    [](int, VKBasicDialogController *) {});
}

// ---- the outline -----------------------------------------------------------------------------

void VKStyleInspector::reloadOutline()
{
    if (!mOutlineView)
        return;
    // The selected renderer stays selected when it is still in the tree.
    const VRRendererRef selected = selectedRenderer();
    // The selection is captured before the reset, which clears it; the guard keeps the selection
    // handler quiet throughout.
    m_updating = true;
    m_model->reload();
    // Every group is expanded, so all renderers are visible after a reload.
    mOutlineView->expandAll();
    if (selected) {
        const QModelIndex index = m_model->indexForItem(selected.get());
        if (index.isValid())
            mOutlineView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect
                                                              | QItemSelectionModel::Rows);
    }
    m_updating = false;
}

// ---- rows ------------------------------------------------------------------------------------

namespace {
void flatten(VRRasterizer *item, QList<VRRasterizer *> &rows)
{
    // The walk is pre-order and depth first: a style holding a stroke and a group of a fill and a
    // hatch gives style 0, stroke 1, group 2, fill 3, hatch 4.
    rows.append(item);
    if (!item->isKindOf<VRRastGroup>())
        return;
    for (const VRRendererRef &child : static_cast<VRRastGroup *>(item)->renderList())
        flatten(child.get(), rows);
}

QList<VRRasterizer *> rowsOf(const VRStyleRef &style)
{
    QList<VRRasterizer *> rows;
    if (style)
        flatten(style.get(), rows);
    return rows;
}
} // namespace

int VKStyleInspector::rowCount() const
{
    // Every row query rebuilds the flat list, so each one costs time linear in the size of the
    // tree.
    return int(rowsOf(mStyle).size());
}

VRRasterizer *VKStyleInspector::itemAtRow(int row) const
{
    const QList<VRRasterizer *> rows = rowsOf(mStyle);
    // Rows out of range, including -1, give null.
    return row >= 0 && row < rows.size() ? rows.at(row) : nullptr;
}

int VKStyleInspector::rowForItem(const VRRasterizer *item) const
{
    // The result is -1 when the item is not in the current style.
    return int(rowsOf(mStyle).indexOf(const_cast<VRRasterizer *>(item)));
}

int VKStyleInspector::selectedRow() const
{
    if (!mOutlineView)
        return -1;
    const QModelIndexList rows = mOutlineView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    // Only the first selected row counts. Its model index gives a row within its parent, so it is
    // turned into the flat row through its renderer.
    return rowForItem(VKStyleInspectorModel::itemOf(rows.first()));
}

void VKStyleInspector::selectRow(int row)
{
    if (!mOutlineView)
        return;
    const QModelIndex index = m_model->indexForItem(itemAtRow(row));
    // A row with no renderer clears the selection. Otherwise the row is selected and made current,
    // which runs the selection handler unless m_updating is set.
    if (!index.isValid()) {
        mOutlineView->clearSelection();
        return;
    }
    mOutlineView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect
                                                      | QItemSelectionModel::Rows);
    mOutlineView->setCurrentIndex(index);
}
