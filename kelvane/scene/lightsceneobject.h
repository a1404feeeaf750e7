// LightSceneObject (LITO): a light in the scene tree. It owns one Light and keeps it in step
// with the object: the world matrix (rotation orthonormalised), membership of the scene's light
// list while shown (the list refuses more than 64), the animated properties, unit changes, ray
// picking of the emitting shape or the icon, the light-placement tool and the "LightSO" block.
//
// The property panel comes with the GUI; its change rules that edit values (the type change
// rule, the brightness scale) are here so that every editor of the values shares them.
#pragma once

#include <vector>

#include "render/light.h"
#include "scene/fourcc.h"
#include "scene/standins.h"
#include "scene/transformsceneobject.h"
#include "scene/vptool.h"

namespace orvo {

// The light-placement tool of the viewport tools (LCON). The viewport library installs the
// maker that builds it for a light; without a maker a selected light offers no tool of its own.
inline constexpr uint32_t VPTOOL_LIGHT_CONTROLLER = fourCC("LCON");
class LightSceneObject;
using LightToolMaker = VPTool* (*)(LightSceneObject* p_light);
void setLightToolMaker(LightToolMaker p_make);

class LightSceneObject : public TransformSceneObject {
 public:
  explicit LightSceneObject(Scene* p_scene);
  ~LightSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("LITO"); }
  void applyScale(float p_factor, bool p_importedChange) override;
  void transformChanged() override;
  void visibilityChanged() override;
  bool intersectRay(const Vector3& p_origin, const Vector3& p_direction, float& p_distance, bool p_shapesOnly,
                    float p_viewSize, bool p_perspective) override;
  void addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) override;
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;

  Light* getLight() const { return light.get(); }

  // The panel's "Type" change: from Spot or Omni to Directional a brightness above 2 becomes
  // its log10 (directional brightness is not physical). Then the type is set.
  void changeType(int32_t p_type);
  // The brightness slider's scale: log10(brightness) + 6 (0 for a brightness of 0 or below); a
  // value v stores 10^(min(v, 20) - 6).
  float getBrightnessSliderValue() const;
  void setBrightnessSliderValue(float p_value);

 private:
  // Metres per scene unit of the document at the root of the tree (metres without one).
  float documentMetresPerUnit() const;

  SmartReference<Light> light;
};

}  // namespace orvo
