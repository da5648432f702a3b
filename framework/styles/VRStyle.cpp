/*
 * Implements a named style whose renderers form a group tree. It tracks the drawables that use it,
 * and it reads and writes itself as a JSON record. Edits are bracketed by
 * notifyClientsBeforeChange/AfterChange so that clients repaint once and a did-change notification
 * is posted, while undo tasks go to the first client whose drawing has an undo manager. Reading
 * goes through fromJson, which builds the style under the record's key and then runs
 * readProperties. readProperties either adopts a renderer list already shared by styles written
 * alike or reads its own renderers. prepare runs on a parsing thread to mark plain records and
 * number alike renderer texts, and fromPrepared later turns those records into styles outside the
 * file's tables.
 */
#include "framework/styles/VRStyle.h"

#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRStroke.h"
#include "framework/archive/VRJsonWriter.h"
#include "platform/NotificationCenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <functional>

VR_CLASS_IMPL(VRStyle, VRRastGroup)

VRStyle::VRStyle()
    : VRStyle(QString())
{
}

// An empty key gets a fresh compact key. Any other text is wrapped as given, so the default
// constructor, which passes an empty string, always gets a fresh key.
VRStyle::VRStyle(const QString &uniqueKey)
    : m_uniqueKey(uniqueKey.isEmpty() ? VRCompactKey::fresh() : VRCompactKey(uniqueKey))
{
}

VRStyle::~VRStyle() = default;

VRStyleRef VRStyle::create()
{
    return std::make_shared<VRStyle>();
}

void VRStyle::setName(const QString &name)
{
    // The same-name check keeps a no-op rename from recording undo and posting a name
    // notification.
    if (m_locked || name == m_name)
        return;
    // setNameValue is handed over as the setter and routes back through setName, so a replayed
    // change still obeys the lock and the same-name check.
    changeProperty(m_name, name, "setName:", &VRStyle::setNameValue);
    postNotification(kVRStyleNameChangedNotification);
}

void VRStyle::setNameValue(const QString &name)
{
    setName(name);
}

void VRStyle::setLocked(bool locked)
{
    // Unlike the other setters, this one is not refused while locked, so a locked style can still
    // be unlocked.
    changeProperty(m_locked, locked, "setLocked:", &VRStyle::setLocked);
}

void VRStyle::setStyleSharable(bool sharable)
{
    if (m_locked)
        return;
    changeProperty(m_sharable, sharable, "setStyleSharable:", &VRStyle::setSharableValue);
}

void VRStyle::setSharableValue(bool sharable)
{
    setStyleSharable(sharable);
}

QList<VRDrawableObject *> VRStyle::clients() const
{
    // addClient fills m_firstClient before the list, and removeClient promotes from the list, so a
    // null first client means there are no clients at all.
    if (!m_firstClient)
        return {};
    QList<VRDrawableObject *> all;
    all.reserve(1 + (m_otherClients ? m_otherClients->size() : 0));
    all.append(m_firstClient);
    if (m_otherClients)
        all.append(*m_otherClients);
    return all;
}

void VRStyle::addClient(VRDrawableObject *client)
{
    // Null and duplicate clients are ignored, so each drawable appears at most once.
    if (!client || client == m_firstClient || (m_otherClients && m_otherClients->contains(client)))
        return;
    // The common single-client case allocates no list.
    if (!m_firstClient) {
        m_firstClient = client;
        return;
    }
    if (!m_otherClients)
        m_otherClients = std::make_unique<QList<VRDrawableObject *>>();
    m_otherClients->append(client);
}

void VRStyle::removeClient(VRDrawableObject *client)
{
    if (!client)
        return;
    // The client is removed from the list before any promotion, so it can never be promoted into
    // its own place. Example: with clients A, B, C, removing A leaves first = B and the list [C].
    if (m_otherClients)
        m_otherClients->removeAll(client);
    if (client == m_firstClient)
        m_firstClient =
            m_otherClients && !m_otherClients->isEmpty() ? m_otherClients->takeFirst() : nullptr;
    // An emptied list is freed, returning to the single-pointer form that countOfClients reads.
    if (m_otherClients && m_otherClients->isEmpty())
        m_otherClients.reset();
}

void VRStyle::notifyClientsBeforeChange()
{
    ++m_changeDepth;
}

