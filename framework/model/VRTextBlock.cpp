/*
 * Holds a text block's HTML with its font, colour, alignments, fixed width and angle, and converts
 * the text to plain text, fragments, Qt alignments and start fonts. Setters that change layout
 * (HTML, font, horizontal alignment) clear the cached size that naturalSize fills for one width at
 * a time. HTML is capped in length: setHtml cuts longer text, while read rejects it. describeIn
 * and takeFrom carry the properties to and from a VRTextAdornment renderer, and write and read
 * carry them to and from a file record.
 */
#include "framework/model/VRTextBlock.h"

#include "framework/styles/VRTextAdornment.h"

#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRArchiveWriter.h"
#include "framework/archive/VRJsonWriter.h"

#include <QJsonObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {
// 1 << 20 = 1,048,576 characters.
constexpr int kMaximumTextLength = 1 << 20;
} // namespace

VRTextBlock::VRTextBlock()
{
    m_font = QFont(QStringLiteral("DejaVu Sans"));
    m_font.setPointSizeF(12);
}

void VRTextBlock::setHtml(const QString &html)
{
    // The cache must be cleared because the measured size depended on the old text.
    m_html = html.left(kMaximumTextLength);
    forgetSize();
}

QString VRTextBlock::plainText() const
{
    if (m_html.isEmpty())
        return QString();
    // Most texts are one run of plain text, read without making a document.
    if (std::optional<QString> run = VRTextAdornment::plainRunText(m_html))
        return *std::move(run);
    // Any line or paragraph separator characters in Qt's plain text become newlines, the form
    // setPlainText takes back.
    QString text = QTextDocumentFragment::fromHtml(m_html).toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void VRTextBlock::setPlainText(const QString &text)
{
    // Empty input stores empty HTML, so isEmpty holds afterwards.
    if (text.isEmpty()) {
        setHtml(QString());
        return;
    }
    // Escaping keeps markup characters literal, and each newline becomes a break: "a<b\nc" becomes
    // "a&lt;b<br/>c".
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    setHtml(html);
}

QFont VRTextBlock::fontAtStart(const QFont &font, const QString &html)
{
    QFont shown = font;
    if (html.isEmpty())
        return shown;
    QTextDocument document;
    document.setHtml(html);
    if (document.isEmpty())
        return shown;
    QTextCursor first(&document);
    // A new cursor sits before the first character, and charFormat reports the character to the
    // cursor's left, so one step is needed to read the first character's own run.
    first.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat run = first.charFormat();
    const QStringList families = run.fontFamilies().toStringList();
    if (!families.isEmpty())
        shown.setFamily(families.constFirst());
    // Only properties the run sets override the base font, and a point size of zero or below is
    // ignored.
    if (run.hasProperty(QTextFormat::FontPointSize) && run.fontPointSize() > 0)
        shown.setPointSizeF(run.fontPointSize());
    if (run.hasProperty(QTextFormat::FontWeight))
        shown.setWeight(QFont::Weight(run.fontWeight()));
    if (run.hasProperty(QTextFormat::FontItalic))
        shown.setItalic(run.fontItalic());
    if (run.hasProperty(QTextFormat::TextUnderlineStyle))
        shown.setUnderline(run.fontUnderline());
    return shown;
}

QTextDocumentFragment VRTextBlock::fragment() const
{
    return QTextDocumentFragment::fromHtml(m_html);
}

void VRTextBlock::setFragment(const QTextDocumentFragment &fragment)
{
    // An empty fragment clears the text and leaves the alignment unchanged.
    setHtml(fragment.isEmpty() ? QString() : fragment.toHtml());
    if (fragment.isEmpty())
        return;
    // A fragment's HTML leaves out the format of its first paragraph, so an alignment that all
    // its paragraphs share becomes the text's own alignment.
    QTextDocument document;
    QTextCursor(&document).insertFragment(fragment);
    // -1 means no alignment seen yet. The loop returns without changing alignment once a block
    // lacks an explicit alignment or differs: right, right gives 1; right, centre keeps the old
    // alignment.
    int shared = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(QTextFormat::BlockAlignment))
            return;
        const int value = alignmentFromQt(format.alignment());
        if (shared >= 0 && value != shared)
            return;
        shared = value;
    }
    if (shared >= 0)
        setAlignment(shared);
}

Qt::Alignment VRTextBlock::qtAlignment(int alignment)
{
    switch (alignment) {
    // The number 2 and any number out of range fall to the centred default.
    case 0: return Qt::AlignLeft;
    case 1: return Qt::AlignRight;
    case 3: return Qt::AlignJustify;
    default: return Qt::AlignHCenter;
    }
}

int VRTextBlock::alignmentFromQt(Qt::Alignment alignment)
{
    // When several flags are set, right wins, then justify, then centre: AlignRight|AlignHCenter
    // gives 1.
    if (alignment & Qt::AlignRight)
        return 1;
    if (alignment & Qt::AlignJustify)
        return 3;
    if (alignment & Qt::AlignHCenter)
        return 2;
    return 0;
}

QFont VRTextBlock::fontWithTraits(QFont font, int traitMask, bool underlined)
{
    // Each clearing bit is tested after its setting bit, so a mask with both 1 and 0x01000000 ends
    // upright, and one with both 2 and 4 ends not bold.
    if (traitMask & 1)
        font.setItalic(true);
    if (traitMask & 0x01000000)
        font.setItalic(false);
    if (traitMask & 2)
        font.setBold(true);
    if (traitMask & 4)
        font.setBold(false);
    font.setUnderline(underlined);
    return font;
}

