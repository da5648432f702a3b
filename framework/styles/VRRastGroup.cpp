/*
 * Keeps an ordered list of child renderers, drawn bottom first, either owned in m_renderers with
 * each child's m_container set to this group, or held as a list shared with other groups whose
 * members have no container. Drawing, measuring, writing and indexOfRenderer read through
 * members(), whichever list is in use; the methods that hand out or change renderers call detach()
 * first so the group works on a list of its own. Inserting, removing and moving register an undo
 * closure and then wrap the list change in willChange and didChange. readProperties builds
 * children from JSON records and attaches them directly, with no undo or change notice.
 */
#include "framework/styles/VRRastGroup.h"

#include "framework/styles/VRStyle.h"
#include "framework/archive/VRJsonWriter.h"

#include <QJsonArray>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

VR_CLASS_IMPL(VRRastGroup, VRRasterizer)

namespace {
// Most renderer records readProperties accepts for one group.
constexpr int kMaxRenderers = 4096;
}

VRRastGroup::~VRRastGroup()
{
    // Children may outlive the group through other shared pointers, so their back pointer is
    // cleared rather than left pointing here.
    for (const VRRendererRef &r : std::as_const(m_renderers))
        r->m_container = nullptr;
}

VRRastGroup::SharedRenderers VRRastGroup::shareRenderers()
{
    // The first call moves the owned list into the shared one and clears each child's container;
    // later calls return that same pointer, so every group sharing it counts in its use count.
    if (!m_shared) {
        for (const VRRendererRef &r : std::as_const(m_renderers))
            r->m_container = nullptr;
        m_shared = std::make_shared<const QList<VRRendererRef>>(std::move(m_renderers));
        // Makes sure no owned renderers remain, so members() serves only the shared list.
        m_renderers.clear();
    }
    return m_shared;
}

void VRRastGroup::useSharedRenderers(SharedRenderers renderers)
{
    // Ignored when the group already shares a list, already has renderers of its own, or is given
    // null, so no populated group is replaced.
    if (m_shared || !m_renderers.isEmpty() || !renderers)
        return;
    m_shared = std::move(renderers);
}

void VRRastGroup::detach() const
{
    if (!m_shared)
        return;
    // Taking the pointer into a local removes this group's own hold, so a use count of 1 below
    // means no other group still holds the list.
    const SharedRenderers shared = std::move(m_shared);
    m_shared.reset();
    // detach is const but must record this group as each renderer's container.
    auto *self = const_cast<VRRastGroup *>(this);
    m_renderers.reserve(shared->size());
    // The last holder takes the renderers themselves; the others take copies.
    const bool last = shared.use_count() == 1;
    for (const VRRendererRef &r : *shared) {
        VRRendererRef own = last ? r : r->copy();
        // When copy() gives null, the shared renderer itself is taken and now has this group as
        // its container.
        if (!own)
            own = r;
        own->m_container = self;
        m_renderers.append(own);
    }
}

QList<VRRendererRef> VRRastGroup::renderList() const
{
    detach();
    // Hands out the renderers themselves, not copies of them.
    return m_renderers;
}

VRRendererRef VRRastGroup::rendererAtIndex(int index) const
{
    detach();
    if (index < 0 || index >= m_renderers.size())
        return nullptr;
    return m_renderers.at(index);
}

void VRRastGroup::addRenderer(VRRendererRef renderer)
{
    insertRenderer(std::move(renderer), countOfRenderList());
}

