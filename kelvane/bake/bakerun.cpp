// The bake run: BakerSceneObject::bake (output check, groups, request, one run per texture
// set, the layered PSD), runBake (trace storage, every pass that has a map to bake, padding,
// soften and fill, the maps handed to mapsBaked) and the writing of the map files.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "bake/bakeexecutor.h"
#include "bake/bakeoutputfiles.h"
#include "bake/bakepreviewmaterials.h"
#include "bake/bakerpass.h"
#include "bake/bakerpassheightids.h"
#include "bake/bakerpassmaterial.h"
#include "bake/bakerpassnormal.h"
#include "bake/bakerpassraycast.h"
#include "bake/bakersceneobject.h"
#include "core/log.h"
#include "core/preferences.h"
#include "cpr/render.h"
#include "image/image.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layers/projectmapoptions.h"
#include "material/materialresource.h"
#include "mesh/mesh.h"
#include "resource/textureresource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Triangles of the index range whose corners have a non-finite position or (with p_normals) normal.
uint32_t nonFiniteTriangles(const Mesh& p_mesh, uint32_t p_first, uint32_t p_count, bool p_normals = true) {
  const float* positions = p_mesh.attribute(MESH_ATTR_POSITION);
  const float* normals =
      p_normals && p_mesh.components(MESH_ATTR_NORMAL) >= 3 ? p_mesh.attribute(MESH_ATTR_NORMAL) : nullptr;
  const uint32_t* indices = p_mesh.indices();
  if (!positions || !indices) return 0;
  const uint32_t pc = p_mesh.components(MESH_ATTR_POSITION), nc = p_mesh.components(MESH_ATTR_NORMAL);
  uint32_t bad = 0;
  const uint32_t end = std::min(p_first + p_count, p_mesh.numIndices());
  for (uint32_t i = p_first; i + 2 < end; i += 3) {
    bool finite = true;
    for (uint32_t c = 0; c < 3 && finite; ++c) {
      const uint32_t v = indices[i + c];
      if (v >= p_mesh.numVertices()) continue;
      for (uint32_t k = 0; k < 3 && k < pc; ++k) finite = finite && std::isfinite(positions[size_t(v) * pc + k]);
      for (uint32_t k = 0; normals && k < 3; ++k) finite = finite && std::isfinite(normals[size_t(v) * nc + k]);
    }
    if (!finite) ++bad;
  }
  return bad;
}

// Triangles whose corners all have finite positions and normals but some non-finite texture
// coordinate: a destination draws them at their texture coordinates, so they cover no texel.
uint32_t nonFiniteUVTriangles(const Mesh& p_mesh) {
  const float* uv = p_mesh.attribute(MESH_ATTR_TEXCOORD0);
  const uint32_t* indices = p_mesh.indices();
  const uint32_t stride = p_mesh.components(MESH_ATTR_TEXCOORD0);
  if (!uv || !indices || stride < 2) return 0;
  uint32_t bad = 0;
  for (uint32_t i = 0; i + 2 < p_mesh.numIndices(); i += 3) {
    bool finite = true;
    for (uint32_t c = 0; c < 3 && finite; ++c) {
      const uint32_t v = indices[i + c];
      if (v >= p_mesh.numVertices()) continue;
      finite = std::isfinite(uv[size_t(v) * stride]) && std::isfinite(uv[size_t(v) * stride + 1]);
    }
    if (!finite && nonFiniteTriangles(p_mesh, i, 3) == 0) ++bad;
  }
  return bad;
}

// One warning per mesh object holding triangles the bake skips; a destination's triangles
// without finite texture coordinates leave holes in its maps, so they are told too.
void warnNonFinite(MeshSceneObject* p_mesh, std::vector<MeshSceneObject*>& r_warned, bool p_destination = false) {
  if (!p_mesh || !p_mesh->mesh || std::find(r_warned.begin(), r_warned.end(), p_mesh) != r_warned.end()) return;
  r_warned.push_back(p_mesh);
  const uint32_t bad = nonFiniteTriangles(*p_mesh->mesh, 0, p_mesh->mesh->numIndices());
  if (bad) logWarning("%u triangles with non-finite vertices skipped in %s", bad, p_mesh->name.c_str());
  const uint32_t badUVs = p_destination ? nonFiniteUVTriangles(*p_mesh->mesh) : 0;
  if (badUVs)
    logWarning("%u triangles with non-finite texture coordinates skipped in %s", badUVs, p_mesh->name.c_str());
}

uint64_t triangleCount(const std::vector<SmartReference<SubMeshSceneObject>>& p_subMeshes) {
  uint64_t count = 0;
  for (const SmartReference<SubMeshSceneObject>& subMesh : p_subMeshes)
    if (subMesh) count += subMesh->drawItem.currentRange.indexCount / 3;
  return count;
}

// Whether the triangle's corners span some area in space. Corners on one point or one line
// (a mesh scaled to nothing along two axes, a collapsed import) give the bake no surface to
// place its texels on: the trace finds no normal and no ray direction there. Corners counted
// as collinear within float precision, so a long thin sliver of a real mesh still counts.
bool hasSpatialArea(const Mesh& p_mesh, const uint32_t* p_corners) {
  const float* positions = p_mesh.attribute(MESH_ATTR_POSITION);
  const uint32_t pc = p_mesh.components(MESH_ATTR_POSITION);
  if (!positions || pc < 3) return true;
  double p[3][3];
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t a = 0; a < 3; ++a) p[k][a] = positions[size_t(p_corners[k]) * pc + a];
  const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double crossSq = cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2];
  const double lengthsSq = (e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]) * (e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
  if (!std::isfinite(crossSq) || !std::isfinite(lengthsSq)) return true;  // skipped and told on their own
  return crossSq > 0.0 && crossSq > 1e-12 * lengthsSq;
}

