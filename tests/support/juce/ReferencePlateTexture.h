#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brevaro::test
{

/** The plate texture drawn shape by shape through juce::Graphics: spots as radial gradients filled into
    ellipses, grain as filled ellipses. It is the picture the editor has always shown, kept as the yardstick
    for the direct rendering; same arguments and same null image for sizes no image can hold. */
juce::Image referencePlateTexture (float width, float height, int seed, int material);

} // namespace brevaro::test
