// BakerSourceSceneObject (BKSO): the "High" node of a bake group, whose meshes are the
// high-poly sources; and BakerDestinationCageSceneObject (BKCO): a destination's custom cage,
// whose meshes replace the computed cage. Both store only the quick loader's file path, in the
// blocks "SBakeSO" and "DCBakeSO".
#pragma once

#include <string>

#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

class BakerSourceSceneObject : public SceneObject {
 public:
  explicit BakerSourceSceneObject(Scene* p_scene) : SceneObject(p_scene) {}
  ~BakerSourceSceneObject() override;
  uint32_t getTypeCode() const override { return fourCC("BKSO"); }
  void addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) override;
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;

  std::string externalMeshPath;
};

class BakerDestinationCageSceneObject : public SceneObject {
 public:
  explicit BakerDestinationCageSceneObject(Scene* p_scene) : SceneObject(p_scene) {}
  ~BakerDestinationCageSceneObject() override;
  uint32_t getTypeCode() const override { return fourCC("BKCO"); }
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;

  std::string externalMeshPath;
};

}  // namespace orvo
