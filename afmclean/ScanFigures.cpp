/*
 * Gathers whole-number statistics over the heights of a scan before and after cleaning and turns
 * them into the JSON figures and the text of its report. Both heightFigures overloads go through
 * figuresOf, which has spreadsOf walk the two sample arrays once and fill three Sums: before,
 * after and their difference. Two-byte samples take the SSE2 path of addNarrowCounts and 4-byte
 * ones the plain loop of addCounts; both reach the same totals, because nothing is rounded before
 * Sums::spread. Nanometres are added at the end, where the channel has a height scale.
 */
#include "afmclean/ScanFigures.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace afmclean {

namespace {

// Both figures are in counts; spreadJson applies the scale, so nothing earlier needs to know the
// unit.
struct Spread {
    double range = 0;
    double rms = 0;
};

// 128 bits hold the worst 4-byte case: a difference is below 2^32 and its square below 2^64, so n
// times the sum of n such squares stays below 2^126 for n up to 2^31. The __extension__ keeps the
// compiler from warning about a type outside the standard.
__extension__ typedef __int128 Exact;

// Exact figures of whole counts: the lowest, the highest, the sum and the
// sum of squares, from which the range and the RMS about the mean follow
// with one rounding each, whatever the order of the additions.
struct Sums {
    long long low = 0, high = 0;
    Exact sum = 0, squares = 0;

    // Sets only the extremes, so that they begin at a real sample and not at 0; the first sample
    // must still be added to be counted in the sums.
    void start(long long v) { low = high = v; }
    void add(long long v)
    {
        low = std::min(low, v), high = std::max(high, v);
        // The cast comes before the multiplication: a difference of 4-byte samples can be near
        // 2^32, and its square would not fit in a long long.
        sum += v, squares += static_cast<Exact>(v) * v;
    }
    // RMS = sqrt(n x sum of squares - sum^2) / n.
    Spread spread(std::size_t n) const
    {
        Spread s;
        s.range = static_cast<double>(high - low);
        const Exact count = static_cast<Exact>(n);
        // The subtraction is done in whole numbers, so that two large, close terms cancel without
        // loss. For the counts 1 and 3, n is 2, the sum 4 and the squares 10: 2 x 10 - 16 = 4, and
        // sqrt(4) / 2 = 1.
        s.rms = std::sqrt(static_cast<double>(count * squares - sum * sum)) / static_cast<double>(n);
        return s;
    }
};

// The figures of before, after and before - after.
struct Spreads {
    Sums before, after, taken;
};

// Adds the samples from begin up to but not including end to what s already holds, so it serves
// both as the whole walk for 4-byte samples and as the tail after the vector loop.
template <typename Sample>
void addCounts(const Sample* b, const Sample* a, std::size_t begin, std::size_t end, Spreads& s)
{
    for (std::size_t k = begin; k < end; ++k) {
        // Widened before subtracting, since the difference of two 4-byte samples can need 33 bits.
        const long long vb = b[k], va = a[k];
        s.before.add(vb), s.after.add(va), s.taken.add(vb - va);
    }
}

// SSE2 has no minimum for signed 32-bit lanes, so the mask of the comparison picks y where x is
// greater and x elsewhere.
__m128i min32(__m128i x, __m128i y)
{
    const __m128i greater = _mm_cmpgt_epi32(x, y);
    return _mm_or_si128(_mm_and_si128(greater, y), _mm_andnot_si128(greater, x));
}

__m128i max32(__m128i x, __m128i y)
{
    const __m128i greater = _mm_cmpgt_epi32(x, y);
    return _mm_or_si128(_mm_and_si128(greater, x), _mm_andnot_si128(greater, y));
}

// |x| of 32-bit lanes (none of them -2^31).
__m128i abs32(__m128i x)
{
    // The sign word is 0 or -1. For -5, the xor with -1 gives 4, and subtracting -1 gives 5.
    const __m128i sign = _mm_srai_epi32(x, 31);
    return _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
}

// The 64-bit squares of the four lanes (each below 2^16 here), added in pairs.
__m128i squares64(__m128i magnitudes)
{
    // _mm_mul_epu32 multiplies only lanes 0 and 2; the shifted copies bring lanes 1 and 3 into
    // their places.
    return _mm_add_epi64(_mm_mul_epu32(magnitudes, magnitudes),
                         _mm_mul_epu32(_mm_srli_epi64(magnitudes, 32), _mm_srli_epi64(magnitudes, 32)));
}

long long lanes32(__m128i x)
{
    alignas(16) std::int32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), x);
    return static_cast<long long>(v[0]) + v[1] + v[2] + v[3];
}

Exact lanes64(__m128i x)
{
    alignas(16) std::uint64_t v[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), x);
    return static_cast<Exact>(v[0]) + v[1];
}

