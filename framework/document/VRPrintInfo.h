#pragma once

#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <optional>

// The page set-up a drawing paginates and enlarges by: the default printer's layout when
// there is one, else A4 portrait with 18-point margins.
class VRPrintInfo
{
public:
    VRPrintInfo();
    explicit VRPrintInfo(const QPageLayout &layout)
        : m_layout(layout)
    {
    }

    static VRPrintInfo defaultPrintInfo();
    QPageLayout pageLayout() const { return m_layout; }
    void setPageLayout(const QPageLayout &layout) { m_layout = layout; }
    // Printable area of one page in points, relative to the page's top-left corner.
    QRectF imageablePageBounds() const;

    // Same paper, orientation and margins.
    bool operator==(const VRPrintInfo &other) const;
    bool operator!=(const VRPrintInfo &other) const { return !(*this == other); }

    // How a document names the paper: the paper's standard key ("A4", "Letter"), or
    // "Custom.<width>x<height>" in points for a paper of its own.
    QString paperId() const;
    // The paper such a name stands for; nothing for a name that stands for no paper.
    static std::optional<QPageSize> pageSizeForId(const QString &id);
    // A page set-up of that paper, orientation and margins (left, top, right, bottom, points);
    // nothing when the margins leave no room on the paper.
    static std::optional<VRPrintInfo> fromParts(const QPageSize &paper,
                                                QPageLayout::Orientation orientation,
                                                const QMarginsF &margins);

private:
    QPageLayout m_layout;
};
