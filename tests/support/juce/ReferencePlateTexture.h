#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brevaro::test
{

/** The plate texture drawn shape by shape through juce::Graphics: spots as radial gradients filled into
    ellipses, grain as filled ellipses. It is the picture the editor has always shown, kept as the yardstick
    for the direct rendering; same arguments and same null image for sizes no image can hold. */
juce::Image referencePlateTexture (float width, float height, int seed, int material);

/** The direct painting of the same texture (paintPlateTexture's contract: `target` ARGB, `scale` pixels a
    unit, the plate's corner at `origin`) in its plainest form: each spot pixel's gradient position worked out
    exactly in double precision and blended on its own, each grain dot's coverage summed line by line and
    pixel by pixel. The editor's painting must give exactly these pixels, however it groups its work. */
void paintPlateTexturePixelByPixel (juce::Image& target, juce::Point<float> origin, float scale, float width,
                                    float height, int seed, int material);

} // namespace brevaro::test
