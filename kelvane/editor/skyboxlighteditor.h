// SkyBoxLightEditor: the sky object's light placement control. It shows the sky as a
// latitude-longitude picture with one icon per sky light; a left click on an empty spot adds a
// light there, dragging moves one, a right click removes one. A placed light takes its colour
// and brightness from the sky's reflection cube in its direction. Dropped sky files, panoramic
// images and library skies load into the sky.
//
// Main thread only.
#pragma once

#include <string>

#include "core/matrix.h"
#include "gui/control.h"
#include "image/image.h"

namespace orvo {

class LightSceneObject;
class SkyBoxSceneObject;
class TextureResource;

class SkyBoxLightEditor : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("SKLE");

  SkyBoxLightEditor();
  ~SkyBoxLightEditor() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Keeps the height at floor(0.75 x width), the top edge fixed.
  void setQuad(const GUIQuad& p_quad) override;
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  void setSkyObject(SkyBoxSceneObject* p_sky);
  SkyBoxSceneObject* getSkyObject() const { return skyObject; }
  LightSceneObject* getDraggedLight() const { return draggedLight; }

  // The first light whose icon lies under a root-space point, or null.
  LightSceneObject* pickSkyLight(float p_x, float p_y);
  // The area's (u, v) of a root-space point, not clamped.
  void pointToUV(float p_x, float p_y, float& r_u, float& r_v) const;
  // Direction of a light (its local Z axis) to (u, v) and back. A light pointing straight up
  // or down has no heading of its own: there u follows its X axis, which the way back leaves
  // level at the heading it was placed with.
  static void directionToUV(const matrix& p_local, float& r_u, float& r_v);
  static matrix uvToMatrix(float p_u, float p_v);
  // Samples the cube bilinearly in a direction; false without a usable image.
  static bool sampleCube(const ImageHandle& p_cube, float p_x, float p_y, float p_z, float* r_rgb);
  // Colour and brightness of a light from a sample: colour / max, brightness max^0.25 above 1,
  // times the child-light brightness. A sample with NaN or infinity keeps the colour and gives
  // brightness 1 times the child-light brightness.
  static void lightFromSample(const float* p_rgb, float p_childBrightness, float* r_colour, float& r_brightness);

 private:
  // The move rule: the light points at the clamped (u, v) of the point and samples the sky.
  void moveLight(LightSceneObject* p_light, float p_x, float p_y);
  bool loadPayload(DragPayload* p_payload, bool p_apply);
  void drawCaption();

  SkyBoxSceneObject* skyObject = nullptr;
  ImageHandle cachedImage;
  ImageHandle samplingImage;
  LightSceneObject* draggedLight = nullptr;
  SmartReference<TextureResource> icon;
  float iconWidth = 16.0f, iconHeight = 16.0f;
};

}  // namespace orvo
