/*
 * Checks a NumPy array of heights once, in the constructor, and then reads it out as flat vectors,
 * row after row. The constructor settles what the readers rely on: the array held, its element
 * type and its shape as ints. forEach is the one place that walks the array's memory; doubles()
 * fills a vector through it, and savedSamples() converts what doubles() returns.
 */
#include "python/src/ArrayHeights.h"

#include "afm/SampleCodec.h"

#include <algorithm>
#include <climits>
#include <utility>


namespace py = pybind11;

namespace afmpython {

namespace {

// Each instance has the same signature, so the constructor can list them in one table of function
// pointers. A dtype of the other byte order does not compare equal.
template <typename T>
bool isType(const py::dtype& type)
{
    return py::dtype::of<T>().equal(type);
}

}  // namespace

ArrayHeights::ArrayHeights(py::array given)
{
    const py::dtype type = given.dtype();
    const char kind = type.kind();
    // Tested before the astype below, which would otherwise try to convert bool, complex or object
    // arrays instead of reporting them.
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error("heights must be an array of integers or floats, not of " +
                             py::str(static_cast<py::handle>(type)).cast<std::string>());
    if (given.ndim() != 2)
        throw py::value_error("heights must be a 2-D array (rows, columns), not of " + std::to_string(given.ndim()) +
                              " dimensions");
    if (given.shape(0) == 0 || given.shape(1) == 0)
        throw py::value_error("heights must hold at least one row and one column");
    // rows and columns are ints, so this limit must hold before the narrowing casts at the end.
    if (given.shape(0) > INT_MAX || given.shape(1) > INT_MAX)
        throw py::value_error("the array has more rows or columns than a scan can hold");
    // The types read in place are those of the machine's byte order; any
    // other real type (float16, long double, big-endian) NumPy converts to
    // float64 first.
    const std::pair<bool (*)(const py::dtype&), Element> types[] = {
        {isType<double>, Element::Float64},        {isType<float>, Element::Float32},
        {isType<std::int8_t>, Element::Int8},      {isType<std::uint8_t>, Element::UInt8},
        {isType<std::int16_t>, Element::Int16},    {isType<std::uint16_t>, Element::UInt16},
        {isType<std::int32_t>, Element::Int32},    {isType<std::uint32_t>, Element::UInt32},
        {isType<std::int64_t>, Element::Int64},    {isType<std::uint64_t>, Element::UInt64},
    };
    bool inPlace = false;
    for (const auto& [matches, which] : types) {
        if (!inPlace && matches(type)) {
            inPlace = true;
            element = which;
        }
    }
    // Without a match, element keeps its default Float64, the very type astype gives, so array and
    // element agree on both paths. A float16 array, for example, is held as a float64 copy.
    array = inPlace ? given : py::array(given.attr("astype")("float64"));
    rows = static_cast<int>(array.shape(0));
    columns = static_cast<int>(array.shape(1));
}

template <typename Visit>
void ArrayHeights::forEach(Visit visit) const
{
    // Strides count bytes, hence the char pointer, and may be negative for a reversed view. A 3 x
    // 4 float64 array in row order has strides 32 and 8, its transpose 8 and 32: element (1, 2) of
    // the transpose lies at 8 + 64 = 72, where the original keeps (2, 1).
    const auto* base = static_cast<const char*>(array.data());
    const py::ssize_t rowStride = array.strides(0);
    const py::ssize_t columnStride = array.strides(1);
    // The argument only carries the element type, so the switch below decides once per array, not
    // once per element. k counts in row order whatever the memory order.
    const auto run = [&](auto zero) {
        using T = decltype(zero);
        std::size_t k = 0;
        for (py::ssize_t i = 0; i < rows; ++i) {
            const char* row = base + i * rowStride;
            for (py::ssize_t j = 0; j < columns; ++j)
                visit(k++, static_cast<double>(*reinterpret_cast<const T*>(row + j * columnStride)));
        }
    };
    switch (element) {
    case Element::Float64: run(double()); break;
    case Element::Float32: run(float()); break;
    case Element::Int8: run(std::int8_t()); break;
    case Element::UInt8: run(std::uint8_t()); break;
    case Element::Int16: run(std::int16_t()); break;
    case Element::UInt16: run(std::uint16_t()); break;
    case Element::Int32: run(std::int32_t()); break;
    case Element::UInt32: run(std::uint32_t()); break;
    case Element::Int64: run(std::int64_t()); break;
    case Element::UInt64: run(std::uint64_t()); break;
    }
}

std::vector<double> ArrayHeights::doubles() const
{
    // Widened before the product: 65536 x 65536 would overflow an int.
    std::vector<double> values(static_cast<std::size_t>(rows) * columns);
    forEach([&](std::size_t k, double v) { values[k] = v; });
    return values;
}

std::vector<std::int32_t> ArrayHeights::savedSamples(afmclean::Rounding rounding, int bytesPerPixel) const
{
    // Through the command's own conversions of a cleaned map.
    const std::vector<double> values = doubles();
    std::vector<std::int32_t> samples(values.size());
    // This path ignores rounding; a bytesPerPixel other than 4 takes the 16-bit path below.
    if (bytesPerPixel == 4) {
        for (std::size_t k = 0; k < values.size(); ++k)
            samples[k] = afm::savedSample(values[k], 4);
        return samples;
    }
    std::vector<std::int16_t> heights(values.size());
    afmclean::saveHeights(values.data(), values.size(), rounding, heights.data());
    std::copy(heights.begin(), heights.end(), samples.begin());
    return samples;
}

}  // namespace afmpython
