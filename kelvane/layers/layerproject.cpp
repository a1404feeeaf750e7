#include "layers/layerproject.h"

#include "layers/layer.h"

namespace orvo {

LayerProject::LayerProject() : root(new Layer()) {
  root->name = "Root";
  root->project = this;
  root->channelMask = channelMask;
}

LayerProject::~LayerProject() {
  if (root && root->project == this) root->project = nullptr;
}

}  // namespace orvo
