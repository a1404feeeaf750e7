// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ViewportScene: view rays, world-to-viewport projection, the object-ID pick buffer, the pick
// and the tool input record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "cpr/gpucheck.h"
#include "cpr/render.h"
#include "gui/guidraw.h"
#include "gui/inputsurface.h"
#include "material/materialresource.h"
#include "material/srmerge.h"
#include "mesh/meshquery.h"
#include "resource/shaderresource.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "viewport/cameraviewops.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportpicking.h"
#include "viewport/viewportpicktargets.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

constexpr float kDegrees = 57.29577951308232f;
constexpr int32_t kMergeSlot = 15;

// Brings a coordinate into the range from 0 up to, but not including, 1: -0.25 becomes 999.75 and
// then 0.75, and 1.0 becomes 0. Near 1000 a float moves in steps of about 0.00006, so the result
// is no finer than that.
float wrapUnit(float p_value) {
  const float shifted = p_value + 1000.0f;
  return shifted - std::floor(shifted);
}

Vector3 toVector3(const Vector4& p_value) { return {p_value.x, p_value.y, p_value.z}; }

// Viewport size in whole pixels.
uint32_t wholePixels(float p_size) { return uint32_t(std::max(0.0f, p_size)); }

}  // namespace

// ---- Effective view ----

float ViewportScene::effectiveFieldOfView() {
  CameraSceneObject* camera = getCamera();
  if (!camera) return 0.0f;
  const float fov = CameraView::heldFieldOfView(camera->view.fieldOfView);
  Scene* scene = viewportScene();
  const RenderSceneObject* render = scene ? scene->render : nullptr;
  const float W = quad.width(), H = quad.height();
  // The camera's own angle holds unless the safe frame is on and there is a render image to fit.
  // The height checks also keep the two divisions below from dividing by zero.
  if (!camera->safeFrame || !render || render->images.height == 0 || !(H > 0.0f)) return fov;
  const float r = float(render->images.width) / float(render->images.height), a = W / H;
  if (!(r > a)) return fov;
  // The angle is vertical, so an image wider than the viewport needs a taller view for its full
  // width to fit. The tangent is scaled, not the angle: at 90 degrees, with a 2:1 image in a
  // square viewport, tan 45 = 1 becomes 2, and twice atan 2 gives about 126.9 degrees.
  return 2.0f * std::atan(std::tan(fov / kDegrees / 2.0f) / a * r) * kDegrees;
}

// The orthographic counterpart of effectiveFieldOfView. A height scales linearly, so no tangent is
// needed: height 10 with a 2:1 image in a square viewport becomes 20.
float ViewportScene::effectiveOrthoSize() {
  CameraSceneObject* camera = getCamera();
  if (!camera) return 0.0f;
  const float size = CameraView::heldOrthoHeight(camera->view.orthoHeight);
  Scene* scene = viewportScene();
  const RenderSceneObject* render = scene ? scene->render : nullptr;
  const float W = quad.width(), H = quad.height();
  if (!camera->safeFrame || !render || render->images.height == 0 || !(H > 0.0f)) return size;
  const float r = float(render->images.width) / float(render->images.height), a = W / H;
  return r > a ? size / a * r : size;
}

// The aspect of the render image while the safe frame is on, otherwise that of the viewport. An
// empty viewport gives 1, so callers get a positive number to divide by.
float ViewportScene::framingAspect() {
  CameraSceneObject* camera = getCamera();
  Scene* scene = viewportScene();
  const RenderSceneObject* render = scene ? scene->render : nullptr;
  if (camera && camera->safeFrame && render && render->images.width > 0 && render->images.height > 0)
    return float(render->images.width) / float(render->images.height);
  const float W = quad.width(), H = quad.height();
  return W > 0.0f && H > 0.0f ? W / H : 1.0f;
}

