// FogSceneObject (FOGO): a fog volume in the scene. It owns one Fog, keeps it in the scene's
// fog list while it is not effectively hidden, animates its values ("Distance", "Opacity",
// "Sky Illumination", "Light Illumination", "Dispersion", "Red", "Green", "Blue"), scales its
// distance with the scene's unit changes (its keys stay) and stores it as the "FogSO" block.
// No transform of its own. The "Fog" panel comes with the GUI.
#pragma once

#include "scene/fog.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

class FogSceneObject : public SceneObject {
 public:
  explicit FogSceneObject(Scene* p_scene);
  ~FogSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("FOGO"); }
  void applyScale(float p_factor, bool p_importedChange) override;
  void visibilityChanged() override;
  bool write(Serializer& p_serializer) override;
  bool undoSummary(UndoSummary& r_summary) const override;
  void read(Serializer& p_serializer) override;

  Fog* getFog() const { return fog.get(); }

 private:
  SmartReference<Fog> fog;
};

}  // namespace orvo
