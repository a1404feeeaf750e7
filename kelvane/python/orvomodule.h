// The built-in module `orvo`: its 67 types and its table of module functions.
#pragma once

#include <string>

#include "python/pythonapi.h"

namespace orvo {

// The module initialiser registered as the built-in module "orvo"; null (with the interpreter's
// error) when a type cannot be readied.
PyObject* createModule();

// The module functions of the dialogs, the log and plugin control, and of the shared store.
extern PyMethodDef kDialogFunctions[];
extern PyMethodDef kStoreFunctions[];
// The module functions of scenes, files, import, finding, selecting, framing, grouping and
// program information.
extern PyMethodDef kSceneFunctions[];
// The module functions of archives, image comparison and the stamp export.
extern PyMethodDef kImageFunctions[];
// The module functions of rendering, baking and the viewport camera.
extern PyMethodDef kRenderFunctions[];
// The module functions of scene and viewer export.
extern PyMethodDef kExportFunctions[];

// The path as the module functions read it: absolute when it starts with '%' or '/' or has ':'
// second, otherwise inside the process's current working folder.
std::string absoluteFromWorkingFolder(const std::string& p_path);

}  // namespace orvo
