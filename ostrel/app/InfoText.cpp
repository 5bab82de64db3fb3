#include "ostrel/app/InfoText.h"

#include <cstdio>

namespace ostrel {

static const char DETECTION_MARK[] = "\nDetected noise bandwidth : ";

static std::string cutToLimit(std::string text)
{
    if (text.size() > INFO_TEXT_LIMIT)
        text.resize(INFO_TEXT_LIMIT);
    return text;
}

std::string describeLoadedImage(int width, int height, const char* path)
{
    return cutToLimit("Image: [ " + std::to_string(width) + " x " + std::to_string(height) + " ] (" + path + ") ");
}

std::string appendDetection(const std::string& current, unsigned lo, unsigned hi)
{
    char line[96];
    std::snprintf(line, sizeof line, "%sLO=%d HI=%d\n", DETECTION_MARK, static_cast<int>(lo), static_cast<int>(hi));
    std::string text = current + line;
    const std::size_t firstLine = text.find(DETECTION_MARK);
    // Drop whole detection lines from the oldest on while the newest is not the only one left.
    while (text.size() > INFO_TEXT_LIMIT) {
        const std::size_t nextLine = text.find(DETECTION_MARK, firstLine + 1);
        if (firstLine == std::string::npos || nextLine == std::string::npos)
            break;
        text.erase(firstLine, nextLine - firstLine);
    }
    return cutToLimit(text);
}

}  // namespace ostrel