void VRStyle::notifyClientsAfterChange()
{
    // Only the outermost bracket notifies. For example, two before-calls raise the depth to 2, the
    // first after-call drops it to 1 and returns, and the second drops it to 0 and notifies.
    // Called at depth 0, it notifies at once without decrementing.
    if (m_changeDepth > 0 && --m_changeDepth > 0)
        return;
    // The loop walks a separate copy of the clients, so a client added or removed while being
    // notified does not disturb the iteration.
    const QList<VRDrawableObject *> clients = this->clients();
    for (VRDrawableObject *client : clients) {
        client->invalidateBoundsCache();
        client->notifyVisualChange();
    }
    postNotification(kVRStyleDidChangeNotification);
}

void VRStyle::postNotification(const QString &name)
{
    QVariantMap userInfo;
    // When the style is not held by a shared_ptr, the lock yields null and the "object" entry is
    // left out. The style is still passed as the sender.
    std::shared_ptr<VRRasterizer> self = weak_from_this().lock();
    if (self)
        userInfo.insert(QStringLiteral("object"),
                        QVariant::fromValue(std::static_pointer_cast<VRStyle>(self)));
    NotificationCenter::defaultCenter().post(name, this, userInfo);
}

void VRStyle::registerUndoForChange(const void *target, const char *selector,
                                    std::function<void()> inverse)
{
    const QList<VRDrawableObject *> clients = this->clients();
    // Only the first client with an undo manager gets the task. With no such client, nothing is
    // recorded.
    for (VRDrawableObject *client : clients) {
        if (VRUndoManager *manager = client->undoManager()) {
            manager->registerUndoTask(target, QString::fromLatin1(selector), std::move(inverse));
            return;
        }
    }
}

void VRStyle::setTextAttributes(const QVariantMap &attributes)
{
    changeProperty(m_textAttributes, attributes,
                   "setTextAttributes:", &VRStyle::setTextAttributesValue);
}

void VRStyle::setTextAttributesValue(const QVariantMap &attributes)
{
    setTextAttributes(attributes);
}

void VRStyle::removeTextAttributes()
{
    // The lock check is only here: setTextAttributes itself still applies changes to a locked
    // style.
    if (m_locked)
        return;
    setTextAttributes({});
}

namespace {

// Every renderer of the class (kind-of) in drawing order, read where the renderers are, shared
// or not: for the read-only conveniences, which need not give the style its own renderers.
void visitRenderers(const VRRastGroup &group, const VRClassInfo &classInfo,
                    const std::function<void(const VRRasterizer &)> &visit)
{
    // A matching renderer is visited before its own members, so a group that matches precedes its
    // children in the visiting order.
    for (const VRRendererRef &r : group.members()) {
        if (r->isKindOfClass(classInfo))
            visit(*r);
        if (r->isKindOf<VRRastGroup>())
            visitRenderers(static_cast<const VRRastGroup &>(*r), classInfo, visit);
    }
}

template <class T> const T *lastRenderer(const VRRastGroup &group)
{
    const T *last = nullptr;
    // Each visit overwrites last, so the result is the final match in drawing order, including
    // matches nested in subgroups.
    visitRenderers(group, T::staticClass(),
                   [&last](const VRRasterizer &r) { last = static_cast<const T *>(&r); });
    return last;
}

// Only plain renderers are shared between styles: they draw alike whichever style holds them.
bool mayShare(const VRRastGroup &style)
{
    // Only top-level members are checked, and by exact class, so a stroke subclass makes the style
    // unsharable. A style with no renderers passes.
    const QList<VRRendererRef> &renderers = style.members();
    return std::all_of(renderers.cbegin(), renderers.cend(), [](const VRRendererRef &r) {
        return &r->classInfo() == &VRFill::staticClass()
               || &r->classInfo() == &VRStroke::staticClass();
    });
}

} // namespace

double VRStyle::maxStrokeWidth() const
{
    double width = 0.0;
    // Nested strokes count too, and a style without strokes gives 0.
    visitRenderers(*this, VRStroke::staticClass(), [&width](const VRRasterizer &r) {
        width = std::max(width, static_cast<const VRStroke &>(r).width());
    });
    return width;
}

