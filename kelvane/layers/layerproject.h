// STAND-IN for the texture project until texture projects land: what the layer tree reads of
// the project its root belongs to (the enabled channels, the owning object's id for stasis
// keys, the linked meshes' hash, the dirty flag). The project owns its root layer.
#pragma once

#include <cstdint>

#include "core/smartreference.h"

namespace orvo {

class Layer;

// The colour channels: 2, 3, 11, 13, 14, 17, 18 and 20.
bool isColorChannel(int p_channel);

class LayerProject : public SmartReferenceObject {
 public:
  LayerProject();
  ~LayerProject() override;

  // Bit i set: channel i is enabled (only the low 24 bits are used).
  uint32_t channelMask = 0x0010e6;
  // The scene-object id of the texture-project object that owns the project; 0 without one.
  uint64_t ownerObjectId = 0;
  uint64_t linkedMeshesHash = 0;
  bool dirty = false;
  // The root layer ("Root"), whose project pointer is this project.
  SmartReference<Layer> root;
};

}  // namespace orvo
