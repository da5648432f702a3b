/*
 * Stacks collapsible sections in one column, each a gap below the one before, where the gap comes
 * from the delegate. Adding, inserting, removing, expanding and collapsing either lay the sections
 * out at once or run a CXViewAnimation. runAnimation and animationDidEnd share m_animating: while
 * it is set, expand and collapse requests are dropped. After an animation ends, the removed
 * section is deleted, or the did-expand or did-collapse notification is posted, and then
 * layoutSections recomputes the positions, the shared borders and the column height. The delegate
 * hears the four item notifications through the notification center. A wheel guard stops unfocused
 * value controls from taking wheel turns meant for scrolling.
 */
#include "app/window/CXAnimatingOutlineView.h"

#include "app/window/CXAnimatingOutlineViewDelegate.h"
#include "app/window/CXCollapsibleDetailView.h"
#include "app/window/CXCollapsibleView.h"
#include "app/window/CXDisclosureBar.h"
#include "framework/base/VRConstants.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

// postItemNotification sends these with the item under the "NSObject" key, and setDelegate
// forwards each one to its own delegate hook.
const QString CXAnimatingOutlineView::kItemWillExpandNotification =
    QStringLiteral("CXAnimatingOutlineViewItemWillExpandNotification");
const QString CXAnimatingOutlineView::kItemDidExpandNotification =
    QStringLiteral("CXAnimatingOutlineViewItemDidExpandNotification");
const QString CXAnimatingOutlineView::kItemWillCollapseNotification =
    QStringLiteral("CXAnimatingOutlineViewItemWillCollapseNotification");
const QString CXAnimatingOutlineView::kItemDidCollapseNotification =
    QStringLiteral("CXAnimatingOutlineViewItemDidCollapseNotification");

namespace {

// These are milliseconds: insert, expand and collapse animations use 250, and removal uses 400.
constexpr int kInsertExpandMs = 250;
constexpr int kRemovalMs = 400;

// Gives null for a detail view that does not implement CXCollapsibleDetailView, and such a view
// simply gets no will/did calls.
CXCollapsibleDetailView *detailInterface(QWidget *view)
{
    return dynamic_cast<CXCollapsibleDetailView *>(view);
}

// Only these three kinds of control have their wheel handling and focus policy changed by
// WheelGuard.
bool isValueControl(const QObject *object)
{
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object)
           || qobject_cast<const QAbstractSlider *>(object);
}

// A wheel turned over a combo box, spin box or slider of the column that the user has not
// clicked into scrolls the column instead of changing the value. Watches every widget that
// comes into the column, and the value controls take the focus only from a click or a tab.
class WheelGuard : public QObject
{
public:
    using QObject::QObject;

    // Covers the widgets present now. Widgets added later arrive through ChildAdded, which calls
    // this again on their own subtree.
    void guard(QWidget *root)
    {
        watch(root);
        for (QWidget *child : root->findChildren<QWidget *>())
            watch(child);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            // A widget still being made is watched now and set up when it is polished.
            if (QObject *child = static_cast<QChildEvent *>(event)->child();
                child && child->isWidgetType())
                guard(static_cast<QWidget *>(child));
            break;
        // A widget's own setup may set its focus policy after it was watched, so the change is
        // applied again when it is polished.
        case QEvent::Polish: takeFocusOnlyFromClicks(static_cast<QWidget *>(watched)); break;
        case QEvent::Wheel:
            // A focused control keeps the wheel, so the user can change its value once they have
            // clicked or tabbed into it.
            if (isValueControl(watched) && !static_cast<QWidget *>(watched)->hasFocus()) {
                // Not taken: the event goes on to the column's scroll area.
                event->ignore();
                // Both parts are needed: returning true keeps the control from seeing the event,
                // and leaving it unaccepted lets Qt pass it on to the parents.
                return true;
            }
            break;
        default: break;
        }
        return false;
    }

