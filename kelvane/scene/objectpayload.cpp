#include "scene/objectpayload.h"

#include <string>
#include <unordered_set>

#include "core/log.h"
#include "core/stream.h"
#include "core/serializer.h"
#include "core/uniquename.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "resource/resourcecheckpoint.h"
#include "scene/externalsceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

int64_t childIndex(const SceneObject& p_parent, const SceneObject* p_child) {
  const auto& children = p_parent.getChildren();
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].get() == p_child) return int64_t(i);
  return -1;
}

// The materials of the dependency payload that the cache lacks, made from their text.
void readDependencies(Stream& r_stream) {
  Serializer serializer(&r_stream, STREAM_SCENE_FILE);
  uint32_t count = 0;
  {
    Serializer::ReadBlock block("Deps", serializer);
    if (!block.found() || !block.readBlockU32("count", &count)) return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Serializer::ReadBlock block("dep", serializer);
    if (!block.found()) break;  // the payload ends early: what was read stands
    std::string text, name;
    uint32_t type = 0;
    block.readBlockString("str", &text);
    block.readBlockString("name", &name);
    block.readBlockU32("type", &type);
    if (type != RESOURCE_MATERIAL || text.empty() || name.empty() || findResource(name.c_str())) continue;
    // The cache keeps the material; the objects link to it by name.
    SmartReference<MaterialResource> material = createMaterial(name.c_str(), text.c_str(), true);
    if (!material) logWarning("material '%s' of the pasted objects could not be made", name.c_str());
  }
}

}  // namespace

bool writeMarkedObject(Scene& r_scene, Serializer& p_serializer, SceneObject* p_object) {
  r_scene.visitSceneObjects([](SceneObject& r_object) { r_object.flags |= SOF_COPY_MARKER; });
  const bool ok = r_scene.writeObject(p_serializer, SmartReference<SceneObject>(p_object));
  r_scene.visitSceneObjects([](SceneObject& r_object) { r_object.flags &= ~uint32_t(SOF_COPY_MARKER); });
  return ok;
}

void makeObjectNameUnique(Scene& r_scene, SceneObject& r_object) {
  // The names of every other object, gathered once: each candidate is a look-up, not a walk.
  std::unordered_set<std::string> taken;
  SceneObject* self = &r_object;
  r_scene.visitSceneObjects([&](SceneObject& r_other) {
    if (&r_other != self) taken.insert(r_other.name);
  });
  const auto isFree = [&taken](const char* p_name) { return taken.count(p_name) == 0; };
  char buffer[512];
  std::string name = r_object.name;
  // One pass gives up after a thousand taken numbers with the last of them; the next pass
  // counts on from there, so that the name is free however many copies the scene holds.
  do {
    makeUniqueName(name.c_str(), buffer, int32_t(sizeof(buffer)), isFree, true);
    if (name == buffer) break;
    name = buffer;
  } while (!isFree(buffer));
  r_object.name = buffer;
}

std::vector<SmartReference<SceneObject>> readObjectPayload(Scene& r_scene, Stream* p_deps, Stream* p_objects,
                                                           SceneObject* p_target) {
  std::vector<SmartReference<SceneObject>> pasted;
  if (!r_scene.root) return pasted;
  ResourceCheckpoint checkpoint;
  if (p_deps) readDependencies(*p_deps);
  if (!p_objects) {
    checkpoint.dropNewMaterials();
    return pasted;
  }
  SceneObject* root = r_scene.root.get();
  SceneObject* target = p_target && p_target != root && p_target->getParent() ? p_target : nullptr;
  // Pasted below an external model, the objects would be lost at its next reload: they go
  // before the model instead.
  if (SceneObject* model = target ? ExternalSceneObject::outermostEnclosing(target->getParent()) : nullptr)
    target = model;
  SmartReference<SceneObject> parent(target ? target->getParent() : root);
  Stream& stream = *p_objects;
  Serializer serializer(&stream, STREAM_SCENE_FILE);
  uint32_t count = 0;
  bool damaged = false;
  {
    Serializer::ReadBlock block("Meta", serializer);
    damaged = !block.found() || !block.readBlockU32("count", &count);
  }
  const uint64_t keptCounter = r_scene.uidCounter;
  clearLastLogError();
  for (uint32_t i = 0; i < count && !damaged; ++i) {
    const int64_t before = stream.tell();
    SmartReference<SceneObject> object = r_scene.readObject(serializer, parent, false);
    // Any error of the reader means the payload is not what a copy writes.
    if (*getLastLogError()) damaged = true;
    if (!object) {
      // A kind this program does not know was skipped with its subtree; a record that is not
      // there ends the payload before its count.
      if (stream.tell() == before) damaged = true;
      continue;
    }
    pasted.push_back(object);
    if (damaged) break;
    makeObjectNameUnique(r_scene, *object);
    const int64_t at = target ? childIndex(*parent, target) : -1;
    object->getParent()->insertChild(object, at >= 0 ? uint32_t(at) : 99999u);
  }
  if (damaged) {
    for (const SmartReference<SceneObject>& object : pasted)
      if (SceneObject* holder = object->getParent()) holder->removeChild(object.get());
    pasted.clear();
    r_scene.uidCounter = keptCounter;
    checkpoint.dropNewMaterials();
    logError("the clipboard's objects are damaged: nothing was pasted");
  }
  return pasted;
}

}  // namespace orvo
