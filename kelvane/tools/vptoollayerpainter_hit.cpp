// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The layer painter's brush hit: the surface pick by the brush's alignment, the change key that
// re-picks a resting cursor, the screen frame and the Tangent-Wrap sphere cast.
//
// Sphere cast: every paint sub-mesh is drawn three times into a 128 x 128 target, laid flat in
// the xy, xz and zy planes around the brush sphere; each fragment inside the sphere adds its
// world normal (encoded n * 0.5 + 0.5) weighted by its alpha. The read-back sums over the target
// give the weight-averaged normal, from which the frame is built against a reference axis.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/matrix.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "mesh/meshbuffer.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "paint/surfacemath.h"
#include "resource/shaderresource.h"
#include "scene/camerasceneobject.h"
#include "scene/meshdrawrecord.h"
#include "scene/submeshsceneobject.h"
#include "tools/paintpassscope.h"
#include "tools/vptoollayerpainter.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace LP = LayerPainter;

namespace {

constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint64_t kCameraHashStart = 0xaf63bd4c8601b7dfull;
constexpr uint32_t kCastSize = 128;

// FNV-1a over bytes: XOR, then multiply before the next byte (none after the last one).
uint64_t foldBytes(uint64_t p_hash, const uint8_t* p_bytes, size_t p_count) {
  for (size_t i = 0; i < p_count; ++i) {
    if (i > 0) p_hash *= kFnvPrime;
    p_hash ^= p_bytes[i];
  }
  return p_hash;
}

ViewportScene* asScene(Viewport* p_viewport) {
  return p_viewport && p_viewport->typeCode() == ViewportScene::kTypeCode ? static_cast<ViewportScene*>(p_viewport)
                                                                          : nullptr;
}

// The surface under a viewport-local point of a scene view, finished for the brush.
bool pickSurface(Viewport* p_viewport, float p_x, float p_y, PaintSample& r_sample, const BrushSettings& p_brush) {
  ViewportScene* scene = asScene(p_viewport);
  return scene && scene->sampleAtScreenInProject(p_x, p_y, r_sample, p_brush);
}

Vector4 normalizedOrZero(const Vector4& p_v) {
  const float length = std::sqrt(p_v.x * p_v.x + p_v.y * p_v.y + p_v.z * p_v.z);
  return length > 0.0f ? Vector4{p_v.x / length, p_v.y / length, p_v.z / length, p_v.w} : p_v;
}

Vector4 cross3(const Vector4& p_a, const Vector4& p_b) {
  return {p_a.y * p_b.z - p_a.z * p_b.y, p_a.z * p_b.x - p_a.x * p_b.z, p_a.x * p_b.y - p_a.y * p_b.x, 0.0f};
}

float dot3(const Vector4& p_a, const Vector4& p_b) { return p_a.x * p_b.x + p_a.y * p_b.y + p_a.z * p_b.z; }

void setRow(matrix& r_m, int p_row, const Vector4& p_v) {
  r_m.m[4 * p_row + 0] = p_v.x;
  r_m.m[4 * p_row + 1] = p_v.y;
  r_m.m[4 * p_row + 2] = p_v.z;
  r_m.m[4 * p_row + 3] = p_v.w;
}

Vector4 getRow(const matrix& p_m, int p_row) {
  return {p_m.m[4 * p_row], p_m.m[4 * p_row + 1], p_m.m[4 * p_row + 2], p_m.m[4 * p_row + 3]};
}

// The sphere cast's GPU objects, made on first use and kept for the process.
struct SphereCastShared {
  bool created = false;
  cpr::Texture target;
  std::vector<uint16_t> readBack;
  cpr::BlendState blend;
  cpr::RasterState raster;
  cpr::DepthStencilState depth;
  SmartReference<ShaderResource> shader;
};

SphereCastShared& sphereCastShared() {
  static SphereCastShared* s_shared = new SphereCastShared();  // kept until exit, never destroyed
  SphereCastShared& s = *s_shared;
  if (s.created || !cpr::Render::isInitialized()) return s;
  s.created = true;
  cpr::TextureDesc desc;
  desc.width = desc.height = uint16_t(kCastSize);
  desc.format = cpr::RGBA16;
  desc.renderTarget = 1;
  desc.mipLevels = 1;
  s.target.createWithData(desc, nullptr);
  s.readBack.assign(size_t(kCastSize) * kCastSize * 4, 0);
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_SRC_ALPHA;
  blend.dstColor = cpr::BLEND_ONE;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE;
  blend.blendOpColor = blend.blendOpAlpha = cpr::BLEND_OP_ADD;
  s.blend.create(blend);
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  s.raster.create(raster);
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = depth.depthWrite = 0;
  s.depth.create(depth);
  s.shader = getShaderResource("data/shader/paint/spherecast.vert", "data/shader/paint/spherecast.frag");
  return s;
}

}  // namespace

