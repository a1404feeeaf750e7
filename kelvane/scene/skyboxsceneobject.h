// SkyBoxSceneObject (SKYO): puts an image-based sky into the scene.
//
// This unit holds the sky object's part in the scene: its settings with their animatable
// properties, the sky resource in use and the blank sky shown while it is hidden, becoming the
// scene's active sky when shown (exclusive visibility: showing one sky hides the others),
// handing its placement to the sky resource, and giving the scene back its fallback sky when
// it goes. Sky lights, the panel, sky import and the "SkySO" block come with the light objects
// and the sky editor.
#pragma once

#include <string>

#include "resource/skyboxresource.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

class SkyBoxSceneObject : public SceneObject {
 public:
  explicit SkyBoxSceneObject(Scene* p_scene);
  ~SkyBoxSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("SKYO"); }
  void transformChanged() override;
  void visibilityChanged() override;

  // A null resource changes nothing. Otherwise the sky in use; the scene's current sky
  // resource too when this is the active sky; the brightness values follow the sky's.
  void setSky(SmartReference<SkyBoxResource> p_sky);
  // Only for the active sky: brightness, rotation and placement applied again.
  virtual void activate();
  // Brightness floored at 1e-8 and handed to the sky with the background brightness.
  void refreshBrightness();
  // The rotation about Y in degrees; with keys on "Rotation" the value is first unwrapped
  // near the keyed value at the current time.
  void setRotation(float p_degrees);
  bool isActiveSky() const;

  SkyBoxResource* getSky() const { return sky.get(); }
  SkyBoxResource* getBlankSky() const { return blankSky.get(); }

  float brightness = 1.0f;
  float childLightBrightness = 1.0f;
  float previousChildLightBrightness = 1.0f;
  float backgroundBrightness = 1.0f;
  bool importanceSample = true;
  float backgroundColor[4] = {0.05818f, 0.06772f, 0.07805f, 0.0f};
  int32_t mode = 3;  // backdrop: 0 Color, 1 Sky, 2 Blurred Sky, 3 Ambient Sky
  float blur = 0.05f;
  int32_t preset = 0;
  float rotation = 0.0f;  // degrees about Y
  std::string imagePath;
  bool needsDefaultBackground = false;

 private:
  SmartReference<SkyBoxResource> sky;
  SmartReference<SkyBoxResource> blankSky;
};

}  // namespace orvo