// 2-byte counts eight at a time. In blocks of kBlock steps the sums stay
// within their lanes (32 bits for the sums, 64 for the squares) before they
// are added to the exact totals.
void addNarrowCounts(const std::int16_t* b, const std::int16_t* a, std::size_t n, Spreads& s)
{
    // In one step a lane of sumT grows by at most 2 x 65535 in magnitude, so 4096 steps stay below
    // 2^29; a lane of squaresT grows by less than 2^34 and stays below 2^46. A larger block must
    // keep within these lanes.
    constexpr std::size_t kBlock = 4096;
    // With n = 21 the vector loop takes 16 samples and addCounts the last 5.
    const std::size_t whole = n / 8 * 8;
    // The extremes are seeded from the first samples, so n must be at least 1; spreadsOf returns
    // before this for n = 0.
    __m128i lowB = _mm_set1_epi16(b[0]), highB = lowB, lowA = _mm_set1_epi16(a[0]), highA = lowA;
    __m128i lowT = _mm_set1_epi32(b[0] - a[0]), highT = lowT;
    const __m128i ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    for (std::size_t from = 0; from < whole; from += 8 * kBlock) {
        const std::size_t to = std::min(whole, from + 8 * kBlock);
        __m128i sumB = zero, sumA = zero, sumT = zero, squaresB = zero, squaresA = zero, squaresT = zero;
        for (std::size_t k = from; k < to; k += 8) {
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
            lowB = _mm_min_epi16(lowB, vb), highB = _mm_max_epi16(highB, vb);
            lowA = _mm_min_epi16(lowA, va), highA = _mm_max_epi16(highA, va);
            // Multiplying by ones adds neighbouring 16-bit samples into signed 32-bit lanes.
            sumB = _mm_add_epi32(sumB, _mm_madd_epi16(vb, ones));
            sumA = _mm_add_epi32(sumA, _mm_madd_epi16(va, ones));
            // Pairs of squares: at most 2^31, so unsigned 32-bit lanes.
            const __m128i pairsB = _mm_madd_epi16(vb, vb), pairsA = _mm_madd_epi16(va, va);
            // Interleaving with zero widens without a sign: two samples of -32768 give 2^31, which
            // would count as negative if its sign were extended.
            squaresB = _mm_add_epi64(squaresB, _mm_add_epi64(_mm_unpacklo_epi32(pairsB, zero),
                                                              _mm_unpackhi_epi32(pairsB, zero)));
            squaresA = _mm_add_epi64(squaresA, _mm_add_epi64(_mm_unpacklo_epi32(pairsA, zero),
                                                              _mm_unpackhi_epi32(pairsA, zero)));
            // The differences in 32 bits.
            const __m128i dLow = _mm_sub_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(vb, vb), 16),
                                               _mm_srai_epi32(_mm_unpacklo_epi16(va, va), 16));
            // Each sample is doubled into both halves of a 32-bit lane and shifted down by 16,
            // which extends its sign. Sixteen bits would not hold the difference: 32767 - (-32768)
            // = 65535.
            const __m128i dHigh = _mm_sub_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(vb, vb), 16),
                                                _mm_srai_epi32(_mm_unpackhi_epi16(va, va), 16));
            lowT = min32(lowT, min32(dLow, dHigh)), highT = max32(highT, max32(dLow, dHigh));
            sumT = _mm_add_epi32(sumT, _mm_add_epi32(dLow, dHigh));
            squaresT = _mm_add_epi64(squaresT, _mm_add_epi64(squares64(abs32(dLow)), squares64(abs32(dHigh))));
        }
        s.before.sum += lanes32(sumB), s.after.sum += lanes32(sumA), s.taken.sum += lanes32(sumT);
        s.before.squares += lanes64(squaresB), s.after.squares += lanes64(squaresA);
        s.taken.squares += lanes64(squaresT);
    }
    alignas(16) std::int16_t lanes[4][8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), lowB);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), highB);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), lowA);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[3]), highA);
    alignas(16) std::int32_t differences[2][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(differences[0]), lowT);
    _mm_store_si128(reinterpret_cast<__m128i*>(differences[1]), highT);
    // These assignments replace the extremes in s, so they must come before addCounts, which
    // widens them with the tail.
    s.before.low = *std::min_element(lanes[0], lanes[0] + 8), s.before.high = *std::max_element(lanes[1], lanes[1] + 8);
    s.after.low = *std::min_element(lanes[2], lanes[2] + 8), s.after.high = *std::max_element(lanes[3], lanes[3] + 8);
    s.taken.low = *std::min_element(differences[0], differences[0] + 4);
    s.taken.high = *std::max_element(differences[1], differences[1] + 4);
    addCounts(b, a, whole, n, s);
}

template <typename Sample>
Spreads spreadsOf(const Sample* before, const Sample* after, std::size_t n)
{
    Spreads s;
    if (n == 0)
        return s;
    s.before.start(before[0]), s.after.start(after[0]), s.taken.start(static_cast<long long>(before[0]) - after[0]);
    // Chosen at compile time, as addNarrowCounts takes only 2-byte samples and the call would not
    // compile for wider ones.
    if constexpr (sizeof(Sample) == 2)
        addNarrowCounts(before, after, n, s);
    else
        addCounts(before, after, 0, n, s);
    return s;
}

