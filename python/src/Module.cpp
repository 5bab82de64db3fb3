// The compiled part of the Python package afmclean: scans read, cleaned and
// written through the command's own code, and the steps of a run that
// afmclean.dask spreads over a cluster.
#include <memory>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "afm/AfmChannel.h"
#include "afmclean/Method.h"
#include "afmclean/Version.h"
#include "ostrel/images/Trace.h"
#include "python/src/ArrayHeights.h"
#include "python/src/CleanBinding.h"
#include "python/src/LoadedScan.h"
#include "python/src/RunBinding.h"
#include "python/src/ScanRefused.h"
#include "python/src/SettingsArguments.h"

namespace py = pybind11;
using afmpython::LoadedScan;

namespace {

// The exception class, made once by the module and kept for its lifetime.
PyObject* scanErrorType = nullptr;

// pybind11 calls this with the exception that left a bound function. Only ScanRefused is caught;
// another type escapes the rethrow, which is how pybind11 knows to try the next translator.
void translateScanRefused(std::exception_ptr thrown)
{
    try {
        if (thrown)
            std::rethrow_exception(thrown);
    } catch (const afmpython::ScanRefused& refused) {
        // The instance is made first so that path and reason can be set on it, then it is raised
        // as it stands. Borrowing takes a reference of its own, so the global one stays untouched
        // when the temporary goes.
        py::object error = py::reinterpret_borrow<py::object>(scanErrorType)(refused.what());
        error.attr("path") = refused.path();
        error.attr("reason") = refused.reason();
        PyErr_SetObject(scanErrorType, error.ptr());
    }
}

std::shared_ptr<LoadedScan> readScan(const py::object& source, const py::object& channel)
{
    // None becomes the empty name, so channel=None and channel="" ask the reader for the same
    // image. Another object goes through str(), so 3 looks for an image named "3".
    const std::string name = channel.is_none() ? std::string() : py::str(channel).cast<std::string>();
    if (py::isinstance<py::bytes>(source) || py::isinstance<py::bytearray>(source) ||
        py::isinstance<py::memoryview>(source)) {
        // The buffer request keeps the caller's memory in place while it is read. It is declared
        // before the GIL is released, so it is destroyed after the GIL is taken back, as giving up
        // a Python buffer requires.
        const py::buffer_info bytes = py::buffer(source).request();
        // A slice such as memoryview(data)[::2] has a stride of 2 for items of 1 byte and is
        // refused, because readBytes takes one pointer and a length and would read the skipped
        // bytes too.
        if (bytes.ndim > 1 || (bytes.ndim == 1 && bytes.strides[0] != bytes.itemsize))
            throw py::value_error("the bytes of a scan must be one contiguous block");
        const py::gil_scoped_release unlocked;
        // The length is in bytes, not items: a memoryview of 100 two-byte items gives 100 * 2 =
        // 200.
        return std::make_shared<LoadedScan>(
            LoadedScan::readBytes(bytes.ptr, static_cast<std::size_t>(bytes.size * bytes.itemsize), name));
    }
    // os.fsdecode takes str and path objects and raises TypeError for other types. It is Python
    // code, so it has to run before the GIL is released; a bytes object never gets here, since the
    // branch above reads it as file contents.
    const std::string path = py::module_::import("os").attr("fsdecode")(source).cast<std::string>();
    const py::gil_scoped_release unlocked;
    // If this throws, unwinding takes the GIL back before the translator builds the Python
    // exception.
    return std::make_shared<LoadedScan>(LoadedScan::readFile(path, name));
}

// Copies the block into a Python object. The size is given outright, so zero bytes inside it do
// not end it early.
py::bytes bytesOf(const afm::ReadBuffer<unsigned char>& bytes)
{
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Passing self as the array's base makes NumPy share the scan's memory and hold a reference to the
// Scan, so the samples outlive the caller's own reference to it. The vectors must not be resized
// while such an array exists.
py::array heightsView(const py::object& self)
{
    LoadedScan& scan = self.cast<LoadedScan&>();
    const std::vector<py::ssize_t> shape{scan.height(), scan.width()};
    // The sample size decides which of the two vectors is exposed; fileBytes makes the same choice
    // when writing.
    if (scan.scan.bytesPerPixel() == 4)
        return py::array_t<std::int32_t>(shape, scan.scan.wideHeights.data(), self);
    return py::array_t<std::int16_t>(shape, scan.scan.heights.data(), self);
}

// Every image of the file, as its header lists it.
py::list channelsOf(const LoadedScan& scan)
{
    py::list channels;
    for (std::size_t k = 0; k < scan.scan.channels.size(); ++k) {
        const afm::AfmChannel& channel = scan.scan.channels[k];
        py::dict entry;
        entry["name"] = channel.shownName(k);
        entry["quantity"] = channel.quantity;
        entry["width"] = channel.width;
        entry["height"] = channel.height;
        entry["bytes_per_pixel"] = channel.bytesPerPixel;
        entry["data_offset"] = channel.dataOffset;
        // A perCount of zero or less counts as no scale, and then both unit and per_count are
        // None.
        entry["unit"] = channel.scale.perCount > 0 ? py::object(py::str(channel.scale.unit)) : py::object(py::none());
        entry["per_count"] = channel.scale.perCount > 0 ? py::object(py::float_(channel.scale.perCount))
                                                        : py::object(py::none());
        entry["read"] = static_cast<int>(k) == scan.scan.image;
        channels.append(entry);
    }
    return channels;
}

// The image's heights in nanometres, from the header's scale lines.
py::array nanometres(const LoadedScan& scan)
{
    const std::vector<afm::AfmChannel>& channels = scan.scan.channels;
    // A negative index turns into a huge unsigned value, so the single test against
    // channels.size() below covers both "no image" and "past the end".
    const std::size_t image = static_cast<std::size_t>(scan.scan.image);
    if (image >= channels.size() || !channels[image].scale.isHeight()) {
        const std::string why = image < channels.size() && !channels[image].scale.missing.empty()
                                    ? channels[image].scale.missing
                                    : std::string("the header gives no height scale for this image");
        throw afmpython::ScanRefused(scan.path, why);
    }
    const double perCount = channels[image].scale.perCount;
    // The array is allocated while the GIL is held; the loop then touches only its raw memory and
    // the scan, so other Python threads can run meanwhile.
    py::array_t<double> values({static_cast<py::ssize_t>(scan.height()), static_cast<py::ssize_t>(scan.width())});
    double* out = values.mutable_data();
    const py::gil_scoped_release unlocked;
    // The cast makes the product a size_t: 65536 x 65536 would overflow an int. With a perCount of
    // 0.25, a count of 200 gives 50 nm.
    for (std::size_t k = 0; k < static_cast<std::size_t>(scan.width()) * scan.height(); ++k)
        out[k] = scan.scan.count(k) * perCount;
    return values;
}

// The method, the path and the array's shape are all dealt with before scan.write is called, so a
// wrong argument raises without the target being touched.
void writeScan(const py::object& target, const LoadedScan& scan, const py::array& cleaned, const py::object& method)
{
    // The saving rule of the program whose method cleaned the heights.
    const afmclean::Rounding rounding =
        method.is_none() ? afmclean::Rounding::Nearest
                         : afmclean::savedRounding(afmpython::SettingsArguments::cleanerNamed(method).method);
    const std::string path = py::module_::import("os").attr("fsdecode")(target).cast<std::string>();
    const afmpython::ArrayHeights heights(cleaned);
    // Width and height are compared separately, so a transposed array with the right number of
    // samples is refused too. The check is needed because fileBytes passes the samples on without
    // a length.
    if (heights.width() != scan.width() || heights.height() != scan.height())
        throw py::value_error("the cleaned heights are " + std::to_string(heights.height()) + " x " +
                              std::to_string(heights.width()) + " (rows x columns), the scan " +
                              std::to_string(scan.height()) + " x " + std::to_string(scan.width()));
    afm::WriteResult result;
    {
        // The inner block ends before the result is examined, because setting a Python error needs
        // the GIL. savedSamples gets the sample size so that the heights suit the file's 2 or 4
        // bytes.
        const py::gil_scoped_release unlocked;
        result = scan.write(path, heights.savedSamples(rounding, scan.scan.bytesPerPixel()));
    }
    if (!result) {
        // error_already_set picks up the Python error that is pending when it is constructed, so
        // the OSError has to be set first.
        PyErr_SetString(PyExc_OSError, (path + ": " + result.reason()).c_str());
        throw py::error_already_set();
    }
}

}  // namespace

PYBIND11_MODULE(_afmclean, m)
{
    // The libraries' progress lines are for the window programs' logs.
    ostrel::setTraceTarget(ostrel::NO_TRACE);
    m.doc() = "The compiled part of afmclean: see the package afmclean.";
    m.attr("__version__") = afmclean::version();

    // The reference returned here is kept in the global and never given up, which lets the
    // translator use the class at any later time. The class must exist before the translator is
    // registered below; the module attribute holds a reference of its own.
    scanErrorType = PyErr_NewExceptionWithDoc(
        "afmclean.ScanError",
        "A scan that afmclean refuses: the file cannot be opened or read, its header states no image it holds, or "
        "a method cannot clean it. str(error) is 'PATH: REASON'; the attributes path and reason hold the two parts, "
        "the reason in the words of afmclean's report.",
        nullptr, nullptr);
    m.attr("ScanError") = py::handle(scanErrorType);
    py::register_exception_translator(translateScanRefused);

    // The holder is a shared_ptr to match what readScan returns. No constructor is bound, so
    // Python code gets a Scan from read() and not by calling the class.
    py::class_<LoadedScan, std::shared_ptr<LoadedScan>>(m, "Scan",
        "An AFM scan as afmclean reads it: the header block byte for byte, the first image's heights, the further "
        "images after it. Made by afmclean.read().")
        .def_property_readonly("heights", heightsView,
            "The image's samples as the file stores them: a 2-D array (rows, columns) of int16 (int32 for 4-byte "
            "samples), row 0 the first line of samples in the file. A view into the scan, not a copy.")
        .def_property_readonly("channels", channelsOf,
            "Every image of the file as its header lists it: name, quantity, size, bytes per sample, data offset, "
            "the unit and value of one count (None when the header gives no scale), and whether it is the one read.")
        .def("nm", nanometres,
            "nm() -> float64 array\n\nThe heights in nanometres: each count times the value of one count that the "
            "header's scale lines give (the Z scale's value over 2^(8 x bytes per sample), times the sensitivity it "
            "names). Raises ScanError saying why when the header gives no height scale for the image.")
        .def_property_readonly("header", [](const LoadedScan& s) { return bytesOf(s.scan.header); },
            "The header block, byte for byte (up to the data offset).")
        .def_property_readonly("trailer", [](const LoadedScan& s) { return bytesOf(s.scan.trailer); },
            "The bytes after the first image (the further images), byte for byte.")
        .def_property_readonly("width", [](const LoadedScan& s) { return s.width(); },
            "Samples per line, as the header states (\\Valid data len X:).")
        .def_property_readonly("height", [](const LoadedScan& s) { return s.height(); },
            "Lines, as the header states (\\Valid data len Y:).")
        .def_property_readonly("data_offset", [](const LoadedScan& s) { return s.scan.header.size(); },
            "Where the first sample lies in the file (\\Data offset:).")
        .def_property_readonly("path", [](const LoadedScan& s) { return s.path; },
            "The file it was read from, or '<bytes>'.")
        .def("__repr__", [](const LoadedScan& s) {
            // Width comes first here, while the shape error in writeScan gives rows first: a scan
            // 512 wide and 256 high shows as 512 x 256.
            return "<afmclean.Scan " + s.path + ": " + std::to_string(s.width()) + " x " + std::to_string(s.height()) +
                   ">";
        });

    m.def("read", readScan, py::arg("source"), py::arg("channel") = py::none(),
          "read(source, channel=None) -> Scan\n\n"
          "Reads an AFM scan from a path (str or os.PathLike) or from the file's bytes (bytes, bytearray, "
          "memoryview) with afmclean's reader: the first image, as the command reads it, or the image named "
          "channel (as Scan.channels names them; 2 or 4 bytes a sample). Raises ScanError with afmclean's reason "
          "when it refuses the scan (a channel that is not there: the names of those that are).");
    m.def("write", writeScan, py::arg("path"), py::arg("scan"), py::arg("cleaned"), py::arg("method") = py::none(),
          "write(path, scan, cleaned, method=None) -> None\n\n"
          "Writes scan with cleaned (a 2-D array of the scan's shape, any real type) as its first image, as "
          "afmclean writes a cleaned scan: the header and the further images byte for byte, each height made whole "
          "as the program of method saves it (Ostrel's auto, low-cut and high-cut drop the fraction, as its Save "
          "AFM does; the other methods, and method=None, round to the nearest, halves away from zero), held within "
          "-32768..32767, NaN as 0. The bytes go to a temporary file in the target's folder, made "
          "durable and renamed over path only once whole, so path is never left half-written. Raises OSError "
          "with the reason when it cannot be written.");
    afmpython::bindClean(m);
    afmpython::bindRun(m);
}
