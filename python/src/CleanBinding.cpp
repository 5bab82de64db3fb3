/*
 * Gives Python the cleaning library: one call that cleans heights, one that lists the methods, and
 * one that times the library alone. A cleaning call resolves its keyword settings, copies the
 * heights into a height map, runs the cleaner on that map, then either throws or hands the map's
 * storage to NumPy along with the report's numbers. Copying and cleaning run without the GIL;
 * whatever touches Python objects happens before it is released or after it is taken back. The
 * help text and the method list are both built from the cleaner table.
 */
#include "python/src/CleanBinding.h"

#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <variant>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "afmclean/Method.h"
#include "cleaning/Cleaners.h"
#include "python/src/ArrayHeights.h"
#include "python/src/LoadedScan.h"
#include "python/src/ScanRefused.h"
#include "python/src/SettingsArguments.h"

namespace py = pybind11;

namespace afmpython {

namespace {

const char ARRAY_NAME[] = "<array>";

// The report's numbers as report.json gives them: whole numbers, reals,
// flags and lists of reals under their names, in the table's order.
py::dict numbersDict(const cleaning::Report& report)
{
    py::dict numbers;
    // The visitor is instantiated for each alternative of the variant, so py::cast picks the
    // Python type; lists of reals rely on pybind11/stl.h.
    for (const cleaning::ReportNumber& number : report.numbers)
        std::visit([&](const auto& value) { numbers[py::str(number.name)] = py::cast(value); }, number.value);
    return numbers;
}

// The scan's heights as the cleaners take them, as the command makes the map.
cleaning::HeightMap mapOf(const LoadedScan& scan)
{
    // The map is sized first because std::copy writes into existing elements. Nothing here touches
    // Python, so callers may run it with the GIL released.
    cleaning::HeightMap map(scan.width(), scan.height());
    if (scan.scan.bytesPerPixel() == 2)
        std::copy(scan.scan.heights.begin(), scan.scan.heights.end(), map.samples.begin());
    else
        std::copy(scan.scan.wideHeights.begin(), scan.scan.wideHeights.end(), map.samples.begin());
    return map;
}

// A float64 array (height, width) that owns the map's samples, not a copy.
py::array ownedArray(cleaning::HeightMap&& map)
{
    // The vector moves to the heap so that it can outlive this call. The capsule becomes the
    // array's base: NumPy keeps it alive as long as the array, and its destructor then deletes the
    // vector.
    auto* samples = new std::vector<double>(std::move(map.samples));
    py::capsule owner(samples, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    const auto width = static_cast<py::ssize_t>(map.width);
    // Strides are in bytes: a map 4 wide and 3 high gets shape (3, 4) and strides (32, 8). Passing
    // owner as the base makes pybind11 wrap the buffer instead of copying it.
    return py::array_t<double>({static_cast<py::ssize_t>(map.height), width},
                               {width * static_cast<py::ssize_t>(sizeof(double)),
                                static_cast<py::ssize_t>(sizeof(double))},
                               samples->data(), owner);
}

py::tuple cleanHeights(const py::object& data, const py::object& method, const py::kwargs& given)
{
    const SettingsArguments words(method, given, SettingsArguments::Scope::Scan);
    // Resolved first, so settings that throw do so before any heights are copied.
    const cleaning::Settings settings = words.settings();
    cleaning::HeightMap map;
    std::string name = ARRAY_NAME;
    if (py::isinstance<LoadedScan>(data)) {
        const LoadedScan& scan = data.cast<const LoadedScan&>();
        name = scan.path;
        const py::gil_scoped_release unlocked;
        map = mapOf(scan);
    } else {
        // ensure converts what NumPy can make an array of, nested lists included; on failure it
        // clears the Python error and returns an empty handle, which becomes the TypeError below.
        const py::array array = py::array::ensure(data);
        if (!array)
            throw py::type_error("clean takes a Scan or a 2-D array of heights");
        // Declared before the GIL is released, and so destroyed after it is taken back: both
        // building this object and dropping its array reference need the GIL.
        const ArrayHeights heights(array);
        const py::gil_scoped_release unlocked;
        map.width = heights.width();
        map.height = heights.height();
        map.samples = heights.doubles();
    }
    // Declared outside the block so that it survives it; the block ends the GIL release before
    // exceptions are raised or Python objects built.
    cleaning::Report report;
    {
        const py::gil_scoped_release unlocked;
        report = cleaning::clean(map, settings);
    }
    // pybind11 turns bad_alloc into MemoryError; testing this outcome first keeps it apart from a
    // refusal of the heights.
    if (report.outcome == cleaning::Report::Outcome::OutOfMemory)
        throw std::bad_alloc();
    if (!report.cleaned())
        throw ScanRefused(name, report.reason);
    return py::make_tuple(ownedArray(std::move(map)), numbersDict(report));
}

// What each method does, for help(afmclean.clean): the command's help for
// its methods, the table's summary for the others.
std::string methodHelp(const cleaning::Cleaner& cleaner)
{
    const afmclean::Method* method = afmclean::findMethod(cleaner.name);
    return method != nullptr ? method->help : cleaner.summary;
}

std::string cleanDoc()
{
    std::string doc =
        "clean(data, method=None, **settings) -> (cleaned, report)\n\n"
        "Cleans a Scan, or any 2-D array of integers or floats (rows, columns; any memory order), with a method "
        "of afmclean's cleaner table. Returns the cleaned heights as a float64 array of the same shape, as the "
        "method leaves them before they are saved (afmclean.write rounds and saves them as the command does), and "
        "the method's numbers as report.json gives them. The GIL is released while it works, so threads clean in "
        "parallel. Raises ScanError with the command's reason when the method cannot take the heights (the "
        "transform's methods need width x height a power of two), ValueError for settings the command refuses.\n\n"
        "method: the method's name (destripe when no method is named). Settings are afmclean's long options with "
        "'_' for '-': tolerance=0.25 is --tolerance 0.25, absolute_threshold=1200 is --absolute-threshold 1200, "
        "low=True is --low; a method's own value is its keyword: auto=15 (--auto=15), low_cut=8 (--low-cut 8).\n\n"
        "Methods:\n";
    // A cleaner added to the table shows up in the help without a change here.
    for (const cleaning::Cleaner& cleaner : cleaning::cleaners())
        doc += std::string("  ") + cleaner.name + ": " + methodHelp(cleaner) +
               (cleaner.needs == cleaning::SizeNeed::Any ? "" : " (width x height a power of two)") + "\n";
    return doc;
}

}  // namespace

void bindClean(py::module_& m)
{
    // For bench/python: the command's library call alone, timed inside, in
    // seconds: the scan's heights into a map, as afmclean's cleanScan makes
    // it, and the cleaner table on it.
    m.def("_library_seconds", [](const LoadedScan& scan, const py::object& method, const py::kwargs& given) {
        const cleaning::Settings settings = SettingsArguments(method, given, SettingsArguments::Scope::Scan).settings();
        const py::gil_scoped_release unlocked;
        // The clock starts after the settings are resolved and the GIL is released, and is read
        // before the GIL is taken back, so neither parsing nor waiting for the lock is counted.
        const auto start = std::chrono::steady_clock::now();
        cleaning::HeightMap map = mapOf(scan);
        const cleaning::Report report = cleaning::clean(map, settings);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!report.cleaned())
            throw ScanRefused(scan.path, report.reason);
        return seconds;
    });
    // Static, so the text behind doc.c_str() outlives this function.
    static const std::string doc = cleanDoc();
    // Keywords other than data and method land in the kwargs of cleanHeights, where
    // SettingsArguments interprets them.
    m.def("clean", cleanHeights, py::arg("data"), py::arg("method") = py::none(), doc.c_str());
    m.def(
        "methods",
        [] {
            // Built anew on each call, so a caller that alters the dict does not affect later
            // ones.
            py::dict table;
            for (const cleaning::Cleaner& cleaner : cleaning::cleaners())
                table[py::str(cleaner.name)] = methodHelp(cleaner);
            return table;
        },
        "methods() -> dict\n\nEvery method clean() takes, by name, with what it does.");
}

}  // namespace afmpython
