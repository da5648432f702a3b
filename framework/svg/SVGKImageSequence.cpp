// SVGKImage: sequence diagrams: participants with their lifelines, messages between them, notes,
// and frames naming what they hold.

#include "framework/svg/SVGKImageDetail.h"

#include "framework/model/QntConnectorEndPoint.h"
#include "framework/styles/VRTextAdornment.h"

#include <cmath>

namespace SVGKImageDetail {

// A text the picture puts off the middle of its box (a frame's condition sits right of
// it, beside the frame's kind) keeps its place across: aligned to the side it leans to,
// as far in from that side as the picture has it.
void Builder::keepTextAcross(QntElement &element, const TextInfo &info, const QRectF &bounds) const
{
    if (info.rows.isEmpty() || !element.text() || bounds.width() <= 0)
        return;
    const QFontMetricsF metrics(VRTextAdornment::drawingFont(fontFor(info.paint)));
    double left = qInf(), right = -qInf();
    for (const TextRow &row : info.rows) {
        const double width = metrics.horizontalAdvance(row.text);
        double start = row.anchor.x();
        if (info.paint.anchor == QLatin1String("middle"))
            start -= width / 2;
        else if (info.paint.anchor == QLatin1String("end"))
            start -= width;
        left = std::min(left, start);
        right = std::max(right, start + width);
    }
    const double lean = (left + right) / 2 - bounds.center().x();
    if (std::abs(lean) < 1 || !std::isfinite(lean))
        return;
    const double inset = lean > 0 ? bounds.right() - right : left - bounds.left();
    if (inset < 0)
        return;
    VRTextBlock block = element.text()->textBlock();
    block.setAlignment(lean > 0 ? 1 : 0);
    element.text()->setTextBlock(block);
    element.setPaddingLeftRight(inset);
}

void Builder::collectSequence(const QTransform &base)
{
    Placed pendingText;
    QList<Placed> activations;
    collectSequence(m_root, base, Paint(), pendingText, activations);
    // Without participants the picture comes in as it is drawn.
    for (auto it = m_participants.begin(); it != m_participants.end();) {
        if (!it->top.node || !it->lifeline.node)
            it = m_participants.erase(it);
        else
            ++it;
    }
    if (m_participants.isEmpty()) {
        m_consumed.clear();
        return;
    }
    m_sequence = true;
    const auto nearest = [this](double x) {
        QString best;
        double distance = 0;
        for (auto it = m_participants.cbegin(); it != m_participants.cend(); ++it) {
            const double d = std::abs(it->x - x);
            if (best.isEmpty() || d < distance) {
                best = it.key();
                distance = d;
            }
        }
        return best;
    };
    for (Message &message : m_messageList) {
        // Pictures of older Mermaid versions do not name a message's ends.
        if (!m_participants.contains(message.from))
            message.from = nearest(message.start.x());
        if (!m_participants.contains(message.to))
            message.to = nearest(message.end.x());
        // The ends go onto the lifelines, where their spots are.
        message.start.setX(m_participants[message.from].x);
        message.end.setX(m_participants[message.to].x);
        m_participants[message.from].heights.append(message.start.y());
        m_participants[message.to].heights.append(message.end.y());
    }
    for (const Placed &bar : std::as_const(activations)) {
        Paint paint;
        computeStyle(*bar.node, bar.inherited, paint);
        bool closed = true;
        const auto outline = outlineOf(*bar.node, closed);
        if (!outline)
            continue;
        const QRectF box = transformOf(*bar.node, bar.parent).map(*outline).boundingRect();
        m_participants[nearest(box.center().x())].pieces.append(bar);
    }
}

void Builder::collectSequence(const Node &node, const QTransform &parent, const Paint &inherited,
                              Placed &pendingText, QList<Placed> &activations)
{
    if (node.tag.isEmpty() || isSkippedTag(node.tag))
        return;
    Paint paint;
    if (!computeStyle(node, inherited, paint))
        return;
    const QTransform ctm = transformOf(node, parent);
    const QString kind = node.attribute(QStringLiteral("data-et"));
    const Placed placed{&node, parent, inherited};
    if (kind == QLatin1String("participant")) {
        m_participants[node.attribute(QStringLiteral("data-id"))].top = placed;
        return;
    }
    if (kind == QLatin1String("life-line")) {
        Participant &participant = m_participants[node.attribute(QStringLiteral("data-id"))];
        participant.lifeline = placed;
        participant.x = ctm.map(QPointF(number(node, "x1"), number(node, "y1"))).x();
        m_consumed.insert(&node);
        return;
    }
    if (node.tag == QLatin1String("g") && kind.isEmpty()) {
        // A participant's box or figure at the bottom.
        QString owner;
        if (node.hasClass(QStringLiteral("actor-bottom")))
            owner = node.attribute(QStringLiteral("name"));
        for (const auto &child : node.children) {
            if (owner.isEmpty() && isShapeTag(child->tag)
                && child->hasClass(QStringLiteral("actor-bottom")))
                owner = child->attribute(QStringLiteral("name"));
        }
        if (!owner.isEmpty()) {
            m_participants[owner].pieces.append(placed);
            m_consumed.insert(&node);
            return;
        }
    }
    if (node.tag == QLatin1String("rect")
        && std::any_of(node.classes.begin(), node.classes.end(), [](const QString &c) {
               return c.startsWith(QLatin1String("activation"));
           })) {
        activations.append(placed);
        m_consumed.insert(&node);
        return;
    }
    // A message's number (autonumber): a circle drawn as the marker of a line of no length at
    // the message's start, and its number over it. The marker's circle has a radius of 6 in
    // units of the line's stroke width, as the stylesheet gives it.
    if (node.tag == QLatin1String("line")
        && node.attribute(QStringLiteral("marker-start"))
               .contains(QLatin1String("sequencenumber"))) {
        constexpr double kMarkerRadius = 6.0;
        const double scale = std::sqrt(std::abs(ctm.determinant()));
        m_pendingNumber = {ctm.map(QPointF(number(node, "x1"), number(node, "y1"))),
                           kMarkerRadius * (paint.strokeWidth > 0 ? paint.strokeWidth : 1.0)
                               * (scale > 0 ? scale : 1.0)};
        m_consumed.insert(&node);
        return;
    }
    if (node.tag == QLatin1String("text") && node.hasClass(QStringLiteral("sequenceNumber"))
        && m_pendingNumber) {
        m_numbers.insert(&node, {m_pendingNumber->first, m_pendingNumber->second, placed,
                                 m_messageList.isEmpty() ? QString() : m_messageList.last().from});
        m_pendingNumber.reset();
        return;
    }
    if (node.tag == QLatin1String("text") && node.hasClass(QStringLiteral("messageText"))) {
        pendingText = placed;
        return;
    }
    if (kind == QLatin1String("message") && isShapeTag(node.tag)) {
        bool closed = false;
        const auto outline = outlineOf(node, closed);
        if (!outline)
            return;
        const QPainterPath path = ctm.map(*outline);
        Message message{placed,
                        pendingText,
                        node.attribute(QStringLiteral("data-from")),
                        node.attribute(QStringLiteral("data-to")),
                        VRPath::firstPoint(path),
                        VRPath::lastPoint(path),
                        path.boundingRect().width()};
        if (pendingText.node)
            m_consumed.insert(pendingText.node);
        pendingText = {};
        m_messageIndex.insert(&node, int(m_messageList.size()));
        m_messageList.append(message);
        return;
    }
    for (const auto &child : node.children)
        collectSequence(*child, ctm, paint, pendingText, activations);
}

// True when the node is a piece of a sequence diagram, made (or left out) here.
bool Builder::addSequencePiece(const Node &node, const QTransform &parent, const Paint &inherited)
{
    if (m_consumed.contains(&node))
        return true;
    const QString kind = node.attribute(QStringLiteral("data-et"));
    if (kind == QLatin1String("participant")) {
        addParticipant(node.attribute(QStringLiteral("data-id")));
        return true;
    }
    if (kind == QLatin1String("note") && node.tag == QLatin1String("g")) {
        addBoxWithTexts(node, parent, inherited, false);
        return true;
    }
    if (kind == QLatin1String("control-structure") && node.tag == QLatin1String("g")) {
        addBoxWithTexts(node, parent, inherited, true);
        return true;
    }
    // A highlight (rect): a filled box the picture lowers behind everything of its part. It
    // holds the messages and frames inside it, as a frame does, so that it stretches with them.
    if (node.tag == QLatin1String("rect") && node.hasClass(QStringLiteral("rect"))) {
        Paint paint;
        if (!computeStyle(node, inherited, paint))
            return true;
        QPainterPath outline;
        const VRObjectList parts = plainShape(node, transformOf(node, parent), paint, &outline);
        const QRectF bounds = outline.boundingRect();
        auto element = makeElement(parts, bounds, TextInfo{}, paint, std::nullopt);
        if (!element)
            return true;
        element->setString(QStringLiteral("highlight-%1").arg(m_highlights.size() + 1),
                           QStringLiteral("uid"));
        element->setString(QStringLiteral("highlight"), QStringLiteral("class"));
        m_highlights.append({element, bounds});
        m_layer.addObject(element);
        return true;
    }
    const auto message = m_messageIndex.constFind(&node);
    if (message != m_messageIndex.constEnd()) {
        addMessage(m_messageList.at(*message));
        return true;
    }
    const auto numbered = m_numbers.constFind(&node);
    if (numbered != m_numbers.constEnd()) {
        addMessageNumber(*numbered);
        return true;
    }
    return false;
}

// A message's number: a dark disc with the number over it, at the message's start, held by the
// participant the message starts from, so that it goes where the participant goes.
void Builder::addMessageNumber(const MessageNumber &numbered)
{
    TextInfo info;
    collectTexts(*numbered.text.node, numbered.text.parent, numbered.text.inherited, info);
    if (info.rows.isEmpty())
        return;
    const double radius = numbered.radius;
    const QRectF disc(numbered.centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    auto circle = VRDrawableShape::shapeWithRect(disc, VRDrawableShape::unitOvalAtOrigin());
    Paint discPaint;
    discPaint.fill = QColor(0x33, 0x33, 0x33);
    circle->setStyle(styleFor(discPaint, true));
    // The number sits in the middle of its disc, whatever its own baseline says.
    auto element = makeElement({circle}, disc, info, discPaint, std::nullopt);
    if (!element)
        return;
    element->setPaddingLeftRight(0);
    element->setPaddingTopBottom(0);
    const QString uid = QStringLiteral("number-%1").arg(++m_unnamedBoxes);
    element->setString(uid, QStringLiteral("uid"));
    element->setString(QStringLiteral("message number"), QStringLiteral("class"));
    if (!numbered.from.isEmpty())
        m_heldByParticipant[numbered.from].append(uid);
    m_layer.addObject(element);
}

void Builder::addParticipant(const QString &name)
{
    const auto found = m_participants.constFind(name);
    if (found == m_participants.constEnd())
        return;
    const Participant &participant = *found;
    const Placed &top = participant.top;
    Outline figure;
    if (!readOutline(*top.node, top.parent, top.inherited, figure))
        return;
    VRObjectList &parts = figure.parts;
    QRectF &bounds = figure.bounds;
    TextInfo info;
    collectTexts(*top.node, top.parent, top.inherited, info);
    std::optional<double> textAt;
    if (!info.rows.isEmpty()) {
        textAt = textTop(info);
        // A name wider than the figure above it widens the element, past the paddings its
        // text keeps from the sides, so that it reads on one row as the picture has it.
        if (auto probe = makeText(info))
            bounds |= QRectF(probe->location()
                                 - QPointF(probe->size().width() / 2, probe->size().height() / 2),
                             probe->size())
                          .adjusted(-kTextSidePadding - 1, 0, kTextSidePadding + 1, 0);
    }
    QList<Placed> pieces = participant.pieces;
    pieces.prepend(participant.lifeline);
    for (const Placed &piece : std::as_const(pieces)) {
        Paint piecePaint;
        if (!computeStyle(*piece.node, piece.inherited, piecePaint))
            continue;
        const QTransform ctm = transformOf(*piece.node, piece.parent);
        if (isShapeTag(piece.node->tag)) {
            QPainterPath outline;
            const VRObjectList shapes = plainShape(*piece.node, ctm, piecePaint, &outline);
            parts += shapes;
            if (!shapes.isEmpty())
                bounds |= outline.boundingRect();
            continue;
        }
        collectParts(*piece.node, ctm, piecePaint, parts, bounds);
        QList<TextInfo> texts;
        collectTextList(*piece.node, piece.parent, piece.inherited, texts);
        for (const TextInfo &text : std::as_const(texts)) {
            if (auto object = makeText(text))
                parts.append(object);
        }
    }
    auto element = makeElement(parts, bounds, info, figure.paint, textAt);
    if (!element)
        return;
    if (!participant.heights.isEmpty() && bounds.width() > 0 && bounds.height() > 0) {
        QList<QPointF> spots;
        for (double y : participant.heights) {
            const QPointF spot((participant.x - bounds.center().x()) / bounds.width(),
                               (y - bounds.center().y()) / bounds.height());
            if (!spots.contains(spot))
                spots.append(spot);
        }
        element->setStickySpots(spots);
    }
    element->setString(name, QStringLiteral("name"));
    const QString id = top.node->attribute(QStringLiteral("id"));
    element->setString(id.isEmpty() ? QStringLiteral("participant-") + name : id,
                       QStringLiteral("uid"));
    element->setString(QStringLiteral("participant ")
                           + top.node->attribute(QStringLiteral("data-type")),
                       QStringLiteral("class"));
    m_layer.addObject(element);
}

// A note, or a frame: its outline, its first text (a note's words, a frame's condition)
// as the element's text where the picture has it, the others (a frame's kind, the
// conditions of its other sections) as texts of its own. A frame lies over the participants
// and behind the messages it holds.
void Builder::addBoxWithTexts(const Node &node, const QTransform &parent, const Paint &inherited,
                              bool frame)
{
    Outline outline;
    if (!readOutline(node, parent, inherited, outline))
        return;
    QList<TextInfo> texts;
    int title = -1;
    for (const auto &child : node.children) {
        const qsizetype before = texts.size();
        collectTextList(*child, outline.ctm, outline.paint, texts);
        // A frame's title is its condition, else its kind; a note's its words.
        if (texts.size() > before
            && (title < 0 || (frame && child->hasClass(QStringLiteral("loopText")))))
            title = int(before);
    }
    TextInfo info;
    if (title >= 0 && title < texts.size())
        info = texts.takeAt(title);
    for (const TextInfo &text : std::as_const(texts)) {
        if (auto object = makeText(text))
            outline.parts.append(object);
    }
    auto element =
        makeElement(outline.parts, outline.bounds, info, outline.paint,
                    info.rows.isEmpty() ? std::nullopt : std::optional<double>(textTop(info)));
    if (!element)
        return;
    if (frame)
        keepTextAcross(*element, info, outline.bounds);
    QString id = node.attribute(QStringLiteral("data-id"));
    if (id.isEmpty())
        id = QString::number(++m_unnamedBoxes);
    element->setString(QString(frame ? "frame-" : "note-") + id, QStringLiteral("uid"));
    // A note is held by the participants it is by or over (named by the page), so that it
    // goes where they go.
    if (!frame) {
        for (const QString &over : node.attribute(QStringLiteral("data-qnt-over"))
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_heldByParticipant[over].append(element->stringForKey(QStringLiteral("uid")));
    }
    element->setString(frame ? QStringLiteral("frame") : QStringLiteral("note"),
                       QStringLiteral("class"));
    if (frame)
        m_frames.append({element, outline.bounds});
    m_layer.addObject(element);
}

void Builder::addMessage(const Message &message)
{
    const Node &node = *message.line.node;
    Paint paint;
    if (!computeStyle(node, message.line.inherited, paint))
        return;
    auto connector = std::make_shared<QntConnector>();
    connector->setEnds(message.start, message.end);
    dressConnector(*connector, node, paint);
    if (!message.from.isEmpty() && !message.to.isEmpty()) {
        connector->setString(message.from, QStringLiteral("from"));
        connector->setString(message.to, QStringLiteral("to"));
    }
    QString id = node.attribute(QStringLiteral("data-id"));
    if (id.isEmpty())
        id = QStringLiteral("message-%1").arg(m_messages.size() + 1);
    connector->setString(id, QStringLiteral("uid"));
    m_messages.append({connector, QRectF(message.start, message.end).normalized()});
    if (message.from == message.to) {
        // A message to oneself loops out to the right of the lifeline and back.
        const double reach = std::max(20.0, message.width);
        connector->insertPathPoint(QPointF(message.start.x() + reach, message.start.y()));
        connector->insertPathPoint(QPointF(message.end.x() + reach, message.end.y()));
    }
    if (message.text.node) {
        TextInfo info;
        collectTexts(*message.text.node, message.text.parent, message.text.inherited, info);
        if (!info.rows.isEmpty()) {
            QStringList rows;
            for (const TextRow &row : std::as_const(info.rows))
                rows.append(row.text);
            const VRTextBlock block =
                labelBlock(connector->label(), rows.join(QLatin1Char('\n')), info.paint);
            connector->setLabel(block);
            const double above = block.naturalSize().height() / 2 + 3;
            if (message.from == message.to) {
                // Beside its loop, as the picture has it.
                connector->setLayoutMode(1);
                connector->setTextYOffset(above);
            } else {
                // Above the middle of the line, as the picture has it, and above it still
                // when the participants cross and the message goes the other way.
                connector->setLayoutMode(0);
                connector->setTextReferencePointRelative(0.5);
                connector->setOffsetForPointForTextLayout(QSizeF(0, -above));
            }
        }
    }
    m_layer.addObject(connector);
}

// Each message, frame and highlight goes to the smallest frame or highlight that takes it in,
// named in that holder's "holds", one uid a line. A holder takes in a message whose two ends
// lie within it, and a smaller frame or highlight that lies within it.
void Builder::holdFramesContents()
{
    // Participants lie under everything else, frames included, whose texts then show over the
    // activation bars.
    VRObjectList participants;
    for (const VRObjectRef &object : m_layer.objects()) {
        if (object->isKindOf<QntElement>()
            && object->stringForKey(QStringLiteral("class"))
                   .startsWith(QLatin1String("participant")))
            participants.append(object);
    }
    for (auto it = participants.crbegin(); it != participants.crend(); ++it)
        m_layer.moveObjectToBottom(*it);
    // Highlights lie behind the participants' lifelines and activation bars, an outer one
    // (earlier in the picture) behind those inside it.
    for (auto it = m_highlights.crbegin(); it != m_highlights.crend(); ++it)
        m_layer.moveObjectToBottom(it->first);
    // Each participant holds the numbers of the messages it sends and the notes by or over it.
    if (!m_heldByParticipant.isEmpty()) {
        for (const VRObjectRef &object : m_layer.objects()) {
            const auto held =
                m_heldByParticipant.constFind(object->stringForKey(QStringLiteral("name")));
            if (object->isKindOf<QntElement>() && held != m_heldByParticipant.constEnd()
                && object->stringForKey(QStringLiteral("class"))
                       .startsWith(QLatin1String("participant")))
                object->setString(held->join(QLatin1Char('\n')), QStringLiteral("holds"));
        }
    }
    QList<Holding> items;
    for (const auto &[connector, ends] : std::as_const(m_messages))
        items.append({connector, ends});
    // Highlights hold as frames do, and lie in frames or highlights as frames do.
    const QList<std::pair<std::shared_ptr<QntElement>, QRectF>> holders = m_frames + m_highlights;
    for (const auto &[element, box] : holders)
        items.append({element, box});
    holdInnermost(holders, items);
}

void holdInnermost(const QList<std::pair<std::shared_ptr<QntElement>, QRectF>> &holders,
                   const QList<Holding> &items)
{
    constexpr double kSlack = 1.0;
    const auto areaOf = [](const QRectF &r) { return r.width() * r.height(); };
    const auto innermost = [&](const QRectF &area, const VRDrawableObject *self) -> int {
        int best = -1;
        for (int i = 0; i < holders.size(); ++i) {
            const QRectF &box = holders.at(i).second;
            // Corners, as a message's rectangle may have no height.
            const QRectF wide = box.adjusted(-kSlack, -kSlack, kSlack, kSlack);
            if (holders.at(i).first.get() == self || !wide.contains(area.topLeft())
                || !wide.contains(area.bottomRight()))
                continue;
            // A holder takes in only what is smaller than itself.
            if (areaOf(box) <= areaOf(area))
                continue;
            if (best < 0 || areaOf(box) < areaOf(holders.at(best).second))
                best = i;
        }
        return best;
    };
    QList<QStringList> held(holders.size());
    for (const Holding &item : items) {
        const QString uid = item.object->stringForKey(QStringLiteral("uid"));
        if (uid.isEmpty())
            continue;
        const int holder = innermost(item.area, item.object.get());
        if (holder >= 0 && !held[holder].contains(uid))
            held[holder].append(uid);
    }
    for (int i = 0; i < holders.size(); ++i) {
        if (!held.at(i).isEmpty())
            holders.at(i).first->setString(held.at(i).join(QLatin1Char('\n')),
                                           QStringLiteral("holds"));
    }
}

} // namespace SVGKImageDetail
