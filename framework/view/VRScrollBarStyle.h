#pragma once

#include <QProxyStyle>

// The application's style, drawing each scroll bar within clip rectangles of its own, each of
// fewer rows than Qt hands to its worker threads. When a pan repaints both scroll bars of the
// drawing view at once, the region being repainted spans both, and without a clip rectangle Qt
// fills a bar row by row over all of that region's rows, in its worker threads; on a busy
// machine the hand-off costs more than the fill, and the first one starts the threads. Within a
// widget's own rectangle the clips change no pixel.
class VRScrollBarStyle final : public QProxyStyle
{
public:
    // The one instance for the application's current style (owned by the application); none
    // when the application uses a style that cannot be made again by its name.
    static VRScrollBarStyle *forApplicationStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;

    // A bar is drawn this many rows at a time, at most.
    static constexpr int kBandRows = 64;

private:
    explicit VRScrollBarStyle(const QString &key);
};
