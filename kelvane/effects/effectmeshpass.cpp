// Positional effect passes over the project's meshes: every linked sub-mesh is drawn at its
// texture coordinates, so the fragment stage reads the surface's own position and normal and a
// tri-planar projection follows the model whatever its UV layout.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "effects/effectmeshpass.h"
#include "layers/inputmap.h"
#include "layers/inputmapstage.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/transformstage.h"
#include "mesh/mesh.h"
#include "mesh/meshbuffer.h"
#include "mesh/meshmeasure.h"
#include "mesh/previewmeshes.h"
#include "resource/textureresource.h"
#include "scene/documentsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "anim/importedanimationset.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Texture-space triangles face either way; the sparse variant clips to the scissor.
const cpr::RasterState* meshPassRasterState(bool p_scissor) {
  static cpr::RasterState states[2];
  static bool made[2] = {false, false};
  const int k = p_scissor ? 1 : 0;
  if (!made[k]) {
    cpr::RasterStateDesc desc;
    desc.cullMode = cpr::CULL_NONE;
    desc.scissorTest = p_scissor ? 1 : 0;
    made[k] = states[k].create(desc);
  }
  return made[k] ? &states[k] : nullptr;
}

// The covered tiles of a sparse pass as scissor rectangles (bottom-left origin), one per run of
// covered tiles along a row, widened by the pass's margin within the target; tile row 0 is the
// target's first row, at its top.
std::vector<cpr::Rect> meshPassTileRuns(const SparseData_t<16, 16>& p_coverage, int32_t p_width, int32_t p_height,
                                        int32_t p_margin) {
  std::vector<cpr::Rect> runs;
  for (int32_t j = 0; j < 16; ++j) {
    const int32_t top = p_height * j / 16, bottom = p_height * (j + 1) / 16;
    for (int32_t k = 0; k < 16;) {
      if (!p_coverage.sectors[j * 16 + k]) {
        ++k;
        continue;
      }
      int32_t end = k;
      while (end < 16 && p_coverage.sectors[j * 16 + end]) ++end;
      const int32_t left = std::max(p_width * k / 16 - p_margin, 0);
      const int32_t right = std::min(p_width * end / 16 + p_margin, p_width);
      const int32_t low = std::max(p_height - bottom - p_margin, 0);
      const int32_t high = std::min(p_height - top + p_margin, p_height);
      runs.push_back(cpr::Rect{left, low, right - left, high - low});
      k = end;
    }
  }
  return runs;
}

}  // namespace

void effectMeshWorld(const float p_world[16], bool p_deformed, float p_animationScale,
                     const DocumentSceneObject* p_document, float r_world[16]) {
  std::copy(p_world, p_world + 16, r_world);
  if (!p_deformed) return;
  double scale = p_animationScale;
  if (p_document) scale *= unitMetres(p_document->importUnits) / unitMetres(p_document->sceneUnits);
  // A scale of 0 (or one that is not a number) would leave no model to project: kept as it is.
  if (!std::isfinite(scale) || scale == 0.0) return;
  for (int row = 0; row < 3; ++row)
    for (int k = 0; k < 4; ++k) r_world[row * 4 + k] = float(r_world[row * 4 + k] / scale);
}

