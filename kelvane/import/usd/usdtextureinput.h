// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// USDTextureInput: one UsdPreviewSurface input as the material import uses it. For an input
// connected to a texture shader (anything with a "file" input, found directly or through one
// node graph) the texture's file is loaded in the background, sRGB unless the shader's
// "sourceColorSpace" says "raw" (or sRGB when it says "sRGB" for a linear input); the
// texture's "scale" and "bias" and the connected output's lower-case name are kept. An
// unconnected input keeps its own value. Texture paths beginning with "http://" are counted in
// remoteTextureCount and load nothing; paths that leave the stage's folder are refused with
// the stage's warning; a file that is not there is warned about once per import, naming the
// shader, the input, the path as written and where it was looked for.
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"
#include "resource/textureresource.h"

namespace orvo {

struct USDImportContext;

struct USDTextureInput {
  SmartReference<TextureLoadJob> textureJob;
  std::string channel;
  float value[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float bias[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool present = false;
  // What was asked of the texture load (kvtool and tests): the file and its colour space.
  std::string texturePath;
  bool sRGB = false;
};

// Reads the input of the shader prim into the record (initial state).
USDTextureInput& readUSDTextureInput(uint32_t p_shader, USDTextureInput& r_record, const char* p_input,
                                     bool p_colourByDefault, const USDImportContext& p_context);
// The texture shader that provides the input's texture, or -1.
int64_t findUSDTextureSource(uint32_t p_shader, const char* p_input, const USDImportContext& p_context);
// Waits for the record's load and takes its texture; null when there is none.
SmartReference<TextureResource> takeInputTexture(USDTextureInput& r_record);

}  // namespace orvo