uint64_t VPToolLayerPainter::hoverKey(Viewport* p_viewport) {
  float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float size[2] = {0.0f, 0.0f};
  if (ViewportScene* scene = asScene(p_viewport))
    if (CameraSceneObject* object = scene->getCamera()) std::memcpy(camera, object->view.cameraMatrix, sizeof(camera));
  if (p_viewport) {
    size[0] = p_viewport->getQuad().width();
    size[1] = p_viewport->getQuad().height();
  }
  const uint64_t cameraHash = foldBytes(kCameraHashStart, reinterpret_cast<const uint8_t*>(camera), sizeof(camera));
  uint64_t key = LP::getToolBrushSettings().hash() * kFnvPrime;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(cameraHash >> (8 * i));
  key = foldBytes(key, bytes, 8);
  // A resize moves the surface under a resting cursor as a camera move does.
  key = foldBytes(key * kFnvPrime, reinterpret_cast<const uint8_t*>(size), sizeof(size));
  return key;
}

bool VPToolLayerPainter::updateSurfaceHit(Viewport* p_viewport, float p_x, float p_y) {
  if (!p_viewport) return false;
  LayerPainterInput& in = layerPainterInput();
  in.hitFrom3D = true;
  hoverKeyValue = hoverKey(p_viewport);
  hoverViewport = p_viewport;
  hoverX = p_x;
  hoverY = p_y;
  // The tool slot's brush: the painting engine's current brush reads Screen as UV outside a
  // stroke in a scene view.
  const BrushSettings brush = LP::getToolBrushSettings();
  bool hit = false;
  switch (brush.projection.mode) {
    case PROJECTION_TANGENT:
    case PROJECTION_TANGENT_WRAP:
    case PROJECTION_STICKER:
      hit = pickSurface(p_viewport, p_x, p_y, in.hit, brush);
      in.hitValid = hit;
      break;
    case PROJECTION_SCREEN:
      hit = screenFrame(p_viewport, p_x, p_y, in.hit, brush);
      in.hitValid = hit;
      break;
    default:
      // UV: the pick does not decide whether the brush may paint.
      hit = pickSurface(p_viewport, p_x, p_y, in.hit, brush);
      break;
  }
  if (brush.projection.refNormal == 4) {
    const Vector4 normal = getRow(in.hit.frame, 2);
    in.hit.refNormal = normalizedOrZero(normal);
  }
  if (!hit) in.hit.subMesh = nullptr;
  if (LP::state().resourcesAllocated) {
    LP::CanvasInputParams params;
    params.canvasU = in.hit.uv.x;
    params.canvasV = in.hit.uv.y;
    const PaintSample sample = in.hit;
    LP::pickAtCursor(params, &sample);
  }
  return hit;
}

void VPToolLayerPainter::recheckHover(Viewport* p_viewport, float p_x, float p_y) {
  const uint64_t key = hoverKey(p_viewport);
  hoverViewport = p_viewport;
  hoverX = p_x;
  hoverY = p_y;
  if (key != hoverKeyValue && layerPainterInput().hitFrom3D) updateSurfaceHit(p_viewport, p_x, p_y);
}