// Fills a copy of the camera's view with the values the viewport really shows; rays and projection
// both start from it, so they agree with each other. The effective angle and height must be
// written after the copy, which would overwrite them. Returns false without a camera and leaves
// r_view alone.
bool ViewportScene::buildRayView(CameraView& r_view) {
  CameraSceneObject* camera = getCamera();
  if (!camera) return false;
  r_view = camera->view;
  r_view.holdProjectionRange();
  // At least one pixel, because getViewRayDirection divides by both sizes.
  r_view.width = std::max(1u, wholePixels(quad.width()));
  r_view.height = std::max(1u, wholePixels(quad.height()));
  r_view.fieldOfView = effectiveFieldOfView();
  r_view.orthoHeight = effectiveOrthoSize();
  return true;
}

// ---- Rays and projection ----

Vector4 ViewportScene::getViewRayOrigin(float p_x, float p_y) {
  CameraView view;
  if (!buildRayView(view)) return {0, 0, 0, 1};
  // In perspective all rays start at the camera's position, so the screen point plays no part.
  if (view.projection != PROJECTION_ORTHOGRAPHIC)
    return {view.cameraMatrix[12], view.cameraMatrix[13], view.cameraMatrix[14], 1.0f};
  // The clip planes are fitted on the local copy before unproject uses it to place the start of
  // the ray.
  if (Scene* scene = viewportScene()) scene->fitCameraClipPlanes(view);
  float x = p_x, y = p_y;
  Control::toLocal(this, x, y);
  float origin[3];
  unproject(view, x, y, origin);
  return {origin[0], origin[1], origin[2], 1.0f};
}

// Takes root coordinates, like getViewRayOrigin. With p_applyLens the point is first moved to
// where the barrel effect takes its picture from, so that the ray meets what is seen at that
// pixel. The perspective result is passed on as unproject gives it, so callers that need unit
// length normalize it themselves.
Vector4 ViewportScene::getViewRayDirection(float p_x, float p_y, bool p_applyLens) {
  CameraView view;
  if (!buildRayView(view)) return {0, 0, -1, 0};
  float x = p_x, y = p_y;
  Control::toLocal(this, x, y);
  const float k = getCamera()->postEffect.barrel;
  if (p_applyLens && k != 0.0f) {
    const float width = float(view.width), height = float(view.height);
    // The strength depends on the sign: a barrel of -0.4 gives s = -0.3, and 0.5 gives s = 0.1.
    const float s = k < 0.0f ? k * 0.75f : k * 0.2f;
    const float u = 2.0f * x / width - 1.0f, v = 2.0f * y / height - 1.0f;
    // The centre of the view stays in place and points move more the farther out they are. With s
    // = 0.1, the middle of the right edge (u = 1, v = 0) gets f = 0.9 and lands at 0.95 of the
    // width.
    const float f = 1.0f - (u * u + v * v) * s;
    // For a negative s the divisor equals f at the corners, which therefore stay fixed. With s =
    // -0.3 a corner gets 1.6 / 1.6 = 1, and the middle of the right edge gets 1.3 / 1.6 = 0.8125.
    // For a positive s the divisor is 1.
    const float m = std::min(s, 0.0f);
    x = ((u * f / (1.0f - 2.0f * m)) * 0.5f + 0.5f) * width;
    y = ((v * f / (1.0f - 2.0f * m)) * 0.5f + 0.5f) * height;
  }
  const float* c = view.cameraMatrix;
  if (view.projection == PROJECTION_ORTHOGRAPHIC) {
    // Orthographic rays are parallel, so the direction is the camera's negated third axis,
    // whatever the point or the lens shift above.
    float d[3] = {-c[8], -c[9], -c[10]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 0.0f)
      for (float& value : d) value /= length;
    return {d[0], d[1], d[2], 0.0f};
  }
  float d[3];
  unproject(view, x, y, d);
  return {d[0], d[1], d[2], 0.0f};
}

