/*
 * Saves and loads both node kinds in one order: SceneObject's own data first, then a named block
 * with a single string.
 */
#include "bake/bakersourcesceneobject.h"

#include "core/serializer.h"
#include "scene/vptool.h"

namespace orvo {

BakerSourceSceneObject::~BakerSourceSceneObject() = default;

void BakerSourceSceneObject::addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) {
  // Keeps just the first tool already gathered, so three become one; a list of none or one is
  // unchanged.
  if (r_tools.size() > 1) r_tools.resize(1);
}

bool BakerSourceSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  Serializer::WriteBlock block("SBakeSO", p_serializer);
  block.addString("extmesh", externalMeshPath);
  // finish() stands before ok so that it runs even when the base write returned false.
  return block.finish() && ok;
}

void BakerSourceSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  Serializer::ReadBlock block("SBakeSO", p_serializer);
  // Without the block, externalMeshPath keeps its earlier value.
  if (block.found()) block.readBlockString("extmesh", &externalMeshPath);
}

BakerDestinationCageSceneObject::~BakerDestinationCageSceneObject() = default;

bool BakerDestinationCageSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  // The name must stay equal to the one read() looks up, or the path is not found again.
  Serializer::WriteBlock block("DCBakeSO", p_serializer);
  block.addString("extmesh", externalMeshPath);
  return block.finish() && ok;
}

void BakerDestinationCageSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  Serializer::ReadBlock block("DCBakeSO", p_serializer);
  if (block.found()) block.readBlockString("extmesh", &externalMeshPath);
}

}  // namespace orvo
