/*
 * Builds the parts of a scan's report that describe its images and heights, as JSON and one line
 * of text. Each set of heights goes through spreadOf, which reduces it to range and RMS in counts,
 * and then spreadJson, which adds nanometres when the channel's scale is a height. The source, the
 * result and their difference all take this path, so their figures compare directly. Nothing is
 * kept between calls.
 */
#include "afmclean/ScanFigures.h"

#include <algorithm>
#include <cmath>

namespace afmclean {

namespace {

// Both figures are in counts and stay 0 for an empty set of values.
struct Spread {
    double range = 0;
    double rms = 0;
};

// The RMS is taken about the mean, in a second pass once the mean is known. For 1, 3, 5, 7 the
// range is 6, the mean 4, the squares add up to 20 and the RMS is the root of 20 / 4, about 2.24.
Spread spreadOf(const std::vector<double>& values)
{
    Spread spread;
    // Returning here keeps the code below from dereferencing the end iterators and from dividing
    // by zero.
    if (values.empty())
        return spread;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    spread.range = *high - *low;
    double mean = 0;
    for (double v : values)
        mean += v;
    mean /= static_cast<double>(values.size());
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    spread.rms = std::sqrt(squares / static_cast<double>(values.size()));
    return spread;
}

nlohmann::ordered_json spreadJson(const Spread& spread, const afm::ChannelScale& scale)
{
    nlohmann::ordered_json figures = {{"range_counts", spread.range}, {"rms_counts", spread.rms}};
    // Both figures are differences, so the factor alone converts them: a range of 6 counts at 0.5
    // nm a count is 3 nm.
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
        // Without a positive worth of a count the unit falls back to counts and per_count is null,
        // so a reader cannot take 0 for a real scale.
        if (channel.scale.perCount > 0) {
            item["unit"] = channel.scale.unit;
            item["per_count"] = channel.scale.perCount;
        } else {
            item["unit"] = "counts";
            item["per_count"] = nullptr;
        }
        // A negative picked matches no index, so then no image is marked as cleaned.
        item["cleaned"] = static_cast<int>(k) == picked;
        list.push_back(item);
    }
    return list;
}

nlohmann::ordered_json heightFigures(const std::vector<double>& before, const std::vector<double>& after,
                                     const afm::ChannelScale& scale, const nlohmann::ordered_json& numbers)
{
    nlohmann::ordered_json figures;
    if (scale.isHeight()) {
        figures["unit"] = "nm";
        figures["nm_per_count"] = scale.perCount;
    } else {
        figures["unit"] = "counts";
        figures["nm_per_count"] = nullptr;
        // A known scale in another unit is told apart from a missing one, for which the scale
        // brings its own reason.
        figures["counts_only"] = scale.perCount > 0 ? "its counts are in " + scale.unit + ", not a height"
                                                    : scale.missing;
    }
    if (scale.hasLateral()) {
        figures["scan_width_nm"] = scale.widthNm;
        figures["scan_height_nm"] = scale.heightNm;
    }
    figures["before"] = spreadJson(spreadOf(before), scale);
    figures["after"] = spreadJson(spreadOf(after), scale);
    // Sized to the shorter of the two, so neither is read past its end. As the spread ignores the
    // mean, a cleaning that only lowers every height by 5 counts shows a removed range and RMS of
    // 0.
    std::vector<double> taken(std::min(before.size(), after.size()));
    for (std::size_t k = 0; k < taken.size(); ++k)
        taken[k] = before[k] - after[k];
    nlohmann::ordered_json removed = spreadJson(spreadOf(taken), scale);
    if (scale.isHeight()) {
        // The cleaner's own figures in counts (the plane's slopes in counts a
        // sample or a line), in nanometres.
        for (const char* name : {"row_offset_rms", "plane_a", "plane_b", "plane_c"})
            if (numbers.contains(name) && numbers[name].is_number())
                removed[std::string(name) + "_nm"] = numbers[name].get<double>() * scale.perCount;
        // The amplitudes keep their order, so each entry in nanometres lines up with its entry in
        // counts. The entries have to be numbers.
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

std::string orientationText(const afm::AfmChannel& channel)
{
    // firstScannedEdge gives null when the edge is not known, and the text then says so instead of
    // naming one.
    std::string text = "shown as the instrument shows it: the file's first line at the bottom edge";
    if (const char* edge = channel.firstScannedEdge())
        text += std::string("; first line scanned at the ") + edge + " edge (Frame direction: " +
                channel.frameDirection + ")";
    else
        text += "; the header does not say which edge was scanned first";
    return text;
}

}  // namespace afmclean
