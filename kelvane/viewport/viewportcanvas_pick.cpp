// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The texture canvas's picking: the object-ID buffer of the shown sub-meshes drawn at their
// texture coordinates, and the weights of a canvas point in the triangle found there.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "cpr/gpucheck.h"
#include "cpr/render.h"
#include "layers/layerproject.h"
#include "material/materialresource.h"
#include "material/srmerge.h"
#include "mesh/meshbuffer.h"
#include "resource/shaderresource.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportpicktargets.h"

namespace orvo {

namespace {

// Slot of the material in which pick() looks for an SRMerge. An empty slot, or a subroutine of
// another type, leaves the hit's textureUV at 0.
constexpr int32_t kCanvasMergeSlot = 15;

// Multiplies before it XORs each byte, the FNV-1 order; swapping the two steps would change every
// result.
uint64_t canvasFnv1(const void* p_data, size_t p_size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  const uint8_t* bytes = static_cast<const uint8_t*>(p_data);
  for (size_t i = 0; i < p_size; ++i) hash = (hash * 0x100000001b3ull) ^ bytes[i];
  return hash;
}

// Brings a value into [0, 1): -0.25 becomes 999.75 and then 0.75. Adding 1000 leaves a float steps
// of about 0.00006, so finer detail is lost.
float canvasWrapUnit(float p_value) {
  const float shifted = p_value + 1000.0f;
  return shifted - std::floor(shifted);
}

}  // namespace

// Blends the floats of the three corners by weight. The loop stops at the smaller of
// kMeshCornerFloats and 14, and entries past it are not written, so a caller must not read them.
void ViewportCanvas::interpolateTriangle(const MeshTriangleVertices& p_triangle, float p_w0, float p_w1, float p_w2,
                                         float r_values[14]) {
  for (uint32_t i = 0; i < kMeshCornerFloats && i < 14; ++i)
    r_values[i] = p_w0 * p_triangle.corner[0][i] + p_w1 * p_triangle.corner[1][i] + p_w2 * p_triangle.corner[2][i];
}

// Draws the ids on the GPU and copies them into pickTexture, which pick() reads on the CPU. While
// the view's key is unchanged and an image is held, the call returns at once, so repeated picks
// cost no render; p_force skips that test.
void ViewportCanvas::updatePickBuffer(bool p_force, bool) {
  const uint64_t key = hashView();
  if (!p_force && key == pickViewHash && pickTexture) return;
  pickViewHash = key;
  if (!cpr::Render::isInitialized()) return;
  if (!pickShader) {
    pickShader = getShaderResource("data/shader/editor/cacheIDUV.vert", "data/shader/editor/cacheID.frag");
    if (!pickShader) return;
  }
  if (!currentProject()) return;
  // Negative sizes are raised to 0 first, because converting a negative float to an unsigned
  // integer is undefined.
  const uint32_t w = uint32_t(std::max(0.0f, quad.width())), h = uint32_t(std::max(0.0f, quad.height()));
  // The texture description holds 16-bit sizes, so a side above 65535 would be cut to a wrong
  // size.
  if (w == 0 || h == 0 || w > 0xFFFFu || h > 0xFFFFu) return;
  if (!pickTargets) pickTargets = std::make_unique<ViewportPickTargets>();
  ViewportPickTargets& t = *pickTargets;
  // The two states do not depend on the size, so they are made once and outlive every resize of
  // the targets.
  if (!t.statesMade) {
    cpr::DepthStencilStateDesc depth;
    depth.depthTest = 1;
    t.depthState.create(depth);
    cpr::RasterStateDesc raster;
    // Texture coordinates may be mirrored, which turns a triangle's winding round; with culling
    // such triangles could not be picked.
    raster.cullMode = cpr::CULL_NONE;
    t.rasterState.create(raster);
    t.statesMade = true;
  }
  if (t.width != w || t.height != h || !t.output.valid()) {
    // The output refers to both textures by address, so it is taken down before they are made
    // again.
    t.output.destroy();
    cpr::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.renderTarget = 1;
    // Ids must not be filtered: a blend of two neighbouring ids would name neither object.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
    // Eight bytes a texel: two 16-bit words for the object id and two for the triangle, as pick()
    // takes them apart.
    desc.format = cpr::RGBA16;
    t.ids.createWithData(desc, nullptr);
    desc.format = cpr::BGRA8;
    t.colors.createWithData(desc, nullptr);
    if (t.ids.valid() && t.colors.valid()) {
      cpr::OutputDesc output;
      output.render[0].texture = &t.ids;
      output.render[1].texture = &t.colors;
      t.output.create(output);
    }
    // The size is stored even when the output could not be made; the valid() test above still
    // makes the next render try again.
    t.width = w;
    t.height = h;
    if (!t.output.valid()) {
      logWarning("ViewportCanvas::updatePickBuffer - !output");
      return;
    }
  }
  const GUIQuad q = painter->getCanvasQuad();
  const float W = float(w), H = float(h);
  // Applied as u x scale + bias, this puts the canvas's first and last pixel centres at u = 0 and
  // 1. For a canvas 101 wide at left 10 in a viewport 200 wide, the scale is 0.5 and the bias
  // 0.0525, so u runs from pixel 10.5 to 110.5.
  const float scaleBias[4] = {(q.width() - 1.0f) / W, (q.height() - 1.0f) / H, (q.left() + 0.5f) / W,
                              (q.bottom() + 0.5f) / H};
  std::vector<SubMeshSceneObject*> list;
  if (!painter->uvMeshProvider.empty()) list = painter->uvMeshProvider.invokeWithSender(painter.get());
  {
    cpr::RenderStateScope scope(true);
    const cpr::Rect rect{0, 0, int32_t(w), int32_t(h)};
    cpr::Render::setOutput(&t.output);
    cpr::Render::setViewport(rect);
    cpr::Render::setScissor(rect);
    // Id 0 means nothing was drawn there, and pick() treats it as a miss.
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    if (pickShader->waitForShader()) {
      cpr::Render::pushDepthStencilState(&t.depthState);
      cpr::Render::pushRasterState(&t.rasterState);
      cpr::Render::pushBlendState(nullptr);
      cpr::Render::setShader(&pickShader->shader());
      for (SubMeshSceneObject* sub : list) {
        MeshSceneObject* meshObject = sub ? sub->getParentMesh() : nullptr;
        SmartReference<MeshBuffer> buffer = meshObject ? meshObject->drawRecord.meshBuffer : SmartReference<MeshBuffer>();
        // One branch is a temporary, so the range is a copy whose life the reference extends; a
        // null entry gets an empty default range.
        const SubMeshRange& range = sub ? sub->drawItem.currentRange : SubMeshRange();
        if (!buffer || range.indexCount == 0) continue;
        // Ids past 32 bits cannot be stored in the buffer's word, so such an object is left out
        // rather than found by its low word.
        if (sub->uid > 0xFFFFFFFFull) {
          static bool warned = false;
          if (!warned) logWarning("texture canvas pick: an object id does not fit in 32 bits; it is not picked");
          warned = true;
          continue;
        }
        // The colour follows from the uid alone, so a sub-mesh keeps it from render to render. It
        // goes with the colour target; pick() reads only the ids.
        const uint64_t hash = canvasFnv1(&sub->uid, 8);
        const float colour[4] = {float(hash & 255) / 255.0f, float((hash >> 8) & 255) / 255.0f,
                                 float((hash >> 16) & 255) / 255.0f, 1.0f};
        cpr::Render::setVec4Array("uColor", colour, 1);
        // The cast keeps the bits: an id above 0x7FFFFFFF travels as a negative number and pick()
        // reads it back unsigned.
        cpr::Render::setInt("uObjectID", int32_t(uint32_t(sub->uid)));
        // pick() looks the stored triangle up in the whole mesh, so the shader is told where this
        // range begins.
        cpr::Render::setInt("uStartIndex", int32_t(range.indexStart));
        cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
        cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
        buffer->bind();
        cpr::Render::drawIndexedFrom(range.indexCount, range.indexStart);
      }
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::popBlendState();
      cpr::Render::popRasterState();
      cpr::Render::popDepthStencilState();
    } else {
      logWarning("ViewportCanvas::updatePickBuffer - !waitForShader");
      // Without the handle, the next render fetches the shader anew. The cleared ids are still
      // read back below, so picks in them miss.
      pickShader.release();
    }
    cpr::Render::setOutput(nullptr);
  }
  ++pickRenderCount;
  std::vector<uint8_t> bytes;
  ImageDesc desc;
  desc.width = w;
  desc.height = h;
  desc.format = cpr::RGBA16;
  ImageHandle image = createImage(desc);
  // The length test keeps the copy below from reading past the bytes received; on failure the
  // former pickTexture stays.
  if (!image || !cpr::readTextureLevel(t.ids, 0, 0, bytes) || bytes.size() < image->level(0, 0).byteSize) {
    logWarning("ViewportCanvas::updatePickBuffer - !readTextureLevel");
    return;
  }
  std::memcpy(image->level(0, 0).data, bytes.data(), image->level(0, 0).byteSize);
  pickTexture = image;
}

// Brings the id image up to date, reads the texel under the point, finds its object and triangle,
// then solves the weights from the exact canvas position instead of the pixel's centre. The object
// is set only once everything has succeeded, so a null object marks a miss.
void ViewportCanvas::pick(ViewportPickHit& r_hit, float p_x, float p_y, uint32_t p_flags) {
  r_hit = ViewportPickHit();
  updatePickBuffer(false, p_flags != 0);
  if (!pickTexture) return;
  float x = p_x, y = p_y;
  if (parent) Control::toLocal(parent, x, y);
  // With the quad's corner taken off, the point counts from the viewport's own lower left.
  x -= quad.left();
  y -= quad.bottom();
  float uv[4];
  painter->controlToCanvas(x, y, uv);
  // A miss inside the canvas still carries the canvas position.
  r_hit.uv[0] = uv[0];
  r_hit.uv[1] = uv[1];
  r_hit.reserved0[0] = 0.0f;
  r_hit.reserved0[1] = 1.0f;
  const int32_t W = int32_t(pickTexture->width()), H = int32_t(pickTexture->height());
  // Written as negated comparisons so that NaN coordinates are turned away too, before they are
  // converted to integers.
  if (!(x >= 0.0f) || !(y >= 0.0f) || !(x < float(W)) || !(y < float(H))) return;
  const int32_t px = int32_t(x), py = int32_t(y);
  uint16_t texel[4];
  // The point's y grows upwards while the image's rows run down: with H = 100, py = 0 reads row
  // 99.
  std::memcpy(texel, pickTexture->level(0, 0).data + 8 * (size_t(px) + size_t(W) * size_t(H - 1 - py)), 8);
  // Low word first: id 70000 is stored as 4464 and 1.
  const uint32_t id = uint32_t(texel[0]) | (uint32_t(texel[1]) << 16);
  const uint32_t triangle = uint32_t(texel[2]) | (uint32_t(texel[3]) << 16);
  Scene* scene = viewportScene();
  if (id == 0 || !scene) return;
  SceneObject* object = scene->findObjectById(id);
  // The object may have left the scene since the ids were drawn; the type code is what makes the
  // cast below valid.
  if (!object || object->getTypeCode() != fourCC("SMHO")) return;
  auto* sub = static_cast<SubMeshSceneObject*>(object);
  MeshSceneObject* meshObject = sub->getParentMesh();
  MeshTriangleVertices corners;
  if (!meshObject || !meshObject->mesh || !getMeshTriangle(meshObject->mesh, triangle, corners)) return;
  const float u = uv[0], v = uv[1];
  // Floats 3 and 4 of a corner are its texture coordinate; floats 0 to 2 are its position.
  const float* a = corners.corner[0] + 3;
  const float* b = corners.corner[1] + 3;
  const float* c = corners.corner[2] + 3;
  // Twice the signed area in texture space. Its sign cancels in the weights, so mirrored triangles
  // work as well.
  const float d = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
  // A triangle whose texture coordinates are degenerate has no weights: a miss with uv filled.
  if (!(std::fabs(d) > 0.0f)) return;
  // Each weight is the area opposite its corner over the whole. For a (0, 0), b (1, 0), c (0, 1)
  // and the point (0.25, 0.5), d is 1 and the weights are 0.25, 0.25 and 0.5.
  const float w0 = ((c[1] - v) * (b[0] - u) - (b[1] - v) * (c[0] - u)) / d;
  const float w1 = ((a[1] - v) * (c[0] - u) - (a[0] - u) * (c[1] - v)) / d;
  const float w2 = ((a[0] - u) * (b[1] - v) - (a[1] - v) * (b[0] - u)) / d;
  // A tiny d passes the test above but can overflow the quotients to infinity.
  if (!std::isfinite(w0) || !std::isfinite(w1) || !std::isfinite(w2)) return;
  r_hit.object = SmartReference<SubMeshSceneObject>(sub);
  r_hit.triangle = int32_t(triangle);
  r_hit.x = p_x;
  r_hit.y = p_y;
  r_hit.barycentric[0] = w0;
  r_hit.barycentric[1] = w1;
  r_hit.barycentric[2] = w2;
  r_hit.subMeshTriangle = 0;
  if (MaterialResource* material = sub->drawItem.effectiveMaterial())
    if (auto* merge = dynamic_cast<SRMerge*>(material->getSubroutine(kCanvasMergeSlot).get())) {
      r_hit.textureUV[0] = canvasWrapUnit(merge->offsetU);
      r_hit.textureUV[1] = canvasWrapUnit(merge->offsetV);
    }
  float values[14];
  interpolateTriangle(corners, w0, w1, w2, values);
  r_hit.position[0] = values[0];
  r_hit.position[1] = values[1];
  r_hit.position[2] = values[2];
  r_hit.position[3] = 1.0f;
}

void ViewportCanvas::pickAtInput(ViewportPickHit& r_hit, const CanvasToolInput& p_input, uint32_t p_flags) {
  // The record's cursor is relative to the viewport's origin in root coordinates.
  pick(r_hit, p_input.x + p_input.x0, p_input.y + p_input.y0, p_flags);
}

}  // namespace orvo