// The result is in the viewport's local coordinates, not the root's. Its w is 0 when there is no
// camera, so callers must test w before they use x and y.
Vector4 ViewportScene::worldToViewport(const float (&p_point)[3]) {
  CameraView view;
  if (!buildRayView(view)) return {0, 0, 0, 0};
  float screen[4];
  worldToScreen(view, p_point, screen);
  return {screen[0], screen[1], screen[2], screen[3]};
}

// ---- The pick buffer ----

void ViewportScene::updatePickBuffer(bool p_force, bool p_keepIfUnchanged) {
  Scene* scene = viewportScene();
  CameraSceneObject* camera = getCamera();
  if (!scene || !camera) return;
  const float width = quad.width(), height = quad.height();
  // Two keys are built. The first covers the viewport's size, the camera's transform and its view
  // settings; the second adds the scene's generation, so it also changes when only the scene does.
  uint64_t cameraKey = fnv1Continue(kFnv1OffsetBasis, &width, 4);
  cameraKey = fnv1Continue(cameraKey, &height, 4);
  const matrix world = camera->getWorldTransform();
  const uint64_t worldHash = fnv1Continue(kFnv1OffsetBasis, world.m, sizeof(world.m));
  cameraKey = fnv1Continue(cameraKey, &worldHash, 8);
  const uint64_t settingsHash = hashCameraView(camera->view);
  cameraKey = fnv1Continue(cameraKey, &settingsHash, 8);
  const uint64_t generation = scene->generation;
  const uint64_t viewKey = fnv1Continue(cameraKey, &generation, 8);
  // The buffer is reused only while the camera key matches. If the generation goes from 7 to 8
  // under a still camera, a call with p_keepIfUnchanged keeps the old buffer and one without it
  // draws again. An empty pickTexture forces a draw whatever the keys say, so a pass that released
  // it is tried again on the next call.
  if (!p_force && pickTexture && cameraKey == pickSizeHash && (p_keepIfUnchanged || viewKey == pickViewHash)) return;
  pickSizeHash = cameraKey;
  pickViewHash = viewKey;
  const uint32_t w = wholePixels(width), h = wholePixels(height);
  // The texture description holds its sizes in 16 bits, so a width of 65536 would turn into 0
  // there. Releasing the texture makes pick report no hit.
  if (w == 0 || h == 0 || w > 0xFFFFu || h > 0xFFFFu || !cpr::Render::isInitialized()) {
    pickTexture.release();
    return;
  }
  if (!pickShader) {
    pickShader = getShaderResource("data/shader/editor/cacheID.vert", "data/shader/editor/cacheID.frag");
    if (!pickShader) {
      logWarning("ViewportScene::updatePickBuffer - !pickShader");
      return;
    }
  }
  renderPickBuffer(*scene, w, h);
}

