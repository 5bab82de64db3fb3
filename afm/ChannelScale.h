#pragma once

#include <map>
#include <string>

namespace afm {

// What one count of an image is worth, and the area it covers, as the
// header's scale lines give them. An image's "\@2:Z scale:" line reads
//   V [Sens. Zsens] (0.006713765 V/LSB) 48.78221 V
// and the value at its end is what the whole range of the samples spans:
// one count is that value over 2^(8 x bytes per pixel), times the
// sensitivity the brackets name ("\@Sens. Zsens: V 11.42123 nm/V"). The
// figure in the parentheses is not used: on older headers it disagrees with
// the samples. A value already in a length ("... 20.5 nm") needs no
// sensitivity.
struct ChannelScale {
    double perCount = 0;   // one count in unit; 0 when the header does not tell
    std::string unit;      // "nm" for every length; else as the header writes it, in UTF-8 ("°", "mV", "V")
    std::string missing;   // why there is no scale, when perCount is 0
    double widthNm = 0;    // the scan size along the lines and across them; 0 when not stated
    double heightNm = 0;

    // Heights in nanometres are known.
    bool isHeight() const { return perCount > 0 && unit == "nm"; }
    bool hasLateral() const { return widthNm > 0 && heightNm > 0; }
};

// The sensitivities of a header by name ("Sens. Zsens" -> 11.42123 and its unit "nm/V").
struct Sensitivity {
    double value = 0;
    std::string unit;  // as written, "nm/V"; empty when none
};
using Sensitivities = std::map<std::string, Sensitivity>;

// Reads a "\@Sens. NAME: V 11.42123 nm/V" line into sensitivities (the first of a name is kept).
void noteSensitivity(const std::string& line, Sensitivities& sensitivities);

// The scale of an image from the text after its "\@2:Z scale:" key (empty
// when the image has none), its sample size and the text after its
// "\Scan Size:" key ("5 5 ~m", or "5000 nm" for both sides).
ChannelScale channelScale(const std::string& zScale, const Sensitivities& sensitivities, int bytesPerPixel,
                          const std::string& scanSize, int width, int height);

// Nanometres in one unit of a length ("nm", "~m", "um", "pm", ...); 0 when unit is no length.
double nanometresPer(const std::string& unit);

// Header text (Windows-1252, micrometres written "~m") as UTF-8.
std::string headerTextAsUtf8(const std::string& text);

}  // namespace afm
