#include "framework/view/VRScrollBarStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

VRScrollBarStyle::VRScrollBarStyle(const QString &key)
    : QProxyStyle(key)
{
}

VRScrollBarStyle *VRScrollBarStyle::forApplicationStyle()
{
    static QPointer<VRScrollBarStyle> shared;
    // The style under the application's own proxy, when it has one.
    const QStyle *style = QApplication::style();
    if (const auto *proxy = qobject_cast<const QProxyStyle *>(style); proxy && proxy->baseStyle())
        style = proxy->baseStyle();
    const QString key = style->name();
    if (!QStyleFactory::keys().contains(key, Qt::CaseInsensitive))
        return nullptr;
    if (!shared || shared->baseStyle()->name() != key) {
        // One made for a style the application has left stays until the application goes:
        // widgets may still use it.
        shared = new VRScrollBarStyle(key);
        shared->setParent(qApp);
    }
    return shared;
}

void VRScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                          QPainter *painter, const QWidget *widget) const
{
    if (control != CC_ScrollBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // A tall bar is drawn a band of rows at a time: Qt hands a fill of a hundred rows or more to
    // its worker threads, which it starts the first time (a few milliseconds in the first frame
    // of a window) and which then cost more than the fill. The style sets clips of its own, so
    // each band is drawn on a picture of its rows and copied.
    const QRect whole = option->rect;
    const QTransform device = painter->deviceTransform();
    if (whole.height() <= kBandRows || device.type() > QTransform::TxScale
        || device.m11() != device.m22()) {
        painter->save();
        painter->setClipRect(whole, Qt::IntersectClip);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->restore();
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    for (int y = whole.top(); y <= whole.bottom(); y += kBandRows) {
        const QRect band(whole.left(), y, whole.width(),
                         std::min(kBandRows, whole.bottom() + 1 - y));
        QImage picture(band.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            QPainter bandPainter(&picture);
            bandPainter.setRenderHints(painter->renderHints());
            bandPainter.translate(-band.topLeft());
            QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
        }
        painter->drawImage(band.topLeft(), picture);
    }
}
