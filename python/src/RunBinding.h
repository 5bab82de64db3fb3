#pragma once

#include <pybind11/pybind11.h>

namespace afmpython {

// The steps of a run for afmclean.dask: the plan and record (_RunSession)
// on the client, the task of one scan (_clean_task) on the workers.
void bindRun(pybind11::module_& module);

}  // namespace afmpython
