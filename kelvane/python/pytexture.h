// orvo.Texture: a plugin's handle on a GPU texture resource (one counted reference). A texture
// loaded from a file is the resource cache's shared entry for that path, so a change made
// through one wrapper reaches every material and wrapper using the file. Sampler and creation
// settings rebuild the texture from its file; renderPreview draws it into a new orvo.Image.
#pragma once

#include "python/pythonapi.h"

namespace orvo {

void fillTextureType(PyTypeObject& r_type);

}  // namespace orvo
