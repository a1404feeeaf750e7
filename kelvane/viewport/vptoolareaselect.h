// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolAreaSelect (SASL): the common base of the area-selection tools (marquee, ellipse,
// polygon, lasso). The shapes collect their outline from the pointer and fill it into a mask of
// the viewport's size; selectWithMask renders the scene's objects into an identifier buffer on
// the GPU, marking the slot of every object that draws onto a masked pixel, reads the buffer
// back and changes the scene's selection (Shift adds, Ctrl removes and wins over Shift).
//
//   mesh pass   every shown sub-mesh, with its slot
//   point pass  lights and cameras as screen-facing squares (only with the view's guides shown)
//   light pass  the emitting shapes of lights that show them (guides shown)
//
// Slots: each object drawn in a selection gets its own slot of the 16,384-entry buffer in draw
// order, and a table keeps which objects were drawn with which slot; so a hit on one object
// never selects another (only beyond 16,384 drawn objects do slots repeat, and then a hit
// selects every object drawn with it). "Shadowing" (the per-code setting, default on) keeps
// marks to what is not hidden behind the scene's meshes: the meshes are first drawn into the
// pass's own depth, and the marking draws test against it.
//
// Everything the GPU needs for a selection lives for that call only. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "resource/shaderresource.h"
#include "scene/vptool.h"

namespace cpr {
class Texture;
}

namespace orvo {

class SceneObject;
struct SelectionMask;

// The settings record of each area-selection code.
struct AreaSelectSettings : VPToolTypeSettings {
  uint8_t shadowing = 1;
};

class VPToolAreaSelect : public VPTool {
 public:
  static constexpr uint32_t kSlots = 16384;

  VPToolAreaSelect();
  ~VPToolAreaSelect() override;

  uint32_t getTypeCode() const override { return fourCC("SASL"); }
  const char* getName() const override { return "Area Select"; }
  void bindTypeSettings() override;
  int32_t getCursor(Viewport*, float, float) override { return 2; }
  void setActive(bool p_on) override;
  void placeToolSettings(AutoWindow& r_window) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;

  // The shape's own step: fills its mask and calls selectWithMask.
  virtual void selectInArea(Viewport* p_viewport) = 0;
  // The selection step with a mask of the viewport's size (taken over; null for a plain click,
  // which clears the selection unless Shift or Ctrl is held). Nothing outside scene viewports.
  void selectWithMask(std::unique_ptr<cpr::Texture> p_mask, Viewport* p_viewport);
  // The same from a CPU mask (uploaded here).
  void selectWithMask(const SelectionMask& p_mask, Viewport* p_viewport);

  AreaSelectSettings* settings() const { return static_cast<AreaSelectSettings*>(typeSettings); }

  // Gesture state of the rectangle shapes: cursor x, y in viewport coordinates (the other two
  // floats are carried along and compared).
  float dragStart[4] = {0, 0, 0, 0};
  float dragEnd[4] = {0, 0, 0, 0};
  uint8_t dragging = 0;

  SmartReference<ShaderResource> meshIDShader;
  SmartReference<ShaderResource> pointIDShader;
  SmartReference<ShaderResource> lightIDShader;

 protected:
  // Shift and Ctrl of the last pointer event, for hosts that hand modifiers only with it.
  void noteModifiers(uint32_t p_modifiers) { m_inputModifiers = p_modifiers; }

 private:
  void placeShadowing(AutoWindow& r_window);
  uint32_t m_inputModifiers = 0;
};

}  // namespace orvo
