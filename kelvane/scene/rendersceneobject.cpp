#include "scene/rendersceneobject.h"

#include <algorithm>

#include "core/serializer.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/meshdrawrecord.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

void RenderSceneObject::handleEvent(Event& p_event) {
  const auto* change = dynamic_cast<const EventMeshChange*>(&p_event);
  if (!change || !scene) return;
  SceneTraceable* traceable = scene->getTraceableScene();
  if (!traceable) return;
  SceneObject* object = scene->findObjectById(uint64_t(change->uid));
  if (!object || object->getTypeCode() != fourCC("SMHO")) return;
  if (MeshSceneObject* mesh = static_cast<SubMeshSceneObject*>(object)->getParentMesh())
    traceable->removeTraceableMesh(*mesh);
}

bool RenderSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  Serializer::WriteBlock block("RenSO", p_serializer);
  block.addFloats("bgcolor", backgroundColor, 4);
  block.addBool("drawWire", drawWire);
  block.addFloats("wireCol", wireColor, 4);
  block.addBool("bigshad", bigShadows);
  block.addBool("logo", logo);
  block.addBool("hideLogo", hideLogo);
  block.addBool("logoDark", logoDark);
  block.addBool("logoColr", logoColor);
  block.addFloat("logoX", logoX);
  block.addFloat("logoY", logoY);
  block.addFloat("logoS", logoScale);
  block.addBool("rtEnable", rayTracing);
  return block.finish() && ok;
}

void RenderSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  Serializer::ReadBlock block("RenSO", p_serializer);
  if (!block.found()) return;
  block.readBlockFloat("bgcolor", backgroundColor, 4);
  block.readBlockBool("drawWire", &drawWire);
  block.readBlockFloat("wireCol", wireColor, 4);
  block.readBlockBool("bigshad", &bigShadows);
  block.readBlockBool("logo", &logo);
  block.readBlockBool("hideLogo", &hideLogo);
  block.readBlockBool("logoDark", &logoDark);
  block.readBlockBool("logoColr", &logoColor);
  block.readBlockFloat("logoX", &logoX);
  block.readBlockFloat("logoY", &logoY);
  block.readBlockFloat("logoS", &logoScale);
  block.readBlockBool("rtEnable", &rayTracing);
}

void RenderSceneObject::validateCameras() {
  if (!scene) return;
  cameras.erase(std::remove_if(cameras.begin(), cameras.end(),
                               [this](uint64_t p_uid) {
                                 SceneObject* object = scene->findObjectById(p_uid);
                                 return !object || object->getTypeCode() != fourCC("CAMO");
                               }),
                cameras.end());
  if (cameras.empty() && scene->mainCamera) cameras.push_back(scene->mainCamera->uid);
}

}  // namespace orvo
