#include "layers/layerproject.h"

#include "layers/layer.h"

namespace orvo {

bool isColorChannel(int p_channel) {
  switch (p_channel) {
    case 2: case 3: case 11: case 13: case 14: case 17: case 18: case 20: return true;
    default: return false;
  }
}

LayerProject::LayerProject() : root(new Layer()) {
  root->name = "Root";
  root->project = this;
  root->channelMask = channelMask;
}

LayerProject::~LayerProject() {
  if (root && root->project == this) root->project = nullptr;
}

}  // namespace orvo
