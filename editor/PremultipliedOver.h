#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace brevaro
{

/** Four premultiplied ARGB pixels `source` over `destination`, with the framework software renderer's own
    arithmetic: each channel plus the destination's times 256 less the source's alpha, over 256, clamped. In
    16-bit lanes a channel times that never overflows. */
inline __m128i overFour (__m128i destination, __m128i source) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi16 (0x100);
    const auto half = [&] (__m128i s, __m128i d)
    {
        const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (s, 0xff), 0xff);
        return _mm_add_epi16 (s, _mm_srli_epi16 (_mm_mullo_epi16 (d, _mm_sub_epi16 (full, alpha)), 8));
    };
    return _mm_packus_epi16 (half (_mm_unpacklo_epi8 (source, zero), _mm_unpacklo_epi8 (destination, zero)),
                             half (_mm_unpackhi_epi8 (source, zero), _mm_unpackhi_epi8 (destination, zero)));
}

} // namespace brevaro
#endif