// A destination is drawn at its texture coordinates to find its texels: a mesh without them
// covers none, and its maps would come out blank over the files of an earlier bake.
// Whether one of the sub-mesh's triangles has texture coordinates of some area that reach into
// the 0 to 1 square, where the map's texels are, and corners of some area in space. A range
// beyond the mesh's own indices (a subdivided draw) counts as covering. r_flat (when given) is
// set when triangles reach into the square but none of them has area in space.
bool coversTextureSquare(const Mesh& p_mesh, const SubMeshRange& p_range, bool* r_flat = nullptr) {
  if (r_flat) *r_flat = false;
  const float* uv = p_mesh.attribute(MESH_ATTR_TEXCOORD0);
  const uint32_t* indices = p_mesh.indices();
  const uint32_t stride = p_mesh.components(MESH_ATTR_TEXCOORD0);
  if (!uv || !indices || stride < 2 || uint64_t(p_range.indexStart) + p_range.indexCount > p_mesh.numIndices())
    return true;
  bool flat = false;
  for (uint32_t i = p_range.indexStart; i + 2 < p_range.indexStart + p_range.indexCount; i += 3) {
    float c[3][2];
    bool usable = true;
    for (uint32_t k = 0; k < 3 && usable; ++k) {
      const uint32_t v = indices[i + k];
      usable = v < p_mesh.numVertices();
      for (uint32_t a = 0; a < 2 && usable; ++a) {
        c[k][a] = uv[size_t(v) * stride + a];
        usable = std::isfinite(c[k][a]);
      }
    }
    if (!usable) continue;
    const double area = (double(c[1][0]) - c[0][0]) * (double(c[2][1]) - c[0][1]) -
                        (double(c[2][0]) - c[0][0]) * (double(c[1][1]) - c[0][1]);
    if (area == 0.0) continue;
    const float minU = std::min({c[0][0], c[1][0], c[2][0]}), maxU = std::max({c[0][0], c[1][0], c[2][0]});
    const float minV = std::min({c[0][1], c[1][1], c[2][1]}), maxV = std::max({c[0][1], c[1][1], c[2][1]});
    if (!(maxU > 0.0f && minU < 1.0f && maxV > 0.0f && minV < 1.0f)) continue;
    if (hasSpatialArea(p_mesh, indices + i)) return true;
    flat = true;
  }
  if (r_flat) *r_flat = flat;
  return false;
}

// A high-poly mesh with triangles but none of some area in space (corners on one point or line)
// gives the rays nothing to hit: like a group without one, its maps hold nothing of a source.
void warnFlatSource(const MeshSceneObject* p_mesh, std::vector<const MeshSceneObject*>& r_warned) {
  if (!p_mesh || !p_mesh->mesh || std::find(r_warned.begin(), r_warned.end(), p_mesh) != r_warned.end()) return;
  r_warned.push_back(p_mesh);
  const Mesh& mesh = *p_mesh->mesh;
  const uint32_t* indices = mesh.indices();
  if (!indices || !mesh.attribute(MESH_ATTR_POSITION) || mesh.numIndices() < 3) return;
  for (uint32_t i = 0; i + 2 < mesh.numIndices(); i += 3) {
    if (indices[i] >= mesh.numVertices() || indices[i + 1] >= mesh.numVertices() || indices[i + 2] >= mesh.numVertices())
      continue;
    if (hasSpatialArea(mesh, indices + i)) return;
  }
  logWarning("the high-poly mesh %s has only triangles of no area (its corners on one point or line); the rays find "
             "nothing of it",
             p_mesh->name.c_str());
}

// The group's custom cage must have its destination's triangles; otherwise it is dropped (the
// group bakes with the offset surface). It is drawn at its own texture coordinates to put a cage
// point on every texel, so a cage without them is dropped as well: its triangles would cover no
// texel and the rays would start wherever the storage's cage buffer last pointed.
void checkCage(BakeGroupInput& r_group) {
  if (r_group.cageMeshes.empty()) return;
  for (const SmartReference<MeshSceneObject>& cage : r_group.cageMeshes) {
    if (!cage || !cage->mesh || cage->mesh->numVertices() == 0 ||
        (cage->mesh->attribute(MESH_ATTR_TEXCOORD0) && cage->mesh->components(MESH_ATTR_TEXCOORD0) >= 2))
      continue;
    logWarning("cage %s has no texture coordinates; the cage is ignored", cage->name.c_str());
    r_group.cageMeshes.clear();
    return;
  }
  // A cage triangle with a non-finite corner puts no cage point on its texels (or a NaN one), so
  // their rays would start nowhere and miss: the group bakes with the offset surface instead.
  // Only the cage's positions place the rays.
  for (const SmartReference<MeshSceneObject>& cage : r_group.cageMeshes) {
    if (!cage || !cage->mesh || nonFiniteTriangles(*cage->mesh, 0, cage->mesh->numIndices(), false) == 0) continue;
    logWarning("cage %s has non-finite vertices; the cage is ignored", cage->name.c_str());
    r_group.cageMeshes.clear();
    return;
  }
  uint64_t cageTriangles = 0;
  for (const SmartReference<MeshSceneObject>& cage : r_group.cageMeshes)
    for (const SmartReference<SceneObject>& child : cage ? cage->getChildren() : std::vector<SmartReference<SceneObject>>())
      if (const SubMeshSceneObject* subMesh = dynamic_cast<const SubMeshSceneObject*>(child.get()))
        cageTriangles += subMesh->drawItem.currentRange.indexCount / 3;
  if (cageTriangles == triangleCount(r_group.destinationSubMeshes)) return;
  const MeshSceneObject* destination =
      r_group.destinationSubMeshes.empty() || !r_group.destinationSubMeshes[0] ? nullptr
                                                                              : r_group.destinationSubMeshes[0]->getParentMesh();
  logWarning("cage %s does not match destination %s; the cage is ignored", r_group.cageMeshes[0]->name.c_str(),
             destination ? destination->name.c_str() : "");
  r_group.cageMeshes.clear();
}

