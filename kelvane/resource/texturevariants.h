// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The textures of one file in both colour spaces.
//
// A texture samples either as sRGB (its descriptor's sRGB, or TEXTURE_FLAG_SRGB when the texels
// were made linear on the CPU) or as linear. One file asked for in both (a packed occlusion,
// roughness and metalness map used in slots of either kind) gives two textures, both named by
// the file's path: the first registered under the path, the other under the path with a colour
// space tag (resourcevariant.h). getTextureResource and texture references look a file up in the
// colour space they ask for; findResource of the plain path still gives the first.
#pragma once

#include <vector>

#include "resource/textureresource.h"

namespace orvo {

// The cached texture of the path that samples as sRGB (p_sRGB) or as linear: the one under the
// plain path when it has that colour space, else the one beside it; null when neither is cached.
TextureResource* findTextureResource(const char* p_path, bool p_sRGB);
// Every cached texture named by the path, the one under the plain path first.
std::vector<SmartReference<TextureResource>> cachedTexturesOfFile(const char* p_path);

}  // namespace orvo
