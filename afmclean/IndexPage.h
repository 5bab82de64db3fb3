#pragma once

#include <string>

#include "afmclean/RunRecord.h"

namespace afmclean {

// index.html: one self-contained page (no script, nothing from outside
// OUTDIR) with a row per scan (its preview, numbers and outcome) and the
// refused files with their reason.
std::string indexPage(const RunRecord& run);

// Text made safe for HTML; bytes that are not UTF-8 become U+FFFD.
std::string htmlText(const std::string& text);
// A relative path as a URL path: every byte but letters, digits, "-._~/" escaped.
std::string urlPath(const std::string& path);

}  // namespace afmclean
