/*
 * Composes the information field's text without keeping any state: each append function takes the
 * current text, discards older lines while the total is over the limit, and leaves what is still
 * too long to one final cut at the end.
 */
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
        // Erasing up to the next mark moves that mark to firstLine, so the index stays valid for
        // the next pass; notes between the two detections go as well.
        text.erase(firstLine, nextLine - firstLine);
    }
    return cutToLimit(text);
}

std::string appendNote(const std::string& current, const std::string& note)
{
    std::string text = current;
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    const std::string line = note + "\n";
    // Drop lines after the description, oldest first, until the note fits.
    const std::size_t firstEnd = text.find('\n');
    // Without a newline, as in an empty text, there is no line to drop.
    while (text.size() + line.size() > INFO_TEXT_LIMIT && firstEnd != std::string::npos) {
        const std::size_t nextEnd = text.find('\n', firstEnd + 1);
        if (nextEnd == std::string::npos)
            break;
        // The count takes in the dropped line's own newline: in "D\nab\n", firstEnd 1 and nextEnd
        // 4 erase three characters and leave "D\n".
        text.erase(firstEnd + 1, nextEnd - firstEnd);
    }
    return cutToLimit(text + line);
}

}  // namespace ostrel
