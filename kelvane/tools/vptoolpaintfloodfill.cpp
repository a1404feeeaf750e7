// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintfloodfill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "layers/layerrenderpass.h"
#include "core/actionnames.h"
#include "core/log.h"
#include "core/matrix.h"
#include "core/preferences.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gui/input.h"
#include "mesh/meshbuffer.h"
#include "paint/surfacesample.h"
#include "paint/uvseamsmap.h"
#include "scene/meshdrawrecord.h"
#include "scene/submeshsceneobject.h"
#include "tools/paintpassscope.h"
#include "tools/paintpassshared.h"
#include "layerui/filleditor.h"
#include "layerui/layerrowmenu.h"
#include "tools/painttooltarget.h"
#include "tools/scanlinefloodfill.h"
#include "tools/stencilpasses.h"
#include "viewport/canvasoverlaycontext.h"
#include "viewport/canvastoolinput.h"
#include "viewport/toolinput.h"
#include "viewport/viewport.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

// Handlers test these bits with &, so combined modifiers still match. Ctrl makes the tolerance
// drag ten times finer, and Alt keeps a press, drag or release from acting on the fill.
constexpr uint32_t kShift = 1, kCtrl = 2, kAlt = 4;
// The paint effect's tool slot the flood fill works in.
constexpr int32_t kFillSlot = 2;

// Generator state shared by all flood-fill tools. reapplyFloodFill advances it once per run, so
// successive previews get different dither seeds.
uint32_t s_ditherState = 0;

// Factory handed to toolTypeSettings. The object it makes has to be a FloodFillSettings, because
// settings() casts to that type without a check.
std::unique_ptr<VPToolTypeSettings> makeSettings() { return std::make_unique<FloodFillSettings>(); }

// One byte per texel, with point filtering so that mask values are never blended with their
// neighbours. Width and height are narrowed to 16 bits, so neither may exceed 65535. Callers
// needing another format or linear filtering change the returned description before creating the
// texture.
cpr::TextureDesc byteTextureDesc(uint32_t p_width, uint32_t p_height, bool p_renderTarget) {
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = cpr::R8;
  desc.renderTarget = p_renderTarget ? 1 : 0;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  return desc;
}

// The rows of a read-back (bottom-up) in the texture's own order where targets are stored top
// row first.
void toTextureRows(uint8_t* r_bytes, uint32_t p_rowBytes, uint32_t p_height) {
  // Where no flip is needed the bytes stay as they are. Otherwise rows are swapped in place
  // through one spare row. With a height of 5, rows 0 and 4 and rows 1 and 3 change places, and
  // the middle row 2 stays put.
  if (!cpr::Render::getPlatformInfo().flipVertical) return;
  std::vector<uint8_t> row(p_rowBytes);
  for (uint32_t y = 0; y < p_height / 2; ++y) {
    uint8_t* a = r_bytes + size_t(y) * p_rowBytes;
    uint8_t* b = r_bytes + size_t(p_height - 1 - y) * p_rowBytes;
    std::memcpy(row.data(), a, p_rowBytes);
    std::memcpy(a, b, p_rowBytes);
    std::memcpy(b, row.data(), p_rowBytes);
  }
}

// Negates a vertical factor on platforms that store targets top row first, so the passes drawn
// here share one flip rule.
float scaleBiasY(float p_value) { return cpr::Render::getPlatformInfo().flipVertical ? -p_value : p_value; }

}  // namespace

VPToolPaintFloodFill::VPToolPaintFloodFill() {
  bindTypeSettings();
}

namespace {

// The flood-fill tool that is current, for a reset of the layer's tools from its row menu.
VPToolPaintFloodFill*& currentFloodFillTool() {
  // Null while no flood-fill tool is current. The function returns a reference, so callers assign
  // through it as well as read it.
  static VPToolPaintFloodFill* tool = nullptr;
  return tool;
}

}  // namespace

VPToolPaintFloodFill::~VPToolPaintFloodFill() {
  // Clears the pointer only when it names this object, so destroying an old tool doesn't
  // unregister another one that has since become current.
  if (currentFloodFillTool() == this) currentFloodFillTool() = nullptr;
}

// Settings are looked up by type code and kept as a plain pointer; this tool doesn't own them.
void VPToolPaintFloodFill::bindTypeSettings() { typeSettings = toolTypeSettings(getTypeCode(), makeSettings); }

