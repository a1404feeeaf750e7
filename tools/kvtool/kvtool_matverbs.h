// Verbs of kvtool mat that live in files of their own (kvtool_mat.cpp dispatches to them).
#pragma once

#include "kvtool.h"

namespace kvtool {

// mat coverage FILE --size N -o OUT.pfm: the coverage render of the material's transparency
// subroutine (slot 13) into an N x N float output, written as PFM; "coverage=1", or
// "coverage=0" when nothing was drawn.
int runMatCoverage(const Args& p_args);

// mat script FILE: material files, the template and the foreign material readers, one
// command a line in one process (kvtool_matscript.cpp); "script=ok" at the end.
int runMatScript(const Args& p_args);

// mat preview FILE --size N -o OUT.png [--channel C] [--mesh K] [--linear]: the material
// previewer's swatch of the material, or channel C of a default surface filled from it
// (kvtool_matpreview.cpp); "wrote OUT.png NxN", last "preview=1".
int runMatPreview(const Args& p_args);

}  // namespace kvtool
