#include "ostrel/images/ImageGray.h"

#include <cstring>
#include <sys/stat.h>

#include "ostrel/images/AfmHeader.h"

#include "ostrel/images/SafeFileWriter.h"
#include "ostrel/images/Trace.h"

namespace ostrel {

static const char PNM_COMMENT[] = "# Greyscale Image * https://afm-cleaning.example.org/\n";

ImageGray::ImageGray(int width, int height)
{
    allocate(width, height);
}

ImageGray::ImageGray(const char* path)
{
    trace("... %s \n", path);
    readFile(path);
}

namespace {

// The header as the reader sees it: the magic line, comment lines, the size
// line, the maximum-value line. 0 when all were there, 1 when the file ended.
struct PnmHeader {
    int width;
    int height;
    bool sizeFound = false;
};

int readPnmHeader(FILE* f, PnmHeader& header)
{
    char line[1024];
    header.sizeFound = false;
    if (std::fgets(line, sizeof line, f) == nullptr)  // the magic, not examined
        return 1;
    do {
        if (std::fgets(line, sizeof line, f) == nullptr)
            return 1;
    } while (line[0] == '#');
    const char* rest = afm::scanInt(line, &header.width);
    header.sizeFound = rest != nullptr;
    if (rest != nullptr)
        afm::scanInt(rest, &header.height);
    if (std::fgets(line, sizeof line, f) == nullptr)  // the maximum value, not used
        return 1;
    return 0;
}

// Whether a header read from a file of fileSize bytes describes a picture that
// can be read. Every sample takes at least one digit and one separator, so a
// header promising more samples than the file can hold is refused before
// anything is allocated.
ReadStatus judgePnmHeader(int complete, const PnmHeader& header, long long fileSize)
{
    if (complete != 0 || !header.sizeFound)
        return ReadStatus::PnmNoSize;
    if (header.width <= 0 || header.height <= 0)
        return ReadStatus::BadSize;
    if (static_cast<long long>(header.width) * header.height > (fileSize + 1) / 2)
        return ReadStatus::PnmTooFewSamples;
    return ReadStatus::Ok;
}

// Reads width x height decimal numbers and stores their low 8 bits in rows,
// or only checks them when rows is null.
ReadStatus readPnmSamples(FILE* f, int width, int height, unsigned char** rows)
{
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            long v;
            const int got = std::fscanf(f, "%ld", &v);
            if (got != 1)
                return got == EOF ? ReadStatus::PnmTooFewSamples : ReadStatus::PnmNotANumber;
            if (rows != nullptr)
                rows[i][j] = static_cast<unsigned char>(static_cast<unsigned long>(v) & 0xFF);
        }
    }
    return ReadStatus::Ok;
}

// Opens a regular file for reading; fileSize gets its length.
FILE* openPicture(const char* path, const char* mode, long long* fileSize, ReadStatus* status)
{
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        *status = ReadStatus::NotAFile;
        return nullptr;
    }
    FILE* f = std::fopen(path, mode);
    *status = f != nullptr ? ReadStatus::Ok : ReadStatus::CannotOpen;
    *fileSize = f != nullptr && fstat(fileno(f), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    return f;
}

}  // namespace

ReadStatus ImageGray::check(const char* path)
{
    long long fileSize = 0;
    ReadStatus status;
    FILE* f = openPicture(path, "rb", &fileSize, &status);
    if (f == nullptr)
        return status;
    PnmHeader header;
    status = judgePnmHeader(readPnmHeader(f, header), header, fileSize);
    if (status == ReadStatus::Ok)
        status = readPnmSamples(f, header.width, header.height, nullptr);
    std::fclose(f);
    return status;
}

void ImageGray::readFile(const char* path)
{
    long long fileSize = 0;
    FILE* f = openPicture(path, "rb", &fileSize, &lastStatus);
    if (f == nullptr)
        return;
    const int complete = readHeader(f);
    std::fclose(f);
    PnmHeader header;
    header.width = width;
    header.height = height;
    header.sizeFound = sizeLineFound;
    const ReadStatus verdict = judgePnmHeader(complete, header, fileSize);
    if (verdict != ReadStatus::Ok)
        return refuse(verdict);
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
    PnmHeader header;
    header.width = width;
    header.height = height;
    const int result = readPnmHeader(f, header);
    width = header.width;
    height = header.height;
    sizeLineFound = header.sizeFound;
    return result;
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
    const ReadStatus outcome = readPnmSamples(f, width, height, rows);
    std::fclose(f);
    if (outcome != ReadStatus::Ok)
        refuse(outcome);
}

bool ImageGray::write(const char* path) const
{
    trace("... writing \n");
    SafeFileWriter out(path);
    if (out.file() == nullptr || (rows == nullptr && width * height != 0)) {
        std::perror("I/O er");
        return false;
    }
    trace("... writing \n");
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

}  // namespace ostrel