FloodFillSettings& VPToolPaintFloodFill::settings() {
  if (!typeSettings) bindTypeSettings();
  return *static_cast<FloodFillSettings*>(typeSettings);
}

// Both directions first drop the held-Z and armed-toggle state, so a key held during a tool switch
// can't act later. On activation the slot is selected before the stencil is read from it.
void VPToolPaintFloodFill::setActive(bool p_on) {
  stencilAdjust = 0;
  toggleArmed = 0;
  VPToolPaintBase::setActive(p_on);
  if (p_on) {
    pushArrowCursor();
    useSelectedLayerSlot(kFillSlot);
    loadStencilFromBrush();
    // A reset of the layer's tools while this tool is current gives it the fill slot and its
    // stencil from the layer again, as at activation.
    currentFloodFillTool() = this;
    // The lambda captures nothing and asks for the current tool when it is called. It can
    // therefore stay installed after deactivation or destruction, when it finds null and does
    // nothing.
    layerRowMenuHooks().rereadFloodFillTool = []() {
      if (VPToolPaintFloodFill* tool = currentFloodFillTool()) {
        useSelectedLayerSlot(kFillSlot);
        tool->loadStencilFromBrush();
      }
    };
  } else {
    popArrowCursor();
    fillInProgress = 0;
    if (currentFloodFillTool() == this) currentFloodFillTool() = nullptr;
  }
  // Cleared in both directions, since a flag left over from an earlier gesture would make the next
  // press be ignored.
  gestureFinished = false;
}

// Ends a running fill before the mouse button comes up, and returns false when there is none.
bool VPToolPaintFloodFill::finishGesture() {
  if (!fillInProgress) return false;
  commitFloodFill();
  fillInProgress = 0;
  // The button may still be down here. The flag makes later drags return early and lets the
  // release of button 0 clear it without committing a second time.
  gestureFinished = true;
  setPendingActionNameIfNone("Flood Fill");
  return true;
}

// Stores the surface directions at the reference point with unit length; floodFillFilter passes
// the normal on to the shader.
void VPToolPaintFloodFill::setReferenceFrame(const float* p_normal, const float* p_tangent,
                                             const float* p_bitangent) {
  const float* from[3] = {p_normal, p_tangent, p_bitangent};
  float* to[3] = {referenceNormal, referenceTangent, referenceBitangent};
  for (int i = 0; i < 3; ++i) {
    const float length = std::sqrt(from[i][0] * from[i][0] + from[i][1] * from[i][1] + from[i][2] * from[i][2]);
    // A vector such as (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A zero vector is copied
    // unchanged, which avoids a division by zero.
    for (int k = 0; k < 3; ++k) to[i][k] = length > 0.0f ? from[i][k] / length : from[i][k];
    to[i][3] = 0.0f;
  }
  frameValid = 1;
}

// Takes the tool's working stencil from the fill slot. With no active project the previous copy
// stays, and the panel is refreshed either way.
void VPToolPaintFloodFill::loadStencilFromBrush() {
  if (PaintToolTarget* project = PaintToolTarget::active()) stencilCopy = project->toolSlot(2).brush.stencil;
  if (stencilPanel) stencilPanel->refresh();
}

// Has to follow each edit of stencilCopy, because floodFillCombine reads the stencil from the slot
// and not from the tool. The scales are limited in the working copy first, so panel, overlay and
// slot hold the same values.
void VPToolPaintFloodFill::pushStencilToBrush() {
  stencilCopy.scaleU = std::clamp(stencilCopy.scaleU, 0.01f, 100.0f);
  stencilCopy.scaleV = std::clamp(stencilCopy.scaleV, 0.01f, 100.0f);
  if (PaintToolTarget* project = PaintToolTarget::active()) project->toolSlot(2).brush.stencil = stencilCopy;
}

