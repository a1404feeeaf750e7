// kvtool subdiv object / skinned: a mesh object subdivided through its tessellation level, as
// the mesh panel and the animator drive it, on the machine's Vulkan device (the displayed mesh
// has GPU buffers).
//
//   subdiv object FILE OUT --mode cc|regular|pn --level N [--pn-level L]
//          [--reduction none|low|medium|high] [--origins] [--off] [--ranges C1,C2,...]
//          [--wireframe isolines|polygons] [--no-uvs] [--no-sharpen]
//     one line "group R M1 ..." per coincident-vertex group of the displayed mesh, with
//     --origins "origins=S0,S1,..." (the base start triangle of every displayed triangle, -1
//     where there is none), then "applied=A level=N pn_level=L vertices=V triangles=T
//     ranges=S:C:LS:LC,...". --off switches subdivision off afterwards. --ranges gives the
//     sub-meshes' index counts, one after the other from 0, or START:COUNT entries (in any
//     order, with gaps, as a plugin may set them).
//   subdiv skinned FILE SKIN OUT --level N [--mode cc|regular|pn] [--scale S] [--mismatch]
//     SKIN: {"links": [[[CLUSTER, WEIGHT], ...] per vertex], "matrices": [[16 floats] per
//     cluster]} (row-vector matrices: rows 0 to 2 the images of the axes, row 3 the
//     translation). The object's skeleton deformer is built from it, the object subdivided and
//     posed with the matrices; prints "clusters=C rig=0|1" (C: the deformer's clusters).
//     --mismatch gives the deformer one cluster more before posing.
#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimationset.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"
#include "core/eventqueue.h"
#include "core/filestream.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_meshio.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace kvtool {

namespace {

using orvo::Mesh;
using orvo::MeshSceneObject;
using orvo::MeshSubdivisionDescriptor;
using orvo::SmartReference;

struct Failure {
  std::string message;
};

bool has(const Args& p_args, const char* p_name) { return std::find(p_args.begin(), p_args.end(), p_name) != p_args.end(); }

long long intOption(const Args& p_args, const char* p_name, long long p_default) {
  std::string text;
  if (!option(p_args, p_name, text)) return p_default;
  long long value = 0;
  if (!parseInt(text, value)) throw Failure{std::string(p_name) + " takes a whole number"};
  return value;
}

// Settings from the options into the object's descriptor, through its setters.
void applySettings(const Args& p_args, MeshSubdivisionDescriptor& r_sd, bool p_modeRequired) {
  std::string text;
  if (option(p_args, "--mode", text)) {
    if (text == "cc") r_sd.mode = orvo::SUBDIVISION_CATMULL_CLARK;
    else if (text == "regular") r_sd.mode = orvo::SUBDIVISION_REGULAR;
    else if (text == "pn") r_sd.mode = orvo::SUBDIVISION_PN_TRIANGLES;
    else throw Failure{"--mode takes cc, regular or pn"};
  } else if (p_modeRequired) {
    throw Failure{"--mode is needed"};
  }
  if (!option(p_args, "--level", text)) throw Failure{"--level is needed"};
  r_sd.setLevel(intOption(p_args, "--level", 1));
  const long long pn = intOption(p_args, "--pn-level", 0);
  r_sd.setPnTessellation(uint32_t(std::clamp<long long>(pn, 0, 0xFFFFFFFFll)));
  if (option(p_args, "--reduction", text)) {
    static const char* names[4] = {"none", "low", "medium", "high"};
    const auto* at = std::find_if(names, names + 4, [&](const char* p_name) { return text == p_name; });
    if (at == names + 4) throw Failure{"--reduction takes none, low, medium or high"};
    r_sd.reduction = uint32_t(at - names);
  }
  if (option(p_args, "--wireframe", text)) {
    if (text != "isolines" && text != "polygons") throw Failure{"--wireframe takes isolines or polygons"};
    r_sd.wireframeMode = text == "isolines" ? orvo::SUBDIVISION_WIRE_ISOLINES : orvo::SUBDIVISION_WIRE_POLYGONS;
  }
  r_sd.interpolateUVs = !has(p_args, "--no-uvs");
  r_sd.sharpenCorners = !has(p_args, "--no-sharpen");
}

// Index ranges {start, count} of the sub-meshes: --ranges, else one over the whole mesh. A
// bare count starts where the entry before it ends.
std::vector<std::pair<uint32_t, uint32_t>> subMeshRanges(const Args& p_args, const Mesh& p_mesh) {
  std::string text;
  if (!option(p_args, "--ranges", text)) return {{0, p_mesh.numIndices()}};
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  uint64_t next = 0;
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string entry = text.substr(at, comma - at);
    const size_t colon = entry.find(':');
    long long start = (long long)next, count = 0;
    const bool ok = colon == std::string::npos
                        ? parseInt(entry, count)
                        : parseInt(entry.substr(0, colon), start) && parseInt(entry.substr(colon + 1), count);
    if (!ok || start < 0 || count < 0 || start % 3 != 0 || count % 3 != 0)
      throw Failure{"--ranges takes index counts or START:COUNT pairs (multiples of 3) separated by commas"};
    if (uint64_t(start) + uint64_t(count) > p_mesh.numIndices())
      throw Failure{"--ranges cover more indices than the mesh has"};
    ranges.push_back({uint32_t(start), uint32_t(count)});
    next = uint64_t(start) + uint64_t(count);
    at = comma + 1;
  }
  return ranges;
}

