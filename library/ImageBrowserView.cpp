/*
 * Shows the image bank's entries as a wrapping grid of pictures and leaves every decision to an
 * ImageBrowserDataSource. A private model relays row counts and roles from the data source and
 * keeps no entries, so reloadData only tells the view to ask again. setZoomValue turns a 0…1 zoom
 * into one cell and grid size shared with the ImageBrowserCell delegate. Drags out come from
 * startDrag; drags in are answered through acceptDrag, tracked in m_dropIndex, drawn as a bar by
 * paintEvent and finished by dropEvent, which reorders for own drags and imports foreign ones.
 */
#include "library/ImageBrowserView.h"

#include "library/ImageBrowserCell.h"
#include "library/ImagesBankItem.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

// The browser's rows are the data source's entries; the model only relays.
class ImageBrowserView::Model : public QAbstractListModel
{
public:
    // The view is the model's QObject parent and the place it looks up the current data source on
    // each call.
    explicit Model(ImageBrowserView *view)
        : QAbstractListModel(view)
        , m_view(view)
    {
    }

    void reset()
    {
        // A reset with nothing between its two calls: attached views drop what they know and query
        // rowCount and data again.
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent) const override
    {
        // A flat list: the children of any row, or a missing data source, mean zero rows.
        if (parent.isValid() || !m_view->dataSource())
            return 0;
        return m_view->dataSource()->numberOfItemsInImageBrowser();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || !m_view->dataSource())
            return {};
        // The entry is fetched again on every call for every role; a null entry gives no data.
        const std::shared_ptr<ImagesBankItem> item =
            m_view->dataSource()->imageBrowserItemAtIndex(index.row());
        if (!item)
            return {};
        switch (role) {
        case Qt::DisplayRole: return item->imageTitle();
        case Qt::ToolTipRole: {
            const QString title = item->imageTitle();
            // An entry without a title shows its identifier as its tooltip.
            return title.isEmpty() ? item->id() : title;
        }
        case Qt::DecorationRole: return item->image();
        case Qt::UserRole: return item->imageUID();
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The invalid index stands for the empty viewport; marking it drop-enabled lets drops land
        // between or after cells.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    }

private:
    ImageBrowserView *m_view;
};

namespace {
// Picture sides in pixels at zoom 0 and zoom 1.
constexpr int kSmallestPicture = 72;
constexpr int kLargestPicture = 256;
} // namespace

ImageBrowserView::ImageBrowserView(QWidget *parent)
    : QListView(parent)
    , m_model(new Model(this))
    , m_cell(new ImageBrowserCell(this))
{
    setObjectName(QStringLiteral("imageBrowser"));
    setModel(m_model);
    setItemDelegate(m_cell);
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Drops arrive at the viewport, which must take them itself.
    viewport()->setAcceptDrops(true);
    setSpacing(0);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Applies the initial zoom of 0.5 so cell and grid size are set before the first layout.
    setZoomValue(m_zoom);
    // Connected after setModel, which replaces the selection model; changes reach the data source
    // only while one is set.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_dataSource)
            m_dataSource->imageBrowserSelectionDidChange();
    });
}

ImageBrowserView::~ImageBrowserView() = default;

void ImageBrowserView::reloadData()
{
    m_model->reset();
}

void ImageBrowserView::setZoomValue(float zoom)
{
    // The side grows linearly with the clamped zoom: 0.5 gives 72 + 92 = 164, so a cell of 176 ×
    // 194 with margins and title.
    m_zoom = std::clamp(zoom, 0.0f, 1.0f);
    const int side = kSmallestPicture + int((kLargestPicture - kSmallestPicture) * m_zoom);
    const QSize size(side + 2 * ImageBrowserCell::kMargin,
                     side + 2 * ImageBrowserCell::kMargin + ImageBrowserCell::kTitleHeight);
    m_cell->setCellSize(size);
    // Grid and delegate share the size, and the relayout happens now rather than at a later event.
    setGridSize(size);
    doItemsLayout();
    viewport()->update();
}

QSize ImageBrowserView::cellSize() const
{
    return m_cell->cellSize();
}