void bindEffectProjectionUniforms(const LayerRenderer& p_renderer, const LayerRenderPass& p_pass,
                                  const LayerProject* project) {
  if (p_pass.projector.mode == 2) {
    cpr::Render::setFloat("uTripFade", p_pass.projector.triplanarFade);
    cpr::Render::setFloat("uTripFragNormal", p_pass.projector.fragmentNormal);
    // The project's tangent-space normal map, unpacked as the input-map stage unpacks it.
    InputMapStage stage;
    bool bound = false, srgb = false;
    if (project) {
      const InputMap input = project->getInputMap(INPUT_NORMAL, true);
      const cpr::Texture* texture = input.enabled && input.texture && input.texture->texture().valid()
                                        ? &input.texture->texture()
                                        : nullptr;
      if (texture) {
        LayerInputMap map;
        map.enabled = true;
        map.texture = texture;
        map.pixelFormat = uint8_t(texture->getDesc().format);
        map.flipX = input.flipX;
        map.flipY = input.flipY;
        map.flipZ = input.flipZ;
        map.leftHanded = input.leftHanded || project->mapOptions.tangentHandedness == 1;
        bound = stage.setInputMap(INPUT_NORMAL, map);
        srgb = bound && (texture->getDesc().sRGB || (input.texture->flags() & TEXTURE_FLAG_SRGB));
      }
    }
    const TextureResource* flat = p_renderer.flatNormalTexture.get();
    const cpr::Texture* texture =
        bound ? stage.textures[INPUT_NORMAL] : (flat && flat->texture().valid() ? &flat->texture() : nullptr);
    cpr::Render::setTexture("tTripNormal", texture);
    cpr::Render::setInt("uTripNormalMap", bound ? 1 : 0);
    cpr::Render::setInt("uTripNormalSRGB", srgb ? 1 : 0);
    cpr::Render::setVec4Array("uTripNormalScale", stage.scales[INPUT_NORMAL], 1);
    cpr::Render::setVec4Array("uTripNormalBias", stage.biases[INPUT_NORMAL], 1);
  } else if (p_pass.projector.mode == 16) {
    cpr::Render::setInt("uPlanarClampCoords", p_pass.projector.planarClamp ? 1 : 0);
  }
}

bool effectDrawsOverMeshes(const LayerProject* project, const LayerRenderPass& p_pass) {
  return p_pass.projector.positional() && !p_pass.compute && project;
}

namespace {

// The ball's buffers per shader: a mesh buffer's vertex layout is made for one shader's inputs.
std::vector<std::pair<const cpr::Shader*, SmartReference<MeshBuffer>>>& previewBallBuffers() {
  static std::vector<std::pair<const cpr::Shader*, SmartReference<MeshBuffer>>> s_buffers;
  return s_buffers;
}

void releasePreviewBallBuffers() { previewBallBuffers().clear(); }

// The material previews' ball on the GPU for the current shader, made on the first draw that
// needs it; null when it cannot be made.
const MeshBuffer* previewBall() {
  const cpr::Shader* shader = cpr::Render::getShader();
  if (!shader) return nullptr;
  auto& buffers = previewBallBuffers();
  for (const auto& [owner, buffer] : buffers)
    if (owner == shader) return buffer.get();
  const SmartReference<Mesh> ball = previewBallMesh();
  if (!ball) return nullptr;
  SmartReference<MeshBuffer> buffer = MeshBuffer::create(ball, shader);
  if (!buffer) return nullptr;
  addLayerPassResourceRelease(&releasePreviewBallBuffers);
  buffers.emplace_back(shader, buffer);
  return buffer.get();
}

}  // namespace

