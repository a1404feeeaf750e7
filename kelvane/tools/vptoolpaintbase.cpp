// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintbase.h"

#include <algorithm>
#include <cmath>

#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/preferences.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "gui/guiclock.h"
#include "gui/input.h"
#include "layers/layertreeops.h"
#include "mesh/meshbuffer.h"
#include "renderer/scenerender.h"
#include "scene/meshdrawrecord.h"
#include "scene/submeshsceneobject.h"
#include "tools/paintpassscope.h"
#include "tools/vptoolpaintselect.h"
#include "tools/paintpassshared.h"
#include "paint/effectpaint.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "tools/painttooltarget.h"
#include "tools/stencilpasses.h"
#include "viewport/toolinput.h"
#include "viewport/viewport.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// Gives paint tools their common ground: the hover cursor, picking limited to the active
// PaintToolTarget, the selection outline and the stencil gestures. Activating a tool publishes its
// painting mode and tells the layer painter whether its resources and composite are wanted. The
// stencil gestures share two flags: handleStencilToggle records whether Z is held and arms a
// toggle, while adjustStencil works only with Z held and disarms that toggle. handleStencilToggle
// therefore has to see the key before adjustStencil handles a drag. The outline is drawn straight
// from the selection mask, or in a scene view from a screen-space copy of it made first.
bool s_paintingMode = false;

// Accepts a sub-mesh of the target or the direct parent of one; ancestors further up do not count.
// The null check matters because a sub-mesh without a parent would otherwise match a null object.
bool belongsToProject(const PaintToolTarget& p_project, const SceneObject* p_object) {
  for (const SubMeshSceneObject* subMesh : p_project.subMeshes())
    if (subMesh == p_object || (p_object && subMesh->getParent() == p_object))
      return true;
  return false;
}

}  // namespace

VPToolPaintBase::VPToolPaintBase() = default;
VPToolPaintBase::~VPToolPaintBase() = default;

void VPToolPaintBase::mouseMove(const ToolInput&) { Viewport::refreshHoveredCursor(); }
void VPToolPaintBase::canvasMouseMove(const CanvasToolInput&) { Viewport::refreshHoveredCursor(); }

// Cursor 2 appears only over a surface of the active target. Everything else, a null viewport
// included, gives 0, the cursor that pushArrowCursor pushes.
int32_t VPToolPaintBase::getCursor(Viewport* p_viewport, float p_x, float p_y) {
  ViewportPickHit hit;
  return p_viewport && pickSurfaceAtPoint(p_viewport, p_x, p_y, hit, 1) ? 2 : 0;
}

void VPToolPaintBase::handleShortcuts(const Input& p_input) {
  // Escape deselects only when there is a target and the key is pressed without modifiers. The
  // base class sees the input in either case.
  if (PaintToolTarget::active() && p_input.key(Input::KEY_ESCAPE).pressed &&
      p_input.isKeyComboPressed(Input::KEY_ESCAPE, 0))
    deselect();
  VPTool::handleShortcuts(p_input);
}

bool VPToolPaintBase::needsDepthPass(const SceneRenderOptions&) { return true; }

void VPToolPaintBase::drawSceneUI(const SceneRenderOptions&) { drawSelectionOutline(viewportLink().drawingViewport); }

void VPToolPaintBase::setActive(bool p_on) {
  VPTool::setActive(p_on);
  // Taken from the kind of tool whether it is being switched on or off, so the painter's requests
  // below also have to test p_on.
  s_paintingMode = paintsLayers();
  // A tool that paints layers wants the painter's resources and its live composite.
  LayerPainter::State& painter = LayerPainter::state();
  painter.paintingRequested = p_on && s_paintingMode;
  painter.compositeWanted = painter.paintingRequested;
}

// Tells whether the tool last passed through setActive paints layers, not whether that tool is
// still active.
bool VPToolPaintBase::paintingMode() { return s_paintingMode; }