QList<int> ImageBrowserView::selectionIndexes() const
{
    QList<int> rows;
    // One column, so each selected row appears once; sorted ascending whatever order the selection
    // model answers in.
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ImageBrowserView::setSelectionIndexes(const QList<int> &indexes)
{
    // Rows outside the model are skipped; the new selection replaces the old one, and an empty
    // list clears it.
    QItemSelection selection;
    for (int row : indexes) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.isValid())
            selection.select(index, index);
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

int ImageBrowserView::indexOfItemAtPoint(QPoint point) const
{
    const QModelIndex index = indexAt(point);
    // -1 when the point is on no cell.
    return index.isValid() ? index.row() : -1;
}

int ImageBrowserView::dropIndexForPoint(QPoint point) const
{
    const int count = m_model->rowCount({});
    const QModelIndex index = indexAt(point);
    if (index.isValid()) {
        const QRect rect = visualRect(index);
        // Over a cell, its right half means after it: a cell for row 3 spanning x 176 to 351 has
        // its center at 263, so x 300 gives 4.
        return point.x() > rect.center().x() ? index.row() + 1 : index.row();
    }
    // Between or after the cells: the nearest gap of the row the point is on, else the end.
    int best = count;
    // Cells come in layout order. The first cell starting below the point begins the next line, so
    // the gap before it wins; on the point's own line the first cell whose center lies right of
    // the point wins, and cells left of it push the answer past them. An empty browser gives 0.
    for (int row = 0; row < count; ++row) {
        const QRect rect = visualRect(m_model->index(row, 0));
        if (point.y() < rect.top())
            return row;
        if (point.y() <= rect.bottom() && point.x() < rect.center().x())
            return row;
        if (point.y() <= rect.bottom())
            best = row + 1;
    }
    return best;
}

bool ImageBrowserView::isFromThisBrowser(const QDropEvent *event) const
{
    // Only drags started by this very view count as internal; another browser's drags are foreign.
    return event->source() == this;
}

void ImageBrowserView::startDrag(Qt::DropActions)
{
    // No drag without a data source, a selection, and at least one entry written by the data
    // source; when nothing is written the data is deleted here, before any drag owns it.
    if (!m_dataSource)
        return;
    const QList<int> rows = selectionIndexes();
    if (rows.isEmpty())
        return;
    auto *data = new QMimeData;
    if (m_dataSource->imageBrowserWriteItemsAtIndexes(rows, data) <= 0) {
        delete data;
        return;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // The drag shows the first selected picture fitted into 96 × 96.
    const QImage picture = m_model->index(rows.first(), 0).data(Qt::DecorationRole).value<QImage>();
    if (!picture.isNull())
        drag->setPixmap(QPixmap::fromImage(
            picture.scaled(QSize(96, 96), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // exec blocks until the drop ends, with copying as the default; a drop on this same view has
    // set m_dropIndex, so it is cleared afterwards.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_dropIndex = -1;
    viewport()->update();
}

bool ImageBrowserView::acceptDrag(QDragMoveEvent *event)
{
    const bool fromBrowser = isFromThisBrowser(event);
    // Internal drags are refused unless reordering is on; otherwise the data source chooses the
    // action, and IgnoreAction refuses.
    const Qt::DropAction action =
        m_dataSource && (!fromBrowser || m_allowsReordering)
            ? m_dataSource->draggingEntered(event->mimeData(), fromBrowser)
            : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return false;
    }
    event->setDropAction(action);
    event->accept();
    return true;
}

void ImageBrowserView::dragEnterEvent(QDragEnterEvent *event)
{
    // Enter events are move events too, so one acceptance path serves both; the bar appears only
    // for accepted drags.
    if (!acceptDrag(event))
        return;
    m_dropIndex = dropIndexForPoint(event->position().toPoint());
    viewport()->update();
}

void ImageBrowserView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptDrag(event))
        return;
    const int index = dropIndexForPoint(event->position().toPoint());
    // Repaints only when the gap changes, not on every pointer move.
    if (index != m_dropIndex) {
        m_dropIndex = index;
        viewport()->update();
    }
}

void ImageBrowserView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropIndex = -1;
    viewport()->update();
    event->accept();
}

void ImageBrowserView::dropEvent(QDropEvent *event)
{
    const bool fromBrowser = isFromThisBrowser(event);
    m_dropIndex = dropIndexForPoint(event->position().toPoint());
    bool taken = false;
    // Own drags move the selected rows to the gap; foreign ones go to the data source as a drop at
    // the gap. An own drag with reordering off is taken by neither and ignored.
    if (m_dataSource && fromBrowser && m_allowsReordering) {
        taken = m_dataSource->imageBrowserMoveItemsAtIndexes(selectionIndexes(), m_dropIndex);
        event->setDropAction(Qt::MoveAction);
    } else if (m_dataSource && !fromBrowser) {
        taken = m_dataSource->performDragOperation(event->mimeData(), m_dropIndex, false);
        event->setDropAction(Qt::CopyAction);
    }
    // The bar goes away whatever the outcome.
    m_dropIndex = -1;
    viewport()->update();
    if (taken)
        event->accept();
    else
        event->ignore();
}

void ImageBrowserView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only a double click on an already selected cell opens the title editor; the base class still
    // gets the event.
    if (index.isValid() && selectionModel()->isSelected(index) && m_dataSource)
        m_dataSource->openImageTitleEditorForCellAtIndex(index.row());
    QListView::mouseDoubleClickEvent(event);
}

void ImageBrowserView::keyPressEvent(QKeyEvent *event)
{
    // Delete or Backspace with a selection is consumed here; without a data source or a selection
    // the key goes to the base class.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && m_dataSource
        && !selectionIndexes().isEmpty()) {
        m_dataSource->removeSelectedItems();
        return;
    }
    QListView::keyPressEvent(event);
}

void ImageBrowserView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    const int count = m_model->rowCount({});
    // The bar is drawn over the cells after the list paints them, only while a gap is set and the
    // list has rows.
    if (m_dropIndex < 0 || count == 0)
        return;
    // The gap the drop goes into.
    QRect anchor;
    int x = 0;
    // A gap before a cell sits on that cell's left edge; the gap after the last cell on its right
    // edge.
    if (m_dropIndex < count) {
        anchor = visualRect(m_model->index(m_dropIndex, 0));
        x = anchor.left();
    } else {
        anchor = visualRect(m_model->index(count - 1, 0));
        x = anchor.right();
    }
    QPainter painter(viewport());
    // A 3-pixel bar in the highlight color, inset 4 pixels from the cell's top and bottom.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.drawLine(QPoint(x, anchor.top() + 4), QPoint(x, anchor.bottom() - 4));
}
