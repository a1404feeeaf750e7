// ViewportContainer: the window that holds a workspace's split tree of viewports, registered as
// "viewportcontainer" followed by a number.
//
// STAND-IN until the viewport layouts land: the container keeps the node tree a workspace gives
// it and gives the same tree back when the workspace is captured; it makes no viewports. The
// split layout of viewports replaces it, building the tree, its viewports and their view states
// from the records and capturing them back.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/framelayout.h"
#include "gui/window.h"

namespace orvo {

class ViewportContainer : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("VPCN");

  // Titled "Viewport", minimum 50 x 50, default size 200 x 100, no tab of its own.
  ViewportContainer();
  ~ViewportContainer() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Drops the tree and its viewports.
  void teardown();
  // False when the state has no root; otherwise a copy of its tree replaces the current one.
  bool applyState(const ViewportContainerState& p_state);
  // The container's name and a copy of its tree (null when it holds no viewport).
  void captureState(ViewportContainerState& r_state) const;
  const ViewportNodeState* root() const { return m_root.get(); }
  // Viewports (leaves) under the node; 0 for null.
  static uint32_t viewportCount(const ViewportNodeState* p_node);

 private:
  std::unique_ptr<ViewportNodeState> m_root;
};

}  // namespace orvo