void VRRastGroup::insertRenderer(VRRendererRef renderer, int index)
{
    // Null, the group itself and styles are refused silently.
    if (!renderer || renderer.get() == this || renderer->isKindOf<VRStyle>())
        return;
    // A group may not end up inside itself.
    for (const VRRasterizer *node = this; node; node = node->container()) {
        if (node == renderer.get())
            return;
    }
    // Leaving the old group registers that group's own undo step; when the old group is this one,
    // the list is one shorter before the index is clamped.
    if (VRRastGroup *old = renderer->container())
        old->removeRenderer(renderer.get());
    detach();
    // Clamped against the current list, so any index past the end appends.
    index = std::clamp(index, 0, countOfRenderList());
    std::weak_ptr<VRRasterizer> weakSelf = weak_from_this();
    std::weak_ptr<VRRasterizer> weakRenderer = renderer;
    // Weak pointers mean the undo neither keeps the group or renderer alive nor does anything once
    // either is gone.
    registerUndo("addRenderer:", [weakSelf, weakRenderer] {
        auto self = std::static_pointer_cast<VRRastGroup>(weakSelf.lock());
        auto r = weakRenderer.lock();
        if (self && r)
            self->removeRenderer(r.get());
    });
    willChange();
    attach(renderer, index);
    didChange();
}

// Only sets the container and inserts, with no undo, no notice and no cycle check; callers do
// those checks.
void VRRastGroup::attach(const VRRendererRef &renderer, int index)
{
    renderer->m_container = this;
    m_renderers.insert(index, renderer);
}

void VRRastGroup::removeRenderer(VRRasterizer *renderer)
{
    detach();
    const int index = indexOfRenderer(renderer);
    if (index < 0)
        return;
    // Held strongly by the undo closure so the renderer survives removal and can be put back at
    // the same index.
    VRRendererRef kept = m_renderers.at(index);
    std::weak_ptr<VRRasterizer> weakSelf = weak_from_this();
    registerUndo("removeRenderer:", [weakSelf, kept, index] {
        if (auto self = std::static_pointer_cast<VRRastGroup>(weakSelf.lock()))
            self->insertRenderer(kept, index);
    });
    willChange();
    m_renderers.removeAt(index);
    kept->m_container = nullptr;
    didChange();
}

void VRRastGroup::moveRendererAtIndex(int from, int to)
{
    const int count = countOfRenderList();
    // Bad or equal indices return before detach and register no undo.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    detach();
    std::weak_ptr<VRRasterizer> weakSelf = weak_from_this();
    // Moving back from `to` to `from` restores the order QList::move changed.
    registerUndo("moveRendererAtIndex:toIndex:", [weakSelf, from, to] {
        if (auto self = std::static_pointer_cast<VRRastGroup>(weakSelf.lock()))
            self->moveRendererAtIndex(to, from);
    });
    willChange();
    m_renderers.move(from, to);
    didChange();
}

int VRRastGroup::indexOfRenderer(const VRRasterizer *renderer) const
{
    const QList<VRRendererRef> &renderers = members();
    // Reads through members(), so a shared list is searched without detaching; matching is by
    // pointer.
    for (int i = 0; i < renderers.size(); ++i) {
        if (renderers.at(i).get() == renderer)
            return i;
    }
    return -1;
}

QList<VRRendererRef> VRRastGroup::renderersOfClass(const VRClassInfo &classInfo) const
{
    detach();
    QList<VRRendererRef> result;
    for (const VRRendererRef &r : m_renderers) {
        if (r->isKindOfClass(classInfo))
            result.append(r);
        // A matching group is appended and also searched, so its own matches follow it, depth
        // first.
        if (r->isKindOf<VRRastGroup>())
            result.append(static_cast<const VRRastGroup &>(*r).renderersOfClass(classInfo));
    }
    return result;
}

void VRRastGroup::removeRenderersOfClass(const VRClassInfo &classInfo, bool inSubgroups)
{
    detach();
    // Loops over a copy, because removeRenderer changes m_renderers during the loop.
    const QList<VRRendererRef> members = m_renderers;
    for (const VRRendererRef &r : members) {
        // A matching subgroup is removed whole; only non-matching subgroups are searched, and only
        // when inSubgroups is set.
        if (r->isKindOfClass(classInfo))
            removeRenderer(r.get());
        else if (inSubgroups && r->isKindOf<VRRastGroup>())
            static_cast<VRRastGroup &>(*r).removeRenderersOfClass(classInfo, true);
    }
}