// Draws the visible sub-meshes with the pick shader and copies the ID target into pickTexture,
// where pick can read single pixels without the GPU. The targets and states are kept between
// calls. The render state that the GUI had is put back before the read-back.
void ViewportScene::renderPickBuffer(Scene& r_scene, uint32_t p_width, uint32_t p_height) {
  if (!m_pickTargets) m_pickTargets = std::make_unique<ViewportPickTargets>();
  ViewportPickTargets& t = *m_pickTargets;
  if (!t.statesMade) {
    cpr::DepthStencilStateDesc depth;
    depth.depthTest = 1;
    depth.depthWrite = 1;
    depth.depthTestFunc = cpr::COMPARE_LESS;
    t.depthState.create(depth);
    // Both sides of every triangle: what the view shows of a surface is what the pick finds,
    // whichever way its triangles wind; the nearest surface keeps the pixel by depth.
    cpr::RasterStateDesc raster;
    raster.cullMode = cpr::CULL_NONE;
    t.rasterState.create(raster);
    t.statesMade = true;
  }
  // Checking the output as well as the size makes a failed creation try again at the next call,
  // even though the size was recorded. The output goes first because it refers to the textures
  // that are replaced below.
  if (t.width != p_width || t.height != p_height || !t.output.valid()) {
    t.output.destroy();
    cpr::TextureDesc desc;
    desc.width = uint16_t(p_width);
    desc.height = uint16_t(p_height);
    desc.renderTarget = 1;
    // Numbers must not be blended: halfway between IDs 4 and 6 lies 5, which is another object.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
    // Four channels of 16 bits hold two 32-bit numbers, the object ID and the triangle, which pick
    // puts together again.
    desc.format = cpr::RGBA16;
    t.ids.createWithData(desc, nullptr);
    desc.format = cpr::BGRA8;
    t.colors.createWithData(desc, nullptr);
    cpr::RenderBufferDesc depth;
    depth.width = uint16_t(p_width);
    depth.height = uint16_t(p_height);
    depth.pixelFormat = cpr::DEPTH32_FLOAT;
    t.depth.destroy();
    t.depth.create(depth);
    // The output is made only when all three targets exist; otherwise it stays invalid and the
    // check below ends the pass.
    if (t.ids.valid() && t.colors.valid() && t.depth.valid()) {
      cpr::OutputDesc output;
      output.render[0].texture = &t.ids;
      output.render[1].texture = &t.colors;
      output.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = &t.depth;
      t.output.create(output);
    }
    t.width = p_width;
    t.height = p_height;
    if (!t.output.valid()) {
      logWarning("ViewportScene::renderPickBuffer - !output");
      pickTexture.release();
      return;
    }
  }

  // The matrices before the GUI's state is touched (they read the scene and the camera only).
  const matrix projection = getProjectionMatrix();
  const matrix view = getViewMatrix();

  // Everything saved here is set back after the drawing, whether or not the shader was ready. The
  // depth, raster and blend states go through push and pop instead, and both ends of that lie
  // inside the ready branch.
  cpr::Output* savedOutput = cpr::Render::getOutput();
  const int64_t savedLayer = cpr::Render::getOutputLayer();
  cpr::Shader* savedShader = cpr::Render::getShader();
  const cpr::VertexLayout* savedLayout = cpr::Render::getVertexLayout();
  const cpr::Rect savedViewport = cpr::Render::getViewport();
  const cpr::Rect savedScissor = cpr::Render::getScissor();
  const cpr::Rect rect{0, 0, int32_t(p_width), int32_t(p_height)};

  cpr::Render::setOutput(&t.output);
  cpr::Render::setViewport(rect);
  cpr::Render::setScissor(rect);
  // Zero in the ID target means that no object covers the pixel, and pick relies on this. Depth
  // starts at 1, the far end for a less-than test.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  const bool ready = pickShader->waitForShader();
  if (ready) {
    cpr::Render::pushDepthStencilState(&t.depthState);
    cpr::Render::pushRasterState(&t.rasterState);
    cpr::Render::pushBlendState(nullptr);
    cpr::Render::setShader(&pickShader->shader());
    cpr::Render::setMatrix("uProjectionMatrix", projection.m);
    cpr::Render::setMatrix("uViewMatrix", view.m);
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    // Every object before its children; a hidden object is not drawn, its children are visited.
    std::vector<SceneObject*> pending;
    if (SceneObject* root = r_scene.getRoot()) pending.push_back(root);
    while (!pending.empty()) {
      SceneObject* object = pending.back();
      pending.pop_back();
      const std::vector<SmartReference<SceneObject>> children = object->getChildren();
      // The children are pushed in reverse because the last one pushed is the first one taken: for
      // A and B, A is drawn first. The order can show, since under a less-than test the first of
      // two surfaces at equal depth keeps the pixel.
      for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (*child) pending.push_back(child->get());
      // The type code must be tested before the cast below, which checks nothing itself. The
      // children are already on the stack, so skipping this object does not skip them.
      if (object->isEffectivelyHidden() || object->getTypeCode() != fourCC("SMHO")) continue;
      auto* sub = static_cast<SubMeshSceneObject*>(object);
      const MeshDrawRecord* record = sub->drawItem.drawRecord;
      if (!record || !record->meshBuffer || sub->drawItem.currentRange.indexCount == 0) continue;
      const matrix world = object->getWorldTransform();
      // The colour comes from a hash of the object's ID, so it stays the same from one pass to the
      // next. The lowest three bytes of the hash become red, green and blue.
      const uint64_t h = fnv1Continue(kFnv1OffsetBasis, &object->uid, 8);
      const float color[4] = {float(h & 255) / 255.0f, float((h >> 8) & 255) / 255.0f,
                              float((h >> 16) & 255) / 255.0f, 1.0f};
      cpr::Render::setMatrix("uModelMatrix", world.m);
      cpr::Render::setVec4Array("uColor", color, 1);
      // The target has room for 32 bits of the ID, and pick looks the object up by those same 32
      // bits.
      cpr::Render::setInt("uObjectID", int32_t(uint32_t(object->uid)));
      // pick reads triangle numbers as counted from the start of the mesh, so the shader is given
      // the place where this range begins.
      cpr::Render::setInt("uStartIndex", int32_t(sub->drawItem.currentRange.indexStart));
      record->meshBuffer->bind();
      cpr::Render::drawIndexedFrom(sub->drawItem.currentRange.indexCount, sub->drawItem.currentRange.indexStart);
    }
    cpr::Render::popBlendState();
    cpr::Render::popRasterState();
    cpr::Render::popDepthStencilState();
  } else {
    // A failed program has left the resource cache; the next render asks for it anew.
    logWarning("ViewportScene::renderPickBuffer - !waitForShader");
    pickShader.release();
  }
  cpr::Render::setOutput(savedOutput, savedLayer);
  cpr::Render::setShader(savedShader);
  cpr::Render::setVertexLayout(savedLayout);
  cpr::Render::setViewport(savedViewport);
  cpr::Render::setScissor(savedScissor);

  ++pickRenderCount;
  // The read-back: rows from the top, as the texture holds them.
  std::vector<uint8_t> bytes;
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::RGBA16;
  ImageHandle image = createImage(desc);
  // The size is checked before the copy so that memcpy cannot read past the end of a short
  // read-back. On failure the old picture is dropped too, and pick then finds nothing instead of
  // outdated objects.
  if (!image || !cpr::readTextureLevel(t.ids, 0, 0, bytes) || bytes.size() < image->level(0, 0).byteSize) {
    logWarning("ViewportScene::renderPickBuffer - !readTextureLevel");
    pickTexture.release();
    return;
  }
  std::memcpy(image->level(0, 0).data, bytes.data(), image->level(0, 0).byteSize);
  pickTexture = image;
}

