// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ViewportNode: one node of a viewport container's split tree. A leaf shows one viewport filling
// the node; an inner node holds two child nodes, side by side (a vertical separator between
// them) or one above the other (a horizontal one). After a vertical split the first child is
// the left one, after a horizontal split the upper one. A node is never half split.
//
// Children that share their left edge are stacked; otherwise they lie side by side. Laying a
// node out shares its size between the children in the proportion they had, each kept at its
// minimum size. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "gui/control.h"
#include "viewport/viewport.h"

namespace orvo {

class ViewportContainer;
struct ViewportNodeState;

class ViewportNode : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("VPCR");
  // Records nested deeper than this are read to this depth; the rest is dropped.
  static constexpr int kMaxLoadDepth = 64;

  ViewportNode();
  ~ViewportNode() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Stores the rectangle and lays the children out.
  void setQuad(const GUIQuad& p_quad) override;

  // Makes the node a leaf showing the viewport (a child filling it) and installs the six host
  // callbacks on it.
  void setViewport(SmartReference<Viewport> p_viewport);
  Viewport* viewport() const { return m_viewport.get(); }
  ViewportNode* first() const { return m_first.get(); }
  ViewportNode* second() const { return m_second.get(); }
  bool isLeaf() const { return !m_first; }
  // Children stacked (share their left edge) rather than side by side.
  bool isStacked() const;
  // Takes the viewport out of the node (the node keeps no viewport).
  SmartReference<Viewport> takeViewport();

  // Splits a leaf into two: the old viewport and a copy of it with the same camera and view
  // settings, registered "viewport"+N. Nothing for an inner node or one too small to split.
  void splitVertical();
  void splitHorizontal();
  // Opens a copy of the leaf's viewport in a new floating container; with more than one
  // viewport in this container the leaf is removed from it.
  void undock();
  // On the parent of a leaf: drops that leaf and lets its sibling take the freed space.
  void removeChildNode(ViewportNode* p_child);

  float minWidth();
  float minHeight();
  uint32_t countViewports() const;

  void saveState(ViewportNodeState& r_state);
  void loadState(const ViewportNodeState* p_state, int p_depth = 0);

  // The first node in pre-order whose corner (root coordinates) is the point, or null.
  ViewportNode* findByBottomRight(float p_x, float p_y);
  ViewportNode* findByBottomLeft(float p_x, float p_y);
  ViewportNode* findByTopLeft(float p_x, float p_y);

  // The nearest ancestor that is a viewport container, or null.
  ViewportContainer* container() const;
  // Takes both children out of an inner node (they stay alive in the references returned).
  void takeChildren(SmartReference<ViewportNode>& r_first, SmartReference<ViewportNode>& r_second);
  void setChildren(SmartReference<ViewportNode> p_first, SmartReference<ViewportNode> p_second);
  // The node's children laid out for a node that had the size p_oldWidth x p_oldHeight.
  void layoutFrom(float p_oldWidth, float p_oldHeight);
  // The children's present sizes become their share (a separator was dragged between them).
  void forgetHeldShare() { m_heldShare = -1.0f; }

 private:
  void split(bool p_vertical);
  template <class F>
  ViewportNode* findByCorner(float p_x, float p_y, F p_corner);

  SmartReference<Viewport> m_viewport;
  SmartReference<ViewportNode> m_first, m_second;
  // The first child's share of the space while the node is too small to give it without
  // pushing a child below its minimum size (negative when not squeezed): they get it back once
  // the node has room.
  float m_heldShare = -1.0f;
};

// "viewport"+N with N the smallest number from 1 whose name is not registered.
std::string nextViewportName();
// A new viewport of the kind the record names, showing its camera and view settings.
SmartReference<Viewport> createViewportFromState(const ViewportNodeState& p_state);
// A new viewport of the same kind as p_viewport with its camera and view settings.
SmartReference<Viewport> copyViewport(Viewport& r_viewport);
// Two coordinates closer than the single-precision epsilon count as equal.
inline bool sameCoordinate(float p_a, float p_b) {
  const float d = p_a - p_b;
  return d < 1.1920929e-7f && d > -1.1920929e-7f;
}

}  // namespace orvo