void VPToolPaintBase::useSelectedLayerSlot(int32_t p_slot) {
  Effect* effect = currentProjectEffect();
  // The tag has to be checked before the cast below, since the current effect may be of another
  // type.
  if (!effect || effect->typeTag() != effectTag("PINT")) return;
  EffectPaint* paint = static_cast<EffectPaint*>(effect);
  // Leaving early when the slot is unchanged avoids a needless refresh of the composite.
  if (paint->tools.activeSlot == p_slot) return;
  paint->tools.activeSlot = p_slot;
  // The composite holds the channels of the current slot.
  if (LayerPaintComposite::currentEffect() == paint) LayerPaintComposite::refresh(false);
}

void VPToolPaintBase::pushArrowCursor() {
  // The flag takes the result of the push, so repeated calls do not stack cursors and a failed
  // push is not popped later.
  if (!arrowPushed) arrowPushed = pushCursor(0);
}

void VPToolPaintBase::popArrowCursor() {
  // Pops only what pushArrowCursor pushed; without this check an unmatched call would remove a
  // cursor pushed by someone else.
  if (arrowPushed) popCursor();
  arrowPushed = false;
}

// A scene view takes two passes: the sub-meshes are drawn with the mask into an auxiliary target,
// then the outline is drawn from that target over the view's colour. Any other view skips the
// first pass and draws the outline from the mask into the current output.
void VPToolPaintBase::drawSelectionOutline(Viewport* p_viewport) {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!project || !p_viewport) return;
  PaintPassShared& shared = PaintPassShared::get();
  ShaderResource* prepass = shared.outlinePrepassShader.get();
  ShaderResource* outline = shared.outlineShader.get();
  const cpr::Texture* mask = project->selectionMask();
  if (!prepass || !outline || !mask) return;
  const bool flip = cpr::Render::getPlatformInfo().flipVertical;
  const cpr::Texture* selection = mask;
  auto* scene = p_viewport->typeCode() == controlCode("VPSC") ? static_cast<ViewportScene*>(p_viewport) : nullptr;
  PaintPassScope scope;
  if (scene) {
    // The pre-pass: the mask's value of the nearest visible texel per pixel, into the
    // renderer's auxiliary mask target.
    SceneRender* renderer = scene->sceneRender.get();
    cpr::Output* aux = renderer ? renderer->auxMaskOutput() : nullptr;
    // Tested before the depth state is pushed, so leaving here keeps the state stack balanced.
    if (!aux || !prepass->waitForShader()) return;
    cpr::Render::pushDepthStencilState(&shared.outlineDepth);
    scope.target(aux);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_DEPTH, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    cpr::Render::setShader(&prepass->shader());
    cpr::Render::setTexture("tSelection", mask);
    cpr::Render::setMatrix("uViewProjectionMatrix", cpr::Mat::getViewProjection());
    for (SubMeshSceneObject* subMesh : project->subMeshes()) {
      const MeshDrawRecord* record = subMesh->drawItem.drawRecord;
      // Sub-meshes without a draw record or a mesh buffer have nothing to bind and are left out of
      // the pre-pass.
      if (!record || !record->meshBuffer) continue;
      cpr::Render::setMatrix("uModelMatrix", record->world.m);
      record->meshBuffer->bind();
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      cpr::Render::drawIndexedFrom(subMesh->drawItem.currentRange.indexCount,
                                   subMesh->drawItem.currentRange.indexStart);
    }
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::popDepthStencilState();
    // From here on the outline reads the pre-pass result, which is laid out like the screen,
    // instead of the mask, which is laid out over the surface.
    selection = &renderer->auxMaskColor;
  }
  if (!outline->waitForShader()) return;
  // Over the view's colour without its depth, so the outline lies on top.
  cpr::Output colorOnly;
  if (scene) {
    if (!colorOnly.createFromTexture(&scene->sceneRender->frameBacking.mainColor, nullptr)) return;
    scope.target(&colorOnly);
  }
  cpr::Render::pushRasterState(&shared.noCulling);
  cpr::Render::pushBlendState(&shared.outlineBlend);
  cpr::Render::setShader(&outline->shader());
  cpr::Render::setTexture("tSelection", selection);
  // Only the fraction of the clock is passed, so 12.75 becomes 0.75. The subtraction happens
  // before the conversion to float, which would lose the fine steps of a large time.
  cpr::Render::setFloat("uTime", float(guiCurrentTime() - std::floor(guiCurrentTime())));
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  cpr::Render::setMatrix("uTransform", identity);
  const float shift[2] = {0.0f, 0.0f};
  cpr::Render::setVec2Array("uUVShift", shift, 1);
  // The sign depends on both the platform and the source: for the same platform, a scene view
  // reading the pre-pass gets the opposite sign from a view reading the mask directly.
  cpr::Render::setFloat("uFlip", scene ? (flip ? 1.0f : -1.0f) : (flip ? -1.0f : 1.0f));
  cpr::Render::setFloat("uLowThreshold", 0.01f);
  cpr::Render::setFloat("uMaskAlpha", clampIsolation(paintSelectIsolation));
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(0);
  // No vertex layout is bound, so the six vertices carry no data from a buffer and the shader has
  // to place them itself.
  cpr::Render::draw(6);
  cpr::Render::popBlendState();
  cpr::Render::popRasterState();
}