QImage VRStyle::styleSwatchWithSize(const QSizeF &size, int type) const
{
    // Each side is rounded up and clamped to 1...2048 pixels. For example, 0.3 becomes 1 and 5000
    // becomes 2048.
    const QSize pixels(std::clamp(static_cast<int>(std::ceil(size.width())), 1, 2048),
                       std::clamp(static_cast<int>(std::ceil(size.height())), 1, 2048));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Type -1 picks a rectangle when the style fills. Any type other than 0 or -1 draws a line.
    const bool rectangle = type == 0 || (type == -1 && isFill());
    // The inset leaves room for what the style paints outside the path, capped at a quarter of the
    // smaller side. For example, 64×64 with extraSpace 3 gives an inset of 5, while 8×64 with
    // extraSpace 10 gives min(12, 2) = 2.
    const double inset =
        std::min(extraSpace() + 2.0, std::min(pixels.width(), pixels.height()) / 4.0);
    const QRectF frame =
        QRectF(QPointF(0, 0), QSizeF(pixels)).adjusted(inset, inset, -inset, -inset);
    VRRenderContext context;
    if (rectangle) {
        context.path.addRect(frame);
    } else {
        context.path.moveTo(frame.left(), frame.center().y());
        context.path.lineTo(frame.right(), frame.center().y());
    }
    context.bounds = frame;
    context.text = m_name;
    render(painter, context);
    return image;
}

QImage VRStyle::standardStyleSwatch() const
{
    return styleSwatchWithSize(QSizeF(64, 64), -1);
}

VRStyleRef VRStyle::copy() const
{
    QJsonObject images;
    // The copy is made by a full JSON round trip, so nested renderers and images are rebuilt
    // rather than shared.
    const QJsonObject record = toJson(images);
    VRStyleCoding coding(&images);
    VRStyleRef style = fromJson(record, coding);
    // A record that fails to read back yields an empty new style rather than null.
    if (!style)
        return create();
    // The name is kept, but the registry identity is not: a fresh key, unlocked and unregistered.
    style->m_uniqueKey = VRCompactKey::fresh();
    style->m_locked = false;
    style->m_registered = false;
    return style;
}

VRRendererRef VRStyle::makeCopy() const
{
    return copy();
}

VRStroke *VRStyle::stroke() const
{
    const auto strokes = renderersOfClass(VRStroke::staticClass());
    return strokes.isEmpty() ? nullptr : static_cast<VRStroke *>(strokes.constLast().get());
}

bool VRStyle::hasStroke() const
{
    return lastRenderer<VRStroke>(*this) != nullptr;
}

bool VRStyle::hasFill() const
{
    return lastRenderer<VRFill>(*this) != nullptr;
}

QColor VRStyle::strokeColour() const
{
    const VRStroke *s = lastRenderer<VRStroke>(*this);
    return s ? s->colour() : QColor();
}

void VRStyle::setStrokeColour(const QColor &colour)
{
    notifyClientsBeforeChange();
    // The list is taken before adding, so the newly added stroke (width 1, already in the colour)
    // is not recoloured again by the loop.
    const auto strokes = renderersOfClass<VRStroke>();
    if (strokes.isEmpty())
        addRenderer(VRStroke::strokeWithWidth(1.0, colour));
    for (const auto &s : strokes)
        s->setColour(colour);
    notifyClientsAfterChange();
}

double VRStyle::strokeWidth() const
{
    const VRStroke *s = lastRenderer<VRStroke>(*this);
    return s ? s->width() : 0.0;
}

void VRStyle::setStrokeWidth(double width)
{
    notifyClientsBeforeChange();
    // With no strokes, nothing changes, but clients are still notified.
    for (const auto &s : renderersOfClass<VRStroke>())
        s->setWidth(width);
    notifyClientsAfterChange();
}

VRFill *VRStyle::fill() const
{
    const auto fills = renderersOfClass(VRFill::staticClass());
    return fills.isEmpty() ? nullptr : static_cast<VRFill *>(fills.constLast().get());
}

QColor VRStyle::fillColour() const
{
    const VRFill *f = lastRenderer<VRFill>(*this);
    return f ? f->colour() : QColor();
}

void VRStyle::setFillColour(const QColor &colour)
{
    if (VRFill *f = fill()) {
        f->setColour(colour);
        return;
    }
    // A new fill goes below the strokes so they stay visible.
    insertRenderer(VRFill::fillWithColour(colour), 0);
}

void VRStyle::render(QPainter &painter, const VRRenderContext &context) const
{
    renderChildren(painter, context);
}

QJsonObject VRStyle::toJson(QJsonObject &images) const
{
    return VRRasterizer::toJson(images);
}