nlohmann::ordered_json spreadJson(const Spread& spread, const afm::ChannelScale& scale)
{
    nlohmann::ordered_json figures = {{"range_counts", spread.range}, {"rms_counts", spread.rms}};
    if (scale.isHeight()) {
        figures["range_nm"] = spread.range * scale.perCount;
        figures["rms_nm"] = spread.rms * scale.perCount;
    }
    return figures;
}

}  // namespace

nlohmann::ordered_json channelsJson(const std::vector<afm::AfmChannel>& channels, int picked)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const afm::AfmChannel& channel = channels[k];
        nlohmann::ordered_json item = {{"name", channel.shownName(k)},
                                       {"quantity", channel.quantity},
                                       {"width", channel.width},
                                       {"height", channel.height},
                                       {"bytes_per_sample", channel.bytesPerPixel}};
        // Without a positive scale the worth of a count is unknown, and per_count is null instead
        // of a number that could be mistaken for one.
        if (channel.scale.perCount > 0) {
            item["unit"] = channel.scale.unit;
            item["per_count"] = channel.scale.perCount;
        } else {
            item["unit"] = "counts";
            item["per_count"] = nullptr;
        }
        // An index outside the list, such as -1, leaves each image marked false.
        item["cleaned"] = static_cast<int>(k) == picked;
        list.push_back(item);
    }
    return list;
}

namespace {

template <typename Sample>
nlohmann::ordered_json figuresOf(const Sample* before, const Sample* after, std::size_t n,
                                 const afm::ChannelScale& scale, const nlohmann::ordered_json& numbers)
{
    nlohmann::ordered_json figures;
    if (scale.isHeight()) {
        figures["unit"] = "nm";
        figures["nm_per_count"] = scale.perCount;
    } else {
        figures["unit"] = "counts";
        figures["nm_per_count"] = nullptr;
        // Either the scale is known but in a unit that is not a height, or the scale's own text
        // says what is missing.
        figures["counts_only"] = scale.perCount > 0 ? "its counts are in " + scale.unit + ", not a height"
                                                    : scale.missing;
    }
    if (scale.hasLateral()) {
        figures["scan_width_nm"] = scale.widthNm;
        figures["scan_height_nm"] = scale.heightNm;
    }
    // The removed figures are the spread of the differences sample by sample, not the difference
    // of two spreads: taking 10 counts off each sample gives a removed range and RMS of 0.
    const Spreads spreads = spreadsOf(before, after, n);
    figures["before"] = spreadJson(spreads.before.spread(n), scale);
    figures["after"] = spreadJson(spreads.after.spread(n), scale);
    nlohmann::ordered_json removed = spreadJson(spreads.taken.spread(n), scale);
    if (scale.isHeight()) {
        // The cleaner's own figures in counts (the plane's slopes in counts a
        // sample or a line), in nanometres.
        for (const char* name : {"row_offset_rms", "plane_a", "plane_b", "plane_c"})
            if (numbers.contains(name) && numbers[name].is_number())
                removed[std::string(name) + "_nm"] = numbers[name].get<double>() * scale.perCount;
        // The order is kept, so each figure in nanometres stands at the index of its amplitude in
        // counts.
        if (numbers.contains("hum_amplitudes") && numbers["hum_amplitudes"].is_array()) {
            nlohmann::ordered_json amplitudes = nlohmann::ordered_json::array();
            for (const auto& amplitude : numbers["hum_amplitudes"])
                amplitudes.push_back(amplitude.get<double>() * scale.perCount);
            removed["hum_amplitudes_nm"] = amplitudes;
        }
    }
    figures["removed"] = removed;
    return figures;
}

}  // namespace

nlohmann::ordered_json heightFigures(const std::int16_t* before, const std::int16_t* after, std::size_t n,
                                     const afm::ChannelScale& scale, const nlohmann::ordered_json& numbers)
{
    return figuresOf(before, after, n, scale, numbers);
}

nlohmann::ordered_json heightFigures(const std::int32_t* before, const std::int32_t* after, std::size_t n,
                                     const afm::ChannelScale& scale, const nlohmann::ordered_json& numbers)
{
    return figuresOf(before, after, n, scale, numbers);
}

std::string orientationText(const afm::AfmChannel& channel)
{
    std::string text = "shown as the instrument shows it: the file's first line at the bottom edge";
    // A null edge means there is none to name, and the text then says so instead of guessing.
    if (const char* edge = channel.firstScannedEdge())
        text += std::string("; first line scanned at the ") + edge + " edge (Frame direction: " +
                channel.frameDirection + ")";
    else
        text += "; the header does not say which edge was scanned first";
    return text;
}

}  // namespace afmclean