bool VPToolPaintBase::validTarget(const PaintToolTarget* p_project) {
  return p_project && p_project->valid();
}

// Compares the lengths of the first two groups of four values in the matrix, using three values of
// each. Lengths of 5 and 10 give 2; a first length of zero gives 1 instead of a division by zero.
float VPToolPaintBase::stencilAspect(const float* p_m) {
  const float first = std::sqrt(p_m[0] * p_m[0] + p_m[1] * p_m[1] + p_m[2] * p_m[2]);
  const float second = std::sqrt(p_m[4] * p_m[4] + p_m[5] * p_m[5] + p_m[6] * p_m[6]);
  return first > 0.0f ? second / first : 1.0f;
}

void VPToolPaintBase::selectAll() {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!project) return;
  setPendingActionNameIfNone("Select All");
  project->selectAll();
}

void VPToolPaintBase::deselect() {
  setPendingActionNameIfNone("Deselect");
  if (PaintToolTarget* project = PaintToolTarget::active()) project->deselect();
}

// A hit on an object outside the active target returns false, yet r_hit still holds that object,
// so callers have to go by the result.
bool VPToolPaintBase::pickSurfaceAtPoint(Viewport* p_viewport, float p_x, float p_y, ViewportPickHit& r_hit,
                                         uint32_t p_options) {
  PaintToolTarget* project = PaintToolTarget::active();
  if (!project || !p_viewport) return false;
  // The point is the viewport's own (from its bottom-left corner); the pick takes root points.
  float x = p_x, y = p_y;
  Control::toRoot(p_viewport, x, y);
  p_viewport->pick(r_hit, x, y, p_options);
  // The object is null when nothing was hit, and that has to be ruled out before the ownership
  // test.
  return r_hit.object && belongsToProject(*project, r_hit.object.get());
}

// Returns true only in the call that flips the stencil. Z has two uses: a plain tap toggles the
// stencil, while holding it during a drag adjusts the stencil.
bool VPToolPaintBase::handleStencilToggle(const Input& p_input, BrushStencilSettings& r_stencil) {
  const KeyState& z = p_input.key(Input::KEY_A + 25);
  stencilAdjust = z.down ? 1 : 0;
  if (z.pressed) {
    // The modifiers count at the moment of the press only; a modifier pressed later does not
    // disarm the toggle.
    const bool others = p_input.key(Input::KEY_CTRL).down || p_input.key(Input::KEY_ALT).down ||
                        p_input.key(Input::KEY_CMD).down || shiftHeld;
    toggleArmed = others ? 0 : 1;
  }
  // Still armed at release means that no call to adjustStencil came in between, so the key was
  // tapped and not used for a drag.
  if (z.released && toggleArmed) {
    setPendingActionNameIfNone("Toggle Stencil");
    r_stencil.enabled = !r_stencil.enabled;
    toggleArmed = 0;
    return true;
  }
  return false;
}

