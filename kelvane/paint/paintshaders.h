// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The shared programs of the paint geometry passes, fetched from the shader resources and
// made ready (waiting for a pending compile); null when a stage file is missing or the
// program did not compile.
#pragma once

#include <initializer_list>
#include <string>

#include "resource/shaderresource.h"

namespace orvo {

SmartReference<ShaderResource> readyPaintShader(const std::string& p_vertexFile, const std::string& p_fragmentFile,
                                                std::initializer_list<const char*> p_defines = {});
SmartReference<ShaderResource> readyPaintComputeShader(const std::string& p_computeFile,
                                                       std::initializer_list<const char*> p_defines = {});

}  // namespace orvo
