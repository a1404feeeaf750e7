// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// STAND-IN for material creation of the material-editing services, until material editing
// (palette, import, assignment) is built: createMaterial without text gives the one shared
// default material that mesh buffers are built with; with text, a new material read from it.
//
// The shared default material lives in the resource cache under kSharedDefaultMaterialName,
// so releaseAllResources drops it (with its GPU shaders) before the device goes away, and the
// next call builds it again. Its pass shaders are compiled in the background as usual;
// MaterialResource::firstPassShader waits for the first of them.
//
// Main thread only.
#pragma once

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;

constexpr const char* kSharedDefaultMaterialName = "<shared default material>";

// The material text of the default material.
const char* defaultMaterialText();

// Null text: the shared default material (built and registered on first use). Otherwise a new
// material read from the text with its shaders compiling; empty when the text is refused.
SmartReference<MaterialResource> createMaterial(const char* p_text = nullptr);

}  // namespace orvo