void VPToolPaintFloodFill::dragAdjustValue(float p_dx, float p_dy, float& r_value, float p_minimum, float p_maximum) {
  // Horizontal and vertical movement add up, and 240 units cross the whole range. For a range of 0
  // to 1, a movement of (10, 14) gives 24 / 240 = 0.1.
  const float amount = (std::fabs(p_dx) + std::fabs(p_dy)) / 240.0f * (p_maximum - p_minimum);
  if (amount == 0.0f) return;
  // Rightward movement raises the value when it is at least half as large as the vertical part;
  // upward movement (negative dy) raises it by itself. So (10, 15) raises, since 10 >= 7.5, while
  // (5, 15) lowers.
  const bool up = (std::fabs(p_dx) >= std::fabs(p_dy) / 2.0f && p_dx > 0.0f) || p_dy < 0.0f;
  r_value = std::clamp(r_value + (up ? amount : -amount), p_minimum, p_maximum);
}

void VPToolPaintFloodFill::handleShortcuts(const Input& p_input) {
  PaintToolTarget* project = PaintToolTarget::active();
  // Without a paintable project this returns before the base class, so its shortcuts don't run
  // either.
  if (!validTarget(project)) return;
  if (handleStencilToggle(p_input, stencilCopy)) {
    // The toggle changed only the working copy; this makes it reach the slot.
    pushStencilToBrush();
    if (stencilPanel) stencilPanel->refresh();
  }
  VPToolPaintBase::handleShortcuts(p_input);
}

void VPToolPaintFloodFill::drawSceneUI(const SceneRenderOptions&) {
  // Uses the viewport being drawn, not the hovered one, so the outline isn't limited to the
  // viewport under the cursor.
  if (validTarget(PaintToolTarget::active())) drawSelectionOutline(viewportLink().drawingViewport);
}

void VPToolPaintFloodFill::drawSceneOverlay(const SceneRenderOptions&) {
  drawFillStencilOverlay(viewportLink().drawingViewport);
}

void VPToolPaintFloodFill::drawCanvasOverlay(const CanvasOverlayContext& p_context) {
  drawFillStencilOverlay(p_context.viewport);
}

void VPToolPaintFloodFill::drawFillStencilOverlay(Viewport* p_viewport) {
  // The scene and canvas overlays both end here. Limiting them to the hovered viewport keeps the
  // stencil from appearing in several views at once.
  if (!p_viewport || p_viewport != viewportLink().hoveredViewport || !validTarget(PaintToolTarget::active())) return;
  // A running fill counts as painting, which is what lets Hide When Painting remove the overlay
  // during a tolerance drag.
  drawStencilUnlessPainting(p_viewport, stencilCopy, fillInProgress != 0);
}

void VPToolPaintFloodFill::mouseMove(const ToolInput&) { Viewport::refreshHoveredCursor(); }

bool VPToolPaintFloodFill::mouseDown(const ToolInput& p_input) {
  // The gesture was already ended by finishGesture, so a press arriving before button 0 is
  // released must not start a new fill.
  if (gestureFinished) return true;
  if (stencilAdjust) {
    // With Z held, the press prepares a stencil drag instead of a fill, and the accumulated angle
    // starts from the present rotation.
    accumulatedStencilAngle = stencilCopy.rotation;
    return true;
  }
  if (p_input.button != 0 || (p_input.modifiers & kAlt)) return false;
  if (p_input.viewport && p_input.viewport->typeCode() == controlCode("VPSC")) {
    // Projection times view is saved at the press and reused by each preview of the drag, so the
    // stencil is projected from the view in which the fill began.
    const matrix vp = multiplyMatrix(p_input.viewport->getProjectionMatrix(), p_input.viewport->getViewMatrix());
    std::memcpy(viewProjectionAtPress, vp.m, sizeof(viewProjectionAtPress));
  }
  // These flags have to be set before refreshSourceCopy, because the filter reads scenePress to
  // decide whether samples are culled by surface direction, and the stencil pass reads mode2D.
  mode2D = 0;
  scenePress = 1;
  frameValid = 0;
  fillInProgress = 1;
  // The surface under the cursor gives the reference texel and frame; a press beside the
  // project's meshes keeps the previous reference UV.
  ViewportPickHit hit;
  PaintToolTarget::SurfaceSample sample;
  // The active project is used without a null check in the second condition because the pick
  // succeeds only on an object of that project. A failed pick skips the sampling.
  if (p_input.viewport && pickSurfaceAtPoint(p_input.viewport, p_input.cursorX, p_input.cursorY, hit, 1) &&
      PaintToolTarget::active()->sampleSurface(hit, sample)) {
    for (int k = 0; k < 2; ++k) referenceUV[k] = wrapTextureCoordinate(sample.uv[k]);
    setReferenceFrame(sample.normal, sample.tangent, sample.bitangent);
  }
  if (PaintToolTarget* project = PaintToolTarget::active()) {
    project->useSlot(kFillSlot);
    // The similarity image depends on the reference UV and frame, so it is built after both are
    // known and once per press. The fill on top of it is then run here and again for each drag
    // step.
    refreshSourceCopy(project->activeChannelForSelection());
    reapplyFloodFill();
  }
  return true;
}

