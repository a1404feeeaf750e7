// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Material files (".qxmat"): one material text each, as MaterialResource::toString writes it,
// with no header, version or length; the file ends where the text ends. Texture paths inside
// are relative to the file's folder: reading and writing open a ResourceFolderScope on that
// folder around the parse or the write, restored on every path out.
//
// The template material is one such file, "Template.qxmat" in the per-user folder; its text is
// what new materials without text of their own start from (materialcreate.h).
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "core/smartreference.h"
#include "material/materialresource.h"

namespace orvo {

// Rewrites a material file's text before it is parsed (a model importer confining texture
// paths to its asset, for one).
using MaterialTextFilter = std::function<std::string(const std::string&)>;

// The material of a material file. The path goes through the missing-file search first (and a
// name differing only in case is taken); a file that cannot be opened gives an empty result
// and no message. The text is parsed by createMaterial with the file's folder as the resource
// folder. Most callers pass the path as the name with p_shared clear.
SmartReference<MaterialResource> loadMaterial(const char* p_name, const char* p_path, bool p_shared,
                                              const MaterialTextFilter& p_filter = nullptr);

// "$XDG_DATA_HOME/Pellivar Kelvane 4/Template.qxmat" (see core/knownfolders.h); empty when no
// per-user folder is known.
std::string templateMaterialPath();
// The template text becomes the template file's content, or the built-in default when the
// file is missing or unreadable. A template the material parser refuses is not taken: it
// would make every new material fail, so the default is used and a warning says so.
void loadTemplateMaterial();
// True when the template text is the built-in default.
bool templateIsDefault();

// Writes the material's text to p_path (temporary file beside it, then renamed) with the
// file's folder as the resource folder. Logs "exporting material file to %s"; on failure logs
// "cannot write material file to %s" as an error and returns false.
bool exportMaterialFile(const MaterialResource& p_material, const char* p_path);

}  // namespace orvo