// ---- Pick ----

void ViewportScene::pick(ViewportPickHit& r_hit, float p_x, float p_y, uint32_t p_flags) {
  // The result is cleared first, so each early return below leaves a hit without an object, with
  // only the asked point filled in.
  r_hit = ViewportPickHit();
  r_hit.x = p_x;
  r_hit.y = p_y;
  updatePickBuffer(false, p_flags != 0);
  Scene* scene = viewportScene();
  if (!pickTexture || !scene) return;
  float x = p_x, y = p_y;
  Control::toLocal(this, x, y);
  const int32_t W = int32_t(pickTexture->width()), H = int32_t(pickTexture->height());
  // The negated comparisons also refuse a NaN, which must not reach the conversion to whole
  // numbers below.
  if (!(x >= 0.0f) || !(y >= 0.0f)) return;
  const int32_t px = int32_t(std::floor(x)), py = int32_t(std::floor(y));
  if (px >= W || py >= H) return;
  uint16_t texel[4];
  // The rows are read in the opposite direction to y: in a buffer 600 pixels high, py 0 reads row
  // 599. A texel takes 8 bytes.
  std::memcpy(texel, pickTexture->level(0, 0).data + 8 * (size_t(px) + size_t(W) * size_t(H - 1 - py)), 8);
  // The low half comes first: the values 1 and 2 give 1 + 2 * 65536 = 131073. The triangle is
  // stored the same way.
  const uint32_t id = uint32_t(texel[0]) | (uint32_t(texel[1]) << 16);
  const uint32_t triangle = uint32_t(texel[2]) | (uint32_t(texel[3]) << 16);
  if (id == 0) return;
  // A kept buffer can be older than the scene, so the object it names may be gone or its mesh
  // missing; both are checked before use.
  SceneObject* object = scene->findObjectById(id);
  if (!object || object->getTypeCode() != fourCC("SMHO")) return;
  auto* sub = static_cast<SubMeshSceneObject*>(object);
  MeshSceneObject* meshObject = sub->getParentMesh();
  if (!meshObject || !meshObject->mesh) return;

  // The exact ray in the sub-mesh's space, against the one triangle the buffer names.
  const Vector4 origin = getViewRayOrigin(p_x, p_y);
  const Vector4 direction = getViewRayDirection(p_x, p_y, true);
  matrix inverse = sub->getWorldTransform();
  // A transform that cannot be inverted, such as one with a zero scale, gives no hit.
  if (!invertAffineMatrix(inverse)) return;
  const float* m = inverse.m;
  float o[3], d[3];
  for (int k = 0; k < 3; ++k) {
    // The origin is a point and takes the translation in m[12] to m[14]; the direction is not, and
    // leaves it out.
    o[k] = origin.x * m[k] + origin.y * m[4 + k] + origin.z * m[8 + k] + m[12 + k];
    d[k] = direction.x * m[k] + direction.y * m[4 + k] + direction.z * m[8 + k];
  }
  // The inverse transform changes lengths: under a scale of 2 a unit direction comes out half as
  // long.
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (length > 0.0f)
    for (float& value : d) value /= length;
  const MeshDrawRecord* record = sub->drawItem.drawRecord;
  const bool twoSided = !(record && record->cullBackFaces);
  MeshTriangleHit hit;
  // The range is given in indices, so triangle 104 is tested alone through the 3 indices from 312
  // on. The search covers no other triangle, because the buffer has already settled which surface
  // is in front.
  intersectMeshTriangles(hit, meshObject->mesh, o, d, twoSided, 3 * triangle, 3);
  float weights[3] = {hit.weight0, hit.weight1, hit.weight2};
  if (!hit.hit) {
    // A pixel centre on the triangle's edge: the nearest point of the triangle's border.
    const float* corners[3] = {};
    if (!getMeshTrianglePointers(meshObject->mesh, triangle, corners, nullptr)) return;
    float a[3], b[3], c[3];
    std::copy(corners[0], corners[0] + 3, a);
    std::copy(corners[1], corners[1] + 3, b);
    std::copy(corners[2], corners[2] + 3, c);
    float distance = 0.0f;
    if (!refineTriangleHit(a, b, c, o, d, weights, distance)) return;
  }
  float uv[2] = {0, 0};
  float position[4] = {0, 0, 0, 1};
  // r_hit is filled only after this last test, so a hit that has an object also has its triangle,
  // weights, coordinates and position.
  if (!getSurfaceData(*sub, triangle, weights, uv, position)) return;

  r_hit.object = SmartReference<SubMeshSceneObject>(sub);
  r_hit.triangle = int32_t(triangle);
  std::copy(weights, weights + 3, r_hit.barycentric);
  // The same triangle counted within the sub-mesh: with indexStart 300, mesh triangle 104 is
  // number 4 here.
  r_hit.subMeshTriangle = int32_t(triangle - sub->drawItem.currentRange.indexStart / 3);
  r_hit.uv[0] = wrapUnit(uv[0]);
  r_hit.uv[1] = wrapUnit(uv[1]);
  // Without an SRMerge in the material the texture coordinates are simply those of the mesh.
  r_hit.textureUV[0] = r_hit.uv[0];
  r_hit.textureUV[1] = r_hit.uv[1];
  if (MaterialResource* material = sub->drawItem.effectiveMaterial())
    if (auto* merge = dynamic_cast<SRMerge*>(material->getSubroutine(kMergeSlot).get())) {
      // The tiling works on the unwrapped coordinate, since wrapping first would change the
      // result. For 1.25 tiled 1.5 times, 1.875 wraps to 0.875, whereas 0.25 times 1.5 would give
      // 0.375.
      r_hit.textureUV[0] = wrapUnit(merge->tiling * merge->tileU * uv[0] + merge->offsetU);
      r_hit.textureUV[1] = wrapUnit(merge->tiling * merge->tileV * uv[1] + merge->offsetV);
    }
  std::copy(position, position + 4, r_hit.position);
}