void VPToolPaintFloodFill::mouseDrag(const ToolInput& p_input) {
  dragTolerance(p_input.movementX, p_input.movementY, p_input.button, p_input.modifiers, p_input.viewport);
}

// Scene and canvas drags share this path. A stencil adjustment takes the movement first, but
// adjustStencil declines while a fill is in progress, so the tolerance gets it instead.
void VPToolPaintFloodFill::dragTolerance(float p_dx, float p_dy, int32_t p_button, uint32_t p_modifiers,
                                         Viewport* p_viewport) {
  if (gestureFinished) return;
  // A drag without a viewport passes a height of 0.
  const float height = p_viewport ? p_viewport->getQuad().height() : 0.0f;
  if (adjustStencil(p_dx, p_dy, p_button, p_modifiers, height, fillInProgress != 0, stencilCopy)) {
    pushStencilToBrush();
    if (stencilPanel) stencilPanel->refresh();
    return;
  }
  if (p_button != 0 || (p_modifiers & kAlt)) return;
  // Moving 240 units straight right adds 240 * 0.1 / 240 = 0.1 to the tolerance, or 0.01 with Ctrl
  // held.
  const float scale = (p_modifiers & kCtrl) ? 0.01f : 0.1f;
  // GUI movement runs y up; the drag rule reads screen pixels (y down).
  dragAdjustValue(p_dx * scale, -p_dy * scale, settings().tolerance, 0.0f, 1.0f);
  // Tolerance doesn't affect the similarity image, so only the fill and the composite are redone,
  // without another read-back from the GPU.
  reapplyFloodFill();
}

void VPToolPaintFloodFill::mouseUp(const ToolInput& p_input) {
  if (gestureFinished) {
    // Stays set until button 0 is released; releases of other buttons in between leave the gesture
    // marked as finished.
    gestureFinished = p_input.button != 0;
    return;
  }
  if (p_input.button == 0 && !(p_input.modifiers & kAlt)) commitFloodFill();
  fillInProgress = 0;
  setPendingActionNameIfNone("Flood Fill");
}

bool VPToolPaintFloodFill::canvasMouseDown(const CanvasToolInput& p_input) {
  if (gestureFinished) return true;
  if (stencilAdjust) {
    accumulatedStencilAngle = stencilCopy.rotation;
    return true;
  }
  // Unlike the scene version, this returns true for presses that don't start a fill.
  if (p_input.button != 0 || (p_input.modifiers & kAlt)) return true;
  if (p_input.viewport && p_input.viewport->typeCode() == ViewportCanvas::kTypeCode)
    static_cast<ViewportCanvas*>(p_input.viewport)->surface().getCanvasToClipMatrix(viewProjectionAtPress);
  mode2D = 1;
  // Marks the press as a canvas one, which turns off culling by surface direction unless the
  // normal map is used for culling.
  scenePress = 0;
  frameValid = 0;
  fillInProgress = 1;
  // The canvas already supplies texture coordinates, so no surface pick is needed.
  referenceUV[0] = p_input.u;
  referenceUV[1] = p_input.v;
  if (PaintToolTarget* project = PaintToolTarget::active()) {
    project->useSlot(kFillSlot);
    float normal[3], tangent[3], bitangent[3];
    // When no surface lies at this UV, the stored directions keep their earlier values and
    // frameValid remains 0.
    if (project->findSurfaceAtUV(p_input.u, p_input.v, normal, tangent, bitangent))
      setReferenceFrame(normal, tangent, bitangent);
    refreshSourceCopy(project->activeChannelForSelection());
    reapplyFloodFill();
  }
  return true;
}

void VPToolPaintFloodFill::canvasMouseDrag(const CanvasToolInput& p_input) {
  dragTolerance(p_input.dx, p_input.dy, p_input.button, p_input.modifiers, p_input.viewport);
}

