/*
 * Holds one page set-up as a QPageLayout measured in points and converts it to and from what a
 * document stores. paperId() names the paper and pageSizeForId() parses that name back, and
 * fromParts() rebuilds a set-up from paper, orientation and margins, refusing margins that leave
 * no paper between them. Equality compares the paper by size rather than by id.
 */
#include "framework/document/VRPrintInfo.h"

#include <QPageSize>
#include <QRegularExpression>

#include <cmath>

VRPrintInfo::VRPrintInfo()
    : m_layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
               QPageLayout::Point)
{
}

VRPrintInfo VRPrintInfo::defaultPrintInfo()
{
    // No printer is consulted: printing set-up belongs to the print dialog, and a fixed page
    // keeps "enlarge by one page" the same on every machine.
    return VRPrintInfo();
}

QRectF VRPrintInfo::imageablePageBounds() const
{
    // The sheet minus its margins: the default A4 set-up (595 by 842) gives a rectangle at 18,18
    // that is 559 by 806.
    return m_layout.paintRect(QPageLayout::Point);
}

bool VRPrintInfo::operator==(const VRPrintInfo &other) const
{
    return m_layout.pageSize().isEquivalentTo(other.m_layout.pageSize())
           && m_layout.orientation() == other.m_layout.orientation()
           && m_layout.margins(QPageLayout::Point) == other.m_layout.margins(QPageLayout::Point);
}

QString VRPrintInfo::paperId() const
{
    const QPageSize size = m_layout.pageSize();
    // A custom sheet is named by its size with up to ten significant digits, so 300 by 425.5
    // points becomes "Custom.300x425.5".
    if (size.id() != QPageSize::Custom)
        return QPageSize::key(size.id());
    const QSizeF points = size.size(QPageSize::Point);
    return QStringLiteral("Custom.%1x%2")
        .arg(QString::number(points.width(), 'g', 10), QString::number(points.height(), 'g', 10));
}

std::optional<QPageSize> VRPrintInfo::pageSizeForId(const QString &id)
{
    // Standard keys are tried first. Custom is skipped because its key names no size.
    for (int i = 0; i <= int(QPageSize::LastPageSize); ++i) {
        const auto candidate = QPageSize::PageSizeId(i);
        if (candidate != QPageSize::Custom && QPageSize::key(candidate) == id)
            return QPageSize(candidate);
    }
    // Only plain decimals are accepted, with no sign or exponent, so a negative size fails here.
    static const QRegularExpression custom(
        QStringLiteral("^Custom\\.([0-9]+(?:\\.[0-9]+)?)x([0-9]+(?:\\.[0-9]+)?)$"));
    const QRegularExpressionMatch match = custom.match(id);
    if (!match.hasMatch())
        return std::nullopt;
    const double width = match.captured(1).toDouble();
    const double height = match.captured(2).toDouble();
    // A sheet from a tenth of an inch to 200 inches a side.
    const auto fits = [](double v) { return std::isfinite(v) && v >= 7.2 && v <= 14400.0; };
    if (!fits(width) || !fits(height))
        return std::nullopt;
    // ExactMatch keeps the parsed size rather than snapping it to a nearby standard paper.
    const QPageSize size(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch);
    if (!size.isValid())
        return std::nullopt;
    return size;
}

std::optional<VRPrintInfo> VRPrintInfo::fromParts(const QPageSize &paper,
                                                  QPageLayout::Orientation orientation,
                                                  const QMarginsF &margins)
{
    if (!paper.isValid())
        return std::nullopt;
    for (double v : {margins.left(), margins.top(), margins.right(), margins.bottom()}) {
        if (!std::isfinite(v) || v < 0)
            return std::nullopt;
    }
    // The layout is built with no margins so that fullRect() gives the sheet already turned. For
    // A4 landscape that is 842 wide, so left plus right may reach 841.
    QPageLayout layout(paper, orientation, QMarginsF(), QPageLayout::Point);
    const QSizeF sheet = layout.fullRect(QPageLayout::Point).size();
    // At least a point of paper is left inside the margins.
    if (margins.left() + margins.right() > sheet.width() - 1.0
        || margins.top() + margins.bottom() > sheet.height() - 1.0)
        return std::nullopt;
    // setMargins() can still refuse margins that fall outside the layout's own limits.
    if (!layout.setMargins(margins))
        return std::nullopt;
    return VRPrintInfo(layout);
}
