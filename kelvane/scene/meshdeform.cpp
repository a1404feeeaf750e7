// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scene/meshdeform.h"

#include <algorithm>

#include "core/log.h"
#include "cpr/render.h"
#include "material/materialresource.h"
#include "material/srdisplacement.h"
#include "mesh/mesh.h"
#include "mesh/meshbuffer.h"
#include "render/scenerendercontext.h"
#include "resource/shaderresource.h"
#include "scene/meshdeformstaging.h"
#include "scene/meshsceneobject.h"

namespace orvo {

namespace MeshDeform {

namespace {

constexpr uint32_t kVertexPass = 9;
// The largest group count that dispatchGrid() gives to one axis.
constexpr uint32_t kMaxGroups = 65535;

// The displacement settings read from the material's slot 0.
struct Displacement {
  // Set for any subroutine in slot 0, even one that is not an SRDisplacement. Such a material
  // still runs its vertex pass, with the defaults below: no generated normals, seams smoothed.
  bool present = false;
  bool generateNormals = false;
  bool smoothAcrossSeams = true;
};

Displacement displacementOf(const MaterialResource* p_material) {
  Displacement result;
  if (!p_material) return result;
  SmartReference<MaterialSubroutine> subroutine = p_material->getSubroutine(0);
  if (!subroutine) return result;
  result.present = true;
  if (const auto* displacement = dynamic_cast<const SRDisplacement*>(subroutine.get())) {
    result.generateNormals = displacement->generateNormals;
    result.smoothAcrossSeams = displacement->deformationFlag1;
  }
  return result;
}

// One of the shared pass shaders, ready to bind; null when it cannot be loaded or compiled.
// The resource cache keeps it; a request that failed is not cached and is made again next time.
ShaderResource* passShader(const char* p_file) {
  // The local reference is dropped on return, so the raw pointer handed out depends on the
  // resource cache keeping the shader.
  SmartReference<ShaderResource> shader = getShaderResource(std::string(p_file));
  if (!shader || !shader->waitForShader() || !shader->shader().valid(false)) return nullptr;
  return shader.get();
}

// The output current before a pass, restored when the pass is done.
class OutputScope {
 public:
  // Declare it before the first setOutput() of a function: the destructor then puts the old output
  // back on each return path, early failures included. Copying is disabled because every copy
  // would restore the output again.
  OutputScope() : m_output(cpr::Render::getOutput()), m_layer(cpr::Render::getOutputLayer()) {}
  ~OutputScope() { cpr::Render::setOutput(m_output, m_layer); }
  OutputScope(const OutputScope&) = delete;
  OutputScope& operator=(const OutputScope&) = delete;