private:
    void watch(QWidget *widget)
    {
        // watch can run several times for one widget, because each ChildAdded walks a whole
        // subtree. Removing the filter first leaves the widget with a single installation.
        widget->removeEventFilter(this);
        widget->installEventFilter(this);
        takeFocusOnlyFromClicks(widget);
    }
    static void takeFocusOnlyFromClicks(QWidget *widget)
    {
        // Only the WheelFocus policy is lowered to StrongFocus; any other policy a control was
        // given stays as it is.
        if (isValueControl(widget) && widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
    }
};

} // namespace

CXAnimatingOutlineView::CXAnimatingOutlineView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    // The guard is a child of this view and filters only the column itself at first. Each section
    // is added as a child, so its ChildAdded brings the section and its contents under watch.
    auto *guard = new WheelGuard(this);
    installEventFilter(guard);
}

CXAnimatingOutlineView::~CXAnimatingOutlineView()
{
    m_delegateTokens.clear();
    m_sectionTokens.clear();
}

void CXAnimatingOutlineView::setDelegate(CXAnimatingOutlineViewDelegate *delegate)
{
    // Passing the current delegate again changes nothing. Any other call first drops the old
    // delegate's four observations.
    if (delegate == m_delegate)
        return;
    m_delegateTokens.clear();
    m_delegate = delegate;
    if (!delegate)
        return;
    using Hook = void (CXAnimatingOutlineViewDelegate::*)(const Notification &);
    const std::pair<QString, Hook> hooks[] = {
        {kItemWillExpandNotification, &CXAnimatingOutlineViewDelegate::outlineViewItemWillExpand},
        {kItemDidExpandNotification, &CXAnimatingOutlineViewDelegate::outlineViewItemDidExpand},
        {kItemWillCollapseNotification,
         &CXAnimatingOutlineViewDelegate::outlineViewItemWillCollapse},
        {kItemDidCollapseNotification, &CXAnimatingOutlineViewDelegate::outlineViewItemDidCollapse},
    };
    NotificationCenter &center = NotificationCenter::defaultCenter();
    for (const auto &[name, hook] : hooks)
        m_delegateTokens.push_back(
            center.addObserver(name, this, [this, hook = hook](const Notification &n) {
                if (m_delegate)
                    (m_delegate->*hook)(n);
            }));
}

double CXAnimatingOutlineView::separation() const
{
    // Without a delegate, sections are packed with no gap.
    return m_delegate ? m_delegate->rowSeparation() : 0.0;
}

QList<CXCollapsibleView *> CXAnimatingOutlineView::items() const
{
    QList<CXCollapsibleView *> list;
    for (const auto &section : m_sections) {
        // m_sections can hold null entries, which are also checked in slideEntriesBelow and
        // rowForDetailView. The list returned here leaves them out, so its indices need not match
        // row numbers.
        if (section)
            list.append(section);
    }
    return list;
}

CXCollapsibleView *CXAnimatingOutlineView::makeSection(QWidget *view, const QRect &frame,
                                                       const QIcon &image, const QString &label,
                                                       bool expanded)
{
    auto *section = new CXCollapsibleView(frame, view, expanded, this);
    section->disclosureBar()->setLabel(label);
    section->disclosureBar()->setLeftImage(image);
    section->show();
    return section;
}

void CXAnimatingOutlineView::observeSection(CXCollapsibleView *section)
{
    // The token is stored with its section so that removeItem can drop just that one. Any change
    // to the section's detail-view frame lays out the whole column again.
    m_sectionTokens.emplace_back(section,
                                 NotificationCenter::defaultCenter().addObserver(
                                     CXCollapsibleView::kDetailViewDidChangeFrameNotification,
                                     section, [this](const Notification &) { layoutSections(); }));
}