SmartReference<Mesh> loadFirstMesh(const std::string& p_path) {
  std::vector<SmartReference<Mesh>> meshes;
  std::string error;
  if (!loadMeshes(p_path, meshes, error)) throw Failure{error};
  return meshes[0];
}

// A mesh object under p_parent with the mesh and one sub-mesh per range.
MeshSceneObject* addMeshObject(orvo::Scene& r_scene, orvo::SceneObject& r_parent, SmartReference<Mesh> p_mesh,
                               const std::vector<std::pair<uint32_t, uint32_t>>& p_ranges, int32_t p_tangentMethod = 0) {
  SmartReference<MeshSceneObject> object(new MeshSceneObject(&r_scene));
  object->name = "Mesh";
  r_parent.addChild(SmartReference<orvo::SceneObject>(object.get()), false);
  if (!object->setMesh(p_mesh, p_tangentMethod)) throw Failure{"no GPU buffers for the mesh"};
  for (size_t i = 0; i < p_ranges.size(); ++i) {
    SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(&r_scene));
    sub->uid = r_scene.newUid();
    sub->name = "Part " + std::to_string(i);
    object->addChild(SmartReference<orvo::SceneObject>(sub.get()), false);
    sub->setup(nullptr, p_ranges[i].first, p_ranges[i].second, 0, p_mesh->numWireframeIndices());
  }
  return object.get();
}

std::string rangesText(MeshSceneObject& r_object) {
  std::string text;
  for (const SmartReference<orvo::SceneObject>& child : r_object.getChildren()) {
    if (child->getTypeCode() != orvo::fourCC("SMHO")) continue;
    const orvo::SubMeshRange& r = static_cast<orvo::SubMeshSceneObject&>(*child).drawItem.currentRange;
    if (!text.empty()) text += ',';
    text += std::to_string(r.indexStart) + ":" + std::to_string(r.indexCount) + ":" + std::to_string(r.lineStart) + ":" +
            std::to_string(r.lineCount);
  }
  return text;
}

void writeDisplayed(MeshSceneObject& r_object, const std::string& p_path) {
  if (!r_object.mesh || !writeMeshes(p_path, {r_object.mesh})) throw Failure{"cannot write '" + p_path + "'"};
}

int objectVerb(const Args& p_args) {
  if (p_args.size() < 3) throw Failure{"usage: subdiv object FILE OUT --mode cc|regular|pn --level N [options]"};
  SmartReference<Mesh> base = loadFirstMesh(p_args[1]);
  const std::vector<std::pair<uint32_t, uint32_t>> ranges = subMeshRanges(p_args, *base);
  // The object's tangent method (0 the program's own, 1 MikkTSpace, 2 Maya, 3 3ds Max).
  const long long tangents = intOption(p_args, "--tangents", 0);
  if (tangents < 0 || tangents > 3) throw Failure{"--tangents takes 0 to 3"};
  SmartReference<orvo::Scene> scene(new orvo::Scene(true));
  MeshSceneObject& object = *addMeshObject(*scene, *scene->root, base, ranges, int32_t(tangents));
  MeshSubdivisionDescriptor& sd = *object.subdivision;
  applySettings(p_args, sd, true);
  sd.enabled = true;
  if (!object.setTessellationLevel(int32_t(sd.level), false)) throw Failure{"the subdivision could not be made"};
  if (has(p_args, "--off")) {
    sd.enabled = false;
    object.applySubdivisionEnabled();
  }
  Mesh& shown = *object.mesh;
  // A mesh not made by the subdivision (the base mesh) has its groups found from its positions.
  if (shown.sharedVertexPositions.empty()) shown.identifySharedVertexPositions();
  for (const std::vector<uint32_t>& group : shown.sharedVertexPositions) {
    std::printf("group");
    for (uint32_t v : group) std::printf(" %u", v);
    std::printf("\n");
  }
  if (has(p_args, "--origins")) {
    std::printf("origins=");
    for (uint32_t t = 0; t < shown.numTriangles(); ++t) {
      uint32_t start = 0;
      const bool found = orvo::MeshSubdivision::polyGroupOriginStartTriangle(sd, t, start);
      std::printf(found ? "%s%u" : "%s-1", t ? "," : "", start);
    }
    std::printf("\n");
  }
  writeDisplayed(object, p_args[2]);
  std::printf("applied=%u level=%u pn_level=%u vertices=%u triangles=%u ranges=%s\n", sd.appliedLevel, sd.level,
              sd.pnTessellation, shown.numVertices(), shown.numTriangles(), rangesText(object).c_str());
  return 0;
}

