/*
 * Writes the batch's progress to one stream, as a redrawn bar or as a line per scan. Workers call
 * scanDone, which counts and prints under one lock, so that counts rise in the order shown and
 * lines do not mix. finish comes after the last scan.
 */
#include "afmclean/Progress.h"

#include <cstdio>

#include "afmclean/ExactPath.h"

namespace afmclean {

Progress::Progress(std::ostream& err_, Style style_, std::size_t total_)
    : err(err_), style(style_), total(total_), start(std::chrono::steady_clock::now())
{
    if (style == Style::Bar)
        err << bar() << std::flush;
}

std::string scanLine(const ScanRecord& scan)
{
    std::string line = shownPath(scan.input.path) + ": " + outcomeName(scan.outcome);
    if (!scan.reason.empty())
        line += ": " + shownPath(scan.reason);
    std::string numbers;
    for (const auto& [key, value] : scan.numbers.items())
        numbers += (numbers.empty() ? "" : ", ") + key + " " + value.dump();
    if (!numbers.empty())
        line += " (" + numbers + ")";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " %.2f s", scan.seconds);
    return line + seconds;
}

// Reads done without locking: scanDone calls it with the lock held, and the constructor before the
// object is shared.
std::string Progress::bar() const
{
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = elapsed > 0 && done > 0 ? done / elapsed : 0.0;
    const int width = 30;
    // Rounded down: 5 of 20 scans give 30 * 5 / 20 = 7 marks. An empty batch shows a full bar
    // instead of dividing by zero.
    const int filled = total > 0 ? static_cast<int>(width * done / total) : width;
    char text[160];
    if (rate > 0) {
        // Rounded to the nearest second: 90 scans left at 4 a second are 22.5 s, shown as 0:23.
        // Before the first scan is done there is no rate, and no time is given.
        const long left = static_cast<long>((total - done) / rate + 0.5);
        std::snprintf(text, sizeof text, "\r[%-*s] %zu/%zu  %.1f files/s  %ld:%02ld left ", width,
                      std::string(filled, '#').c_str(), done, total, rate, left / 60, left % 60);
    } else {
        std::snprintf(text, sizeof text, "\r[%-*s] %zu/%zu ", width, std::string(filled, '#').c_str(), done, total);
    }
    return text;
}

void Progress::scanDone(const ScanRecord& scan)
{
    std::lock_guard<std::mutex> guard(lock);
    ++done;
    switch (style) {
    case Style::Quiet:
        break;
    case Style::Lines:
        err << "[" << done << "/" << total << "] " << scanLine(scan) << "\n"
            << std::flush;
        break;
    case Style::Bar:
        // Scans that did not go well are named above the bar.
        if (scan.outcome == Outcome::Refused || scan.outcome == Outcome::Failed || scan.outcome == Outcome::Unchanged)
            err << "\r\033[K" << scanLine(scan) << "\n";
        // Drawn again after a named scan too, since that scan's line took the bar's place.
        err << bar() << std::flush;
        break;
    }
}

void Progress::finish()
{
    std::lock_guard<std::mutex> guard(lock);
    if (style == Style::Bar)
        err << "\n"
            << std::flush;
}

}  // namespace afmclean