void VRStyle::writeProperties(VRJsonWriter &record, QJsonObject &images) const
{
    VRRastGroup::writeProperties(record, images);
    record.remove(QLatin1String("enabled")); // "class" stays: it tells pasted styles from renderers
    record.insert("key", m_uniqueKey.text());
    record.insert("name", m_name);
    record.insert("locked", m_locked);
    record.insert("sharable", m_sharable);
    record.insert("textAttributes", VRStyleCoding::textAttributesJson(m_textAttributes));
}

void VRStyle::readProperties(const QJsonObject &record, VRStyleCoding &coding)
{
    // An empty or missing key leaves the key chosen at construction.
    const QString key = coding.string(record, QStringLiteral("key"), QString(), 100);
    if (!key.isEmpty())
        m_uniqueKey.setText(key);
    m_name = coding.string(record, QStringLiteral("name"), QString(), 1000);
    m_locked = coding.boolean(record, QStringLiteral("locked"), false);
    m_sharable = coding.boolean(record, QStringLiteral("sharable"), false);
    m_textAttributes = coding.textAttributes(record, QStringLiteral("textAttributes"));
    // Styles of one file recorded with equal renderers share them until one is changed: a
    // document whose objects each carry a copy of a few looks keeps a few sets of renderers.
    const QJsonValue renderers = record.value(QStringLiteral("renderers"));
    // There are three paths. A list handed in by fromPrepared is adopted directly. Records with no
    // renderer array, or ones read apart, build their own renderers. Otherwise, this file's table
    // of lists already seen is consulted.
    if (renderers.isArray() && coding.renderersReadAlike()) {
        VRRasterizer::readProperties(record, coding);
        useSharedRenderers(coding.renderersReadAlike());
        return;
    }
    if (!renderers.isArray() || coding.readsApart()) {
        VRRastGroup::readProperties(record, coding);
        return;
    }
    auto &lists = coding.decodedImages().rendererLists;
    const QJsonArray list = renderers.toArray();
    if (const auto known = lists.find({list}); known != lists.end()) {
        // The first style with this list is turned into a shared one only when a second style with
        // the same list arrives. If that first style is gone, the weak lock fails and this style
        // reads its own renderers.
        if (!known->shared) {
            if (auto first = std::static_pointer_cast<VRRastGroup>(known->first.lock()))
                known->shared = first->shareRenderers();
        }
        if (known->shared) {
            VRRasterizer::readProperties(record, coding);
            useSharedRenderers(known->shared);
            return;
        }
    }
    VRRastGroup::readProperties(record, coding);
    // Only a successful read whose members are all plain is remembered. It is held weakly, so the
    // table keeps no style alive.
    if (coding.ok() && mayShare(*this))
        lists.insert({list}, {weak_from_this(), nullptr});
}

VRStyleRef VRStyle::fromJson(const QJsonObject &record, VRStyleCoding &coding)
{
    // Records name their key: making a new one first, only to replace it, costs more than
    // reading the rest of a simple style.
    auto style = std::make_shared<VRStyle>(record.value(QStringLiteral("key")).toString());
    style->readProperties(record, coding);
    // A failed read gives null; the reason stays in the coding.
    return coding.ok() ? style : nullptr;
}

VRPreparedStyle VRStyle::prepare(const QJsonObject &record, QByteArrayView renderersText,
                                 VRRenderersReadAlike &alike)
{
    VRPreparedStyle prepared;
    const QJsonValue attributes = record.value(QStringLiteral("textAttributes"));
    const QJsonValue renderers = record.value(QStringLiteral("renderers"));
    // Text attributes or a missing renderer array make the record not plain.
    if (!(attributes.isUndefined() || attributes.isNull()) || !renderers.isArray())
        return prepared;
    // Gradients are objects with signals, and pictures are decoded within the file's budget:
    // styles with either are read with their file.
    const QJsonArray list = renderers.toArray();
    for (const QJsonValue &item : list) {
        const QJsonObject r = item.toObject();
        const QString name = r.value(QStringLiteral("class")).toString();
        // Any renderer class outside these three, or any gradient, sends the record to be read
        // with its file.
        if (name != QLatin1String("VRFill") && name != QLatin1String("VRStroke")
            && name != QLatin1String("QntConnectorStyle"))
            return prepared;
        const QJsonValue gradient = r.value(QStringLiteral("gradient"));
        if (!(gradient.isUndefined() || gradient.isNull()))
            return prepared;
    }
    prepared.plain = true;
    // A number is only given when the caller knows the renderers' text. Otherwise renderersAlike
    // stays -1.
    if (!renderersText.isEmpty())
        prepared.renderersAlike = alike.numberOf(renderersText);
    return prepared;
}