void VRTextBlock::setFont(const QFont &font)
{
    m_font = font;
    forgetSize();
}

void VRTextBlock::setColour(const QColor &colour)
{
    // An invalid colour is ignored and the previous colour kept.
    if (colour.isValid())
        m_colour = colour;
}

void VRTextBlock::setAlignment(int alignment)
{
    // Out-of-range values are clamped, so 7 becomes 3 and -1 becomes 0.
    m_alignment = std::clamp(alignment, 0, 3);
    forgetSize();
}

void VRTextBlock::setVerticalAlignment(int alignment)
{
    m_verticalAlignment = std::clamp(alignment, 0, 2);
}

QSizeF VRTextBlock::naturalSize(double maxWidth) const
{
    if (m_html.isEmpty())
        return QSizeF(0, 0);
    // A negative maximum counts as 0 (unlimited). The -1 sentinel never equals a width of 0 or
    // more, so a cleared cache always misses.
    const double width = maxWidth > 0 ? maxWidth : 0;
    if (m_sizeWidth == width)
        return m_size;
    // Laid out as the text renderer lays it out when drawing.
    const QSizeF size = VRTextAdornment::richTextSize(m_html, m_font, m_alignment, width);
    // Other threads may be measuring copies of this text meanwhile.
    if (!VRTextAdornment::MeasuringAlongside::isActive()) {
        // The cache is written only when no measuring runs alongside, but the measured size is
        // still returned.
        m_size = size;
        m_sizeWidth = width;
    }
    return size;
}

QRectF VRTextBlock::layoutFrame(const QRectF &frame) const
{
    // With fixed width 60, the frame (0,0,100,40) gives (20,0,60,40); the height stays the
    // frame's.
    if (m_fixedWidth <= 0)
        return frame;
    QRectF placed(QPointF(), QSizeF(m_fixedWidth, frame.height()));
    placed.moveCenter(frame.center());
    return placed;
}

void VRTextBlock::write(VRJsonWriter &r) const
{
    r.insert("text", m_html);
    r.key(QLatin1String("font"));
    VRArchiveWriter::writeFont(r, m_font);
    r.insert("colour", VRArchiveWriter::colour(m_colour));
    r.insert("alignment", m_alignment);
    r.insert("verticalAlignment", m_verticalAlignment);
    r.insert("fixedWidth", m_fixedWidth);
    r.insert("textAngle", m_angle);
}

bool VRTextBlock::read(const QJsonObject &r, VRArchiveReader &reader, const QString &path)
{
    QString html;
    // Reading stops at the first failing field, and the fields read before it have already been
    // stored. The bounds are alignment 0–3, vertical 0–2, fixed width 0–1e7 and angle ±36000.
    if (!reader.readString(r, QStringLiteral("text"), path, html)
        || !reader.readFont(r, QStringLiteral("font"), path, m_font)
        || !reader.readColour(r, QStringLiteral("colour"), path, m_colour)
        || !reader.readInt(r, QStringLiteral("alignment"), path, m_alignment, false, 0, 3)
        || !reader.readInt(r, QStringLiteral("verticalAlignment"), path, m_verticalAlignment, false,
                           0, 2)
        || !reader.readNumber(r, QStringLiteral("fixedWidth"), path, m_fixedWidth, false, 0, 1e7)
        || !reader.readNumber(r, QStringLiteral("textAngle"), path, m_angle, false, -36000, 36000))
        return false;
    // The text is read into a local string, so an over-long text fails under path + ".text" and
    // leaves the block's HTML unchanged.
    if (html.size() > kMaximumTextLength)
        return reader.fail(path + QStringLiteral(".text"), QStringLiteral("text too long"));
    setHtml(html);
    return true;
}

bool VRTextBlock::operator==(const VRTextBlock &o) const
{
    // The cached size is not compared.
    return m_html == o.m_html && m_font == o.m_font && m_colour == o.m_colour
           && m_alignment == o.m_alignment && m_verticalAlignment == o.m_verticalAlignment
           && m_fixedWidth == o.m_fixedWidth && m_angle == o.m_angle;
}

void VRTextBlock::describeIn(VRTextAdornment &adornment, bool withLabel) const
{
    // The plain text is derived from the HTML only when a label is wanted.
    if (withLabel)
        adornment.setLabel(plainText());
    adornment.setRichText(m_html);
    adornment.setFont(m_font);
    adornment.setColour(m_colour);
    adornment.setAlignment(m_alignment);
    adornment.setVerticalAlignment(m_verticalAlignment);
    adornment.setAngleInDegrees(m_angle);
}

void VRTextBlock::takeFrom(const VRTextAdornment &adornment)
{
    // Rich text on the renderer is not taken back. A label replaces the text only when it differs,
    // so an unchanged label keeps the existing HTML.
    if (adornment.richText().isEmpty() && adornment.string() != plainText())
        setPlainText(adornment.string());
    // Going through the setters clamps the alignments, ignores an invalid colour and clears the
    // cached size.
    setFont(adornment.font());
    setColour(adornment.colour());
    setAlignment(adornment.alignment());
    setVerticalAlignment(adornment.verticalAlignment());
    setAngleInDegrees(adornment.angleInDegrees());
}