bool VPToolLayerPainter::screenFrame(Viewport* p_viewport, float p_x, float p_y, PaintSample& r_hit,
                                     const BrushSettings& p_brush) {
  ViewportScene* scene = asScene(p_viewport);
  if (!scene) return false;
  const float width = scene->getQuad().width(), height = scene->getQuad().height();
  float sx = width > 0.0f ? 2.0f * p_x / width - 1.0f : -1.0f;
  const float sy = height > 0.0f ? 2.0f * p_y / height - 1.0f : -1.0f;
  if (height > 0.0f) sx *= width / height;
  if (!pickSurface(p_viewport, p_x, p_y, r_hit, p_brush)) return false;
  if (p_brush.projection.sizeSpace == SIZE_SCREEN) {
    setRow(r_hit.frame, 0, {1, 0, 0, 0});
    setRow(r_hit.frame, 1, {0, 1, 0, 0});
    setRow(r_hit.frame, 2, {0, 0, 1, 0});
    setRow(r_hit.frame, 3, {sx, sy, 0, 1});
    return true;
  }
  float rx = p_x, ry = p_y;
  Control::toRoot(scene, rx, ry);
  Vector4 right = {1, 0, 0, 0};
  if (CameraSceneObject* camera = scene->getCamera()) {
    const float* m = camera->view.cameraMatrix;
    right = {m[0], m[1], m[2], 0.0f};
  }
  const Vector4 d = scene->getViewRayDirection(rx, ry, true);
  Vector4 n = normalizedOrZero({-d.x, -d.y, -d.z, 0.0f});
  n.w = -d.w;
  const Vector4 b = normalizedOrZero(cross3(n, right));
  const Vector4 t = normalizedOrZero(cross3(b, n));
  setRow(r_hit.frame, 0, {t.x, t.y, t.z, 0.0f});
  setRow(r_hit.frame, 1, {b.x, b.y, b.z, 0.0f});
  setRow(r_hit.frame, 2, n);
  return true;
}

bool VPToolLayerPainter::frameFromSums(matrix& r_frame, const uint64_t (&p_sums)[4], const Vector4& p_reference) {
  if (p_sums[3] == 0) return false;
  const double a = double(p_sums[3]);
  const Vector4 n = {float(2.0 * double(p_sums[0]) / a - 1.0), float(2.0 * double(p_sums[1]) / a - 1.0),
                     float(2.0 * double(p_sums[2]) / a - 1.0), 0.0f};
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return false;
  Vector4 t = normalizedOrZero(cross3(p_reference, n));
  // A surface facing along the reference (a floor or a ceiling under the world's up) gives no
  // tangent from it: a frame without its two stamp axes would spread every dab over the whole
  // surface in reach. The tangent then comes from the axis into the view (0, 0, -1), or from x
  // for a reference along z, which gives a floor the frame the Tangent alignment gives it.
  for (const Vector4& fallback : {Vector4{0, 0, -1, 0}, Vector4{1, 0, 0, 0}}) {
    if (t.x != 0.0f || t.y != 0.0f || t.z != 0.0f) break;
    t = normalizedOrZero(cross3(fallback, n));
  }
  const Vector4 b = normalizedOrZero(cross3(n, t));
  if (dot3(cross3(t, b), n) < 0.0f) t = cross3(b, n);
  setRow(r_frame, 0, {t.x, t.y, t.z, 0.0f});
  setRow(r_frame, 1, {b.x, b.y, b.z, 0.0f});
  setRow(r_frame, 2, n);
  orthonormalizeMatrix(r_frame);
  return true;
}