// Two baked maps with one suffix would share one file name: the later map's file (which previews
// and texture projects load by that name) would replace the earlier one's. Such a bake is
// refused before anything is baked.
bool bakedSuffixesClash(const std::vector<BakerPass*>& p_passes) {
  std::vector<const BakerOutputMap*> baked;
  for (const BakerPass* pass : p_passes) {
    if (!pass) continue;
    for (const BakerOutputMap& map : pass->maps) {
      if (!map.included || !map.enabled) continue;
      for (const BakerOutputMap* other : baked) {
        if (other->suffix != map.suffix) continue;
        logError("The maps %s and %s have the same file suffix \"%s\", so one would overwrite the other; give one "
                 "of them another suffix in its Map Settings.",
                 other->displayName.c_str(), map.displayName.c_str(), map.suffix.c_str());
        return true;
      }
      baked.push_back(&map);
    }
  }
  return false;
}

}  // namespace

// Destination meshes without texture coordinates, or whose triangles all lie outside the 0 to 1
// square (another UDIM tile, or all on one point), or have no area in space, cover no texel:
// baked, they would give blank maps in place of the files of an earlier bake. They are left out
// with an error, once each.
uint32_t dropDestinationsWithoutUVs(BakeGroupInput& r_group, std::vector<const MeshSceneObject*>& r_reported,
                                    const char* p_what) {
  std::vector<const MeshSceneObject*> covering, flat;
  for (const SmartReference<SubMeshSceneObject>& subMesh : r_group.destinationSubMeshes) {
    const MeshSceneObject* mesh = subMesh ? subMesh->getParentMesh() : nullptr;
    bool flatOnly = false;
    if (!mesh || !mesh->mesh) continue;
    if (coversTextureSquare(*mesh->mesh, subMesh->drawItem.currentRange, &flatOnly))
      covering.push_back(mesh);
    else if (flatOnly)
      flat.push_back(mesh);
  }
  uint32_t dropped = 0;
  size_t kept = 0;
  for (size_t j = 0; j < r_group.destinationSubMeshes.size(); ++j) {
    const SubMeshSceneObject* subMesh = r_group.destinationSubMeshes[j].get();
    const MeshSceneObject* mesh = subMesh ? subMesh->getParentMesh() : nullptr;
    const bool noUVs = mesh && mesh->mesh && (!mesh->mesh->attribute(MESH_ATTR_TEXCOORD0) ||
                                              mesh->mesh->components(MESH_ATTR_TEXCOORD0) < 2);
    if (noUVs || (mesh && mesh->mesh && std::find(covering.begin(), covering.end(), mesh) == covering.end())) {
      const bool isFlat = !noUVs && std::find(flat.begin(), flat.end(), mesh) != flat.end();
      dropped |= noUVs ? kDroppedNoUVs : isFlat ? kDroppedFlat : kDroppedOutsideSquare;
      if (p_what && std::find(r_reported.begin(), r_reported.end(), mesh) == r_reported.end()) {
        r_reported.push_back(mesh);
        if (noUVs) {
          logError("%s has no texture coordinates; it is left out of the %s", mesh->name.c_str(), p_what);
        } else if (isFlat) {
          logError("%s has only triangles of no area (its corners on one point or line); it is left out of the %s",
                   mesh->name.c_str(), p_what);
        } else {
          logError("%s has no texture coordinates inside the 0 to 1 square; it is left out of the %s",
                   mesh->name.c_str(), p_what);
        }
      }
      continue;
    }
    r_group.destinationSubMeshes[kept] = r_group.destinationSubMeshes[j];
    if (j < r_group.offsetTextures.size() && kept < r_group.offsetTextures.size())
      r_group.offsetTextures[kept] = r_group.offsetTextures[j];
    if (j < r_group.skewTextures.size() && kept < r_group.skewTextures.size())
      r_group.skewTextures[kept] = r_group.skewTextures[j];
    ++kept;
  }
  r_group.destinationSubMeshes.resize(kept);
  if (r_group.offsetTextures.size() > kept) r_group.offsetTextures.resize(kept);
  if (r_group.skewTextures.size() > kept) r_group.skewTextures.resize(kept);
  return dropped;
}