struct JsonDocument {
  cJSON* root = nullptr;
  ~JsonDocument() { cJSON_Delete(root); }
};

double jsonNumber(const cJSON* p_item, const char* p_what) {
  if (!cJSON_IsNumber(p_item)) throw Failure{std::string(p_what) + " is not a number"};
  return p_item->valuedouble;
}

// The skeleton deformer of SKIN over the mesh's vertices, bound in the mesh's own pose, as an
// importer builds it: per-cluster vertex lists, the link map, and rigid when one cluster holds
// every vertex with weight 1.
orvo::AnimationDeformerSkeleton* readSkin(const std::string& p_path, const Mesh& p_mesh, std::vector<orvo::matrix>& r_matrices) {
  std::vector<uint8_t> bytes;
  {
    orvo::FileStream in(p_path.c_str(), orvo::FILE_MODE_READ);
    bytes.resize(in.isOpen() ? size_t(in.size()) : 0);
    if (!in.isOpen() || in.read(bytes.data(), in.size()) != in.size()) throw Failure{"cannot read '" + p_path + "'"};
  }
  bytes.push_back(0);
  JsonDocument document;
  document.root = cJSON_Parse(reinterpret_cast<const char*>(bytes.data()));
  const cJSON* links = cJSON_GetObjectItem(document.root, "links");
  const cJSON* matrices = cJSON_GetObjectItem(document.root, "matrices");
  if (!cJSON_IsArray(links) || !cJSON_IsArray(matrices)) throw Failure{"'" + p_path + "' needs \"links\" and \"matrices\" arrays"};
  const uint32_t vertices = p_mesh.numVertices();
  if (uint32_t(cJSON_GetArraySize(links)) != vertices)
    throw Failure{"\"links\" has " + std::to_string(cJSON_GetArraySize(links)) + " vertices, the mesh " + std::to_string(vertices)};
  const int clusterCount = cJSON_GetArraySize(matrices);
  if (clusterCount < 1 || clusterCount > 65535) throw Failure{"\"matrices\" needs 1 to 65535 clusters"};
  for (const cJSON* m = matrices->child; m; m = m->next) {
    if (cJSON_GetArraySize(m) != 16) throw Failure{"a matrix has 16 numbers"};
    orvo::matrix value = orvo::matrix::identity();
    int k = 0;
    for (const cJSON* x = m->child; x; x = x->next) value.m[k++] = float(jsonNumber(x, "a matrix entry"));
    r_matrices.push_back(value);
  }
  std::vector<std::vector<std::pair<uint32_t, float>>> members{size_t(clusterCount)};
  uint32_t v = 0;
  for (const cJSON* row = links->child; row; row = row->next, ++v) {
    if (!cJSON_IsArray(row)) throw Failure{"the links of a vertex are an array"};
    for (const cJSON* link = row->child; link; link = link->next) {
      if (cJSON_GetArraySize(link) != 2) throw Failure{"a link is [CLUSTER, WEIGHT]"};
      const double cluster = jsonNumber(link->child, "a link's cluster");
      if (cluster < 0 || cluster >= clusterCount || cluster != double(int(cluster)))
        throw Failure{"a link names cluster " + std::to_string(cluster) + " of " + std::to_string(clusterCount)};
      members[size_t(cluster)].push_back({v, float(jsonNumber(link->child->next, "a link's weight"))});
    }
  }
  auto skin = std::make_unique<orvo::AnimationDeformerSkeleton>();
  skin->objectIndex = 1;
  skin->allocateClusters(uint32_t(clusterCount));
  skin->allocateVertexArrays(vertices);
  for (int c = 0; c < clusterCount; ++c) {
    orvo::AnimationDeformerSkeleton::Cluster& cluster = *skin->getCluster(uint32_t(c));
    cluster.linkIndex = uint32_t(c) + 1;
    if (members[size_t(c)].empty() || !cluster.allocate(uint32_t(members[size_t(c)].size()))) continue;
    for (size_t k = 0; k < members[size_t(c)].size(); ++k) {
      cluster.vertexIndices[k] = members[size_t(c)][k].first;
      cluster.weights[k] = members[size_t(c)][k].second;
    }
  }
  const std::pair<uint32_t, std::vector<float>*> rest[4] = {{orvo::MESH_ATTR_POSITION, &skin->restPositions},
                                                             {orvo::MESH_ATTR_NORMAL, &skin->restNormals},
                                                             {orvo::MESH_ATTR_TANGENT, &skin->restTangents},
                                                             {orvo::MESH_ATTR_BITANGENT, &skin->restBitangents}};
  for (const auto& [slot, array] : rest) {
    if (p_mesh.components(slot) == 3) std::copy_n(p_mesh.attribute(slot), size_t(vertices) * 3, array->begin());
  }
  skin->generateVertexClusterLinkMap();
  skin->makeRigidIfSingleCluster();
  return skin.release();
}