 private:
  cpr::Output* m_output;
  int64_t m_layer;
};

// Makes the staging's output (the vertex buffer as load/store attachment 0) current.
bool bindStagingOutput(MeshSceneObject& p_object) {
  MeshDeformStaging& staging = p_object.staging;
  // The output is built once and reused while it stays valid. Callers must have checked that the
  // object has a mesh buffer, which is dereferenced here.
  if (!staging.output().valid() && !staging.setOutput(*p_object.drawRecord.meshBuffer)) return false;
  cpr::Render::setOutput(const_cast<cpr::Output*>(&staging.output()), -1);
  return true;
}

// Expects the shader and its inputs to be bound already; the grid's x and y go to the shader just
// before the dispatch.
void dispatchWork(uint32_t p_work) {
  const Grid grid = dispatchGrid(p_work);
  const int32_t counts[2] = {int32_t(grid.x), int32_t(grid.y)};
  cpr::Render::setInt2Array("uDeformGrid", counts, 1);
  cpr::Render::dispatch(grid.x, grid.y, grid.z);
}

void texCoordParams(const MeshBuffer& p_buffer) {
  const float params[2] = {p_buffer.texCoord0Params().offset, p_buffer.texCoord0Params().range};
  cpr::Render::setVec2Array("uMeshTexCoord0Params", params, 1);
}

// The object's mesh and buffer, or false (with a warning naming the pass) when one is missing.
bool readyObject(MeshSceneObject* p_object, const char* p_operation) {
  if (p_object && p_object->mesh && p_object->drawRecord.meshBuffer) return true;
  logWarning("MeshDeform::%s - %s has no mesh buffer", p_operation, p_object ? p_object->name.c_str() : "(none)");
  return false;
}

void copyBounds(const Bounds& p_box, float (&r_bounds)[6]) {
  // The minimum corner fills elements 0 to 2 and the maximum 3 to 5.
  const Vector3* corners[2] = {&p_box.minimum, &p_box.maximum};
  for (int c = 0; c < 2; ++c) {
    r_bounds[3 * c + 0] = corners[c]->x;
    r_bounds[3 * c + 1] = corners[c]->y;
    r_bounds[3 * c + 2] = corners[c]->z;
  }
}

// The material pass and its follow-ups for one object (steps 3.1 to 3.9 of an update).
void deformObject(MaterialResource& p_material, MeshSceneObject& p_object, const SubMeshRange& p_range,
                  const Displacement& p_displacement, SceneRenderContext& p_context, bool& r_passUsable) {
  if (!p_object.mesh) return;
  // Conversion comes before the buffer reference is taken below, so that the reference names the
  // buffer of the dynamic mesh.
  if (!p_object.mesh->isDynamic()) p_object.makeDynamic();
  MeshDeformStaging& staging = p_object.staging;
  if (!staging.mEnabled || !p_object.drawRecord.meshBuffer) return;
  MeshBuffer& buffer = *p_object.drawRecord.meshBuffer;

  // The context is shared by the objects of one call, so its bounds are overwritten for each
  // object before the shader variant is chosen with it.
  copyBounds(p_object.drawRecord.localBounds, p_context.bounds);
  copyBounds(p_object.drawRecord.worldBounds, p_context.bounds2);
  if (!p_material.getShaderVariant(kVertexPass, p_context, nullptr)) {
    logWarning("MeshDeform::renderComputeMeshes - the material has no usable vertex pass for %s", p_object.name.c_str());
    // Only a missing vertex pass is reported to the caller. An object whose staging fails further
    // down is switched off by itself and leaves this flag alone.
    r_passUsable = false;
    return;
  }
  // True when an earlier update computed normals that the material no longer asks for. Without a
  // restore, the buffer would keep normals that belong to the old deformation.
  const bool restore = !p_displacement.generateNormals && staging.mNormalsComputed;
  staging.mVertexDataStaged = true;
  staging.mGPUDeformed = true;

  // Shaders address the vertex buffer as one storage range: a larger buffer cannot be bound.
  const uint64_t bytes = buffer.vertexBuffer().getDesc().size;
  const uint64_t limit = cpr::Render::getPlatformInfo().maxShaderBufferBytes;
  bool ready = true;
  if (bytes > limit) {
    logWarning("MeshDeform::renderComputeMeshes - the vertex buffer of %s holds %llu bytes, shaders address %llu",
               p_object.name.c_str(), static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(limit));
    // Falls through to the shared failure branch below rather than returning, so an oversized
    // buffer disables the staging just as a failed setup does.
    ready = false;
  }
  const SubmeshRange range{p_range.indexStart, p_range.indexCount};
  uint32_t work = 0;
  if (!ready || !staging.setShaderBuffers(p_object.mesh, buffer, &range, work)) {
    logWarning("MeshDeform::renderComputeMeshes - error setting staging buffers for %s", p_object.name.c_str());
    staging.mEnabled = false;
    staging.reset();
    return;
  }
  dispatchWork(work);
  p_object.lastMaterialPass.grid = dispatchGrid(work);
  p_object.lastMaterialPass.work = work;

  if (restore) {
    // Comes after the material dispatch and before the seam pass. Clearing the flag afterwards
    // keeps later updates from restoring again until computeNormals() has run.
    restoreNormals(&p_object);
    staging.mNormalsComputed = false;
  }
  // Only a request: the normals are computed in finalizeMeshBuffer(). Each material pass
  // overwrites it, so the last pass before that call decides.
  staging.mNormalsRequested = p_displacement.generateNormals;
  // The old grouping has to be compared before it is overwritten below. Destroying the buffer is
  // what makes prepareNormalInputs() build and upload the map anew, as it skips buffers that are
  // still valid.
  if (p_displacement.generateNormals && p_displacement.smoothAcrossSeams != staging.mFuseValence &&
      staging.fusedVertexValenceMapIN().valid())
    staging.fusedVertexValenceMapIN().destroy();  // built for the other grouping
  staging.mFuseValence = p_displacement.smoothAcrossSeams;
  fuseUVSeams(&p_object);
}

// The heads of the duplicate groups (vertices whose group holds more than one), ascending.
std::vector<uint32_t> duplicateHeads(const std::vector<uint32_t>& p_map, uint32_t p_vertices) {
  std::vector<uint32_t> heads;
  // The map holds two words per vertex, the first being the group's count. With first words 2, 0
  // and 1 for three vertices, only vertex 0 is a head. The size test ends the loop early on a map
  // that is too short, and size_t keeps the doubling from wrapping.
  for (uint32_t v = 0; v < p_vertices && 2 * size_t(v) < p_map.size(); ++v)
    if (p_map[2 * size_t(v)] > 1) heads.push_back(v);
  return heads;
}

}  // namespace

Grid dispatchGrid(uint32_t p_workCount) {
  Grid grid;
  grid.z = 1;
  // The sum is formed in 64 bits because the largest 32-bit count plus one would wrap to 0 and
  // pass the test. A count of 100 gives a grid of 101 by 1, and a count of 0 still gives one
  // group.
  if (uint64_t(p_workCount) + 1 <= kMaxGroups) {
    grid.x = p_workCount + 1;
    grid.y = 1;
  } else {
    grid.x = p_workCount % kMaxGroups + 1;
    grid.y = p_workCount / kMaxGroups + 1;
  }
  return grid;
}

bool updateDynamicMaterialMesh(MaterialResource* p_material, MeshSceneObject* p_object, const SubMeshRange& p_range) {
  // A material with nothing in slot 0, a null object or a disabled staging is an ordinary case and
  // returns false without a warning.
  if (!displacementOf(p_material).present || !p_object || !p_object->staging.mEnabled) return false;
  if (!p_object->mesh) {
    logWarning("MeshDeform::updateDynamicMaterialMesh - mso %s has no mesh", p_object->name.c_str());
    return false;
  }
  if (!p_object->mesh->isDynamic()) p_object->makeDynamic();
  if (!renderComputeMeshes(p_material, {p_object}, {p_range})) {
    logWarning("MeshDeform::updateDynamicMaterialMesh - !renderComputeMeshes");
    return false;
  }
  return true;
}

// Runs the material pass over several objects with displacement settings read once for all. The
// result is false when the material has nothing in slot 0 or when some object found no usable
// vertex pass; the remaining objects are processed either way. Null objects are skipped.
bool renderComputeMeshes(MaterialResource* p_material, const std::vector<MeshSceneObject*>& p_objects,
                         const std::vector<SubMeshRange>& p_ranges) {
  const Displacement displacement = displacementOf(p_material);
  if (!displacement.present) return false;
  SceneRenderOptions options;
  SceneRenderContext context(options);
  OutputScope output;
  bool passUsable = true;
  for (size_t i = 0; i < p_objects.size(); ++i) {
    if (!p_objects[i]) continue;
    // Ranges are matched to objects by position, and an object beyond the end of the list gets a
    // default range.
    const SubMeshRange range = i < p_ranges.size() ? p_ranges[i] : SubMeshRange{};
    deformObject(*p_material, *p_objects[i], range, displacement, context, passUsable);
  }
  return passUsable;
}

// Carries out the normal computation that the material pass asked for, so several passes over one
// object can share a single computation. Returns true even on failure, which shows only in the
// warning and the disabled staging.
bool finalizeMeshBuffer(MeshSceneObject* p_object) {
  if (!p_object) return true;
  MeshDeformStaging& staging = p_object->staging;
  if (staging.mNormalsRequested && staging.mEnabled) {
    if (!computeNormals(p_object)) {
      logWarning("MeshDeform::finalizeMeshBuffer - error computing normals");
      staging.mEnabled = false;
      staging.reset();
    }
    // Cleared after a failure as well, so the same request is not tried again on the next call.
    staging.mNormalsRequested = false;
  }
  return true;
}

bool restorePreviewMaterialMesh(MaterialResource*, MeshSceneObject* p_object) {
  if (!p_object || !p_object->mesh || !p_object->mesh->isDynamic()) {
    logWarning("MeshDeform::restorePreviewMaterialMesh - expected dynamic mesh");
    return false;
  }
  MeshDeformStaging& staging = p_object->staging;
  // Twelve bytes per vertex, so 1000 vertices need 12000. A staged copy of any other size does not
  // fit the mesh's present vertex count and is not used for restoring.
  const uint64_t expected = uint64_t(p_object->mesh->numVertices()) * 12;
  if (!staging.mEnabled || !staging.positionsIN().valid() || staging.positionsIN().getDesc().size != expected ||
      !p_object->drawRecord.meshBuffer)
    return false;
  return staging.restoreFromMesh(p_object->mesh, *p_object->drawRecord.meshBuffer);
}

// Runs the seam pass over the heads of the duplicate groups, so its work follows the number of
// seam positions and not the vertex count. deformObject() calls it after each successful material
// dispatch, when the vertices of a seam may have been moved apart.
bool fuseUVSeams(MeshSceneObject* p_object) {
  ShaderResource* shader = passShader("data/shader/scene/meshUVFuse.comp");
  if (!shader) {
    logError("MeshDeform::::fuseUVSeams - !fuseSeamsShader");
    return false;
  }
  if (!readyObject(p_object, "fuseUVSeams")) return false;
  OutputScope output;
  cpr::Render::setShader(&shader->shader());
  if (!bindStagingOutput(*p_object)) return false;
  MeshDeformStaging& staging = p_object->staging;
  Mesh& mesh = *p_object->mesh;
  const uint32_t vertices = mesh.numVertices();
  // The map and its head list are uploaded together, so testing the map is enough to decide on
  // both. The map itself is kept on the mesh, where another object that uses the same mesh finds
  // it already built.
  if (!staging.duplicateVertexMapIN().valid()) {
    if (mesh.duplicateVertexMap.empty()) mesh.generateDuplicateVertexMap(mesh.duplicateVertexMap);
    staging.setDuplicateVertexMap(mesh.duplicateVertexMap);
    staging.setDuplicateVertexList(duplicateHeads(mesh.duplicateVertexMap, vertices));
  }
  if (!staging.duplicateVertexMapIN().valid() || !staging.duplicateVertexListIN().valid()) return false;
  // An empty head list is stored as 4 zero words: the pass sees vertex 0, a group of one, four
  // times and moves nothing.
  const uint32_t listWords = uint32_t(staging.duplicateVertexListIN().getDesc().size / 4);
  // Despite its name this uniform carries the number of list entries; the vertex count follows
  // separately.
  cpr::Render::setInt("uNumPositions", int32_t(listWords));
  cpr::Render::setInt("uTotalVertices", int32_t(vertices));
  cpr::Render::setBuffer("duplicateVertexMapIN", &staging.duplicateVertexMapIN());
  cpr::Render::setBuffer("duplicateVertexListIN", &staging.duplicateVertexListIN());
  texCoordParams(*p_object->drawRecord.meshBuffer);
  dispatchWork(listWords);
  return true;
}

bool restoreNormals(MeshSceneObject* p_object) {
  ShaderResource* shader = passShader("data/shader/scene/meshNormalsRestore.comp");
  if (!shader) {
    logError("MeshDeform::::restoreNormals - !restoreNormalsShader");
    return false;
  }
  if (!readyObject(p_object, "restoreNormals")) return false;
  MeshDeformStaging& staging = p_object->staging;
  // Without the staged original tangents and normals there is nothing to restore from, so the
  // function leaves before it touches the output or the shader.
  if (!staging.tangentsNormalsIN().valid()) return false;
  OutputScope output;
  cpr::Render::setShader(&shader->shader());
  if (!bindStagingOutput(*p_object)) return false;
  const uint32_t vertices = p_object->mesh->numVertices();
  cpr::Render::setInt("uNumVertices", int32_t(vertices));
  cpr::Render::setBuffer("bufferTangentsNormalsIN", &staging.tangentsNormalsIN());
  texCoordParams(*p_object->drawRecord.meshBuffer);
  dispatchWork(vertices);
  return true;
}

namespace {

// The inputs of the normal pass, created when missing; false (warned) when one fails.
bool prepareNormalInputs(Mesh& p_mesh, MeshDeformStaging& p_staging) {
  const uint32_t vertices = p_mesh.numVertices();
  // The mesh keeps the valence map grouped by position, which its other users expect; the
  // per-vertex grouping is built for the pass alone.
  std::vector<uint32_t> perVertex;
  // Points either at the mesh's own map or at the local one, so the upload has to happen before
  // this function returns.
  const std::vector<uint32_t>* valence = &p_mesh.vertexValenceMap;
  if (!p_staging.mFuseValence) {
    // When the buffer is already valid the local map stays empty. That is harmless because the
    // upload at the end is skipped under the same condition.
    if (!p_staging.fusedVertexValenceMapIN().valid() && !p_mesh.generateVertexValenceMap(perVertex, false)) {
      logWarning("MeshDeform::::computeNormals - !generateVertexValenceMap");
      return false;
    }
    valence = &perVertex;
  } else if (p_mesh.vertexValenceMap.empty() && !p_mesh.generateVertexValenceMap(p_mesh.vertexValenceMap, true)) {
    logWarning("MeshDeform::::computeNormals - !generateVertexValenceMap");
    return false;
  }
  if (!p_staging.triangleIndicesIN().valid() &&
      !p_staging.setInputBuffer(p_mesh.indices(), p_mesh.numIndices(), p_staging.triangleIndicesIN())) {
    logWarning("MeshDeform::::computeNormals - !setup mTriangleIndicesIN");
    return false;
  }
  if (!p_staging.fusedIndexMapIN().valid()) {
    // A size that differs from the vertex count marks the map as missing or outdated. The second
    // test catches a rebuild that still did not produce one entry per vertex.
    if (p_mesh.fusedIndexMap.size() != vertices) p_mesh.generateFusedIndexMap(p_mesh.fusedIndexMap);
    if (p_mesh.fusedIndexMap.size() != vertices ||
        !p_staging.setInputBuffer(p_mesh.fusedIndexMap.data(), vertices, p_staging.fusedIndexMapIN())) {
      logWarning("MeshDeform::::computeNormals - !setup mFusedIndexMapIN");
      return false;
    }
  }
  if (!p_staging.fusedVertexValenceMapIN().valid() &&
      !p_staging.setInputBuffer(valence->data(), uint32_t(valence->size()), p_staging.fusedVertexValenceMapIN())) {
    logWarning("MeshDeform::::computeNormals - !setupInputBuffer for fused valence map");
    return false;
  }
  return true;
}

}  // namespace

// Computes normals from the deformed vertices, one work item per vertex. The inputs are prepared
// before the output and shader are changed, so a failure there leaves the render state untouched.
bool computeNormals(MeshSceneObject* p_object) {
  ShaderResource* shader = passShader("data/shader/scene/meshNormals.comp");
  if (!shader) {
    logError("MeshDeform::::computeNormals - !normalsShader");
    return false;
  }
  if (!readyObject(p_object, "computeNormals")) return false;
  MeshDeformStaging& staging = p_object->staging;
  Mesh& mesh = *p_object->mesh;
  if (!prepareNormalInputs(mesh, staging)) return false;
  OutputScope output;
  cpr::Render::setShader(&shader->shader());
  if (!bindStagingOutput(*p_object)) return false;
  const uint32_t vertices = mesh.numVertices();
  cpr::Render::setInt("uNumVertices", int32_t(vertices));
  // Must agree with the grouping the valence buffer was built with; deformObject() discards that
  // buffer when the material's choice changes while normals are generated.
  cpr::Render::setInt("uFuseValence", staging.mFuseValence ? 1 : 0);
  cpr::Render::setBuffer("fusedVertexValenceMapIN", &staging.fusedVertexValenceMapIN());
  cpr::Render::setBuffer("fusedIndexMapIN", &staging.fusedIndexMapIN());
  cpr::Render::setBuffer("triangleIndicesIN", &staging.triangleIndicesIN());
  texCoordParams(*p_object->drawRecord.meshBuffer);
  // Tells a later deformObject() that the buffer holds computed normals, which it has to restore
  // once the material stops generating them.
  staging.mNormalsComputed = true;
  dispatchWork(vertices);
  return true;
}

}  // namespace MeshDeform

}  // namespace orvo
