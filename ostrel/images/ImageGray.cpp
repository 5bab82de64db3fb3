#include "ImageGray.h"

#include <cstring>
#include <sys/stat.h>

#include "SafeFileWriter.h"

static const char PNM_COMMENT[] = "# Greyscale Image * https://afm-cleaning.example.org/\n";

ImageGray::ImageGray(int width, int height)
{
    allocate(width, height);
}

ImageGray::ImageGray(const char* path)
{
    std::printf("... %s \n", path);
    readFile(path);
}

void ImageGray::readFile(const char* path)
{
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        lastStatus = ReadStatus::NotAFile;
        return;
    }
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        lastStatus = ReadStatus::CannotOpen;
        return;
    }
    const bool complete = readHeader(f) == 0;
    std::fclose(f);
    if (!complete || !sizeLineFound)
        return refuse(ReadStatus::PnmNoSize);
    if (width <= 0 || height <= 0)
        return refuse(ReadStatus::BadSize);
    // Every sample takes at least one digit and one separator: a header that
    // promises more samples than the file can hold is refused before allocating.
    const long long samples = static_cast<long long>(width) * height;
    if (samples > (static_cast<long long>(info.st_size) + 1) / 2)
        return refuse(ReadStatus::PnmTooFewSamples);
    if (allocate(width, height) != 0)
        return refuse(ReadStatus::OutOfMemory);
    read(path);
}

void ImageGray::refuse(ReadStatus why)
{
    release();
    width = 0;
    height = 0;
    lastStatus = why;
}

int ImageGray::readHeader(FILE* f)
{
    char line[1024];
    sizeLineFound = false;
    if (std::fgets(line, sizeof line, f) == nullptr)  // the magic, not examined
        return 1;
    do {
        if (std::fgets(line, sizeof line, f) == nullptr)
            return 1;
    } while (line[0] == '#');
    int w, h;
    const int found = std::sscanf(line, "%d%d", &w, &h);
    if (found >= 1)
        width = w;
    if (found >= 2)
        height = h;
    sizeLineFound = found >= 1;
    if (std::fgets(line, sizeof line, f) == nullptr)  // the maximum value, not used
        return 1;
    return 0;
}

void ImageGray::read(const char* path)
{
    FILE* f = std::fopen(path, "rt");
    if (f == nullptr) {
        std::perror("I/O er");
        return;
    }
    // The rows were made for the size read the first time; a second reading
    // of the header that disagrees (the file changed) must not be trusted.
    const int madeWidth = width;
    const int madeHeight = height;
    if (rows == nullptr || readHeader(f) != 0 || width != madeWidth || height != madeHeight) {
        std::fclose(f);
        return refuse(rows == nullptr ? ReadStatus::OutOfMemory : ReadStatus::PnmNoSize);
    }
    ReadStatus outcome = ReadStatus::Ok;
    for (int i = 0; i < height && outcome == ReadStatus::Ok; ++i) {
        for (int j = 0; j < width; ++j) {
            long v;
            const int got = std::fscanf(f, "%ld", &v);
            if (got != 1) {
                outcome = got == EOF ? ReadStatus::PnmTooFewSamples : ReadStatus::PnmNotANumber;
                break;
            }
            rows[i][j] = static_cast<unsigned char>(static_cast<unsigned long>(v) & 0xFF);
        }
    }
    std::fclose(f);
    if (outcome != ReadStatus::Ok)
        refuse(outcome);
}

bool ImageGray::write(const char* path) const
{
    std::printf("... writing \n");
    SafeFileWriter out(path);
    if (out.file() == nullptr || (rows == nullptr && width * height != 0)) {
        std::perror("I/O er");
        return false;
    }
    std::printf("... writing \n");
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%d %d\n", width, height);
    out.write("P2\n", 3);
    out.write(PNM_COMMENT, std::strlen(PNM_COMMENT));
    out.write(text, static_cast<std::size_t>(n));
    out.write("255\n", 4);
    // Four characters a sample, right-aligned in three columns, one long line.
    char* line = new (std::nothrow) char[4 * static_cast<std::size_t>(width > 0 ? width : 0) + 1];
    if (line == nullptr)
        return false;
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j)
            std::snprintf(line + 4 * j, 5, "%3d ", rows[i][j]);
        out.write(line, 4 * static_cast<std::size_t>(width));
    }
    delete[] line;
    out.write("\n", 1);
    return out.commit();
}

void ImageGray::rescale(int newWidth, int newHeight)
{
    if (newWidth <= 0 || newHeight <= 0 || rows == nullptr || width <= 0 || height <= 0)
        return;
    unsigned char** oldRows = rows;
    const int oldWidth = width;
    const int oldHeight = height;
    rows = nullptr;
    if (allocate(newWidth, newHeight) != 0) {
        rows = oldRows;
        width = oldWidth;
        height = oldHeight;
        return;
    }
    // The steps are rounded to single precision; each product is taken with
    // that step exactly and truncated toward zero.
    const float sx = static_cast<float>(static_cast<double>(oldWidth) / newWidth);
    const float sy = static_cast<float>(static_cast<double>(oldHeight) / newHeight);
    for (int i = 0; i < newHeight; ++i) {
        const int oi = static_cast<int>(i * static_cast<double>(sy));
        const unsigned char* from = oldRows[oi < oldHeight ? oi : oldHeight - 1];
        unsigned char* to = rows[i];
        for (int j = 0; j < newWidth; ++j) {
            const int oj = static_cast<int>(j * static_cast<double>(sx));
            to[j] = from[oj < oldWidth ? oj : oldWidth - 1];
        }
    }
    for (int i = 0; i < oldHeight; ++i)
        delete[] oldRows[i];
    delete[] oldRows;
}
