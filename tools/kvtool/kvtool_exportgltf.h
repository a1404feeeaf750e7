// kvtool export gltf and export json: the binary glTF export and the JSON value writer
// (kvtool_exportgltf.cpp), reached through the export area's verbs.
#pragma once

#include "kvtool.h"

namespace kvtool {

// p_args starts with the verb ("gltf" or "json").
int runExportGLTFVerb(const Args& p_args);
int runExportJSONVerb(const Args& p_args);

}  // namespace kvtool