void VPToolPaintFloodFill::canvasMouseUp(const CanvasToolInput& p_input) {
  if (gestureFinished) {
    gestureFinished = p_input.button != 0;
    return;
  }
  if (p_input.button == 0 && !(p_input.modifiers & kAlt)) commitFloodFill();
  fillInProgress = 0;
}

// ---- Stage 1 and 2: the similarity and its seams ----

bool VPToolPaintFloodFill::refreshSourceCopy(int32_t p_channel) {
  // Runs once per press: the channel's snapshot is filtered into a one-byte image on the GPU, read
  // back, carried across UV seams, and uploaded again for the combine pass. The CPU fill works on
  // the same bytes.
  PaintToolTarget* project = PaintToolTarget::active();
  PaintToolTarget::Channel channel;
  if (!project || !project->channel(p_channel, channel)) {
    logWarning("VPToolPaintFloodFill::refreshSourceCopy - no target for channel %s",
               PaintToolTarget::channelName(p_channel));
    return false;
  }
  const cpr::TextureDesc& sourceDesc = channel.snapshot->getDesc();
  const uint32_t w = sourceDesc.width, h = sourceDesc.height;
  ImageDesc desc;
  desc.width = w;
  desc.height = h;
  desc.format = cpr::R8;
  sourceCopy = createImage(desc);
  // The mask has the same size as the source because scanlineFloodFill walks both with a single
  // width and height.
  fillMask = createImage(desc);
  if (!hasLevels(sourceCopy) || !hasLevels(fillMask)) return false;
  cpr::Texture target;
  if (!target.createWithData(byteTextureDesc(w, h, true), sourceCopy->level(0, 0).data)) return false;
  cpr::Output output;
  if (!output.createFromTexture(&target, nullptr)) return false;
  uint8_t* bytes = sourceCopy->level(0, 0).data;
  {
    PaintPassScope scope;
    scope.target(&output);
    floodFillFilter(*channel.snapshot, p_channel);
    // The read-back has to happen inside the scope, while the filtered output is still the target.
    cpr::Render::copyOutputToMemory(bytes, {0, 0, int32_t(w), int32_t(h)}, 0);
  }
  // Rows must be in texture order before the seams are handled, since the seam map and the fill
  // address texels by their position in the texture.
  toTextureRows(bytes, w, h);
  // The shared seam map follows the project's meshes and size; the fill reads the same map.
  UVSeamsMap& seams = UVSeamsMap::shared();
  seams.refresh(project->project());
  seams.propagate(bytes, size_t(w) * h);
  // Uploaded after propagation, so the combine pass sees the same similarity values as the CPU
  // fill.
  similarityTexture.createWithData(byteTextureDesc(w, h, false), bytes);
  return true;
}

