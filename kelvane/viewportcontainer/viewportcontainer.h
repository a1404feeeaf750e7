// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ViewportContainer: the docked window that holds a split tree of viewports (viewport nodes),
// the separators between the children of every inner node, and the viewport maximised over the
// whole window. Registered as "viewportcontainer" followed by a number; its viewports are
// registered "viewport"+N. The tree is written to and read from a workspace as a tree of
// ViewportNodeState records.
//
// While a viewport is maximised the tree is hidden and the viewport is the container's last
// child. Every change that moves a boundary ends with rebuildSeparators. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/framelayout.h"
#include "gui/window.h"
#include "viewportcontainer/viewportnode.h"
#include "viewport/viewportlink.h"
#include "viewportcontainer/viewportseparator.h"

namespace orvo {

class ViewportContainer : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("VPCN");

  // Titled "Viewport", minimum 50 x 50, default size 200 x 100, no tab of its own.
  ViewportContainer();
  ~ViewportContainer() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void setQuad(const GUIQuad& p_quad) override;
  float getMinWidth() override;
  float getMinHeight() override;
  void handleEvent(Event* p_event) override;
  void onHide() override;

  ViewportNode* root() const { return m_root.get(); }
  uint32_t countViewports() const;
  bool isMaximized() const { return static_cast<bool>(m_maximizedViewport); }
  Viewport* maximizedViewport() const { return m_maximizedViewport.get(); }
  void toggleMaximize(ViewportNode* p_node);

  // A new root record in the layout filled from the tree (the container must have a root).
  void saveLayout(ViewportContainerState& r_layout);
  // False when the record has no root; otherwise the tree is built from it.
  bool loadLayout(const ViewportContainerState& p_layout);
  // Drops the tree, its viewports (their names unregistered) and any drag state.
  void clearLayout();
  // clearLayout, then one root leaf showing the viewport.
  void setSingleViewport(SmartReference<Viewport> p_viewport);

  // ---- Separators ----
  static float verticalThickness();
  static float horizontalThickness();
  void rebuildSeparators();
  // The maximise buttons are enabled only while the container holds more than one viewport.
  void refreshMaximizeButtons();
  void beginSeparatorDrag(ViewportSeparator* p_separator);
  void endSeparatorDrag();
  // Moves the separator's group by the delta, clamped so that no node drops below its minimum
  // size; the distance moved.
  float moveSeparator(ViewportSeparator* p_separator, float p_delta);
  // A pointer drag of the separator by the delta: the movement that a clamp held back is taken
  // up again before the separator moves back, so the separator stays under the pointer.
  void dragSeparator(ViewportSeparator* p_separator, float p_delta);
  // The separator whose rectangle (container coordinates, edges inclusive) holds the point.
  ViewportSeparator* separatorAt(float p_x, float p_y) const;
  ViewportSeparator* findSnapTarget(ViewportSeparator* p_separator);
  const std::vector<SmartReference<ViewportSeparator>>& separators() const { return m_separators; }
  ViewportSeparator* draggedSeparator() const { return m_dragged.get(); }
  // True from the press on any separator until its release (viewportLink's flag, which the
  // screen colour sampler reads: it finds no viewport then).
  static bool isSeparatorDragActive() { return viewportLink().separatorDragActive; }

 private:
  void collectGroup(ViewportSeparator* p_separator);
  void addSeparator(const GUIQuad& p_rect, bool p_vertical);
  // A container-space point in root space and back.
  void containerToRoot(float& r_x, float& r_y) const;
  void rootToContainer(float& r_x, float& r_y) const;

  SmartReference<ViewportNode> m_root;
  SmartReference<ViewportNode> m_maximizedNode;
  SmartReference<Viewport> m_maximizedViewport;
  std::vector<SmartReference<ViewportSeparator>> m_separators;
  SmartReference<ViewportSeparator> m_dragged;
  struct GroupRect {
    float x0, y0, x1, y1;
  };
  std::vector<GroupRect> m_dragGroup;
  bool m_dragVertical = true;
  // How far the pointer of the drag went past the separator's clamped place (along its normal).
  float m_dragSlack = 0.0f;
};

}  // namespace orvo
