// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintStasisPayload: a paint effect's channels parked in the stasis locker while its layer is
// re-read (undo, for example): per channel a copy of the surface, the channel texture and a
// copy of the tile array (table copied, textures shared). The next read of the same effect
// takes back every channel whose revision did not move instead of decoding the stream.
#pragma once

#include "core/smartreference.h"
#include "paint/paintchannelcontent.h"
#include "paint/paintsurface.h"

namespace orvo {

class PaintStasisPayload : public SmartReferenceObject {
 public:
  struct Entry {
    PaintSurface surface;
    SmartReference<TextureResource> texture;
    SparseTextureArray sparseArray;
  };
  Entry entries[24];
};

}  // namespace orvo
