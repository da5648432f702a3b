// VRTextAdornment: the fonts and devices texts are laid out in, one unit to the point.
#include "framework/styles/VRTextAdornment.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

QFont VRTextAdornment::drawingFont(const QFont &font, double scale)
{
    if (font.pixelSize() > 0 || !(font.pointSizeF() > 0))
        return font;
    // Fonts are made at whole pixel sizes whatever size is asked, so a size between two of them
    // is drawn at the nearer one as at any resolution: the scale makes it whole.
    QFont units = font;
    units.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * scale))));
    return units;
}

namespace {
// The least of a few factors that makes every size whole; the largest where none does.
double scaleMakingWhole(const std::vector<double> &sizes)
{
    static constexpr double kScales[] = {1.0, 2.0, 4.0, 5.0, 10.0, 20.0};
    for (const double scale : kScales) {
        if (std::all_of(sizes.begin(), sizes.end(), [scale](double size) {
                return std::abs(size * scale - std::round(size * scale)) < 1e-3;
            }))
            return scale;
    }
    return kScales[std::size(kScales) - 1];
}
} // namespace

double VRTextAdornment::fineScale(const QFont &font)
{
    if (font.pixelSize() > 0 || !(font.pointSizeF() > 0))
        return 1.0;
    return scaleMakingWhole({font.pointSizeF()});
}

double VRTextAdornment::fineScale(const QString &html, const QFont &font)
{
    std::vector<double> sizes;
    if (font.pixelSize() <= 0 && font.pointSizeF() > 0)
        sizes.push_back(font.pointSizeF());
    static const QLatin1StringView kSize("font-size:");
    for (qsizetype at = html.indexOf(kSize); at >= 0; at = html.indexOf(kSize, at + 1)) {
        qsizetype i = at + kSize.size();
        while (i < html.size() && html.at(i) == QLatin1Char(' '))
            ++i;
        const qsizetype start = i;
        while (i < html.size() && (html.at(i).isDigit() || html.at(i) == QLatin1Char('.')))
            ++i;
        if (i > start && QStringView(html).mid(i, 2) == QLatin1StringView("pt"))
            sizes.push_back(QStringView(html).mid(start, i - start).toDouble());
    }
    return scaleMakingWhole(sizes);
}

QPaintDevice *VRTextAdornment::drawingDevice(double scale)
{
    // One for each scale asked on this thread (a handful).
    thread_local std::vector<std::pair<double, std::unique_ptr<QImage>>> devices;
    for (const auto &[known, device] : devices)
        if (known == scale)
            return device.get();
    auto image = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = int(std::lround(72.0 * scale / 0.0254));
    image->setDotsPerMeterX(dotsPerMeter);
    image->setDotsPerMeterY(dotsPerMeter);
    devices.emplace_back(scale, std::move(image));
    return devices.back().second.get();
}

double VRTextAdornment::layoutScale(const QTextDocument &layout)
{
    const QPaintDevice *device = layout.documentLayout()->paintDevice();
    return device ? device->logicalDpiY() / 72.0 : 1.0;
}
