#include "framework/model/VROwnTextRenderer.h"

#include "framework/styles/VRTextAdornment.h"

void VROwnTextRenderer::create(Handler handler) const
{
    auto made = std::make_unique<Made>();
    made->renderer = std::make_shared<VRTextAdornment>();
    made->renderer->setOwnerChangeHandler(std::move(handler));
    m_made = std::move(made);
}

QRectF VROwnTextRenderer::inkBounds(const VRTextBlock &text, const VRRenderContext &context,
                                    std::optional<int> layoutMode, VRBoundsMeasure measure) const
{
    const auto measureOn = [&](const VRTextAdornment &adornment) {
        return measure == VRBoundsMeasure::Exact ? adornment.inkBounds(context)
                                                 : adornment.outerInkBounds(context);
    };
    // Measured alongside other threads, the renderer is asked only when it describes the text
    // already: describing it again would drop its layout, which drawing made on another thread.
    if (m_made
        && (!VRTextAdornment::MeasuringAlongside::isActive()
            || (m_made->described && *m_made->described == text
                && (!layoutMode || m_made->renderer->layoutMode() == *layoutMode))))
        return measureOn(*describe(text, layoutMode));
    // One passing renderer per thread, described afresh for each text as describe() does the
    // kept one, so that measuring a text never drawn keeps no renderer and makes none.
    thread_local VRTextAdornment passing;
    static const int kDefaultLayoutMode = VRTextAdornment().layoutMode();
    text.describeIn(passing, false);
    passing.setLayoutMode(layoutMode.value_or(kDefaultLayoutMode));
    return measureOn(passing);
}

VRTextAdornment *VROwnTextRenderer::describe(const VRTextBlock &text,
                                             std::optional<int> layoutMode) const
{
    VRTextAdornment &renderer = *m_made->renderer;
    std::optional<VRTextBlock> &described = m_made->described;
    const bool changed = !described || !(*described == text);
    if (changed || (layoutMode && renderer.layoutMode() != *layoutMode)) {
        renderer.setNotifiesOwner(false);
        if (changed) {
            text.describeIn(renderer);
            described = text;
        }
        if (layoutMode)
            renderer.setLayoutMode(*layoutMode);
        renderer.setNotifiesOwner(true);
    }
    return &renderer;
}
