#pragma once

#include "framework/styles/VRPixelPicture.h"

#include <QtGlobal>

#include <functional>
#include <unordered_map>

class QPainter;
class VRDrawableObject;

// Pictures of a layer's small objects as a zoomed-out view draws them: each object drawn whole
// (outline, fill, texts, or the simple outline of one too small to show more) kept as the
// pixels it puts down at that scale and fraction of a pixel, so a redraw copies a few pixels
// for each instead of filling and stroking outlines and placing texts. The layer forgets an
// object's picture whenever the object's bounds are measured again (its geometry, its look, its
// texts or its parts changed) and when the object leaves it; the pictures are all dropped when they
// would hold more pixels than a few screens.
class VRObjectPictures
{
public:
    // Draws the object's kept picture on a painter drawing in the canvas's pixels (see
    // VRPixelPicture::drawInPixels()); the picture is made by `paint`, which draws the object in
    // the drawing's coordinates, when there is none or it was made for another scale, fraction
    // of a pixel or painter. False, with nothing drawn, where no picture can be kept: the
    // caller draws the object.
    bool drawInPixels(QPainter &painter, const VRPixelPicture::Canvas &canvas,
                      const VRDrawableObject &object, const std::function<void(QPainter &)> &paint);
    void forget(const VRDrawableObject &object);
    void clear();
    // The objects that have a kept picture.
    int count() const;

private:
    // By the objects they show, each forgotten as its object leaves the layer: no picture is
    // shown for another object made at the address of one gone.
    std::unordered_map<const VRDrawableObject *, VRPixelPicture> m_kept;
    qint64 m_pixels = 0;
};
