#include "support/juce/ReferencePlateTexture.h"

#include "engine/PlateMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brevaro::test
{
namespace
{

class TextureRandom
{
public:
    explicit TextureRandom (int seed) noexcept
    {
        const auto start
            = static_cast<std::int32_t> (static_cast<std::uint32_t> (seed) * 7919u + 1347174740u);
        state = static_cast<std::uint64_t> (static_cast<std::int64_t> (start));
    }

    float next() noexcept
    {
        state = (state * 0x5DEECE66Dull + 11u) & ((std::uint64_t { 1 } << 48) - 1u);
        const auto bits = static_cast<std::uint32_t> (state >> 16);
        return std::min (0.9999999f, static_cast<float> (bits) * 0x1p-32f);
    }

private:
    std::uint64_t state = 0;
};

juce::Colour colourOf (const std::array<float, 3>& rgb)
{
    return juce::Colour::fromFloatRGBA (rgb[0], rgb[1], rgb[2], 1.0f);
}

} // namespace

juce::Image referencePlateTexture (float width, float height, int seed, int material)
{
    if (!(width > 0.0f && height > 0.0f) || !std::isfinite (width) || !std::isfinite (height))
        return {};

    const int imageWidth = std::max (1, static_cast<int> (std::ceil (2.0f * width)));
    const int imageHeight = std::max (1, static_cast<int> (std::ceil (2.0f * height)));
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    const auto& metal = plateMaterial (material);
    const float grain = metal.grain;
    const auto grainColour = colourOf (metal.grainColour);
    const float side = std::min (width, height);
    TextureRandom random (seed);

    for (int spot = 0; spot < 100; ++spot)
    {
        const float fx = random.next();
        const float fy = random.next();
        const float k = random.next();
        const float nearestEdge = std::min ({ fx, 1.0f - fx, fy, 1.0f - fy });
        const float edge = std::max (0.0f, 1.0f - nearestEdge / 0.18f);
        const float radius = (0.035f + 0.14f * k) * side;
        const float alpha
            = grain * (0.025f + 0.28f * edge * edge + 0.06f * std::max (0.0f, (fy - 0.55f) / 0.45f));
        const float cx = fx * width, cy = fy * height;

        juce::ColourGradient gradient (grainColour.withAlpha (alpha), { cx, cy },
                                       grainColour.withAlpha (0.0f), { cx + radius, cy }, true);
        gradient.addColour (0.4, grainColour.withAlpha (0.65f * alpha));
        g.setGradientFill (gradient);
        g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    }

    const auto dotColour = grainColour.darker (0.25f);
    const float area = std::min (width * height * 0.055f, 4500.0f);
    const int dots = std::clamp (static_cast<int> (area), 80, 4500);

    for (int dot = 0; dot < dots; ++dot)
    {
        const float dx = random.next() * width;
        const float dy = random.next() * height;
        const float size = 0.3f + 0.65f * random.next();
        const float alpha = grain * (0.08f + 0.18f * random.next());
        g.setColour (dotColour.withAlpha (alpha));
        g.fillEllipse (dx, dy, size, 0.65f * size);
    }

    return image;
}

} // namespace brevaro::test
