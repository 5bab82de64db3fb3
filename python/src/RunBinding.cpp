/*
 * Gives Python both sides of a run spread over processes: a session that plans it and a function
 * that cleans one scan. The calls go in order: construct the session, take tasks(), call
 * _clean_task for each with the session's arguments, then pass the (index, record) pairs to
 * finish. Records cross as Python bytes because they are binary.
 */
#include "python/src/RunBinding.h"

#include <memory>

#include <pybind11/stl.h>

#include "python/src/RunSession.h"
#include "python/src/SettingsArguments.h"

namespace py = pybind11;

namespace afmpython {

void bindRun(py::module_& m)
{
    py::class_<RunSession>(m, "_RunSession",
        "A run planned here as the command plans it, its scans cleaned by tasks elsewhere (afmclean.dask).")
        .def(py::init([](const py::object& method, const py::dict& settings, const std::vector<std::string>& inputs,
                         const std::string& outputDir) {
                 const SettingsArguments words(method, settings, SettingsArguments::Scope::Run);
                 return std::make_unique<RunSession>(words.arguments(), inputs, outputDir);
             }),
             py::arg("method"), py::arg("settings"), py::arg("inputs"), py::arg("outdir"))
        .def_property_readonly("arguments", &RunSession::arguments)
        .def_property_readonly("command_line", [](const RunSession& run) { return run.options().commandLine; })
        .def("tasks", [](const RunSession& run) {
            py::list tasks;
            // The wrapping in py::bytes is needed: pybind11 turns a plain std::string into a str
            // by decoding it as UTF-8, which binary records need not be.
            for (const auto& [index, planned] : run.tasks())
                tasks.append(py::make_tuple(index, py::bytes(planned)));
            return tasks;
        })
        .def("finish", [](RunSession& run, const std::vector<std::pair<std::size_t, std::string>>& done) {
            bool recorded = false;
            std::string report;
            {
                // pybind11 has already converted done to C++ values, so finish can run without the
                // GIL.
                const py::gil_scoped_release unlocked;
                report = run.finish(done, &recorded);
            }
            // A report that was not recorded raises OSError, and its text is not returned.
            if (!recorded) {
                PyErr_SetString(PyExc_OSError,
                                ("the report could not be written to " + run.options().outputDir).c_str());
                throw py::error_already_set();
            }
            return report;
        });

    m.def(
        "_clean_task",
        [](const std::vector<std::string>& arguments, const std::string& outputDir, const py::bytes& planned,
           unsigned threads) {
            // Copied out while the GIL is held, since reading a bytes object needs it; the
            // cleaning then works on the copy and lets other Python threads run.
            const std::string record = planned;
            std::string done;
            {
                const py::gil_scoped_release unlocked;
                done = runPlannedScan(arguments, outputDir, record, threads);
            }
            return py::bytes(done);
        },
        py::arg("arguments"), py::arg("outdir"), py::arg("planned"), py::arg("threads") = 1,
        "One scan of a planned run cleaned and its outputs written as the command writes them; its record back.");
}

}  // namespace afmpython