VRStyleRef VRStyle::fromPrepared(const QJsonObject &record, const VRPreparedStyle &prepared,
                                 std::vector<VRStyleCoding::SharedRenderers> &lists)
{
    if (!prepared.plain)
        return nullptr;
    // Without the file's image table: a record naming a picture fails here.
    VRStyleCoding coding(nullptr, QStringLiteral("style"));
    coding.setReadsApart(true);
    VRStyleCoding::SharedRenderers *alike = nullptr;
    if (prepared.renderersAlike >= 0) {
        // The vector grows to reach the number, and new slots start empty. For example, number 3
        // with size 1 resizes to 4.
        if (size_t(prepared.renderersAlike) >= lists.size())
            lists.resize(size_t(prepared.renderersAlike) + 1);
        alike = &lists[size_t(prepared.renderersAlike)];
        coding.setRenderersReadAlike(*alike);
    }
    VRStyleRef style = fromJson(record, coding);
    if (!style)
        return nullptr;
    // Styles written alike share one list from the first: their renderers are made once.
    if (alike && !*alike && !style->sharesRenderers() && mayShare(*style))
        *alike = style->shareRenderers();
    return style;
}

VRResult<VRStyleRef> VRStyle::fromJson(const QJsonObject &record, const QJsonObject &images,
                                       const QString &jsonPath,
                                       VRStyleCoding::DecodedImagesRef decoded)
{
    VRStyleCoding coding(&images, jsonPath);
    // Sharing decoded images lets pictures decode once per file and count against one budget.
    if (decoded)
        coding.shareDecodedImages(std::move(decoded));
    VRStyleRef style = fromJson(record, coding);
    if (!style)
        return VRError{coding.error()};
    return style;
}

bool VRStyle::isEqual(const VRStyle &other) const
{
    QJsonObject a, b;
    QJsonObject ra = toJson(a), rb = other.toJson(b);
    // Keys differ between copies, so they are ignored. Styles are equal when their records and
    // image tables match.
    ra.remove(QStringLiteral("key"));
    rb.remove(QStringLiteral("key"));
    return ra == rb && a == b;
}

VRStyleRef VRStyle::styleFromPasteboard(const QMimeData *mimeData)
{
    if (!mimeData || !mimeData->hasFormat(kVRRasterizerPasteboardType))
        return nullptr;
    const QByteArray data = mimeData->data(kVRRasterizerPasteboardType);
    // Pasteboard data over 64 MiB is refused before parsing.
    if (data.size() > 64 * 1024 * 1024)
        return nullptr;
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QJsonObject root = document.object();
    const QJsonObject record = root.value(QStringLiteral("renderer")).toObject();
    // Both the wrapper's format tag and the record's class must match, so a pasted plain renderer
    // is not taken for a style.
    if (root.value(QStringLiteral("format")).toString() != QLatin1String("quintora.renderer")
        || record.value(QStringLiteral("class")).toString() != QLatin1String("VRStyle"))
        return nullptr;
    const QJsonObject images = root.value(QStringLiteral("images")).toObject();
    auto style = fromJson(record, images, QStringLiteral("renderer"));
    return style ? style.value() : nullptr;
}

QString VRStyle::styleNameForFont(const QFont &font)
{
    // When the point size is not set, the pixel size is used. The 'g' format with 4 digits turns
    // 12.5 into "12.5", giving names like "Helvetica 12.5 pt".
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    return QStringLiteral("%1 %2 pt").arg(font.family(), QString::number(size, 'g', 4));
}

VRShadow VRStyle::defaultShadow()
{
    return VRShadow(QColor(0, 0, 0, 85), 4.0, 3.0, 45.0);
}

VRStyleRef VRStyle::styleWithFillColour(const QColor &fill, const QColor &strokeColour,
                                        double strokeWidth)
{
    auto style = create();
    // An invalid fill colour adds no fill. A stroke is added only with a valid colour and a
    // positive width, and it comes after the fill so it draws on top.
    if (fill.isValid())
        style->addRenderer(VRFill::fillWithColour(fill));
    if (strokeColour.isValid() && strokeWidth > 0)
        style->addRenderer(VRStroke::strokeWithWidth(strokeWidth, strokeColour));
    return style;
}