void VPToolLayerPainter::sphereCastFrame(matrix& r_frame, const Vector4& p_baseNormal, const BrushSettings& p_brush,
                                         SubMeshSceneObject* p_restrictTo, const Vector4& p_reference) {
  SphereCastShared& shared = sphereCastShared();
  if (!shared.target.valid() || !shared.shader) return;
  ShaderResource* shader = shared.shader.get();
  if (!shader->waitForShader()) return;
  std::vector<SubMeshSceneObject*> meshes;
  if (p_restrictTo) meshes.push_back(p_restrictTo);
  else meshes = paintSubMeshes();
  cpr::Output output;
  if (!output.createFromTexture(&shared.target, nullptr)) return;
  {
    PaintPassScope scope;
    scope.target(&output, kCastSize, kCastSize);
    cpr::Render::pushBlendState(&shared.blend);
    cpr::Render::pushRasterState(&shared.raster);
    cpr::Render::pushDepthStencilState(&shared.depth);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_DEPTH, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    cpr::Render::setShader(&shader->shader());
    const float size = p_brush.tip.param(BRUSH_SIZE).value;
    cpr::Render::setFloat("uRadius", LP::sizeUnit() * size * 0.5f);
    const Vector4 origin = getRow(r_frame, 3);
    const float originValues[4] = {origin.x, origin.y, origin.z, origin.w};
    const float base[4] = {p_baseNormal.x, p_baseNormal.y, p_baseNormal.z, p_baseNormal.w};
    cpr::Render::setVec4Array("uOrigin", originValues, 1);
    cpr::Render::setVec4Array("uBaseNormal", base, 1);
    const matrix identity = matrix::identity();
    cpr::Render::setMatrix("uCameraMatrix", identity.m);
    cpr::Render::setInt("u3DSpace", 0);
    static const float kPlanes[3][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                                           {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}},
                                           {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}}};
    for (SubMeshSceneObject* subMesh : meshes) {
      const MeshDrawRecord* record = subMesh ? subMesh->drawItem.drawRecord : nullptr;
      if (!record || !record->meshBuffer) continue;
      matrix inverse = record->world;
      if (!invertMatrix(inverse)) inverse = record->world;
      matrix inverseTranspose;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) inverseTranspose.m[4 * c + r] = inverse.m[4 * r + c];
      cpr::Render::setMatrix("uModelMatrix", record->world.m);
      cpr::Render::setMatrix("uModelInverseTranspose", inverseTranspose.m);
      record->meshBuffer->bind();
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      for (const auto& plane : kPlanes) {
        cpr::Render::setVec4Array("uU", plane[0], 1);
        cpr::Render::setVec4Array("uV", plane[1], 1);
        cpr::Render::setVec4Array("uN", plane[2], 1);
        cpr::Render::drawIndexedFrom(subMesh->drawItem.currentRange.indexCount,
                                     subMesh->drawItem.currentRange.indexStart);
      }
    }
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::popDepthStencilState();
    cpr::Render::popRasterState();
    cpr::Render::popBlendState();
    cpr::Render::copyOutputToMemory(shared.readBack.data(), {0, 0, int32_t(kCastSize), int32_t(kCastSize)}, 0);
  }
  uint64_t sums[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < shared.readBack.size(); i += 4)
    for (int k = 0; k < 4; ++k) sums[k] += shared.readBack[i + size_t(k)];
  frameFromSums(r_frame, sums, p_reference);
}

void VPToolLayerPainter::installTangentWrap() {
  PaintSurfaceContext& context = paintSurfaceContext();
  if (context.tangentWrapFrame) return;
  context.tangentWrapFrame = [](PaintSample& r_sample, const Vector4&, const BrushSettings& p_brush,
                                SubMeshSceneObject* p_onlyMesh) {
    const Vector4 base = {-r_sample.normal.x, -r_sample.normal.y, -r_sample.normal.z, 0.0f};
    sphereCastFrame(r_sample.frame, base, p_brush, p_onlyMesh, {0, 1, 0, 0});
  };
}

}  // namespace orvo
