// The "MeshSO" block of mesh objects, the mesh blocks after it, and the finishing pass after
// a whole scene was read.
#include "core/log.h"
#include "core/stasislocker.h"
#include "core/serializer.h"
#include "material/materialcreate.h"
#include "core/preferences.h"
#include "mesh/meshnormals.h"
#include "mesh/modelloader.h"
#include "mesh/tangentgenerator.h"
#include "scene/finitefields.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// The "defaultTangentMethod" preference as a convention number.
int32_t defaultTangentMethod() {
  const int32_t method = preferences().defaultTangentMethod;
  return method >= 0 && method < 4 ? method : TANGENT_METHOD_PELLIVAR;
}

// The int32 fields of the block into the descriptor's unsigned settings, bit for bit, so a
// value written back is the value read.
void readI32As(Serializer::ReadBlock& r_block, const char* p_tag, uint32_t& r_value) {
  int32_t value = int32_t(r_value);
  if (r_block.readBlockI32(p_tag, &value)) r_value = uint32_t(value);
}

}  // namespace

bool MeshSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  const MeshSubdivisionDescriptor& sd = *subdivision;
  // A subdivided object stores its base mesh.
  SmartReference<Mesh> stored = sd.baseMesh && sd.baseMesh.get() != mesh.get() ? sd.baseMesh : mesh;
  {
    Serializer::WriteBlock block("MeshSO", p_serializer);
    block.addI32("tan", drawRecord.tangentSpace);
    block.addI32("tanInt", drawRecord.tangentCalculation);
    block.addBool("bcull", drawRecord.cullBackFaces);
    block.addBool("shad", drawRecord.castShadows);
    block.addBool("invis", drawRecord.invisibleToCamera);
    block.addBool("fixtan", fixMirroredTangents);
    block.addBool("hasMesh", bool(stored));
    block.addBool("hasSbMsh", true);
    block.addBool("tn3DSFix", false);
    block.addBool("sdEnable", sd.enabled);
    block.addI32("sdMode", int32_t(sd.mode));
    block.addI32("sdVprt", int32_t(sd.level));
    block.addU32("sdWFMode", sd.wireframeMode);
    block.addBool("sdSvEdg", sd.keepHardEdges);
    block.addBool("sdShpEg", sd.cornerHardEdges);
    block.addI32("sdMemSav", int32_t(sd.reduction));
    block.addBool("sdSharp", sd.sharpenCorners);
    block.addI32("sdPNTess", int32_t(sd.pnTessellation));
    block.addFloat("sdPNSmth", sd.pnSmoothing);
    if (p_serializer.context == STREAM_UNDO_SNAPSHOT) block.addU64("meshTokn", stored ? stored->uniqueId() : 0);
    ok = block.finish() && ok;
  }
  if (stored) ok = ModelLoader::writeMesh(p_serializer, stored) && ok;
  return ok;
}

void MeshSceneObject::readLegacySubMesh(const std::string& p_materialName) {
  SmartReference<MaterialResource> material =
      createMaterial(p_materialName.empty() ? nullptr : p_materialName.c_str(), nullptr, true);
  SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
  if (scene) sub->uid = scene->newUid();
  addChild(sub, false);
  sub->setup(material, 0, mesh->numIndices(), 0, mesh->numWireframeIndices());
  sub->name = material && material->name() ? material->name() : p_materialName;
}

void MeshSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  const uint16_t mode = p_serializer.context;
  MeshSubdivisionDescriptor& sd = *subdivision;
  bool hasMesh = false, hasSubMeshes = false, tangentFix = true;
  uint64_t token = 0;
  int32_t convention = drawRecord.tangentSpace;
  std::string materialName;
  {
    Serializer::ReadBlock block("MeshSO", p_serializer);
    if (block.found()) {
      block.readBlockI32("tan", &convention);
      int32_t calculation = drawRecord.tangentCalculation;
      if (block.readBlockI32("tanInt", &calculation)) setTangentCalculation(uint32_t(calculation));
      block.readBlockBool("bcull", &drawRecord.cullBackFaces);
      block.readBlockBool("shad", &drawRecord.castShadows);
      block.readBlockBool("invis", &drawRecord.invisibleToCamera);
      block.readBlockBool("fixtan", &fixMirroredTangents);
      block.readBlockBool("hasMesh", &hasMesh);
      block.readBlockBool("hasSbMsh", &hasSubMeshes);
      block.readBlockBool("tn3DSFix", &tangentFix);
      block.readBlockBool("sdEnable", &sd.enabled);
      readI32As(block, "sdMode", sd.mode);
      readI32As(block, "sdVprt", sd.level);
      block.readBlockU32("sdWFMode", &sd.wireframeMode);
      block.readBlockBool("sdSvEdg", &sd.keepHardEdges);
      block.readBlockBool("sdShpEg", &sd.cornerHardEdges);
      readI32As(block, "sdMemSav", sd.reduction);
      block.readBlockBool("sdSharp", &sd.sharpenCorners);
      readI32As(block, "sdPNTess", sd.pnTessellation);
      readFiniteFloats(block, "sdPNSmth", &sd.pnSmoothing);
      block.readBlockU64("meshTokn", &token);
      if (!hasSubMeshes) block.readBlockString("matName", &materialName);
    }
  }
  // Files are outside input: the level is kept to what the subdivision can build.
  sd.setLevel(int32_t(sd.level));
  sd.requestedLevel = sd.level;
  restoredFromStasis = false;
  if (!hasMesh) return;
  if (takeMeshFromStasis(token)) {
    ModelLoader::skipMesh(p_serializer);
    restoredFromStasis = true;
    drawRecord.tangentSpace = convention;
    return;
  }
  SmartReference<Mesh> read = ModelLoader::readMesh(p_serializer);
  if (!read) return;
  // A file or a pasted payload may hold values no tool wrote (a hand edit, a damaged copy): a
  // NaN or infinity would reach every draw, pick, paint stroke, bake and export of the object,
  // so it is repaired here, once. The undo history only holds what was repaired already.
  if (mode != STREAM_UNDO_SNAPSHOT) {
    if (const uint64_t replaced = repairNonFiniteAttributes(*read)) {
      logWarning("MeshSceneObject::read - %s: %llu non-finite vertex values replaced", name.c_str(),
                 static_cast<unsigned long long>(replaced));
    }
  }
  if (mode == STREAM_PROPERTIES) {
    // Pasted settings bring their object's mesh in place of the base mesh; the settings just
    // read subdivide it again.
    replaceMesh(read, convention);
    return;
  }
  if (convention == -1) {
    convention = defaultTangentMethod();
    if (SmartReference<Mesh> generated = createTangentGenerator(convention)->generate(read, false)) read = generated;
  }
  mesh = read;
  if (!hasSubMeshes) readLegacySubMesh(materialName);
  if (tangentFix && convention == TANGENT_SPACE_3DSMAX && mode == STREAM_SCENE_FILE) {
    // Only the mesh read takes the tangents here: its sub-meshes are not read yet, and a level
    // made without them fails and stays held. The subdivision is made once they are there.
    const bool subdivided = sd.enabled;
    sd.enabled = false;
    setTangentSpace(3);
    sd.enabled = subdivided;
  }
  setMesh(mesh, convention);
  if (mode == STREAM_UNDO_SNAPSHOT && token) mesh->setUniqueId(token);
}

void MeshSceneObject::readFinalize() {
  if (!mesh) {
    logWarning("MeshSceneObject::readFinalize - %s has no mesh", name.c_str());
    return;
  }
  const uint64_t token = mesh->uniqueId();
  const bool restored = restoreFromStasis();
  if (!restored) {
    if (restoredFromStasis) setMesh(mesh, drawRecord.tangentSpace);
    // Files hold the base mesh: the subdivision is made again.
    refreshTessellation(false);
  }
  refreshMaterialVertexModifiers();
  if (StasisLocker::isActive() && subdivision->enabled) takeRanges(subdivision->subMeshRanges);
  recomputeShadowCatcherExtent(shadowCatcher);
  if (restoredFromStasis && !restored) {
    // The token goes back to the mesh it was read for: the base mesh of a subdivided object.
    Mesh* read = subdivision->enabled ? subdivision->baseMesh.get() : mesh.get();
    if (!read) {
      logWarning("MeshSceneObject::readFinalize - No mesh to restore token to");
    } else if (read->uniqueId() != token) {
      read->setUniqueId(token);
    }
  }
}

}  // namespace orvo
