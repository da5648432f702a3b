#include "framework/model/QntTextShape.h"

#include "framework/styles/VRTextAdornment.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <optional>

VR_CLASS_IMPL(QntTextShape, VRDrawableShape)

namespace {
// Lengths measured by layouts are rounded to 64ths of a unit.
constexpr double kSlack = 0.01;

// The width of the text's widest word, as it is laid out: a plain text's measured word by word
// in its font, other text laid out with every word on a line of its own.
double widestWord(const VRTextBlock &text)
{
    if (const std::optional<QString> plain = VRTextAdornment::plainRunText(text.html())) {
        // The words measured in the font last asked for on this thread: a document's texts
        // share their fonts and many of their words, each shaped once so.
        struct Measured {
            QFont font;
            std::optional<QFontMetricsF> metrics;
            QHash<QString, double> widths;
        };
        thread_local Measured measured;
        const double scale = VRTextAdornment::fineScale(text.font());
        const QFont font = VRTextAdornment::drawingFont(text.font(), scale);
        constexpr qsizetype kMostWords = 4096;
        if (!measured.metrics || !(measured.font == font) || measured.widths.size() >= kMostWords) {
            measured.widths.clear();
            measured.font = font;
            measured.metrics.emplace(font, VRTextAdornment::drawingDevice());
        }
        // Such a run's only white space is single spaces between words.
        double widest = 0.0;
        for (const QString &word : plain->split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            auto known = measured.widths.constFind(word);
            if (known == measured.widths.cend())
                known =
                    measured.widths.insert(word, measured.metrics->horizontalAdvance(word) / scale);
            widest = std::max(widest, *known);
        }
        return widest;
    }
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0.0);
    const double scale = VRTextAdornment::fineScale(text.html(), text.font());
    document.documentLayout()->setPaintDevice(VRTextAdornment::drawingDevice(scale));
    document.setDefaultFont(VRTextAdornment::drawingFont(text.font(), scale));
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    document.setHtml(text.html());
    // Every word on a line of its own.
    document.setTextWidth(1.0);
    return document.idealWidth() / scale;
}
} // namespace

double QntTextShape::fittingScale(const VRTextBlock &text, QSizeF frame)
{
    if (text.isEmpty() || !(frame.width() > 0.0) || !(frame.height() > 0.0))
        return 1.0;
    std::optional<double> widest;
    const auto fits = [&](double scale) {
        const double width = frame.width() / scale;
        if (text.naturalSize(width).height() * scale > frame.height() + kSlack)
            return false;
        // Words are broken only where one alone is wider than the line.
        if (!widest)
            widest = widestWord(text);
        return *widest <= width + kSlack;
    };
    if (fits(1.0))
        return 1.0;
    const double size = std::max(text.font().pointSizeF(), double(text.font().pixelSize()));
    const double floor = size > 0.0 ? std::clamp(6.0 / size, 0.5, 1.0) : 0.5;
    if (floor >= 1.0 || !fits(floor))
        return floor;
    // The largest scale that fits, to a few thousandths.
    double low = floor, high = 1.0;
    for (int i = 0; i < 8; ++i) {
        const double middle = (low + high) / 2.0;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

std::optional<double> QntTextShape::textScaleInFrame(const QRectF &frame, bool layOut) const
{
    const VRTextBlock &text = textBlock();
    if (text.isEmpty())
        return 1.0;
    if (m_fit && m_fit->frame == frame.size() && m_fit->text == text)
        return m_fit->scale;
    if (!layOut)
        return std::nullopt;
    const double scale = fittingScale(text, frame.size());
    // Measured alongside other threads, nothing is kept.
    if (!VRTextAdornment::MeasuringAlongside::isActive())
        m_fit = std::make_unique<Fit>(Fit{text, frame.size(), scale});
    return scale;
}
