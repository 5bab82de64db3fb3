#include "afmclean/SavedHeight.h"

#include <emmintrin.h>

#include <cmath>

#include "afm/HeightSample.h"
#include "afm/SampleCodec.h"

namespace afmclean {

// Two heights at a time, with the steps of savedHeight: NaN to 0, held at the
// ends of the range, truncated, then one up or down when the fraction left
// reaches a half.
void savedHeights(const double* values, std::size_t stride, std::size_t n, std::int16_t* heights)
{
    const __m128d top = _mm_set1_pd(32767.0), bottom = _mm_set1_pd(-32768.0);
    const __m128d half = _mm_set1_pd(0.5), minusHalf = _mm_set1_pd(-0.5);
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        __m128d v = _mm_set_pd(values[(k + 1) * stride], values[k * stride]);
        v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
        v = _mm_max_pd(_mm_min_pd(v, top), bottom);
        const __m128i whole = _mm_cvttpd_epi32(v);
        const __m128d fraction = _mm_sub_pd(v, _mm_cvtepi32_pd(whole));
        // All ones (-1) in each lane where the fraction reaches a half.
        const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpge_pd(fraction, half)), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i down =
            _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmple_pd(fraction, minusHalf)), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i rounded = _mm_add_epi32(_mm_sub_epi32(whole, up), down);
        heights[k] = static_cast<std::int16_t>(_mm_cvtsi128_si32(rounded));
        heights[k + 1] = static_cast<std::int16_t>(_mm_cvtsi128_si32(_mm_srli_si128(rounded, 4)));
    }
    for (; k < n; ++k)
        heights[k] = savedHeight(values[k * stride]);
}

// Two heights at a time, with the steps of afm::truncatedHeight: NaN to 0,
// the fraction dropped, held at the ends of the range. A value is held when
// its whole part lies beyond the range: from 32768 up and from -32769 down.
// Within the range the truncating conversion is the whole part itself.
// Returns how many were held.
std::size_t truncatedHeights(const double* values, std::size_t n, std::int16_t* heights)
{
    const __m128d top = _mm_set1_pd(32767.0), bottom = _mm_set1_pd(-32768.0);
    const __m128d above = _mm_set1_pd(32768.0), below = _mm_set1_pd(-32769.0);
    __m128i held = _mm_setzero_si128();
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        __m128d v = _mm_loadu_pd(values + k);
        v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
        // All ones (-1) in each 64-bit lane held at an end.
        held = _mm_sub_epi64(held, _mm_castpd_si128(_mm_or_pd(_mm_cmpge_pd(v, above), _mm_cmple_pd(v, below))));
        const __m128i whole = _mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(v, top), bottom));
        heights[k] = static_cast<std::int16_t>(_mm_cvtsi128_si32(whole));
        heights[k + 1] = static_cast<std::int16_t>(_mm_cvtsi128_si32(_mm_srli_si128(whole, 4)));
    }
    std::uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), held);
    unsigned clipped = 0;
    for (; k < n; ++k)
        heights[k] = afm::truncatedHeight(values[k], &clipped);
    return static_cast<std::size_t>(lanes[0] + lanes[1]) + clipped;
}

Rounding savedRounding(cleaning::Method method)
{
    switch (method) {
    case cleaning::Method::Auto:
    case cleaning::Method::LowCut:
    case cleaning::Method::HighCut:
        return Rounding::TowardZero;
    default:
        return Rounding::Nearest;
    }
}

std::size_t saveHeights(const double* values, std::size_t n, Rounding rounding, std::int16_t* heights)
{
    std::size_t held = 0;
    if (rounding == Rounding::TowardZero)
        return truncatedHeights(values, n, heights);  // as Ostrel's signal gives its image for Save AFM
    savedHeights(values, 1, n, heights);
    for (std::size_t k = 0; k < n; ++k)
        held += values[k] >= 32767.5 || values[k] <= -32768.5;
    return held;
}

std::size_t saveWideHeights(const double* values, std::size_t n, Rounding rounding, std::int32_t* heights)
{
    unsigned held = 0;
    for (std::size_t k = 0; k < n; ++k) {
        // Toward zero first for Ostrel's rounding; then the nearest whole number is the value itself.
        const double value = rounding == Rounding::TowardZero ? std::trunc(values[k]) : values[k];
        heights[k] = afm::savedSample(value, 4, &held);
    }
    return held;
}

}  // namespace afmclean
