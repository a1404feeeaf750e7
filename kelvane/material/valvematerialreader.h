// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The Valve material reader: key-value ".vmt" files and ".vmat" files, one shared material each.
//
// The reader does not shade. It collects the values of a fixed table of keys (textures, the
// alpha-test flag, specular and rim-light scales and tints, the detail strength), writes them
// as material text naming fixed subroutine classes and fields, and has the text parsed; the
// parser turns the older classes it names into their current ones. Every other word of the
// file (braces, shader names, other keys and their values) passes through unread, so files of
// unknown keys or unbalanced braces still give the base blocks.
//
// Textures are expected beside the material file: the folders a value names are dropped and
// only its file name is kept (found in another case when the disk spells it so).
//
// Main thread only (the resource folder is set to the file's folder during the call).
#pragma once

#include <string>

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;

// The material text of a Valve material file's text; p_folder (with its trailing '/') is the
// file's folder and the prefix of every texture path; p_vmat selects the .vmat keys.
std::string valveMaterialText(const std::string& p_text, const std::string& p_folder, bool p_vmat);

// The material of the file at p_path, registered under p_name (replacing an entry of that
// name); empty when the file cannot be opened or the text is refused. The .vmat keys apply
// when the extension is exactly ".vmat" or ".VMAT", the .vmt keys otherwise.
SmartReference<MaterialResource> readValveMaterial(const char* p_name, const char* p_path);

}  // namespace orvo