// The run of one request over the passes and groups. False with r_failed set when the trace
// scene, its programs or the storage failed; otherwise the cancelled flag.
bool runBake(BakeExecutor& r_executor, const BakeRequest& p_request, BakerPass* const* p_passes, uint32_t p_passCount,
             const BakeGroupInput* p_groups, uint32_t p_groupCount, bool& r_failed) {
  r_failed = false;
  // 1.
  const auto start = std::chrono::steady_clock::now();
  // 2. The baker's tangent space on every destination.
  if (p_request.applyTangentSpace) {
    for (uint32_t g = 0; g < p_groupCount; ++g) {
      for (const SmartReference<SubMeshSceneObject>& subMesh : p_groups[g].destinationSubMeshes) {
        MeshSceneObject* mesh = subMesh ? subMesh->getParentMesh() : nullptr;
        if (!mesh) {
          logWarning("SubMesh has somehow become the child of something other than a MeshObject");
          continue;
        }
        if (mesh->drawRecord.tangentSpace != p_request.tangentSpace) mesh->setTangentSpace(p_request.tangentSpace);
        mesh->setTangentCalculation(uint32_t(p_request.tangentCalculation));
      }
    }
  }
  // 3.
  BakeContext context;
  static_cast<BakeRequest&>(context) = p_request;
  context.executor = &r_executor;
  context.groups = p_groups;
  context.groupCount = p_groupCount;
  std::vector<BakerPass*> running;
  int32_t traceLimit = 65536;
  bool hemispheres = false;
  for (uint32_t i = 0; i < p_passCount; ++i) {
    if (!p_passes[i] || !p_passes[i]->wantsBake()) continue;
    running.push_back(p_passes[i]);
    traceLimit = std::min(traceLimit, p_passes[i]->maxTraceSize);
    hemispheres = hemispheres || p_passes[i]->tracesHemispheres;
  }
  if (running.empty()) return false;
  // 4.
  if (!context.traceScene || !context.traceBackend || !context.traceScene->update(false)) {
    if (context.traceScene) context.traceScene->invalidate();
    logError("failed to update ray tracing data");
    r_failed = true;
    return false;
  }
  if (!context.traceBackend->compileBakePrograms(TraceProgramOptions())) {
    logError("failed to compile baker trace programs!");
    r_failed = true;
    return false;
  }
  // 5. Scheduling.
  if (!context.brushMask) traceLimit = std::min(traceLimit, context.schedulingLimit);
  // 6. The trace storage, smaller when it cannot be had.
  int32_t traceWidth = 0, traceHeight = 0;
  bakeTraceSize(context.width, context.height, traceLimit, traceWidth, traceHeight);
  while (true) {
    context.storage = r_executor.traceStorage(*context.traceBackend, traceWidth, traceHeight, hemispheres);
    if (context.storage) {
      if (traceWidth != context.width) {
        logInfo("baker trace storage allocated at reduced size of (%i x %i)", traceWidth, traceHeight);
        context.brushMask = nullptr;
      }
      break;
    }
    logWarning("baker trace storage (%i x %i) could not allocate", traceWidth, traceHeight);
    traceWidth = std::max(traceWidth / 2, 1);
    traceHeight = std::max(traceHeight / 2, 1);
    if (traceWidth < 256 && traceHeight < 256) {
      logError("baker trace storage could not be allocated; aborting bake");
      r_failed = true;
      return false;
    }
  }
  // 7. Every pass with a map to bake.
  for (BakerPass* pass : running) {
    if (context.cancelled) break;
    std::vector<cpr::Texture*> textures;
    std::vector<std::string> names;
    for (const BakerOutputMap& map : pass->maps) names.push_back(makeMapFileName(context.outputPath, map.suffix));
    // A map of the pass that is not baked may carry the suffix of one that is (or of another map):
    // the textures are kept by file name, so it bakes into a texture of its own instead of the
    // one under that name, which the baked map (else the first map with the name) keeps.
    auto baked = [&](size_t p_map) { return pass->maps[p_map].included && pass->maps[p_map].enabled; };
    std::vector<std::string> keys = names;
    for (size_t k = 0; k < names.size(); ++k) {
      for (size_t j = 0; j < names.size(); ++j) {
        if (j == k || names[j] != names[k]) continue;
        if ((baked(j) && !baked(k)) || (baked(j) == baked(k) && j < k)) {
          keys[k] = names[k] + '\n' + pass->maps[k].shortCode;
          break;
        }
      }
    }
    bool ok = true;
    for (size_t k = 0; k < pass->maps.size(); ++k) {
      const BakerOutputMap& map = pass->maps[k];
      const std::string& name = keys[k];
      const uint8_t format =
          context.pixelFormat == cpr::BGRA8 && map.highPrecision ? uint8_t(cpr::RGBA16) : context.pixelFormat;
      bool madeAnew = false;
      cpr::Texture* texture =
          r_executor.createMapTexture(format, name, map.isColor, context.width, context.height, map.mipmapped, madeAnew);
      if (!texture) {
        logError("unable to create render surfaces for baking");
        ok = false;
        break;
      }
      if (madeAnew && map.included && map.enabled) context.brushMask = nullptr;
      textures.push_back(texture);
    }
    if (!ok || textures.size() > 8) {
      r_failed = true;
      break;
    }
    cpr::OutputDesc desc;
    for (size_t k = 0; k < textures.size(); ++k) desc.render[k].texture = textures[k];
    cpr::Output output;
    if (!output.create(desc)) {
      logError("unable to create render output for baking");
      r_failed = true;
      break;
    }
    context.output = &output;
    pass->loadShaders();
    const bool passed = r_executor.runPass(*pass, context);
    if (passed && !context.cancelled) {
      r_executor.padOutput(output, pass->skipPadding == 1 ? 0 : (context.brushMask ? std::min(context.padding, 2) : context.padding));
      if (pass->softenFilter == 1) r_executor.softenOutput(output, context);
      r_executor.fillOutput(output, pass->fillMode);
      cpr::Render::setOutput(&output);
      pass->finishOutput(context);
    }
    if (passed) {
      for (cpr::Texture* texture : textures)
        if (texture->getDesc().mipLevels > 1) texture->generateMipmaps();
      std::vector<cpr::Texture*> list(textures.size(), nullptr);
      for (size_t k = 0; k < textures.size(); ++k)
        if (context.writeFiles && pass->maps[k].included && pass->maps[k].enabled) list[k] = textures[k];
      cpr::Render::setOutput(nullptr);
      if (!context.cancelled && context.mapsBaked) context.mapsBaked(pass, list);
    }
    cpr::Render::setOutput(nullptr);
    context.progress.reset();
    // A pass whose program or trace failed is reported by the bake's result.
    if (!passed) {
      cpr::Render::finish();
      if (!context.cancelled) r_failed = true;
    }
    context.output = nullptr;
  }
  // 8.
  r_executor.releaseTempSurfaces();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  logInfo("Bake time (including file writes): %.2fs", seconds);
  cpr::Render::finish();
  return context.cancelled;
}

