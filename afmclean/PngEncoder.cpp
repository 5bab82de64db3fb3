#include "afmclean/PngEncoder.h"

#include <csetjmp>

#include <png.h>
#include <zlib.h>

namespace afmclean {

namespace {

struct Sink {
    std::vector<unsigned char>* bytes;
    std::string message;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

void noFlush(png_structp) {}

void keepError(png_structp png, png_const_charp message)
{
    static_cast<Sink*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

}  // namespace

std::vector<unsigned char> encodeGreyPng(const std::vector<unsigned char>& pixels, int width, int height,
                                         std::string* error)
{
    std::vector<unsigned char> bytes;
    // Stored blocks: the pixels, a filter byte a row and a few bytes a block.
    bytes.reserve(pixels.size() + static_cast<std::size_t>(height) * 2 + pixels.size() / 8192 + 1024);
    Sink sink{&bytes, std::string()};
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
        *error = "no picture to encode";
        return {};
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, keepError, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = sink.message.empty() ? "the PNG encoder failed" : sink.message;
        return {};
    }
    png_set_write_fn(png, &sink, appendBytes, noFlush);
    // Previews are written for every scan of a batch, and the noise of a
    // height map leaves deflate little to gain: at 512 x 1024 pixels even its
    // fastest coding (Huffman only) takes about 7 ms for a file a third
    // smaller, while stored blocks take under 1 ms.
    png_set_compression_level(png, Z_NO_COMPRESSION);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int i = 0; i < height; ++i)
        png_write_row(png, pixels.data() + static_cast<std::size_t>(i) * width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace afmclean
