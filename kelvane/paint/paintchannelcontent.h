// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintChannelContent: the GPU side of one paint channel, held either as a full-size texture
// (while painted or just changed) or as a sparse tile array (while idle); at most one of the two
// holds content.
#pragma once

#include "core/smartreference.h"
#include "layers/sparsetexturearray.h"
#include "resource/textureresource.h"

namespace orvo {

struct PaintChannelContent {
  SmartReference<TextureResource> texture;
  SparseTextureArray sparseArray;
};

}  // namespace orvo