bool VPToolPaintFloodFill::floodFillFilter(const cpr::Texture& p_source, int32_t p_channel) {
  PaintToolTarget* project = PaintToolTarget::active();
  PaintPassShared& shared = PaintPassShared::get();
  ShaderResource* shader = shared.filterShader.get();
  // Each early return comes before the first push, which keeps the blend and raster stacks
  // balanced.
  if (!project || !FillEditor::find() || !shader || !shader->waitForShader()) return false;
  const FloodFillSettings& s = settings();
  PaintPassScope scope;
  scope.target(nullptr, project->width(), project->height());
  cpr::Render::setShader(&shader->shader());
  cpr::Render::pushBlendState(&shared.filterBlend);
  cpr::Render::pushRasterState(&shared.noCulling);
  cpr::Render::setTexture("tTextureOriginalSrc", &p_source);
  cpr::Render::setInt("uFlipVertical", 0);
  cpr::Render::setVec2Array("uReferenceUV", referenceUV, 1);
  const cpr::Texture* white = shared.white ? &shared.white->texture() : nullptr;
  // Without a selection mask a white texture is bound, so the whole texture counts as selected.
  cpr::Render::setTexture("tTextureSelectionMask", project->selectionMask() ? project->selectionMask() : white);
  const cpr::Texture* normalMap = project->normalInputMap();
  cpr::Render::setTexture("tTSNormalMap", normalMap && s.useNormalMapForCulling
                                              ? normalMap
                                              : (shared.flatNormal ? &shared.flatNormal->texture() : nullptr));
  cpr::Render::setFloat("uFalloffAmount", s.backfaceFalloff);
  // The angle limit is passed as a cosine: 60 degrees gives about 0.5 and 90 degrees about 0.
  cpr::Render::setFloat("uMaxAngle", std::cos(s.backfaceCullingAngle * 3.14159f / 180.0f));
  cpr::Render::setFloat("uFlip", scaleBiasY(1.0f));
  cpr::Render::setVec3Array("uRefNormal", referenceNormal, 1);
  cpr::Render::setInt("uCullNormalMap", s.useNormalMapForCulling ? 1 : 0);
  // A scene press has a view-side surface to compare with, so it culls; a canvas press does so
  // only when the normal map is used for culling.
  cpr::Render::setInt("uCullSamples", (scenePress || s.useNormalMapForCulling) ? 1 : 0);
  for (SubMeshSceneObject* subMesh : project->subMeshes()) {
    const MeshDrawRecord* record = subMesh->drawItem.drawRecord;
    if (!record || !record->meshBuffer) continue;
    matrix normalMatrix = record->world;
    // A world matrix without an inverse has no usable normal matrix, so that submesh is left out
    // of the similarity.
    if (!invertMatrix(normalMatrix)) continue;
    // Normals need the inverse transpose to stay perpendicular under uneven scaling. A mesh
    // stretched by 2 along x has its normals' x scaled by 0.5.
    matrix transposed;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) transposed.m[4 * c + r] = normalMatrix.m[4 * r + c];
    cpr::Render::setMatrix("uNormalMatrix", transposed.m);
    cpr::Render::setMatrix("uModelMatrix", record->world.m);
    record->meshBuffer->bind();
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    cpr::Render::drawIndexedFrom(subMesh->drawItem.currentRange.indexCount, subMesh->drawItem.currentRange.indexStart);
  }
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  // Keeps the source pixels as they were at the press, for floodFillCombine to read during the
  // drag. Solid fills and the mask channel skip the copy.
  if (s.selectFrom == 1 && p_channel != PaintToolTarget::CHANNEL_MASK && !s.solid) {
    if (!compositeBackup.createWithData(p_source.getDesc(), nullptr) || !compositeBackup.copyFrom(p_source))
      logWarning("VPToolPaintFloodFill::floodFillFilter - can't backup composite preview");
  }
  return true;
}

// ---- Stages 3 to 5: fill, coverage, composite ----

void VPToolPaintFloodFill::reapplyFloodFill() {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!project || !project->effect()) return;
  // Unsigned overflow wraps, so the state simply runs modulo 2^32.
  s_ditherState = s_ditherState * 214013u + 2531011u;
  // The top byte is used because the low bits of such a generator repeat after short periods.
  // Starting from 0, the first two seeds are 0 and 30. The seed is popped again once the composite
  // is done.
  pushDitherSeed(uint8_t(s_ditherState >> 24));
  applyFloodFill(project->activeChannelForSelection());
  popDitherSeed();
}

bool VPToolPaintFloodFill::applyFloodFill(int32_t p_channel) {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!validTarget(project)) {
    logWarning("VPToolPaintFloodFill::applyFloodFill - !valid target");
    return false;
  }
  // Both images exist only between a press and its commit. A drag outside that span stops here,
  // and the result is still true.
  if (!hasLevels(sourceCopy) || !hasLevels(fillMask)) {
    logWarning("VPToolPaintFloodFill::floodFillSourceCopy - !image");
    return true;
  }
  // The fill overwrites fillMask, and the preview is rebuilt only when the fill reports success.
  if (scanlineFloodFill(sourceCopy->level(0, 0).data, fillMask->level(0, 0).data, int32_t(sourceCopy->width()),
                        int32_t(sourceCopy->height()), referenceUV))
    refreshCompositePreview(p_channel);
  return true;
}

bool VPToolPaintFloodFill::scanlineFloodFill(const uint8_t* p_source, uint8_t* r_mask, int32_t p_width,
                                             int32_t p_height, const float* p_referenceUV) {
  const PaintToolTarget* project = PaintToolTarget::active();
  const UVSeamsMap& shared = UVSeamsMap::shared();
  // A null table leaves the fill without links between UV seams. That is the case when applyTo is
  // 1, when there is no project, or when the map is empty.
  const UVSeamsTable* seams = project && settings().applyTo != 1 && !shared.empty() ? &shared : nullptr;
  // The orvo:: prefix is required, because inside the class the plain name finds this member and
  // hides the free function.
  return orvo::scanlineFloodFill(p_source, r_mask, p_width, p_height, p_referenceUV[0], p_referenceUV[1],
                                 settings().tolerance, seams);
}

bool VPToolPaintFloodFill::refreshCompositePreview(int32_t p_channel) {
  PaintToolTarget* project = PaintToolTarget::active();
  PaintToolTarget::Channel channel;
  if (!project || !project->channel(p_channel, channel)) {
    logWarning("VPToolPaintFloodFill::refreshCompositePreview - no output for channel %s",
               PaintToolTarget::channelName(p_channel));
    return false;
  }
  if (!hasLevels(fillMask)) {
    logWarning("VPToolPaintFloodFill::refreshCompositePreview - !image");
    return false;
  }
  cpr::Texture& maskTexture = m_maskTexture;
  cpr::Texture& result = m_coverage;
  const uint32_t w = fillMask->width(), h = fillMask->height();
  maskTexture.createWithData(byteTextureDesc(w, h, false), fillMask->level(0, 0).data);
  cpr::TextureDesc resultDesc = byteTextureDesc(w, h, true);
  // The coverage takes the snapshot's pixel format instead of one byte per texel.
  resultDesc.format = channel.snapshot->getDesc().format;
  // Coverage starts from zero. The size follows the format, so 1024 x 1024 texels at 32 bits need
  // 4,194,304 bytes.
  const std::vector<uint8_t> zeros(size_t(w) * h * (cpr::bitsPerPixel(resultDesc.format) / 8), 0);
  result.createWithData(resultDesc, zeros.data());
  if (!FillEditor::find() || !maskTexture.valid() || !result.valid()) {
    logWarning("VPToolPaintFloodFill::refreshCompositePreview - !maskTexture");
    return false;
  }
  cpr::Output output;
  if (!output.createFromTexture(&result, nullptr)) return false;
  {
    PaintPassScope scope;
    scope.target(&output);
    floodFillCombine(maskTexture, p_channel);
  }
  // Sets one bit for each channel; three channels would give binary 111.
  project->composite(result, (1u << PaintToolTarget::kChannels) - 1u, kFillSlot);
  return true;
}

