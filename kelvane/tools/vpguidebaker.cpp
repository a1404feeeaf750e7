// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vpguidebaker.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintwindow.h"
#include "bake/bakersceneobject.h"
#include "core/bounds.h"
#include "core/log.h"
#include "core/matrix.h"
#include "cpr/mat.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gui/autowindow.h"
#include "gui/uiframe.h"
#include "mesh/meshnormals.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "scene/meshdrawrecord.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "tools/vptoolbaker.h"
#include "viewport/standardguides.h"

namespace orvo {

namespace {

// Draws the viewport overlays of the one selected bake target: the offset shell as fill and wire,
// the painted masks with the brush, and the skew lines. drawUI first brings cage normals and
// vertex layouts up to date and fills m_brushMatrix, which drawSubMesh reads later, so that
// preparation has to precede the passes. meshPass sets the uniforms shared by a pass and sends
// each sub-mesh to drawSubMesh. skewPass instead renders positions and offsets into two maps and
// then draws lines out of them. Shaders, textures and maps are made on first need and kept in
// members.
constexpr uint16_t kSkewMapSide = 256;
// One line (two vertices) per texel of the skew maps.
constexpr uint32_t kSkewVertexCount = 2u * kSkewMapSide * kSkewMapSide;

const float kOffsetColor0[3] = {0.9f, 0.1f, 0.1f};
const float kOffsetColor1[3] = {0.47f, 0.97f, 0.35f};
const float kWireColor0[3] = {0.2f, 0.03f, 0.03f};
const float kWireColor1[3] = {0.11f, 0.09f, 0.05f};
const float kWhite[3] = {1.0f, 1.0f, 1.0f};

// Visits p_object and its descendants depth first, children in order, each held while visited.
template <typename Visit>
void walk(SceneObject& r_object, const Visit& p_visit) {
  // The reference keeps the object alive even if the visitor detaches it from the tree. The child
  // list is copied after the visit, so changes made by the visitor are seen and later changes
  // cannot disturb the loop.
  SmartReference<SceneObject> keep(&r_object);
  p_visit(r_object);
  const std::vector<SmartReference<SceneObject>> children = r_object.getChildren();
  for (const SmartReference<SceneObject>& child : children)
    if (child) walk(*child, p_visit);
}

template <typename Visit>
void walkSubMeshes(SceneObject& r_root, const Visit& p_visit) {
  walk(r_root, [&](SceneObject& r_object) {
    if (r_object.getTypeCode() == fourCC("SMHO")) p_visit(static_cast<SubMeshSceneObject&>(r_object));
  });
}

// The sub-mesh's mesh object, or null (logged) when its parent is something else.
MeshSceneObject* meshOf(SubMeshSceneObject& r_subMesh) {
  SceneObject* parent = r_subMesh.getParent();
  if (!parent || parent->getTypeCode() != fourCC("MSHO")) {
    logWarning("SubMesh has somehow become the child of something other than a MeshObject");
    return nullptr;
  }
  return static_cast<MeshSceneObject*>(parent);
}

// Whether the sub-mesh lies under a cage object below the target.
bool underCage(const SceneObject& p_subMesh, const SceneObject& p_target) {
  // The climb stops at the target itself, so a cage object above the target does not count. With
  // an object outside the target it runs on to the root.
  for (const SceneObject* up = p_subMesh.getParent(); up && up != &p_target; up = up->getParent())
    if (up->getTypeCode() == fourCC("BKCO")) return true;
  return false;
}

// The search starts at the object itself, so a selected baker finds itself; a null object gives
// null.
BakerSceneObject* bakerAbove(SceneObject* p_object) {
  for (SceneObject* up = p_object; up; up = up->getParent())
    if (up->getTypeCode() == fourCC("BAKO")) return static_cast<BakerSceneObject*>(up);
  return nullptr;
}

// Several selected objects count the same as none, which keeps the guide away from multiple
// selections.
SceneObject* singleSelection(const Scene& p_scene) {
  return p_scene.selection.size() == 1 ? p_scene.selection.front().get() : nullptr;
}

BakerDestinationSceneObject* selectedTarget(const Scene& p_scene) {
  SceneObject* object = singleSelection(p_scene);
  if (!object || object->getTypeCode() != fourCC("BKDO")) return nullptr;
  return static_cast<BakerDestinationSceneObject*>(object);
}

bool paintingTarget(const BakerDestinationSceneObject& p_target) {
  return getBakerPaintWindow() && (p_target.isOffsetBeingEdited() || p_target.isSkewBeingEdited());
}

// Componentwise union. It also works from an inverted box: with a minimum of FLT_MAX and an other
// minimum of 2, std::min gives 2, so the first box grown in replaces the start values.
void grow(Bounds& r_box, const Bounds& p_other) {
  r_box.minimum = {std::min(r_box.minimum.x, p_other.minimum.x), std::min(r_box.minimum.y, p_other.minimum.y),
                   std::min(r_box.minimum.z, p_other.minimum.z)};
  r_box.maximum = {std::max(r_box.maximum.x, p_other.maximum.x), std::max(r_box.maximum.y, p_other.maximum.y),
                   std::max(r_box.maximum.z, p_other.maximum.z)};
}

// The mesh's vertex layout for the guide's programs: the cage layout (designator 7 the smoothed
// cage normals, or the normals again), made for p_shader when missing.
MeshBuffer* cageBuffer(MeshSceneObject& r_mesh, const cpr::Shader* p_shader) {
  // Null covers a mesh without a draw buffer, a missing mesh and a failed layout update; the
  // drawing passes skip the sub-mesh in each case.
  MeshBuffer* buffer = r_mesh.drawRecord.meshBuffer.get();
  if (!buffer || !r_mesh.mesh) return nullptr;
  if (!buffer->updateCageVertexLayout(r_mesh.mesh, p_shader)) return nullptr;
  return buffer;
}

void bindCageLayout(const MeshBuffer& p_buffer) {
  p_buffer.bind();
  cpr::Render::setVertexLayout(&p_buffer.cageVertexLayout());
}

}  // namespace

VPGuideBaker::VPGuideBaker() {
  // Premultiplied blending: the result is source + destination * (1 - alpha). A source of 0.3 with
  // alpha 0.5 over 0.4 gives 0.3 + 0.2 = 0.5, so the fragment colour has to carry its alpha
  // already.
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_ONE;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  m_cageBlend.create(blend);
  // Nothing is culled, so the far side of the shell is drawn too. The skew maps need this as well:
  // mirrored texture islands have reversed winding and would otherwise leave their texels empty.
  cpr::RasterStateDesc raster;
  raster.fillMode = cpr::FILL_SOLID;
  raster.cullMode = cpr::CULL_NONE;
  m_solidRaster.create(raster);
  m_uvRaster.create(raster);
  raster.fillMode = cpr::FILL_WIREFRAME;
  m_wireRaster.create(raster);
  // Nearer scene geometry hides the overlay, but the overlay writes no depth, so its own layers do
  // not block one another.
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 1;
  depth.depthTestFunc = cpr::COMPARE_LESS;
  depth.depthWrite = 0;
  depth.stencilTest = 0;
  m_noWriteDepth.create(depth);
}

VPGuideBaker::~VPGuideBaker() {
  // The output refers to both maps, so it goes before them.
  m_skewOutput.destroy();
  m_positionMap.destroy();
  m_offsetMap.destroy();
  m_cageBlend.destroy();
  m_solidRaster.destroy();
  m_wireRaster.destroy();
  m_uvRaster.destroy();
  m_noWriteDepth.destroy();
}

// Builds a world-to-brush matrix that turns the brush sphere into the unit sphere, with the
// translation in elements 12 to 14. For a centre x of 10 and a radius of 2 the scale is 0.5 and
// the translation -5, so a point at x = 12 lands on 6 - 5 = 1, the rim.
void VPGuideBaker::brushMatrix(const float p_center[3], float p_radius, float r_matrix[16]) {
  cpr::Mat::identity(r_matrix);
  // Written as a negated comparison so that NaN takes this branch along with zero and negative
  // radii.
  if (!(p_radius > 0.0f) || !std::isfinite(p_radius)) {
    // No brush: every point lands far outside the unit sphere.
    r_matrix[0] = r_matrix[5] = r_matrix[10] = 0.0f;
    r_matrix[12] = r_matrix[13] = r_matrix[14] = 1e20f;
    return;
  }
  // The inverse of "scale by the radius, then move the origin to the centre".
  const float s = 1.0f / p_radius;
  r_matrix[0] = r_matrix[5] = r_matrix[10] = s;
  for (int k = 0; k < 3; ++k) r_matrix[12 + k] = -p_center[k] * s;
}

// NaN needs its own test because std::clamp would pass it through: both of its comparisons are
// false. An opacity of 1.7 becomes 1.
float VPGuideBaker::shownCageOpacity(float p_opacity) {
  if (std::isnan(p_opacity)) return 0.5f;
  return std::clamp(p_opacity, 0.0f, 1.0f);
}

// With fewer than two texture sets the material is not looked at and the answer is 0, even for an
// empty list, so callers must still compare the index with the size. With more sets, -1 means no
// material or no match.
int VPGuideBaker::entryIndex(const BakerDestinationSceneObject& p_target, const SubMeshSceneObject& p_subMesh) {
  if (p_target.textureSets.size() < 2) return 0;
  const MaterialResource* material = p_subMesh.getMaterial().get();
  for (size_t i = 0; i < p_target.textureSets.size(); ++i)
    if (material && p_target.textureSets[i].material.get() == material) return int(i);
  return -1;
}

// A load that gives null leaves the cache empty, so the next call tries again.
TextureResource* VPGuideBaker::texture(SmartReference<TextureResource>& r_cache, const char* p_path) {
  if (!r_cache) r_cache = getTextureResource(p_path, cpr::TextureDesc(), 0, true);
  return r_cache.get();
}

// The paths matter only while the cache is empty; later calls just wait on the shader already
// held.
bool VPGuideBaker::ready(SmartReference<ShaderResource>& r_shader, const char* p_vertex, const char* p_fragment) {
  if (!r_shader) r_shader = getShaderResource(p_vertex, p_fragment);
  return r_shader && r_shader->waitForShader();
}

// True for the same target states in which drawUI runs a drawing pass, since those passes test
// against scene depth. A new overlay condition has to be added in both places.
bool VPGuideBaker::needsDepthPass(const VPDrawRecord& p_view) {
  if (!p_view.scene) return false;
  const BakerDestinationSceneObject* target = selectedTarget(*p_view.scene);
  return target && (target->showOffset || target->showSkew || paintingTarget(*target));
}

void VPGuideBaker::drawUI(const VPDrawRecord& p_view) {
  // Cleared ahead of the early returns, so a call that draws nothing reports zeros and not the
  // counts of the call before.
  lastCounts = Counts();
  if (!p_view.scene) return;
  Scene& scene = *p_view.scene;
  // 1.
  if (scene.selection.empty() && isBakerPaintWindowVisible()) UIFrame::hideWindow("bakepainter");
  // 2. The baker above the one selected object: its texture-set panel and its target groups.
  SceneObject* selected = singleSelection(scene);
  if (!selected) return;
  // Held because the panel hook and the synchronising calls below run outside code while this
  // pointer is still in use.
  SmartReference<SceneObject> keepSelected(selected);
  if (BakerSceneObject* baker = bakerAbove(selected)) {
    SmartReference<SceneObject> keepBaker(baker);
    // The order of the tests matters: the sets are synchronised only when the baker uses several
    // and has a panel, and the panel is rebuilt only when that call returns true. Synchronising
    // does not depend on a hook being installed.
    if (baker->multipleTextureSets && baker->textureSetsPanel && baker->syncTextureSets() &&
        bakerPanelHooks().buildTextureSetsPanel)
      bakerPanelHooks().buildTextureSetsPanel(*baker, *baker->textureSetsPanel);
    // Every target group below the baker is synchronised, not just the selected one.
    walk(*baker, [](SceneObject& r_object) {
      if (r_object.getTypeCode() == fourCC("BKDO")) static_cast<BakerDestinationSceneObject&>(r_object).syncTextureSets();
    });
  }
  // 3.
  BakerDestinationSceneObject* target = selectedTarget(scene);
  if (!target) return;
  // A target can stand without a baker above it; smoothing is then on.
  const BakerSceneObject* baker = bakerAbove(target);
  const bool smoothCage = baker ? baker->smoothCage : true;
  // 4. Every sub-mesh's mesh with (or without) its smoothed cage normals and a layout for the
  // guide's programs.
  if (!ready(m_meshVisShader, "data/shader/ui/bakeMeshVis.vert", "data/shader/ui/bakeMeshVis.frag")) return;
  walkSubMeshes(*target, [&](SubMeshSceneObject& r_subMesh) {
    MeshSceneObject* mesh = meshOf(r_subMesh);
    if (!mesh || !mesh->mesh) return;
    // An attribute with fewer than three components counts as missing and is computed anew.
    // Present normals are reused, so switching smoothing off has to clear them or the layout would
    // go on using them.
    const bool has = mesh->mesh->components(MESH_ATTR_CAGE_NORMAL) >= 3 && mesh->mesh->attribute(MESH_ATTR_CAGE_NORMAL);
    if (smoothCage && !has) computeSmoothCageNormals(mesh->mesh);
    if (!smoothCage && has) mesh->mesh->clearVertexAttribute(MESH_ATTR_CAGE_NORMAL);
    // Comes after the normals were added or cleared, so the layout matches the attributes. A
    // failure needs no handling here because drawSubMesh and skewPass ask for the buffer again.
    cageBuffer(*mesh, &m_meshVisShader->shader());
  });
  brushMatrix(VPToolBaker::brushCenter, VPToolBaker::brushRadius, m_brushMatrix);
  // 5. The painted masks and the brush while the map editor paints this group.
  if (paintingTarget(*target)) {
    cpr::Render::pushBlendState(&m_cageBlend);
    cpr::Render::pushRasterState(&m_solidRaster);
    cpr::Render::pushDepthStencilState(&m_noWriteDepth);
    MeshPass pass;
    // Setting the brush is what makes this a paint pass: meshPass then sends the marker and the
    // window's brush mode instead of -1.
    pass.brush = target->paintCursor;
    meshPass(*target, pass, lastCounts.paint);
    cpr::Render::popDepthStencilState();
    cpr::Render::popRasterState();
    cpr::Render::popBlendState();
  }
  // 6.
  if (!target->showOffset && !target->showSkew) return;
  // 7.
  if (target->showSkew) {
    // Looked up once for all sub-meshes. A cage makes skewPass trace with a zero offset range.
    const bool customCage = bool(target->findCage());
    walkSubMeshes(*target, [&](SubMeshSceneObject& r_subMesh) { skewPass(*target, r_subMesh, customCage); });
  }
  // 8.
  if (target->showOffset) {
    float range[2];
    target->effectiveOffsets(range[0], range[1]);
    const float opacity = shownCageOpacity(target->cageOpacity);
    cpr::Render::pushBlendState(&m_cageBlend);
    cpr::Render::pushRasterState(&m_solidRaster);
    cpr::Render::pushDepthStencilState(&m_noWriteDepth);
    MeshPass solid;
    solid.offsets[0] = range[0];
    solid.offsets[1] = range[1];
    solid.color0 = kOffsetColor0;
    solid.color1 = kOffsetColor1;
    solid.alpha = solidCageAlpha(opacity);
    meshPass(*target, solid, lastCounts.solid);
    // The depth state is popped before the wire pass, so the wires are drawn under the caller's
    // depth state and only the fill uses the one without writes.
    cpr::Render::popDepthStencilState();
    cpr::Render::popRasterState();
    cpr::Render::pushRasterState(&m_wireRaster);
    // Copied from the fill so that both use the same offsets and the wires lie on the filled
    // shell; only colours and alpha change.
    MeshPass wire = solid;
    wire.color0 = kWireColor0;
    wire.color1 = kWireColor1;
    wire.alpha = opacity;
    meshPass(*target, wire, lastCounts.wire);
    cpr::Render::popRasterState();
    cpr::Render::popBlendState();
  }
}

// Without a cage the target's own sub-meshes are drawn with the pass's offsets and alpha. With one
// they are drawn with zero offsets and zero alpha, and the cage's sub-meshes follow with the
// pass's alpha, still at zero offset because the cage is already the shell. r_count rises only for
// sub-meshes that were really drawn.
void VPGuideBaker::meshPass(BakerDestinationSceneObject& r_target, const MeshPass& p_pass, uint32_t& r_count) {
  // 1.
  SmartReference<SceneObject> cage = r_target.findCage();
  if (!ready(m_meshVisShader, "data/shader/ui/bakeMeshVis.vert", "data/shader/ui/bakeMeshVis.frag")) return;
  cpr::Render::setShader(&m_meshVisShader->shader());
  // 2.
  cpr::Render::setVec3Array("uColor0", p_pass.color0 ? p_pass.color0 : kWhite, 1);
  cpr::Render::setVec3Array("uColor1", p_pass.color1 ? p_pass.color1 : kWhite, 1);
  const float noBrush[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  cpr::Render::setVec4Array("uBrushMarker", p_pass.brush ? p_pass.brush : noBrush, 1);
  const BakerPaintWindow* window = getBakerPaintWindow();
  // -1 means no painting. A brush without a paint window falls back to mode 0.
  cpr::Render::setInt("uPaintMode", p_pass.brush ? (window ? window->getViewportBrushMode() : 0) : -1);
  // 4.
  const uint32_t mode = cpr::Mat::getMode();
  // drawSubMesh overwrites the current model matrix for each sub-mesh, so it is pushed here. The
  // mode is set to MODEL again before the pop so that the pop hits the same stack.
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::push();
  const float none[2] = {0.0f, 0.0f};
  cpr::Render::setVec2Array("uBakeOffset", cage ? none : p_pass.offsets, 1);
  cpr::Render::setFloat("uAlpha", cage ? 0.0f : p_pass.alpha);
  walkSubMeshes(r_target, [&](SubMeshSceneObject& r_subMesh) {
    if (drawSubMesh(r_target, r_subMesh, false, bool(cage))) ++r_count;
  });
  // 5.
  if (cage) {
    cpr::Render::setVec2Array("uBakeOffset", none, 1);
    cpr::Render::setFloat("uAlpha", p_pass.alpha);
    walkSubMeshes(*cage, [&](SubMeshSceneObject& r_subMesh) {
      if (drawSubMesh(r_target, r_subMesh, true, true)) ++r_count;
    });
  }
  // 6.
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
}

// Draws one sub-mesh with the uniforms meshPass has set and returns whether a draw was issued. The
// walk over the target also reaches the cage's sub-meshes; the first pass skips them, or they
// would be drawn twice.
bool VPGuideBaker::drawSubMesh(BakerDestinationSceneObject& r_target, SubMeshSceneObject& r_subMesh, bool p_cagePass,
                               bool p_hasCage) {
  // 1.
  MeshSceneObject* mesh = meshOf(r_subMesh);
  if (!mesh) return false;
  // 2.
  if (p_hasCage && !p_cagePass && underCage(r_subMesh, r_target)) return false;
  MeshBuffer* buffer = cageBuffer(*mesh, &m_meshVisShader->shader());
  if (!buffer) return false;
  // 3.-4.
  const int entry = entryIndex(r_target, r_subMesh);
  // Held in references until the draw is issued, since only raw texture pointers are handed to the
  // renderer.
  SmartReference<TextureResource> offsetMask, directionMask;
  if (entry >= 0 && size_t(entry) < r_target.textureSets.size()) {
    offsetMask = r_target.getOffsetTexture(uint32_t(entry));
    directionMask = r_target.getSkewTexture(uint32_t(entry));
  }
  TextureResource* gray = texture(m_grayTexture, "data/texture/gray.tga");
  // With a cage the painted offset mask is left out in favour of the black texture, because the
  // cage gives the distance. The direction mask still applies.
  TextureResource* offsetTexture = p_hasCage ? texture(m_blackTexture, "data/texture/black.tga")
                                             : (offsetMask ? offsetMask.get() : gray);
  TextureResource* directionTexture = directionMask ? directionMask.get() : gray;
  cpr::Render::setTexture("tOffsetMask", offsetTexture ? &offsetTexture->texture() : nullptr);
  cpr::Render::setTexture("tOffsetMask2", directionTexture ? &directionTexture->texture() : nullptr);
  // 5.
  const float* world = mesh->drawRecord.world.m;
  // Loaded before the uniforms because getModelInverseTranspose is derived from the current model
  // matrix.
  cpr::Mat::load(world);
  cpr::Render::setMatrix("uModelMatrix", world);
  cpr::Render::setMatrix("uModelMatrixInvTrans", cpr::Mat::getModelInverseTranspose());
  cpr::Render::setMatrix("uViewProjectionMatrix", cpr::Mat::getViewProjection());
  // 6. Object space into brush space.
  float brush[16];
  // For the target's own meshes the world matrix applies first and the brush matrix second, taking
  // a vertex from object space to brush space in one multiplication.
  if (p_cagePass) cpr::Mat::identity(brush);
  else cpr::Mat::multiplyUnaligned(m_brushMatrix, world, brush);
  cpr::Render::setMatrix("uModelBrushMatrix", brush);
  // 7.
  bindCageLayout(*buffer);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  // The buffer holds the whole mesh, so the draw is limited to this sub-mesh's index range.
  const SubMeshRange& range = r_subMesh.drawItem.currentRange;
  cpr::Render::drawIndexedFrom(range.indexCount, range.indexStart);
  return true;
}

bool VPGuideBaker::makeSkewMaps() {
  // Made once and kept. A failure is remembered too, so later calls return at once without
  // allocating or logging again.
  if (m_skewOutput.valid()) return true;
  if (m_skewMapsFailed) return false;
  cpr::TextureDesc desc;
  desc.width = desc.height = kSkewMapSide;
  desc.renderTarget = 1;
  // Each texel is a separate sample; filtering would blend positions of neighbouring texels into
  // points that lie off the surface.
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_POINT;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  // Positions need full floats: near 1000 a half float moves in steps of 0.5, which would shift
  // the line starts visibly. The offsets make do with half floats.
  desc.format = cpr::RGBA_FLOAT32;
  bool ok = m_positionMap.createWithData(desc, nullptr);
  desc.format = cpr::RGBA_FLOAT16;
  ok = ok && m_offsetMap.createWithData(desc, nullptr);
  cpr::OutputDesc output;
  output.render[0].texture = &m_positionMap;
  output.render[1].texture = &m_offsetMap;
  ok = ok && m_skewOutput.create(output);
  if (!ok) {
    // Reported once: the skew display stays off for the run.
    logError("VPGuideBaker: the skew maps could not be made");
    m_skewMapsFailed = true;
    m_skewOutput.destroy();
    m_positionMap.destroy();
    m_offsetMap.destroy();
  }
  return ok;
}

// Works in two stages: the sub-mesh is rendered flat in texture space, writing a position and an
// offset per texel, and then one line per texel is drawn in the viewport. All early returns come
// before the first state change, so none of them leaves the output switched.
void VPGuideBaker::skewPass(BakerDestinationSceneObject& r_target, SubMeshSceneObject& r_subMesh, bool p_hasCustomCage) {
  // 1.
  if (underCage(r_subMesh, r_target)) return;
  MeshSceneObject* mesh = meshOf(r_subMesh);
  if (!mesh || !makeSkewMaps()) return;
  if (!ready(m_cageVisShader, "data/shader/ui/bakeCageVis.vert", "data/shader/ui/bakeCageVis.frag") ||
      !ready(m_skewVisShader, "data/shader/ui/bakeSkewVis.vert", "data/shader/ui/bakeSkewVis.frag"))
    return;
  // m_meshVisShader is used without a ready() check, so this may run only after drawUI has passed
  // its own check of that shader.
  MeshBuffer* buffer = cageBuffer(*mesh, &m_meshVisShader->shader());
  if (!buffer) return;
  // 2.
  cpr::Render::pushRasterState(&m_uvRaster);
  // Output, layer, viewport and scissor have no push and pop here, so they are saved by hand and
  // put back after the first stage.
  cpr::Output* savedOutput = cpr::Render::getOutput();
  const int64_t savedLayer = cpr::Render::getOutputLayer();
  const cpr::Rect savedViewport = cpr::Render::getViewport();
  const cpr::Rect savedScissor = cpr::Render::getScissor();
  cpr::Render::setOutput(&m_skewOutput);
  cpr::Render::setViewport({0, 0, kSkewMapSide, kSkewMapSide});
  cpr::Render::setScissor({0, 0, kSkewMapSide, kSkewMapSide});
  // 3. The GPU library flips its viewport, so texture space runs up on every platform.
  cpr::Render::setShader(&m_cageVisShader->shader());
  // Scale 2 and bias -1 take texture coordinates from 0..1 to clip space -1..1; 0.25 becomes 0.5 -
  // 1 = -0.5.
  const float scaleBias[4] = {2.0f, 2.0f, -1.0f, -1.0f};
  cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
  float range[2] = {0.0f, 0.0f};
  if (!p_hasCustomCage) r_target.effectiveOffsets(range[0], range[1]);
  cpr::Render::setVec2Array("uTraceOffsetRange", range, 1);
  // The maps are shared by all sub-meshes, so without the clear, texels left from the previous one
  // would produce its lines again.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0.0f, 0.0f,
                     0.0f, 0.0f, 1.0f, 0);
  // 4.
  const int entry = entryIndex(r_target, r_subMesh);
  SmartReference<TextureResource> offsetMask, directionMask;
  if (entry >= 0 && size_t(entry) < r_target.textureSets.size()) {
    offsetMask = r_target.getOffsetTexture(uint32_t(entry));
    directionMask = r_target.getSkewTexture(uint32_t(entry));
  }
  TextureResource* white = texture(m_whiteTexture, "data/texture/white.tga");
  const matrix& world = mesh->drawRecord.world;
  matrix inverseTranspose = world;
  // A world matrix without an inverse, such as one with a zero scale, falls back to the identity.
  // The inverse transpose keeps normals perpendicular under uneven scale: a scale of 2 along x
  // becomes 0.5.
  if (!invertAffineMatrix(inverseTranspose)) inverseTranspose = matrix::identity();
  cpr::Mat::transpose(inverseTranspose.m, inverseTranspose.m);
  cpr::Render::setMatrix("uModelMatrix", world.m);
  cpr::Render::setMatrix("uModelMatrixInvTrans", inverseTranspose.m);
  const TextureResource* offsetTexture = offsetMask ? offsetMask.get() : white;
  const TextureResource* directionTexture = directionMask ? directionMask.get() : white;
  cpr::Render::setTexture("tTraceOffsetMask", offsetTexture ? &offsetTexture->texture() : nullptr);
  cpr::Render::setTexture("tTraceDirectionMask", directionTexture ? &directionTexture->texture() : nullptr);
  cpr::Render::setInt("uUsingCustomCage", 0);
  cpr::Render::setFloat("uCustomOffsetBias", 1.0f);
  cpr::Render::setTexture("tCustomOffset", white ? &white->texture() : nullptr);
  // 5.
  bindCageLayout(*buffer);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  const SubMeshRange& range2 = r_subMesh.drawItem.currentRange;
  cpr::Render::drawIndexedFrom(range2.indexCount, range2.indexStart);
  // 6.
  cpr::Render::popRasterState();
  // The maps have to stop being the render target before the second stage can sample them.
  cpr::Render::setOutput(savedOutput, savedLayer);
  cpr::Render::setViewport(savedViewport);
  cpr::Render::setScissor(savedScissor);
  // 7. One line per texel, fetched by vertex index.
  cpr::Render::pushBlendState(&m_cageBlend);
  cpr::Render::setShader(&m_skewVisShader->shader());
  // No model matrix is sent, because the first stage already applied it to the stored positions.
  cpr::Render::setMatrix("uViewProjection", cpr::Mat::getViewProjection());
  Bounds box;
  box.minimum = {FLT_MAX, FLT_MAX, FLT_MAX};
  box.maximum = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  walk(r_target, [&](SceneObject& r_object) {
    Bounds own;
    if (r_object.getBounds(own)) grow(box, own);
  });
  float extent = 0.0f;
  // The box starts inverted, so this fails when no object under the target gave bounds, and the
  // extent stays 0.
  if (box.maximum.x >= box.minimum.x)
    extent = std::max({box.maximum.x - box.minimum.x, box.maximum.y - box.minimum.y, box.maximum.z - box.minimum.z});
  // Lines scale with the target: 1 percent of its longest side, so 200 units give a length of 2.
  // Without an extent the length is 1.
  cpr::Render::setFloat("uOffsetLength", extent > 0.0f ? 0.01f * extent : 1.0f);
  cpr::Render::setTexture("tOffsets", &m_offsetMap);
  cpr::Render::setTexture("tPositions", &m_positionMap);
  // The vertices carry no attributes, so no layout is set.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_LINES);
  // 2 * 256 * 256 = 131072 vertices, or 65536 lines, however little of the maps the sub-mesh
  // covers.
  cpr::Render::draw(kSkewVertexCount);
  // The primitive type is not on a stack, so it is put back to triangles by hand for later draws.
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::popBlendState();
  ++lastCounts.skew;
}

// Until this has run, the maker is not registered. Each call of the maker allocates a new guide
// and keeps no pointer to it, so the caller has to take ownership.
void installBakerGuide() {
  setBakerGuideMaker([]() -> VPGuide* { return new VPGuideBaker(); });
}

}  // namespace orvo