CXCollapsibleView *CXAnimatingOutlineView::addView(QWidget *view, const QIcon &image,
                                                   const QString &label, bool expanded,
                                                   bool animate)
{
    if (!view)
        return nullptr;
    const double gap = separation();
    const QList<CXCollapsibleView *> sections = items();
    // QRect::bottom() is top + height − 1, hence the + 1. For example, with a gap of 4 and a last
    // section spanning 0..99, the new one starts at 104. The first section starts at the gap
    // itself.
    const int y =
        sections.isEmpty() ? int(gap) : int(sections.last()->geometry().bottom() + 1 + gap);
    CXCollapsibleView *section =
        makeSection(view, QRect(0, y, width(), view->height()), image, label, expanded);
    m_sections.append(section);
    if (animate) {
        growTemporarily();
        const QRect frame = section->geometry();
        // The start and end frames are equal, so the section does not move. The animation matters
        // for what follows it: while it runs, expand and collapse are blocked; when it finishes,
        // animationDidEnd posts a did-expand or did-collapse notification for the new section and
        // lays out the column.
        runAnimation(new CXViewAnimation({{section, frame, frame}}, kInsertExpandMs, this), false);
    } else {
        layoutSections();
    }
    // The section is observed only after its first layout, so building it does not trigger a
    // relayout of its own.
    observeSection(section);
    return section;
}

CXCollapsibleView *CXAnimatingOutlineView::addView(QWidget *view)
{
    return addView(view, QIcon(), QString(), true, false);
}

CXCollapsibleView *CXAnimatingOutlineView::insertView(QWidget *view, int row, const QIcon &image,
                                                      const QString &label, bool expanded,
                                                      bool animate)
{
    if (!view)
        return nullptr;
    // A negative row is clamped to 0. A row at or past the end appends the view, and then without
    // animation even if animate was asked for.
    if (row < 0)
        row = 0;
    if (row >= numberOfRows())
        return addView(view, image, label, expanded, false);
    CXCollapsibleView *displaced = itemAtRow(row);
    const int y = int(displaced->y() + separation());
    CXCollapsibleView *section =
        makeSection(view, QRect(0, y, width(), view->height()), image, label, expanded);
    // The new section goes in front of the displaced one, which moves down one row along with
    // everything below it.
    m_sections.insert(row, section);
    if (animate) {
        QList<CXViewAnimation::Entry> entries{{section, section->geometry(), section->geometry()}};
        // Sections below the new one slide to stack under its frame, each keeping its height.
        entries += slideEntriesBelow(row, section->geometry());
        growTemporarily();
        runAnimation(new CXViewAnimation(entries, kInsertExpandMs, this), false);
    } else {
        layoutSections();
    }
    observeSection(section);
    return section;
}

void CXAnimatingOutlineView::removeItem(CXCollapsibleView *item, bool animate)
{
    const int row = rowForItem(item);
    // An item that is not in this column is ignored.
    if (row == kNotFound)
        return;
    // The item stops triggering relayouts before it is removed.
    for (auto it = m_sectionTokens.begin(); it != m_sectionTokens.end(); ++it) {
        if (it->first == item) {
            m_sectionTokens.erase(it);
            break;
        }
    }
    if (!animate) {
        m_sections.removeAt(row);
        item->hide();
        item->deleteLater();
        layoutSections();
        return;
    }
    // The item shrinks to zero height in place, and the sections below close up under it. For
    // example, if the item's top is 50 and the gap is 4, the next section moves to 54.
    QRect target = item->geometry();
    target.setHeight(0);
    QList<CXViewAnimation::Entry> entries{{item, item->geometry(), target}};
    entries += slideEntriesBelow(row, target);
    // The removed section stays in m_sections while the animation runs, and animationDidEnd
    // removes and deletes it.
    runAnimation(new CXViewAnimation(entries, kRemovalMs, this), true);
}

void CXAnimatingOutlineView::removeItemAtRow(int row, bool animate)
{
    if (CXCollapsibleView *item = itemAtRow(row))
        removeItem(item, animate);
}

QList<CXViewAnimation::Entry> CXAnimatingOutlineView::slideEntriesBelow(int row,
                                                                        const QRect &target) const
{
    QList<CXViewAnimation::Entry> entries;
    const double gap = separation();
    // Each end frame is chained from the previous one. For example, with a target top of 10,
    // height 40 and gap 5, the next section's top goes to 55; if that section is 30 high, the one
    // after goes to 90.
    int previousBottom = target.y() + target.height();
    for (int i = row + 1; i < m_sections.size(); ++i) {
        CXCollapsibleView *section = m_sections.at(i);
        if (!section)
            continue;
        QRect end = section->geometry();
        end.moveTop(int(previousBottom + gap));
        entries.append({section, section->geometry(), end});
        previousBottom = end.y() + end.height();
    }
    return entries;
}