int skinnedVerb(const Args& p_args) {
  if (p_args.size() < 4) throw Failure{"usage: subdiv skinned FILE SKIN OUT --level N [--mode cc|regular|pn] [--scale S] [--mismatch]"};
  SmartReference<Mesh> base = loadFirstMesh(p_args[1]);
  std::vector<orvo::matrix> matrices;
  orvo::AnimationDeformerSkeleton* skin = readSkin(p_args[2], *base, matrices);
  double scale = 1.0;
  std::string text;
  if (option(p_args, "--scale", text) && !parseDouble(text, scale)) throw Failure{"--scale takes a number"};

  SmartReference<orvo::Scene> scene(new orvo::Scene(true));
  // The imported model holds the skin; the mesh object is its part 1.
  SmartReference<orvo::ExternalSceneObject> model(new orvo::ExternalSceneObject(scene.get()));
  model->name = "Model";
  scene->root->addChild(SmartReference<orvo::SceneObject>(model.get()), false);
  model->getAnimationSet().importedSet.addAnimationDeformer(skin);
  MeshSceneObject& object = *addMeshObject(*scene, *model, base, {{0, base->numIndices()}});
  object.getAnimator()->setModelAnimationPart(1);
  // A mesh stored dynamic already has its deformable buffers; only a static one is switched.
  if (!base->isDynamic() && !object.makeDynamic()) throw Failure{"the mesh cannot be made deformable"};
  MeshSubdivisionDescriptor& sd = *object.subdivision;
  applySettings(p_args, sd, false);
  sd.enabled = true;
  if (!object.setTessellationLevel(int32_t(sd.level), false)) throw Failure{"the subdivision could not be made"};

  if (has(p_args, "--mismatch")) skin->allocateClusters(skin->clusterCount() + 1);
  for (uint32_t c = 0; c < matrices.size() && c < skin->clusterCount(); ++c) skin->getCluster(c)->skinningMatrix = matrices[c];
  bool posed = true;
  if (sd.skinRig) posed = orvo::MeshSubdivision::updateVertexBuffers(sd, float(scale));
  writeDisplayed(object, p_args[3]);
  std::printf("clusters=%u rig=%d\n", skin->clusterCount(), sd.skinRig ? 1 : 0);
  if (!posed) throw Failure{"the subdivided mesh could not be posed"};
  return 0;
}

}  // namespace

// The verbs on a mesh object; -1 when p_args[0] is none of them.
int runSubdivObjectVerb(const Args& p_args) {
  if (p_args.empty() || (p_args[0] != "object" && p_args[0] != "skinned")) return -1;
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  try {
    result = p_args[0] == "object" ? objectVerb(p_args) : skinnedVerb(p_args);
  } catch (const Failure& failure) {
    std::fflush(stdout);
    result = fail(failure.message);
  }
  std::fflush(stdout);
  orvo::discardEvents();
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool
