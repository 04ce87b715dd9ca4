#include "PaintCache.h"

#include <cmath>
#include <cstring>

namespace brevaro
{

juce::int64 PaintCache::keyOf (float value) noexcept
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return static_cast<juce::int64> (bits);
}

void prepareToDrawAgain (juce::Image& image, juce::Image::PixelFormat format, int width, int height,
                         bool clear)
{
    if (image.isValid() && image.getFormat() == format && image.getWidth() == width
        && image.getHeight() == height && image.getReferenceCount() == 1)
    {
        if (clear)
            image.clear (image.getBounds());
    }
    else
    {
        image = juce::Image (format, width, height, clear);
    }
}

void PaintCache::clear()
{
    image = {};
    cachedKey.clear();
}

void PaintCache::paint (juce::Graphics& g, juce::Rectangle<float> area, Key key, bool opaque,
                        const std::function<void (juce::Graphics&)>& draw)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (area.isEmpty() || !area.isFinite() || !(scale > 0.0f) || !std::isfinite (scale))
    {
        draw (g);
        return;
    }

    update (area, std::move (key), opaque, scale,
            [&] (juce::Image& kept, juce::Point<float> origin)
            {
                juce::Graphics cached (kept);
                cached.addTransform (
                    juce::AffineTransform::translation (-origin.x, -origin.y).scaled (scale));
                draw (cached);
            });
    copyInto (g, scale);
}

void PaintCache::paintPixels (juce::Graphics& g, juce::Rectangle<float> area, Key key, bool opaque,
                              const PixelDrawing& draw)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (area.isEmpty() || !area.isFinite() || !(scale > 0.0f) || !std::isfinite (scale))
        return;

    update (area, std::move (key), opaque, scale, draw);
    copyInto (g, scale);
}

void PaintCache::update (juce::Rectangle<float> area, Key key, bool opaque, float scale,
                         const PixelDrawing& draw)
{
    const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;
    if (!image.isNull() && image.getFormat() == format && scale == cachedScale && area == cachedArea
        && key == cachedKey)
        return;

    // The first pixel sits on the scale's pixel grid, so that the copy lands on whole pixels wherever the
    // component itself does, and the drawing inside keeps its fractions exactly.
    imageOrigin = { std::floor (area.getX() * scale) / scale, std::floor (area.getY() * scale) / scale };
    const int width = std::max (1, static_cast<int> (std::ceil ((area.getRight() - imageOrigin.x) * scale)));
    const int height
        = std::max (1, static_cast<int> (std::ceil ((area.getBottom() - imageOrigin.y) * scale)));
    prepareToDrawAgain (image, format, width, height, !opaque);
    draw (image, imageOrigin);
    cachedKey = std::move (key);
    cachedArea = area;
    cachedScale = scale;
    ++renders;
}

void PaintCache::copyInto (juce::Graphics& g, float scale) const
{
    // Copied in tiles, only those the repaint touches: the renderer clips a copy by building an outline of
    // the whole image, which for a window-sized picture under a small animated area costs more than the
    // pixels themselves. Where the component does not start on a whole pixel (a child of a zoomed canvas),
    // the pixels go to the nearest whole one rather than being resampled: the shift is under half a pixel.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    const auto toArea = juce::AffineTransform::scale (1.0f / scale).translated (imageOrigin);
    for (int y = 0; y < image.getHeight(); y += tileSize)
        for (int x = 0; x < image.getWidth(); x += tileSize)
        {
            const juce::Rectangle<int> tile (x, y, std::min (tileSize, image.getWidth() - x),
                                             std::min (tileSize, image.getHeight() - y));
            if (g.getInternalContext().clipRegionIntersects (
                    tile.toFloat().transformedBy (toArea).getSmallestIntegerContainer()))
                g.drawImageTransformed (
                    image.getClippedImage (tile),
                    juce::AffineTransform::translation (static_cast<float> (x), static_cast<float> (y))
                        .followedBy (toArea));
        }
}

} // namespace brevaro
