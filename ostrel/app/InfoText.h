#pragma once

#include <cstddef>
#include <string>

namespace ostrel {

// The texts of the "Infos : " field. A text is at most INFO_TEXT_LIMIT
// characters long; what would not fit is cut, and the description of the
// loaded image at the start is kept.
constexpr std::size_t INFO_TEXT_LIMIT = 255;

// "Image: [ W x H ] (path) ", cut to the limit when the path is long.
std::string describeLoadedImage(int width, int height, const char* path);

// current followed by "\nDetected noise bandwidth : LO=%d HI=%d\n". When that
// is too long, the oldest detection lines are dropped first so that the
// newest stays visible behind the load description; a text still too long
// is cut at the limit.
std::string appendDetection(const std::string& current, unsigned lo, unsigned hi);

// current followed by note on a line of its own. When that is too long, the
// lines after the load description are dropped from the oldest on; a text
// still too long is cut at the limit.
std::string appendNote(const std::string& current, const std::string& note);

}  // namespace ostrel
