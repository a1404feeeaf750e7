// The statistics texts of mesh objects and their entry in the undo cache: before an undo or
// redo reads the scene back, every mesh object deposits its mesh, buffers and draw state; the
// object read back with the same mesh token takes them instead of decoding and uploading the
// mesh again. Any mismatch makes the reader fall back to the stored data.
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/stasislocker.h"
#include "scene/documentsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "scene/sceneposing.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

// Answers the gather event by filing a payload under stasisKey(), then hands it back in two steps.
// During read, takeMeshFromStasis looks the payload up without removing it and takes just the mesh
// whose token matches; in readFinalize, restoreFromStasis fetches it again with removal and takes
// over the draw record. The second step runs only when read has set restoredFromStasis, so the
// order is deposit, take, restore. hashMeshState is computed at both ends and tells whether the
// bounds still fit the mesh and its pose.
bool MeshSceneObject::statsVisible = false;

namespace {

// What one mesh object leaves in the locker for its successor.
class MeshSceneObjectStasisPayload : public SmartReferenceObject {
 public:
  // The payload shares this descriptor with the object that deposited it, whereas the tokens, the
  // times and the hash below are values frozen at the deposit.
  SmartReference<MeshSubdivisionDescriptor> subdivision;
  SmartReference<Mesh> mesh;
  SmartReference<Mesh> baseMesh;
  // These defaults equal the ones restoreFromStasis assumes without a document, so an object that
  // had none at both ends still matches.
  int32_t importUnits = 0;
  int32_t sceneUnits = 0;
  float scale = 1.0f;
  MeshDrawRecord drawRecord;
  float animatorTime = 0.0f;
  uint64_t meshToken = 0;
  uint64_t baseMeshToken = 0;
  uint64_t stateHash = 0;
};

using StoredPayload = StasisLocker::StoragePayload<SmartReference<MeshSceneObjectStasisPayload>>;

SmartReference<MeshSceneObjectStasisPayload> retrievePayload(uint64_t p_key, bool p_remove) {
  SmartReference<StasisLocker::Storage> stored = StasisLocker::retrieve(p_key, p_remove);
  if (!stored) return nullptr;
  auto* payload = dynamic_cast<StoredPayload*>(stored.get());
  if (!payload) {
    // typeid on a polymorphic reference yields the dynamic type, so the log names what was really
    // stored.
    const StasisLocker::Storage& storage = *stored;
    logError("Stasis::retrieve payload is of type %s, cannot cast to %s", typeid(storage).name(),
             typeid(StoredPayload).name());
    return nullptr;
  }
  return payload->value;
}

float animatorTimeOf(const SceneObject& p_object) {
  return p_object.getAnimator() ? currentPoseTime(p_object) : 0.0f;
}

}  // namespace

void MeshSceneObject::refreshStatsText() {
  if (!statsVisible || !mesh) return;
  char text[256];
  std::snprintf(text, sizeof(text), "Vertices:\t%s\nTriangles:\t%s", formatGroupedNumber(mesh->numVertices()).c_str(),
                formatGroupedNumber(mesh->numIndices() / 3).c_str());
  statsText[0] = text;
  uint64_t components = 0;
  // Indices, wireframe indices and attribute components are counted as 4 bytes each. With 1000
  // vertices of 8 components and 3000 indices that is (3000 + 8000) * 4 = 44000 bytes, shown as
  // 0.04 MB. The first cast keeps the sum in 64 bits.
  for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) components += mesh->components(slot);
  const double memory =
      double((uint64_t(mesh->numIndices()) + mesh->numWireframeIndices() + uint64_t(mesh->numVertices()) * components) *
             4) /
      double(1 << 20);
  const double vram = drawRecord.meshBuffer ? double(drawRecord.meshBuffer->gpuMemorySize()) / double(1 << 20) : 0.0;
  std::snprintf(text, sizeof(text), "Memory:\t%.2f MB\nVRAM:\t%.2f MB", memory, vram);
  statsText[1] = text;
}

// Mixes the mesh token and, with an animator, the bits of its pose time; vertex data is not looked
// at. Without a mesh the uid stands in. Bytes are taken by shifting, lowest first, so the result
// does not depend on the machine's byte order.
uint64_t MeshSceneObject::hashMeshState() const {
  if (!mesh) return uid;
  uint64_t hash = 0xcbf29ce484222325ull;
  auto add = [&hash](const void* p_bytes, size_t p_size) {
    for (size_t i = 0; i < p_size; ++i) {
      hash *= 0x100000001b3ull;
      hash ^= static_cast<const uint8_t*>(p_bytes)[i];
    }
  };
  const uint64_t token = mesh->uniqueId();
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(token >> (8 * i));
  add(bytes, 8);
  if (animator) {
    const float time = animatorTimeOf(*this);
    uint32_t word = 0;
    std::memcpy(&word, &time, 4);
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(word >> (8 * i));
    add(bytes, 4);
  }
  return hash;
}

