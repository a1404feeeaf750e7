// SkyBoxSceneObject (SKYO): puts an image-based sky into the scene.
//
// The sky object holds its settings with their animatable properties, the sky resource in use
// and the blank sky shown while it is hidden; it becomes the scene's active sky when shown
// (exclusive visibility: showing one sky hides the others), hands its placement to the sky
// resource and gives the scene back its fallback sky when it goes. Its directional light
// children are its sky lights, whose brightness follows the sky's. Skies come from sky files
// (stored by path) or panoramic images (stored whole inside the "SkySO" block's stream).
// The panel and its file dialogs come with the GUI.
#pragma once

#include <string>
#include <vector>

#include "resource/skyboxresource.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

class LightSceneObject;
class VPTool;

// The default background colour of a new scene. STAND-IN for the application's setting of it,
// until the preferences land.
inline constexpr float kDefaultBackgroundColor[4] = {0.05818f, 0.06772f, 0.07805f, 0.0f};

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
  // Brightness floored at 1e-8 and handed to the sky with the background brightness and the
  // importance flag (unless another sky object is showing that sky); every sky light's
  // brightness follows the change of brightness x child-light brightness since the last refresh.
  void refreshBrightness();
  // The "Importance Sample" switch: stored, and handed to the sky unless another sky object is
  // showing it (that one's reaches it again when this one is shown).
  void setImportanceSample(bool p_on);
  // Sets `brightness` and refreshes.
  void setBrightness(float p_value);
  // Sets the child-light brightness without a refresh (the lights keep their brightness).
  void setChildLightBrightness(float p_value);
  // The rotation about Y in degrees; with keys on "Rotation" the value is first unwrapped
  // near the keyed value at the current time.
  void setRotation(float p_degrees);
  bool isActiveSky() const;
  // The next directional light child after p_after (from the first child when null), or null.
  LightSceneObject* nextSkyLight(const SceneObject* p_after) const;
  void clearLightChildren();
  // A new sky from a panoramic image (or cube or cross): on success the sky lights are removed,
  // the sky is set and shown, and idle skies are evicted. False, changing nothing, when no sky
  // can be made.
  bool importImage(const std::string& p_path);
  // As importImage with a sky file (cache or file); imagePath is kept.
  bool loadSky(const std::string& p_path);
  // Writes the sky to a sky file with this object's brightness, background brightness and
  // importance flag: the sky may be shown by another sky object with values of its own.
  bool saveSkyFile(const char* p_path) const;
  // Leaves only the selection tools: a sky is not moved with the transform tools.
  void addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) override;
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;
  void readFinalize() override;

  SkyBoxResource* getSky() const { return sky.get(); }
  SkyBoxResource* getBlankSky() const { return blankSky.get(); }

  float brightness = 1.0f;
  float childLightBrightness = 1.0f;
  float previousChildLightBrightness = 1.0f;
  float backgroundBrightness = 1.0f;
  bool importanceSample = true;
  float backgroundColor[4] = {kDefaultBackgroundColor[0], kDefaultBackgroundColor[1], kDefaultBackgroundColor[2],
                             kDefaultBackgroundColor[3]};
  int32_t mode = 3;  // backdrop: 0 Color, 1 Sky, 2 Blurred Sky, 3 Ambient Sky
  float blur = 0.05f;
  int32_t preset = 0;
  float rotation = 0.0f;  // degrees about Y
  std::string imagePath;
  bool needsDefaultBackground = false;

 private:
  bool takeSky(SmartReference<SkyBoxResource> p_sky);
  // Whether this object's values may go into its sky: not while another sky object shows it.
  bool mayChangeSky() const;

  SmartReference<SkyBoxResource> sky;
  SmartReference<SkyBoxResource> blankSky;
  // The brightness the sky lights were last scaled for. The sky resource cannot tell it: one
  // sky file is one resource for every sky object showing it (a new sky starts with the
  // active one's), and another of them may have set its brightness since.
  float m_appliedBrightness = 1.0f;
  // The sky file a read scene names but that could not be opened (the default sky stands in):
  // saved back as it was read, so the scene finds its sky again once the file is back. Any
  // sky set ends it.
  std::string m_missingSkyPath;
};

}  // namespace orvo