void VPToolPaintBase::drawStencilUnlessPainting(Viewport* p_viewport, const BrushStencilSettings& p_stencil,
                                                bool p_painting) {
  // The overlay is left out only when a stroke is being painted and the preference asks for it.
  if (p_painting && preferences().paint_hideStencilWhenPainting) return;
  drawStencilOverlay(p_viewport, p_stencil);
}

bool VPToolPaintBase::adjustStencil(float p_dx, float p_dy, int32_t p_button, uint32_t p_modifiers,
                                    float p_viewportHeight, bool p_strokeInProgress, BrushStencilSettings& r_stencil) {
  // Cleared before any test, so even a drag that changes nothing keeps the coming release of Z
  // from toggling the stencil.
  toggleArmed = 0;
  if (!stencilAdjust || p_strokeInProgress) return false;
  const float sum = p_dx + p_dy;
  // The conversion drops the fraction, so 2.7 gives two steps and 0.9 none. With no steps the
  // limits below are still applied and the call still returns true.
  const int32_t n = int32_t(sum);
  const bool shift = p_modifiers & 1, ctrl = p_modifiers & 2;
  float dx = p_dx, dy = p_dy;
  for (int32_t i = 0; i < std::abs(n); ++i) {
    if (p_button == 1 || (p_button == 0 && shift && ctrl)) {
      setPendingActionNameIfNone("Adjust Stencil Position");
      if (p_viewportHeight > 0.0f) {
        dx /= p_viewportHeight;
        dy /= p_viewportHeight;
      }
      const float aspect = r_stencil.scaleV != 0.0f ? r_stencil.scaleU / r_stencil.scaleV : 1.0f;
      if (aspect != 0.0f) dx /= aspect;
      r_stencil.offsetX += dx;
      r_stencil.offsetY += dy;
    } else if (p_button == 0) {
      setPendingActionNameIfNone("Adjust Stencil Angle");
      accumulatedStencilAngle += sum > 0.0f ? 0.5f : -0.5f;
      // Snapping to 45 degrees works on the separately accumulated angle, so half-degree steps add
      // up while the shown rotation stands still. An accumulated 22 shows as 0 and 23 as 45.
      r_stencil.rotation = shift ? std::round(accumulatedStencilAngle / 45.0f) * 45.0f : accumulatedStencilAngle;
    } else if (p_button == 2) {
      setPendingActionNameIfNone("Adjust Stencil Scale");
      // The two divisors are reciprocal, so equal drags back and forth cancel out until a limit is
      // reached. Three positive steps take a scale of 1 to about 0.942.
      const float divisor = sum > 0.0f ? 1.02f : 0.98039216f;
      r_stencil.scaleU /= divisor;
      r_stencil.scaleV /= divisor;
    }
  }
  // Keep the values in their ranges: scales within 0.01..100, the angle within -360..360.
  r_stencil.scaleU = std::clamp(r_stencil.scaleU, 0.01f, 100.0f);
  r_stencil.scaleV = std::clamp(r_stencil.scaleV, 0.01f, 100.0f);
  // fmod keeps the sign: 370 becomes 10 and -370 becomes -10. The accumulated angle itself is not
  // wrapped, which does not matter because the rotation is reduced again after each adjustment.
  r_stencil.rotation = std::fmod(r_stencil.rotation, 360.0f);
  return true;
}

}  // namespace orvo