void bakeBounds(SceneObject* p_baker, float r_min[3], float r_max[3]) {
  Bounds box;
  box.minimum = {1e30f, 1e30f, 1e30f};
  box.maximum = {-1e30f, -1e30f, -1e30f};
  if (p_baker) p_baker->accumulateBounds(box, false, true);
  const float low[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
  const float high[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
  for (int a = 0; a < 3; ++a) {
    r_min[a] = low[a];
    r_max[a] = high[a];
  }
}

BakeExecutor& BakerSceneObject::executor() {
  if (!m_executor) m_executor = std::make_unique<BakeExecutor>();
  return *m_executor;
}

void BakerSceneObject::writeMapFiles(BakerPass* p_pass, std::vector<cpr::Texture*>& p_textures,
                                     const std::string& p_outputPath) {
  // 1.
  if (std::all_of(p_textures.begin(), p_textures.end(), [](cpr::Texture* p_texture) { return !p_texture; })) return;
  // 3. An output over the written maps.
  cpr::OutputDesc desc;
  std::vector<size_t> mapOf;
  for (size_t k = 0; k < p_textures.size() && mapOf.size() < 8; ++k) {
    if (!p_textures[k]) continue;
    desc.render[mapOf.size()].texture = p_textures[k];
    mapOf.push_back(k);
  }
  cpr::Output output;
  if (!output.create(desc)) return;
  cpr::Render::setOutput(&output);
  cpr::Render::flush();
  // 4. Each map in map order. A material map's layers went into the layered PSD as its own
  // group when the pass finished.
  if (singlePsd && dynamic_cast<BakerPassMaterial*>(p_pass)) mapOf.clear();
  for (size_t slot = 0; slot < mapOf.size(); ++slot) {
    const BakerOutputMap& map = p_pass->maps[mapOf[slot]];
    const cpr::TextureDesc& textureDesc = p_textures[mapOf[slot]]->getDesc();
    ImageDesc imageDesc;
    imageDesc.width = textureDesc.width;
    imageDesc.height = textureDesc.height;
    imageDesc.format = textureDesc.format;
    ImageHandle image = createImage(imageDesc);
    if (!image || !image->isAllocated() ||
        !cpr::Render::copyOutputToMemory(image->level(0, 0).data,
                                         cpr::Rect{0, 0, int32_t(textureDesc.width), int32_t(textureDesc.height)},
                                         uint32_t(slot))) {
      logError("cannot write %s: the map could not be read back", makeMapFileName(p_outputPath, map.suffix).c_str());
      writeFailed = true;
      continue;
    }
    const bool linearColor = map.isColor && textureDesc.format == cpr::RGBA16;
    // The read-back already gives the rows bottom-up, as images keep them.
    const std::string file = makeMapFileName(p_outputPath, map.suffix);
    if (!writeBakedImage(image, false, file, map.displayName, linearColor, bakePixelFormat(outputFormat),
                         p_pass->fillMode, singlePsd ? &psdLayers : nullptr))
      writeFailed = true;
    else if (!singlePsd)
      writtenFiles.push_back({file, textureDesc.width, textureDesc.height, uint32_t(8u << std::min(outputFormat, 2))});
  }
  cpr::Render::setOutput(nullptr);
}

// The layered document holds every map of the bake. A cancelled run has the layers of its
// finished passes only, so it writes none: the document of the last finished bake is kept whole
// (the maps of a run without the layered document are files of their own and are written pass
// by pass).
void BakerSceneObject::writeDocument(const std::string& p_path, int32_t p_width, int32_t p_height) {
  if (psdLayers.empty()) return;
  if (!writeLayeredPsdFile(psdLayers, p_path)) {
    writeFailed = true;
  } else {
    const std::string file = makeMapFileName(p_path, "");
    writtenFiles.push_back({file, uint32_t(p_width), uint32_t(p_height), uint32_t(8u << std::min(outputFormat, 2))});
    // The viewport preview and the preview materials show layers of the document: they show
    // this bake, as those of maps written as files of their own do.
    reloadTextureLayers(file.c_str());
    if (file != p_path) reloadTextureLayers(p_path.c_str());
  }
  psdLayers.clear();
}

bool BakerSceneObject::bake(const BakeOptions& p_options) {
  writeFailed = false;
  // The set list follows the low-poly meshes' materials wherever the bake is started from: in the
  // window the viewport guide keeps it in line while one of the baker's objects is selected, but a
  // script, a scene loaded headless or a flag set from outside bakes with whatever list it holds.
  if (multipleTextureSets && syncTextureSets() && textureSetsPanel && bakerPanelHooks().buildTextureSetsPanel)
    bakerPanelHooks().buildTextureSetsPanel(*this, *textureSetsPanel);
  // 1.
  if (!checkOutputSettings(*this, p_options.interactive)) return false;
  const uint32_t maxSide = cpr::Render::isInitialized() ? cpr::Render::getPlatformInfo().maxTextureSize : 16384;
  if (multipleTextureSets) {
    for (const BakerTextureSet& set : textureSets)
      if (set.enabled && !checkBakeOutputSize(set.width, set.height, maxSide)) return false;
    // A set's files are named after its material, with the characters a file name cannot hold
    // replaced: two materials may still come to one name, and the later set's maps would replace
    // the earlier set's.
    std::vector<std::pair<const BakerTextureSet*, std::string>> named;
    for (const BakerTextureSet& set : textureSets) {
      if (!set.enabled) continue;
      const std::string path = outputPathForSet(*this, set.name, "");
      for (const auto& [other, otherPath] : named) {
        if (otherPath != path) continue;
        logError("The texture sets %s and %s would both be written to %s; rename one of their materials.",
                 other->name.c_str(), set.name.c_str(), path.c_str());
        return false;
      }
      named.emplace_back(&set, path);
    }
  } else if (!checkBakeOutputSize(master.width, master.height, maxSide)) {
    return false;
  }
  // 5. (The pass list first: maps that would share a file stop the bake before anything changes.)
  std::vector<BakerPass*> list = passes;
  if (p_options.quickPreview) {
    list.clear();
    if (!passes.empty()) list.push_back(passes[0]);
    if (m_height) list.push_back(m_height);
  }
  // (The layers of one Multi-Layer PSD are named after the maps, not their suffixes.)
  if (!singlePsd && bakedSuffixesClash(list)) return false;
  // With no map ticked the run would make and write nothing, and be taken for a finished bake.
  if (p_options.writeFiles &&
      std::none_of(list.begin(), list.end(), [](BakerPass* p_pass) { return p_pass && p_pass->wantsBake(); })) {
    logError("no map of the baker is ticked; nothing to bake");
    return false;
  }
  // 2.
  separateHighPolyMaterials();
  // 3.
  BakeRequest request;
  Scene* scene = getScene();
  request.scene = scene;
  request.traceScene = scene ? traceableSceneOf(*scene) : nullptr;
  request.traceBackend = request.traceScene ? request.traceScene->traceBackend() : nullptr;
  request.outputPath = outputPath;
  request.width = int32_t(master.width);
  request.height = int32_t(master.height);
  request.pixelFormat = bakePixelFormat(outputFormat);
  request.sampleLevel = p_options.quickPreview ? 0 : int32_t(std::min<uint32_t>(samples, 3));
  request.useTransforms = !ignoreTransforms;
  request.smoothCage = smoothCage;
  request.ignoreBackFaces = ignoreBackFaces;
  request.tangentOrientation = tangentOrientation;
  request.tangentSpace = tangentSpace;
  request.tangentCalculation = tangentCalculation;
  request.applyTangentSpace = tangentSpace != 4;
  request.padding = bakePaddingTexels(paddingMode, paddingSize, request.width, request.height);
  request.soften = soften;
  request.brushMask = p_options.brushMask ? &p_options.brushMask->texture() : nullptr;
  request.writeFiles = p_options.writeFiles;
  request.psdLayers = singlePsd ? &psdLayers : nullptr;
  request.scheduling = p_options.scheduling >= 0 ? p_options.scheduling : preferences().bakeScheduling;
  request.schedulingLimit = bakeSchedulingLimit(request.scheduling);
  if (p_options.traceLimit > 0) request.schedulingLimit = std::min(request.schedulingLimit, p_options.traceLimit);
  request.cancelAfterTiles = p_options.cancelAfterTiles;
  request.cancelRequest = p_options.cancelRequest;
  request.fileWritten = [this](const std::string& p_path, int32_t p_width, int32_t p_height, bool p_written) {
    if (p_written)
      writtenFiles.push_back({p_path, uint32_t(p_width), uint32_t(p_height), 0});
    else
      writeFailed = true;
  };
  writtenFiles.clear();
  psdLayers.clear();
  // 4.
  std::vector<BakeGroupInput> groups;
  collectBakeGroups(this, groups, useHiddenMeshes, !ignoreTransforms);
  if (groups.empty()) {
    logError("the baker holds no bake group with a destination mesh; nothing to bake");
    return false;
  }
  // Broken input: non-finite triangles are reported once per mesh (the rasteriser and the trace
  // skip them), a cage that does not match its destination is dropped.
  std::vector<MeshSceneObject*> warned;
  std::vector<const MeshSceneObject*> withoutUVs;
  uint32_t dropped = 0;
  std::vector<const MeshSceneObject*> flatChecked;
  for (BakeGroupInput& group : groups) {
    for (const SmartReference<MeshSceneObject>& source : group.sourceMeshes) {
      warnNonFinite(source.get(), warned);
      warnFlatSource(source.get(), flatChecked);
    }
    dropped |= dropDestinationsWithoutUVs(group, withoutUVs, "bake");
    for (const SmartReference<SubMeshSceneObject>& subMesh : group.destinationSubMeshes)
      if (subMesh) warnNonFinite(subMesh->getParentMesh(), warned, true);
    if (!group.destinationSubMeshes.empty()) checkCage(group);
  }
  groups.erase(std::remove_if(groups.begin(), groups.end(),
                              [](const BakeGroupInput& p_group) { return p_group.destinationSubMeshes.empty(); }),
               groups.end());
  // A group without a high-poly mesh gives its rays nothing to hit: its maps come out flat. The
  // default High is hidden, so with Use Hidden Meshes off that is what a new group bakes.
  const bool traces = std::any_of(list.begin(), list.end(), [](BakerPass* p_pass) {
    return p_pass && p_pass->wantsBake() && dynamic_cast<BakerPassRaycast*>(p_pass);
  });
  for (const BakeGroupInput& group : groups) {
    if (!traces || !group.sourceMeshes.empty()) continue;
    const MeshSceneObject* mesh = group.destinationSubMeshes[0] ? group.destinationSubMeshes[0]->getParentMesh() : nullptr;
    logWarning("the bake group of %s has no high-poly mesh%s; its maps hold nothing of a source",
               mesh ? mesh->name.c_str() : "", useHiddenMeshes ? "" : " (hidden meshes are left out)");
  }
  if (groups.empty()) {
    if (dropped == kDroppedFlat)
      logError("no destination mesh of the baker has a triangle of some area; nothing to bake");
    else if (dropped & kDroppedOutsideSquare)
      logError("no destination mesh of the baker has texture coordinates inside the 0 to 1 square; nothing to bake");
    else
      logError("no destination mesh of the baker has texture coordinates; nothing to bake");
    return false;
  }
  // 6.
  refreshMeshesOnBake = false;
  // 7.
  bakeBounds(this, request.boundsMin, request.boundsMax);
  bool cancelled = false, failed = false;
  // 8.
  if (multipleTextureSets) {
    uint32_t setsBaked = 0, setsLeftOut = 0, setsEnabled = 0;
    for (size_t s = 0; s < textureSets.size() && !cancelled; ++s) {
      activeTextureSet = int32_t(s);
      const BakerTextureSet& set = textureSets[s];
      if (!set.enabled) continue;
      ++setsEnabled;
      std::vector<BakeGroupInput> setGroups;
      for (const BakeGroupInput& group : groups) {
        BakeGroupInput copy = group;
        copy.cageSetMaterial = set.material.get();
        copy.destinationSubMeshes.clear();
        copy.offsetTextures.clear();
        copy.skewTextures.clear();
        for (size_t j = 0; j < group.destinationSubMeshes.size(); ++j) {
          const SmartReference<SubMeshSceneObject>& subMesh = group.destinationSubMeshes[j];
          if (!subMesh || subMesh->getMaterial().get() != set.material.get()) continue;
          copy.destinationSubMeshes.push_back(subMesh);
          copy.offsetTextures.push_back(j < group.offsetTextures.size() ? group.offsetTextures[j] : nullptr);
          copy.skewTextures.push_back(j < group.skewTextures.size() ? group.skewTextures[j] : nullptr);
        }
        setGroups.push_back(std::move(copy));
      }
      // A set whose triangles all lie outside the 0 to 1 square (another UDIM tile) covers no
      // texel of its maps: baked, they would be blank files in place of an earlier bake's.
      bool hasSubMeshes = false, covers = false, flat = false;
      for (const BakeGroupInput& group : setGroups) {
        for (const SmartReference<SubMeshSceneObject>& subMesh : group.destinationSubMeshes) {
          hasSubMeshes = true;
          const MeshSceneObject* mesh = subMesh->getParentMesh();
          bool subFlat = false;
          covers = covers || !mesh || !mesh->mesh ||
                   coversTextureSquare(*mesh->mesh, subMesh->drawItem.currentRange, &subFlat);
          flat = flat || subFlat;
        }
      }
      // A set whose material no low-poly mesh uses (a set kept from a file whose material is gone
      // or was renamed) has no texel to bake: baked, its maps would be blank files in place of the
      // ones baked for that material before.
      if (!hasSubMeshes) {
        logWarning("the texture set %s has no low-poly mesh with its material; it is left out of the bake",
                   set.name.c_str());
        continue;
      }
      if (!covers) {
        logError(flat ? "the texture set %s has only triangles of no area; it is left out of the bake"
                      : "the texture set %s has no texture coordinates inside the 0 to 1 square; it is left out of the "
                        "bake",
                 set.name.c_str());
        ++setsLeftOut;
        continue;
      }
      ++setsBaked;
      BakeRequest setRequest = request;
      setRequest.width = int32_t(set.width);
      setRequest.height = int32_t(set.height);
      setRequest.padding = bakePaddingTexels(paddingMode, paddingSize, setRequest.width, setRequest.height);
      setRequest.outputPath = outputPathForSet(*this, set.name, "");
      const std::string path = setRequest.outputPath;
      setRequest.mapsBaked = [this, path](BakerPass* p_pass, std::vector<cpr::Texture*>& p_textures) {
        writeMapFiles(p_pass, p_textures, path);
      };
      psdLayers.clear();
      bool runFailed = false;
      cancelled = runBake(executor(), setRequest, list.data(), uint32_t(list.size()), setGroups.data(),
                          uint32_t(setGroups.size()), runFailed);
      failed = failed || runFailed;
      if (!cancelled) writeDocument(bakeStripExtension(path) + ".psd", setRequest.width, setRequest.height);
    }
    if (setsLeftOut && !setsBaked && !cancelled) {
      logError("no texture set of the baker has texture coordinates inside the 0 to 1 square; nothing to bake");
      failed = true;
    } else if (textureSets.empty()) {
      logError("Multiple Texture Sets is on but no low-poly mesh of the baker has a material; nothing to bake");
      failed = true;
    } else if (setsEnabled && !setsBaked && !cancelled) {
      logError("no texture set of the baker has a low-poly mesh to bake; nothing to bake");
      failed = true;
    } else if (!setsEnabled) {
      logWarning("every texture set of the baker is switched off; no map is baked");
    }
  } else {
    activeTextureSet = -1;
    const std::string path = makeMapFileName(outputPath, "");
    request.mapsBaked = [this, path](BakerPass* p_pass, std::vector<cpr::Texture*>& p_textures) {
      writeMapFiles(p_pass, p_textures, path);
    };
    cancelled = runBake(executor(), request, list.data(), uint32_t(list.size()), groups.data(),
                        uint32_t(groups.size()), failed);
    if (!cancelled) writeDocument(bakeStripExtension(path) + ".psd", request.width, request.height);
  }
  psdLayers.clear();
  // 9.
  // The maps of the passes that finished before a cancel reach the linked projects too.
  pushMapsToProjects();
  if (cancelled) logError("the bake was cancelled");
  return !cancelled && !failed && !writeFailed;
}

namespace {

// The input slot a baked map fills in a linked texture project; -1 for none.
int inputSlotForMap(const std::string& p_name) {
  static const std::pair<const char*, int> kSlots[] = {
      {"Ambient Occlusion", INPUT_AO},  {"Curvature", INPUT_CURVATURE},     {"Normals", INPUT_NORMAL},
      {"Albedo (Metal)", INPUT_ALBEDO},
      {"Normals (Object)", INPUT_NORMAL_OBJECT}, {"Thickness", INPUT_THICKNESS}, {"Albedo", INPUT_ALBEDO},
      {"Gloss", INPUT_GLOSS},           {"Roughness", INPUT_ROUGHNESS},     {"Metalness", INPUT_METALNESS},
      {"Specular", INPUT_SPECULAR},     {"Transparency", INPUT_TRANSPARENCY}, {"Emissive", INPUT_EMISSIVE},
      {"Height", INPUT_HEIGHT},         {"Cavity", INPUT_CAVITY},           {"Material ID", INPUT_MATERIAL_ID},
      {"Object ID", INPUT_OBJECT_ID},   {"UV Island", INPUT_UV_ISLAND},     {"Group ID", INPUT_GROUP_ID}};
  for (const auto& [name, slot] : kSlots)
    if (p_name == name) return slot;
  return -1;
}

}  // namespace

void BakerSceneObject::pushMapsToProjects() {
  Scene* owner = getScene();
  if (!owner) return;
  std::vector<std::pair<const BakerTextureSet*, std::string>> sets;
  if (multipleTextureSets) {
    for (const BakerTextureSet& set : textureSets)
      // A set left out of the bake still hands its last baked maps to the project linked to it.
      if (set.projectId) sets.push_back({&set, outputPathForSet(*this, set.name, "")});
  } else if (master.projectId) {
    sets.push_back({&master, outputPath});
  }
  for (const auto& [set, path] : sets) {
    SceneObject* object = owner->findObjectById(set->projectId);
    if (!object || object->getTypeCode() != fourCC("PNTO")) continue;
    LayerProject* project = static_cast<PainterSceneObject*>(object)->project();
    if (!project) continue;
    for (BakerPass* pass : passes) {
      if (!pass->wantsBake()) continue;
      for (const BakerOutputMap& map : pass->maps) {
        const int slot = inputSlotForMap(map.displayName);
        if (slot < 0 || !map.included || !map.enabled) continue;
        bool missing = false;
        SmartReference<TextureResource> texture = loadPreviewMapTexture(*this, path, map, missing);
        if (!texture) continue;
        project->setInputMapTexture(slot, texture);
        const int channel = inputMapChannel(slot);
        if (channel >= 0) project->enableChannel(channel);
      }
    }
    // The project reads the baked normals with the baker's tangent orientation.
    if (project->mapOptions.tangentHandedness != tangentOrientation) {
      ProjectMapOptions options;
      options.copy(project->mapOptions);
      options.tangentHandedness = tangentOrientation;
      project->setMapOptions(options);
    }
    project->finalizeChannelList();
    project->requestUpdate(0x20, "Baker pushed to projected");
    // The project paints into the materials of the meshes the maps were baked for.
    auto* painter = static_cast<PainterSceneObject*>(object);
    std::vector<SmartReference<MaterialResource>> materials;
    if (multipleTextureSets) {
      if (set->material) materials.push_back(set->material);
    } else {
      materials = destinationMaterials();
    }
    for (const SmartReference<MaterialResource>& material : materials) {
      const char* name = material ? material->name() : nullptr;
      if (!name || std::find(project->materialNames.begin(), project->materialNames.end(), name) !=
                       project->materialNames.end())
        continue;
      painter->linkMaterial(material.get(), 0);
    }
  }
}

}  // namespace orvo