void CXAnimatingOutlineView::growTemporarily()
{
    // Inside a scroll area, a growing section must not be clipped while it animates.
    auto *scroll =
        qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    if (!scroll)
        return;
    // The view grows to at least the viewport's height and never shrinks here; the next
    // layoutSections sets its real height.
    resize(width(), std::max(scroll->viewport()->height(), height()));
}

void CXAnimatingOutlineView::expandItem(CXCollapsibleView *item)
{
    changeExpansion(item, true);
}

void CXAnimatingOutlineView::collapseItem(CXCollapsibleView *item)
{
    changeExpansion(item, false);
}

void CXAnimatingOutlineView::changeExpansion(CXCollapsibleView *item, bool expand)
{
    const int row = rowForItem(item);
    // Requests made while any animation runs are dropped, not queued.
    if (row == kNotFound || m_animating)
        return;
    if (m_delegate) {
        const bool allowed = expand ? m_delegate->outlineViewShouldExpandItem(this, item)
                                    : m_delegate->outlineViewShouldCollapseItem(this, item);
        if (!allowed)
            return;
    }
    const auto info = expand ? item->expandAnimationInfo() : item->collapseAnimationInfo();
    // When the section offers no animation info, nothing happens and no notification is posted.
    if (!info)
        return;
    postItemNotification(expand ? kItemWillExpandNotification : kItemWillCollapseNotification,
                         item);
    if (auto *detail = detailInterface(item->detailView())) {
        if (expand)
            detail->viewWillExpand();
        else
            detail->viewWillCollapse();
    }
    // The section's entry comes first: animationDidEnd casts firstTarget() back to the section
    // that changed.
    QList<CXViewAnimation::Entry> entries{info->section, info->detailView};
    entries += slideEntriesBelow(row, info->section.endFrame);
    // Only expansion grows the view; a collapsing section stays inside the current height.
    if (info->type == CXCollapsibleView::ExpandAnimation)
        growTemporarily();
    runAnimation(new CXViewAnimation(entries, kInsertExpandMs, this), false);
}

void CXAnimatingOutlineView::expandItemAtRow(int row)
{
    if (CXCollapsibleView *item = itemAtRow(row))
        expandItem(item);
}

void CXAnimatingOutlineView::collapseItemAtRow(int row)
{
    if (CXCollapsibleView *item = itemAtRow(row))
        collapseItem(item);
}

bool CXAnimatingOutlineView::isItemExpanded(CXCollapsibleView *item) const
{
    return item && item->expanded();
}

void CXAnimatingOutlineView::runAnimation(CXViewAnimation *animation, bool removal)
{
    if (removal)
        m_removalAnimation = animation;
    else
        m_insertionAnimation = animation;
    m_animating = true;
    // Every section is told that an animation is running, not just the ones that move.
    for (CXCollapsibleView *section : items())
        section->setAnimating(true);
    connect(animation, &QAbstractAnimation::finished, this,
            [this, animation, removal] { animationDidEnd(animation, removal); });
    animation->run();
}

void CXAnimatingOutlineView::animationDidEnd(CXViewAnimation *animation, bool removal)
{
    m_animating = false;
    for (CXCollapsibleView *section : items())
        section->setAnimating(false);
    auto *changed = qobject_cast<CXCollapsibleView *>(animation->firstTarget());
    animation->deleteLater();
    if (changed) {
        if (removal) {
            // Removal is finished here, for a section that removeItem left in the list while it
            // shrank.
            m_sections.removeAll(changed);
            changed->hide();
            changed->deleteLater();
        } else {
            const bool nowExpanded = changed->expanded();
            // The will-notification is always posted, but the did-notification only when a
            // delegate is set.
            if (m_delegate)
                postItemNotification(nowExpanded ? kItemDidExpandNotification
                                                 : kItemDidCollapseNotification,
                                     changed);
            if (auto *detail = detailInterface(changed->detailView())) {
                if (nowExpanded)
                    detail->viewDidExpand();
                else
                    detail->viewDidCollapse();
            }
            // The disclosure bar follows the section's expanded state only after the animation has
            // ended.
            changed->disclosureBar()->setDisclosureState(nowExpanded);
        }
    }
    layoutSections();
}

void CXAnimatingOutlineView::postItemNotification(const QString &name, CXCollapsibleView *item)
{
    NotificationCenter::defaultCenter().post(
        name, this, {{QStringLiteral("NSObject"), QVariant::fromValue(item)}});
}

void CXAnimatingOutlineView::layoutSections()
{
    // The order matters: borders depend on the new expanded states, and the height sums the
    // sections' heights after they have been placed.
    adjustOrigins();
    updateBarBorders();
    sizeToFit();
}

void CXAnimatingOutlineView::adjustOrigins()
{
    double bottom = 0.0;
    bool first = true;
    for (CXCollapsibleView *section : items()) {
        const double gap = separation();
        // For example, with a gap of 4 and heights 20 and 30, the sections' tops land at 4 and 28.
        const double y = first ? gap : bottom + gap;
        section->setGeometry(0, int(y), width(), section->height());
        bottom = y + section->height();
        first = false;
    }
}

void CXAnimatingOutlineView::updateBarBorders()
{
    const QList<CXCollapsibleView *> sections = items();
    // Borders are merged only when there are at least two sections with no gap between them;
    // otherwise each bar keeps the edges it already had.
    if (sections.size() < 2 || separation() > 0.0)
        return;
    // Without gaps neighbouring bars share one line instead of drawing two.
    sections.first()->disclosureBar()->setBorderSidesMask(CXGradientView::MinYEdge);
    for (int i = 1; i < sections.size(); ++i) {
        const bool aboveExpanded = sections.at(i - 1)->expanded();
        // A bar below an expanded section draws both edges, because the detail view above
        // separates it from the previous bar. Otherwise it draws only MinYEdge.
        sections.at(i)->disclosureBar()->setBorderSidesMask(
            aboveExpanded ? (CXGradientView::MinYEdge | CXGradientView::MaxYEdge)
                          : CXGradientView::MinYEdge);
    }
}

void CXAnimatingOutlineView::sizeToFit()
{
    const QList<CXCollapsibleView *> sections = items();
    if (sections.isEmpty())
        return;
    double total = 0.0;
    for (CXCollapsibleView *section : sections)
        total += separation() + section->height();
    resize(width(), int(std::lround(total)));
}

CXCollapsibleView *CXAnimatingOutlineView::itemAtRow(int row) const
{
    // An index within range can still hold a null entry, which is returned as null.
    if (row < 0 || row >= m_sections.size())
        return nullptr;
    return m_sections.at(row);
}

QWidget *CXAnimatingOutlineView::detailViewAtRow(int row) const
{
    CXCollapsibleView *item = itemAtRow(row);
    return item ? item->detailView() : nullptr;
}

CXCollapsibleView *CXAnimatingOutlineView::itemWithViewID(qint64 viewID) const
{
    for (CXCollapsibleView *section : items()) {
        // Returns the first section with a matching ID.
        if (section->viewID() == viewID)
            return section;
    }
    return nullptr;
}

int CXAnimatingOutlineView::rowForItem(const CXCollapsibleView *item) const
{
    for (int i = 0; i < m_sections.size(); ++i) {
        if (m_sections.at(i) == item)
            return i;
    }
    return kNotFound;
}

int CXAnimatingOutlineView::rowForDetailView(const QWidget *view) const
{
    for (int i = 0; i < m_sections.size(); ++i) {
        if (m_sections.at(i) && m_sections.at(i)->detailView() == view)
            return i;
    }
    return kNotFound;
}

void CXAnimatingOutlineView::wheelEvent(QWheelEvent *event)
{
    // Posted after the default handling on every wheel event that reaches the column itself.
    QWidget::wheelEvent(event);
    // Attached pop-overs would point at the wrong place once the column scrolls.
    NotificationCenter::defaultCenter().post(kQntCloseAttachedWindowsNotification, this);
}

void CXAnimatingOutlineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (CXCollapsibleView *section : items()) {
        // Sections always take the column's width; their heights are left as they are.
        if (section->width() != width())
            section->resize(width(), section->height());
    }
}
