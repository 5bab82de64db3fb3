#pragma once

#include <pybind11/pybind11.h>

namespace afmpython {

// afmclean.clean and afmclean.methods: one scan or array through the cleaner
// table, with the command's settings.
void bindClean(pybind11::module_& module);

}  // namespace afmpython
