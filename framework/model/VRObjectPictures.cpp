/*
 * Keeps, for each object, a pixel picture of how it was last drawn and a running total of the
 * pixels all pictures hold. drawInPixels() draws through the object's picture and adds the change
 * in its size to the total; passing the cap drops every picture. forget() and clear() keep the
 * total in step with what remains.
 */
#include "framework/model/VRObjectPictures.h"

#include "framework/model/VRDrawableObject.h"

#include <QPainter>

namespace {
// The most pixels the pictures of one layer hold together (about four screens' worth).
constexpr qint64 kMaxPixels = 8 * 1024 * 1024;
} // namespace

bool VRObjectPictures::drawInPixels(QPainter &painter, const VRPixelPicture::Canvas &canvas,
                                    const VRDrawableObject &object,
                                    const std::function<void(QPainter &)> &paint)
{
    // operator[] adds an empty picture for an object seen for the first time, so the map can hold
    // entries with no pixels.
    const VRPixelPicture &picture = m_kept[&object];
    const qint64 before = picture.pixels();
    // In the object's own colours.
    const bool drawn = picture.drawInPixels(
        painter, canvas, QColor(), [&object] { return object.bounds(); }, paint);
    // Adds only the change, so a picture made again at another scale replaces its old size in the
    // total rather than adding to it.
    m_pixels += picture.pixels() - before;
    // The picture just drawn is dropped too, but `drawn` still reports what was painted.
    if (m_pixels > kMaxPixels)
        clear();
    return drawn;
}

void VRObjectPictures::forget(const VRDrawableObject &object)
{
    const auto it = m_kept.find(&object);
    if (it == m_kept.end())
        return;
    m_pixels -= it->second.pixels();
    m_kept.erase(it);
}

void VRObjectPictures::clear()
{
    m_kept.clear();
    m_pixels = 0;
}

int VRObjectPictures::count() const
{
    int kept = 0;
    for (const auto &entry : m_kept)
        kept += entry.second.pixels() > 0 ? 1 : 0;
    return kept;
}