void VRRastGroup::render(QPainter &painter, const VRRenderContext &context) const
{
    renderChildren(painter, context);
}

void VRRastGroup::renderChildren(QPainter &painter, const VRRenderContext &context) const
{
    for (const VRRendererRef &r : members()) {
        if (r->isEnabled())
            r->render(painter, context);
    }
}

QImage VRRastGroup::renderChildrenOffscreen(QPainter &painter, const VRRenderContext &context,
                                            QRect *deviceRect) const
{
    static constexpr int kMaxSide = 4096;
    // Margin is the widest extra space of any enabled child plus 2, so edge ink and shadows fit.
    const double extra = VRRastGroup::extraSpace() + 2.0;
    const QRectF logical =
        context.path.boundingRect().united(context.bounds).adjusted(-extra, -extra, extra, extra);
    const QTransform world = painter.worldTransform();
    // The logical bounds mapped to device pixels and rounded outward to whole pixels.
    QRect area = world.mapRect(logical).toAlignedRect();
    // Clipped to the device only when it reports a positive size.
    if (QPaintDevice *device = painter.device();
        device && device->width() > 0 && device->height() > 0)
        area = area.intersected(QRect(0, 0, device->width(), device->height()));
    if (area.isEmpty())
        return {};
    // Each side is capped at 4096 from the top left; e.g. 5000 by 300 becomes 4096 by 300, and ink
    // past the cap is cut.
    area.setWidth(std::min(area.width(), kMaxSide));
    area.setHeight(std::min(area.height(), kMaxSide));
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHints(painter.renderHints());
        // Shifting by the area's top left puts that device point at the image's origin.
        p.setTransform(world * QTransform::fromTranslate(-area.left(), -area.top()));
        renderChildren(p, context);
    }
    *deviceRect = area;
    return image;
}

double VRRastGroup::extraSpace() const
{
    double extra = 0.0;
    for (const VRRendererRef &r : members()) {
        // Disabled children are left out, so an empty or wholly disabled group gives 0.
        if (r->isEnabled())
            extra = std::max(extra, r->extraSpace());
    }
    return extra;
}

bool VRRastGroup::isFill() const
{
    const QList<VRRendererRef> &renderers = members();
    return std::any_of(renderers.cbegin(), renderers.cend(),
                       [](const VRRendererRef &r) { return r->isEnabled() && r->isFill(); });
}

void VRRastGroup::writeProperties(VRJsonWriter &record, QJsonObject &images) const
{
    VRRasterizer::writeProperties(record, images);
    record.beginArray("renderers");
    // Writes through members(), so a shared list is written without detaching.
    for (const VRRendererRef &r : members())
        r->writeRecord(record, images);
    record.end();
}

void VRRastGroup::readProperties(const QJsonObject &record, VRStyleCoding &coding)
{
    VRRasterizer::readProperties(record, coding);
    const QJsonValue value = record.value(QStringLiteral("renderers"));
    if (value.isUndefined())
        return;
    // A value that is not an array, or one of more than 4096 records, fails the key and adds no
    // renderers.
    if (!value.isArray() || value.toArray().size() > kMaxRenderers) {
        coding.fail(
            QStringLiteral("renderers"),
            QStringLiteral("expected a list of at most %1 renderer records").arg(kMaxRenderers));
        return;
    }
    const QJsonArray list = value.toArray();
    // Stops at the first recorded error; renderers attached before it stay in the group.
    for (qsizetype i = 0; i < list.size() && coding.ok(); ++i) {
        VRStyleCoding child =
            coding.child(QStringLiteral("renderers[") + QString::number(i) + QLatin1Char(']'));
        if (!list.at(i).isObject()) {
            child.fail(QString(), QStringLiteral("expected a renderer record"));
            coding.setError(child.error());
            return;
        }
        VRRendererRef r = VRRasterizer::fromJson(list.at(i).toObject(), child);
        // Each child's error is copied up, and a null renderer is skipped.
        coding.setError(child.error());
        if (r)
            attach(r, countOfRenderList());
    }
}
