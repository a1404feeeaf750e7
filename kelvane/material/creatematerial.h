// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material mesh buffers are built with, and materials made from text for GPU-side code.
//
// Both go through createMaterial (materialcreate.h). The shared default material lives in the
// resource cache under kSharedDefaultMaterialName, apart from the user's "Default", and is
// always the built-in default text, never the template: buffers built with it look the same
// whatever template the user keeps. releaseAllResources drops it (with its GPU shaders) before
// the device goes away, and the next call builds it again. Its pass shaders compile in the
// background as usual; MaterialResource::firstPassShader waits for the first of them.
//
// Main thread only.
#pragma once

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;

constexpr const char* kSharedDefaultMaterialName = "<shared default material>";

// The built-in default material text (kDefaultMaterialText).
const char* defaultMaterialText();

// Null text: the shared default material (built and registered on first use). Otherwise a new,
// unshared material read from the text with its shaders compiling; empty when the text is
// refused.
SmartReference<MaterialResource> createMaterial(const char* p_text = nullptr);

}  // namespace orvo