void MeshSceneObject::handleEvent(Event& p_event) {
  if (!dynamic_cast<EventStasisGather*>(&p_event) || !StasisLocker::isActive()) return;
  SmartReference<MeshSceneObjectStasisPayload> payload(new MeshSceneObjectStasisPayload());
  payload->subdivision = subdivision;
  payload->mesh = mesh;
  const MeshSubdivisionDescriptor& sd = *subdivision;
  // Set only when the displayed mesh is a different one, so an object showing its base mesh
  // deposits it once, as mesh.
  if (sd.baseMesh && sd.baseMesh.get() != mesh.get()) payload->baseMesh = sd.baseMesh;
  if (scene && scene->document) {
    payload->importUnits = scene->document->importUnits;
    payload->sceneUnits = scene->document->sceneUnits;
    payload->scale = scene->document->scale;
  }
  payload->drawRecord = drawRecord;
  payload->animatorTime = animatorTimeOf(*this);
  payload->meshToken = mesh ? mesh->uniqueId() : 0;
  payload->baseMeshToken = payload->baseMesh ? payload->baseMesh->uniqueId() : 0;
  payload->stateHash = hashMeshState();
  StasisLocker::store(new StoredPayload(payload), stasisKey());
}

bool MeshSceneObject::takeMeshFromStasis(uint64_t p_token) {
  if (!StasisLocker::isActive() || !p_token) return false;
  SmartReference<MeshSceneObjectStasisPayload> payload = retrievePayload(stasisKey(), false);
  if (!payload) return false;
  // The base mesh is tried first because write stores it, and its token, for a subdivided object.
  // Comparing the mesh's present id as well as the recorded one refuses a mesh that was given
  // another id since the deposit.
  if (payload->baseMesh && payload->baseMeshToken == p_token && payload->baseMesh->uniqueId() == p_token) {
    mesh = payload->baseMesh;
    return true;
  }
  if (payload->mesh && payload->meshToken == p_token && payload->mesh->uniqueId() == p_token) {
    mesh = payload->mesh;
    return true;
  }
  return false;
}

bool MeshSceneObject::restoreFromStasis() {
  if (!StasisLocker::isActive() || !restoredFromStasis) return false;
  SmartReference<MeshSceneObjectStasisPayload> payload = retrievePayload(stasisKey(), true);
  if (!payload) return false;
  const DocumentSceneObject* document = scene ? scene->document : nullptr;
  const int32_t importUnits = document ? document->importUnits : 0;
  const int32_t sceneUnits = document ? document->sceneUnits : 0;
  const float scale = document ? document->scale : 1.0f;
  // A change of units or scale, another tangent convention or a missing buffer gives up the reuse;
  // readFinalize then calls setMesh and refreshes the tessellation itself.
  if (payload->importUnits != importUnits || payload->sceneUnits != sceneUnits || payload->scale != scale ||
      payload->drawRecord.tangentSpace != drawRecord.tangentSpace || !payload->drawRecord.meshBuffer)
    return false;
  // The generated subdivision state is only ever taken over with the subdivision driver; the
  // stand-in descriptor never holds one, so the base mesh and its buffer are what is reused.
  if (subdivision->enabled && payload->subdivision && payload->subdivision->baseMesh) return false;
  // What was read stays authoritative for the settings stored in the block.
  const MeshDrawRecord readRecord = drawRecord;
  drawRecord = payload->drawRecord;
  drawRecord.tangentCalculation = readRecord.tangentCalculation;
  drawRecord.castShadows = readRecord.castShadows;
  drawRecord.cullBackFaces = readRecord.cullBackFaces;
  drawRecord.invisibleToCamera = readRecord.invisibleToCamera;
  // The deposited record draws the subdivided mesh, but the mesh taken over is the base one, so
  // the buffer must be switched to match it.
  if (payload->subdivision && payload->subdivision->enabled && payload->subdivision->baseMeshBuffer)
    drawRecord.meshBuffer = static_cast<MeshBuffer*>(payload->subdivision->baseMeshBuffer.get());
  // The pose has to be brought to the timeline's time before the hash is compared, since the hash
  // includes the pose time.
  if (scene && scene->timeline.time != payload->animatorTime && animator) applyAtTime(*this, scene->timeline.time, true);
  if (hashMeshState() != payload->stateHash) updateLocalBounds();
  transformChanged();
  // Gathers the direct sub-mesh children by type code, which is what justifies the static_cast,
  // and refreshes their draw entries only after the record and buffer are in place.
  for (SubMeshSceneObject* sub : [this] {
         std::vector<SubMeshSceneObject*> subs;
         for (const SmartReference<SceneObject>& child : getChildren())
           if (child->getTypeCode() == fourCC("SMHO")) subs.push_back(static_cast<SubMeshSceneObject*>(child.get()));
         return subs;
       }())
    sub->updateDrawEntry();
  return true;
}

}  // namespace orvo
