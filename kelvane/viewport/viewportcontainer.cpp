/*
 * Holds one tree of viewport nodes that is copied in, copied out and dropped as a whole.
 */
#include "viewport/viewportcontainer.h"

namespace orvo {

ViewportContainer::ViewportContainer() : Window("Viewport") {
  setMinWidth(50.0f);
  setMinHeight(50.0f);
  setPreferredWidth(200.0f);
  setPreferredHeight(100.0f);
  movable = false;
}

ViewportContainer::~ViewportContainer() = default;

void ViewportContainer::teardown() { m_root.reset(); }

bool ViewportContainer::applyState(const ViewportContainerState& p_state) {
  // A state without a root leaves the current tree in place.
  if (!p_state.root) return false;
  m_root = std::make_unique<ViewportNodeState>(*p_state.root);
  return true;
}

void ViewportContainer::captureState(ViewportContainerState& r_state) const {
  r_state.name = getName();
  r_state.root = viewportCount(m_root.get()) > 0 ? std::make_unique<ViewportNodeState>(*m_root) : nullptr;
}

uint32_t ViewportContainer::viewportCount(const ViewportNodeState* p_node) {
  if (!p_node) return 0;
  // Only a node without children is a viewport; with one child, the missing side adds 0.
  if (!p_node->left && !p_node->right) return 1;
  return viewportCount(p_node->left.get()) + viewportCount(p_node->right.get());
}

}  // namespace orvo