// ---- Tool input ----

void ViewportScene::fillToolInput(ToolInput& r_input, float p_x, float p_y, float p_dx, float p_dy) {
  r_input = ToolInput();
  r_input.viewport = this;
  r_input.scene = viewportScene();
  r_input.showGuides = showGuides;
  const float pixelScale = resolution == 2 ? GUIDraw::getScale() : 1.0f;
  r_input.pixelScale = pixelScale;
  if (CameraSceneObject* camera = getCamera()) r_input.camera = camera->view;
  r_input.camera.holdProjectionRange();
  // Scaled first and cut to whole pixels afterwards, so a width of 100.5 at scale 2 gives 201 and
  // not 200.
  r_input.camera.width = uint32_t(std::max(0.0f, quad.width()) * pixelScale);
  r_input.camera.height = uint32_t(std::max(0.0f, quad.height()) * pixelScale);
  // As in buildRayView, the effective values replace the camera's own after the copy, so a tool
  // sees the same framing as the rays below.
  r_input.camera.fieldOfView = effectiveFieldOfView();
  r_input.camera.orthoHeight = effectiveOrthoSize();
  r_input.camera.resolutionScale = pixelScale;
  // The earlier pointer position is the current one minus the movement. Its rays are built with
  // the present camera, so the two rays differ by the pointer's motion alone.
  const float previousX = p_x - p_dx, previousY = p_y - p_dy;
  r_input.previousRayOrigin = toVector3(getViewRayOrigin(previousX, previousY));
  r_input.rayOrigin = toVector3(getViewRayOrigin(p_x, p_y));
  // Tools get each direction twice, without the lens shift and with it. The two agree when the
  // camera's barrel is 0.
  r_input.rayDirection = toVector3(getViewRayDirection(p_x, p_y, false));
  r_input.previousRayDirection = toVector3(getViewRayDirection(previousX, previousY, false));
  r_input.lensRayDirection = toVector3(getViewRayDirection(p_x, p_y, true));
  r_input.previousLensRayDirection = toVector3(getViewRayDirection(previousX, previousY, true));
  // The surface's two pen samples in its order: the earlier one, then the one of this event.
  r_input.pointerExtras[0] = inputSurface->previousPen;
  r_input.pointerExtras[1] = inputSurface->currentPen;
  // Left is 0 and middle is 1; any other value of the surface's button becomes 2.
  r_input.button = inputSurface->button == LEFT ? 0 : inputSurface->button == MIDDLE ? 1 : 2;
  float x = p_x, y = p_y;
  // The cursor is handed over in local coordinates, while the ray methods above took the root
  // ones.
  Control::toLocal(this, x, y);
  r_input.cursorX = x;
  r_input.cursorY = y;
  r_input.movementX = p_dx;
  r_input.movementY = p_dy;
  r_input.modifiers = inputSurface->modifiers;
}

void ViewportScene::makeToolInput(ToolInput& r_input) {
  fillToolInput(r_input, inputSurface->x, inputSurface->y, inputSurface->dx, inputSurface->dy);
}

// Without movement the earlier rays equal the current ones. The pens, the button and the modifiers
// still come from the input surface, not from the given point.
void ViewportScene::makeToolInputAt(ToolInput& r_input, float p_x, float p_y) {
  fillToolInput(r_input, p_x, p_y, 0.0f, 0.0f);
}

}  // namespace orvo