void drawEffectPassOverMeshes(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, const LayerProject* project) {
  if (!project) return;
  LayerRenderPass pass = p_pass;
  const bool sparse = r_renderer.isSparsePass(pass);
  if (sparse && pass.coverage.bounds[2] == 0.0f) return;
  const cpr::Rect& output = cpr::Render::getOutputRect();
  const std::vector<cpr::Rect> runs =
      sparse ? meshPassTileRuns(pass.coverage, output.width, output.height, std::max(pass.sparsePadding, 0)) : std::vector<cpr::Rect>{output};
  const cpr::Rect savedScissor = cpr::Render::getScissor();
  cpr::Render::pushRasterState(meshPassRasterState(sparse));
  // One mesh buffer's index range at a placement; the stage's matrices are row-major for row
  // vectors: the same arrays as the column-major ones the vertex stage multiplies on the left.
  auto draw = [&](const MeshBuffer& p_buffer, const float p_world[16], int32_t p_tangentSpace, uint32_t p_first,
                  uint32_t p_count) {
    TransformStage& stage = pass.transformStage;
    stage.setModelMatrix(p_world);
    stage.tangentMethod = p_tangentSpace;
    float modelView[16], modelNormal[16], inverse[16], normalMatrix[16];
    multiplyMatrix(stage.modelMatrix, stage.projectionMatrix, modelView);
    multiplyMatrix(stage.modelMatrix, stage.normalMatrix, modelNormal);
    if (!invertMatrix(modelNormal, inverse)) std::copy(modelNormal, modelNormal + 16, inverse);
    transposeMatrix(inverse, normalMatrix);
    pass.bindUniforms();
    r_renderer.bindQuadUniforms();
    bindLayerSampler();
    cpr::Render::setMatrix("uModelMatrix", modelView);
    cpr::Render::setMatrix("uNormalMatrix", normalMatrix);
    // Placed as paint strokes and the quads place the map (its first row is v = 0), so a positional
    // pattern lands where the map shows that point of the surface.
    cpr::Render::setFloat("uFlip", cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f);
    bindEffectProjectionUniforms(r_renderer, pass, project);
    p_buffer.bind();
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    for (const cpr::Rect& rect : runs) {
      if (sparse) cpr::Render::setScissor(rect);
      cpr::Render::drawIndexedFrom(p_count, p_first);
    }
  };
  if (project->linkedMeshes.meshes.empty()) {
    // Without meshes the previews' ball stands for the model, at the projector's origin and
    // without its placement (the texture is the ball's). It spans the projector's space as a
    // linked model does (over half its extent): at a unit extent the ball, 34 units across, would
    // hold every pattern dozens of times over and show little but its mean.
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float extent[3] = {1.0f, 1.0f, 1.0f};
    float lo[3], hi[3];
    const SmartReference<Mesh> ballMesh = previewBallMesh();
    if (ballMesh && computeMeshBounds(ballMesh, lo, hi)) {
      const float size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
      if (size > 0.0f) extent[0] = extent[1] = extent[2] = size;
    }
    pass.transformStage.setProjection(kIdentity, extent);
    pass.projector.uvOffset[0] += 0.5f;
    pass.projector.uvOffset[1] += 0.5f;
    const MeshBuffer* ball = previewBall();
    if (ball && ballMesh) draw(*ball, kIdentity, TANGENT_SPACE_PELLIVAR, 0, ballMesh->numIndices());
  } else {
    const float extent[3] = {project->linkedMeshes.extent[0], project->linkedMeshes.extent[1],
                             project->linkedMeshes.extent[2]};
    pass.transformStage.setProjection(pass.projector.transform, extent);
    for (const SmartReference<SubMeshSceneObject>& subMesh : project->linkedMeshes.meshes) {
      if (!subMesh) continue;
      const MeshSceneObject* mesh = subMesh->getParentMesh();
      const MeshDrawRecord* record = subMesh->drawItem.drawRecord ? subMesh->drawItem.drawRecord
                                                                   : (mesh ? &mesh->drawRecord : nullptr);
      const SubMeshRange& range = subMesh->drawItem.currentRange;
      if (!record || !record->meshBuffer || range.indexCount == 0) continue;
      const bool deformed = pass.projector.mode == 4 && mesh && mesh->staging.isActive();
      float animationScale = 1.0f;
      if (deformed) {
        if (const ImportedAnimationSet* set = getImportedAnimationSet(*const_cast<MeshSceneObject*>(mesh)))
          animationScale = set->scale;
      }
      const Scene* scene = mesh ? mesh->getScene() : nullptr;
      float world[16];
      effectMeshWorld(record->world.m, deformed, animationScale, scene ? scene->document : nullptr, world);
      // About the meshes' centre, so that the projector's origin sits in the middle of the model.
      for (int k = 0; k < 3; ++k) world[12 + k] -= project->linkedMeshes.center[k];
      draw(*record->meshBuffer, world, record->tangentSpace, range.indexStart, range.indexCount);
    }
  }
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::popRasterState();
  cpr::Render::setScissor(savedScissor);
}

void runEffectPass(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, const LayerProject* project,
                   bool p_overMeshes) {
  if (p_overMeshes) {
    drawEffectPassOverMeshes(r_renderer, p_pass, project);
  } else {
    bindEffectProjectionUniforms(r_renderer, p_pass, project);
    r_renderer.renderPass(p_pass);
  }
}

const char* effectStageDefine(bool p_overMeshes) { return p_overMeshes ? "EFFECT_MESH_AIMED" : "EFFECT_QUAD"; }

}  // namespace orvo