bool VPToolPaintFloodFill::floodFillCombine(const cpr::Texture& p_mask, int32_t p_channel) {
  PaintToolTarget* project = PaintToolTarget::active();
  PaintPassShared& shared = PaintPassShared::get();
  if (!project) return false;
  const uint32_t w = project->width(), h = project->height();
  const FloodFillSettings& s = settings();
  const std::vector<SubMeshSceneObject*> subMeshes = project->subMeshes();
  // A project without submeshes gets the generated combine shader and no stencil remap.
  const bool meshEntries = !subMeshes.empty();
  // The stencil seen from the press's view at each texel.
  cpr::Texture remap;
  ShaderResource* remapShader = shared.stencilRemapShader.get();
  // Read from the slot, so stencil edits count only after pushStencilToBrush.
  const BrushStencilSettings stencil = project->toolSlot(kFillSlot).brush.stencil;
  if (meshEntries && remapShader && remapShader->waitForShader() && stencil.enabled) {
    cpr::TextureDesc desc = byteTextureDesc(w, h, true);
    // Sixteen bits and linear filtering replace the byte and point defaults, giving the remap
    // finer steps and smooth sampling.
    desc.format = cpr::R16;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_LINEAR;
    cpr::Output remapOutput;
    if (remap.createWithData(desc, nullptr) && remapOutput.createFromTexture(&remap, nullptr)) {
      PaintPassScope scope;
      scope.target(&remapOutput, w, h);
      cpr::Render::setShader(&remapShader->shader());
      cpr::Render::pushBlendState(&shared.opaqueBlend);
      cpr::Render::pushRasterState(&shared.noCulling);
      // Aspect and matrix both come from the saved press view, so they describe the same
      // projection.
      stencil.bindShader(stencilAspect(viewProjectionAtPress));
      cpr::Render::setTexture("tStencilTex", shared.white ? &shared.white->texture() : nullptr);
      cpr::Render::setMatrix("uModelViewProjectionMatrix", viewProjectionAtPress);
      cpr::Render::setInt("u2DMode", mode2D ? 1 : 0);
      cpr::Render::setFloat("uFlip", scaleBiasY(1.0f));
      for (SubMeshSceneObject* subMesh : subMeshes) {
        const MeshDrawRecord* record = subMesh->drawItem.drawRecord;
        if (!record || !record->meshBuffer) continue;
        record->meshBuffer->bind();
        cpr::Render::setMatrix("uModelMatrix", record->world.m);
        cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
        cpr::Render::drawIndexedFrom(subMesh->drawItem.currentRange.indexCount,
                                     subMesh->drawItem.currentRange.indexStart);
      }
      cpr::Render::popRasterState();
      cpr::Render::popBlendState();
    }
  }
  if (!FillEditor::find()) return false;
  ShaderResource* shader = (meshEntries ? shared.combineShader : shared.combineShaderGenerated).get();
  if (!shader || !shader->waitForShader()) return false;
  PaintPassScope scope;
  scope.target(nullptr, w, h);
  cpr::Render::setShader(&shader->shader());
  cpr::Render::pushBlendState(&shared.opaqueBlend);
  cpr::Render::pushRasterState(&shared.noCulling);
  // Maps 0..1 to clip space as value * 2 - 1, so 0.25 becomes -0.5. On flipped platforms y uses -2
  // and +1, so 0.25 becomes 0.5.
  const float scaleBias[4] = {2.0f, scaleBiasY(2.0f), -1.0f, scaleBiasY(-1.0f)};
  cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
  // The first mask is the CPU fill's result, and the second is the similarity it was computed
  // from.
  cpr::Render::setTexture("tFloodFillMask", &p_mask);
  cpr::Render::setTexture("tFillMask", &similarityTexture);
  const cpr::Texture* white = shared.white ? &shared.white->texture() : nullptr;
  // White takes the remap's place when the stencil is off or its pass couldn't be set up.
  cpr::Render::setTexture("tStencilRemap", remap.valid() ? &remap : white);
  cpr::Render::setTexture("tTextureSelectionMask", project->selectionMask() ? project->selectionMask() : white);
  cpr::Render::setInt("uFlipVertical", 0);
  // The size of one texel in UV units, taken from the mask; a width of 1024 gives about 0.00098.
  cpr::Render::setFloat("uPixelSize", 1.0f / float(p_mask.getDesc().width));
  cpr::Render::setFloat("vPixelSize", 1.0f / float(p_mask.getDesc().height));
  cpr::Render::setInt("uAA", s.antiAliased ? 1 : 0);
  cpr::Render::setFloat("uAAStrength", s.antiAliasStrength);
  // A tolerance of 0.25 gives a range start of 0.75, so each drag step moves this limit together
  // with the fill.
  cpr::Render::setFloat("uRangeStart", 1.0f - s.tolerance);
  cpr::Render::setInt("uSolid", s.solid ? 1 : 0);
  cpr::Render::setVec2Array("uReferenceUV", referenceUV, 1);
  PaintToolTarget::Channel channel;
  const cpr::Texture* original = project->channel(p_channel, channel) ? channel.snapshot : nullptr;
  // Prefers the copy made at the press; if that copy failed, the channel's snapshot stays in use.
  if (s.selectFrom == 1 && p_channel != PaintToolTarget::CHANNEL_MASK && compositeBackup.valid())
    original = &compositeBackup;
  cpr::Render::setTexture("tTextureOriginalSrc", original);
  // No vertex buffer is used: the shader produces the six vertices itself, so this pass doesn't
  // draw the meshes.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(0);
  cpr::Render::draw(6);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  return true;
}

void VPToolPaintFloodFill::commitFloodFill() {
  // Dropping the images marks the fill as finished, and applyFloodFill then refuses to run until a
  // new press rebuilds them. The callers clear fillInProgress themselves.
  sourceCopy.reset();
  fillMask.reset();
  compositeBackup.destroy();
  similarityTexture.destroy();
  if (PaintToolTarget* project = PaintToolTarget::active()) project->refreshComposites(true);
  mode2D = 0;
}

}  // namespace orvo
