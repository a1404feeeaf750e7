// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolLightController (LCON, "LightController"): places a light by pointing at the model. A
// click or drag on a surface of a scene viewport aims the light at that point, along the
// surface normal or, with "Match Highlight", along the view's mirror direction so that the
// highlight falls under the cursor; spot and omni lights also move there at the distance they
// keep ("Reposition Light"). Ctrl+drags change brightness (left, on a log scale: 1e-6 .. 1e9),
// spot angle (middle, 0 .. 180 degrees) or the kept distance (right, never below 1e-4 so the light stays on the
// picked side of the surface). "Use Normal Map" refines the normal by the material's normal map
// texel under the point; a texel that gives no direction (NaN, a failed read) leaves it as it is.
//
// A selected light adds the tool after the transform tool; a tool made from the code alone has
// no light and ignores picks and drags. Main thread only.
#pragma once

#include "core/vector.h"
#include "scene/vptool.h"

namespace orvo {

class LightSceneObject;
struct ViewportPickHit;

struct LightControllerSettings : VPToolTypeSettings {
  uint8_t matchHighlight = 1;
  uint8_t repositionLight = 1;
  uint8_t useNormalMap = 0;
};

class VPToolLightController : public VPTool {
 public:
  static constexpr float kMinimumDistance = 1.0e-4f;

  explicit VPToolLightController(LightSceneObject* p_light);

  uint32_t getTypeCode() const override { return fourCC("LCON"); }
  const char* getName() const override { return "LightController"; }
  void bindTypeSettings() override;
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput&) override {}
  void mouseDrag(const ToolInput& p_input) override;
  void mouseMove(const ToolInput&) override {}
  void hoverEnter(Viewport*) override {}
  void hoverLeave(Viewport*) override {}
  int32_t getCursor(Viewport* p_viewport, float p_x, float p_y) override;
  void handleShortcuts(const Input& p_input) override;
  void placeToolSettings(AutoWindow& r_window) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;
  void setActive(bool p_on) override;

  // Aims from a pick hit: the surface point, its normal (refined by the normal map when asked)
  // and the light direction (the normal with p_useNormal, else the view's mirror direction).
  void pickLightDirection(const ToolInput& p_input, const ViewportPickHit& p_hit, bool p_useNormal);
  // Places and turns the light for the last pick; nothing before the first one.
  void updateLight();

  LightControllerSettings* settings() const { return static_cast<LightControllerSettings*>(typeSettings); }
  LightSceneObject* getLightObject() const { return light; }

  LightSceneObject* light;
  uint8_t picked = 0;
  Vector4 surfacePoint{0, 0, 0, 1};
  Vector4 lightDirection{0, 0, 1, 0};
  Vector4 toLight{0, 0, 1, 0};
  float distance = 0.0f;
  Vector4 placedPosition{0, 0, 0, 1};
  uint8_t brightnessDrag = 0;
  uint8_t spotAngleDrag = 0;
  uint8_t distanceDrag = 0;

 private:
  void placeBoxes(AutoWindow& r_window, bool p_toolbar);
  bool pickAt(const ToolInput& p_input, uint32_t p_flags);
};

// The orthonormal basis (T, B) of a unit vector N (Duff et al.'s branchless construction).
void orthonormalBasis(const float (&p_n)[3], float (&r_t)[3], float (&r_b)[3]);

}  // namespace orvo
