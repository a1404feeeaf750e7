// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/colorsampler.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/cursor.h"
#include "effects/effectdirtgenerator.h"
#include "effects/effectscratchgenerator.h"
#include "core/log.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "gui/colorpicker.h"
#include "gui/desktop.h"
#include "gui/drawer.h"
#include "gui/editorservices.h"
#include "gui/framegui.h"
#include "gui/guiroot.h"
#include "gui/input.h"
#include "gui/inputsurface.h"
#include "gui/screenshot.h"
#include "gui/uiframe.h"
#include "gui/window.h"
#include "gui/windowregistry.h"
#include "image/channelformat.h"
#include "image/srgb.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/layerstackevaluation.h"
#include "layers/projectchannels.h"
#include "material/materialchannels.h"
#include "resource/materialchannelfill.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"
#include "viewport/colorsampleroverlay.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportpickhit.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// A plain pointer that owns nothing. The destructor clears it if it still names the dying sampler,
// so get() returns null afterwards.
ColorSampler* g_sampler = nullptr;

constexpr uint32_t kPaintSurfaceCode = controlCode("LPIS");
constexpr uint32_t kCanvasCode = controlCode("VPCV");

// Maps only -1 to slot 2. Other values pass through untested, so they must have been through
// checkedChannel before the result is used as an index or a shift.
int32_t channelOrAlbedo(int32_t p_channel) { return p_channel == -1 ? 2 : p_channel; }

// A channel outside -1..23 is taken as Albedo, so that no index reaches past the 24 slots.
int32_t checkedChannel(int32_t p_channel, const char* p_where, const char* p_what) {
  // -1 is valid here and is returned as it is, so a caller still needs channelOrAlbedo before
  // indexing with the result.
  if (p_channel >= -1 && p_channel < kColorSampleChannels) return p_channel;
  logWarning("WARNING: %s - %s channel %d out of range, Albedo (2) used", p_where, p_what, p_channel);
  return 2;
}

// The surface under a point (GUI coordinates) of a scene viewport, through its object-ID pick:
// the hit sub-mesh's material and the texture-coordinate record (u, v, 0, 1); false on a miss.
bool pickSurface(ViewportScene* p_viewport, float p_gx, float p_gy, SmartReference<Resource>& r_material,
                 float r_uv[4]) {
  r_material.reset();
  r_uv[0] = r_uv[1] = r_uv[2] = 0.0f;
  r_uv[3] = 1.0f;
  ViewportPickHit hit;
  p_viewport->pick(hit, p_gx, p_gy, 0);
  // The outputs were reset above, so a miss leaves a null material and the record (0, 0, 0, 1) and
  // not the values of an earlier pick.
  if (!hit.object) return false;
  r_material = SmartReference<Resource>(hit.object->getMaterial().get());
  r_uv[0] = hit.uv[0];
  r_uv[1] = hit.uv[1];
  return true;
}

// The storage of a channel without a texture project: its final buffer at the channel's default
// storage code.
ChannelFormat defaultChannelFormat(int p_channel) {
  const ProjectChannelInfo* info = projectChannelInfo(p_channel);
  return channelBufferFormat(info ? info->defaultCode : 7, 0);
}

// Whether the project's materials include this one (by resource name, as they are linked).
bool projectUsesMaterial(const LayerProject& p_project, const Resource* p_material) {
  // A material with a null or empty name never matches, so it is sampled as one outside the
  // project.
  if (!p_material || !p_material->name() || !*p_material->name()) return false;
  for (const std::string& name : p_project.materialNames)
    if (name == p_material->name()) return true;
  return false;
}

// One channel of a material rendered into a 1 × 1 target of the format, aimed at the texel
// (u, v) of a w × h map: the target's viewport scale and bias are (w, h, -(2u - 1) w,
// -(2v - 1) h). Null when the target cannot be made.
SmartReference<TextureResource> renderMaterialChannel(Resource* p_material, uint32_t p_channel,
                                                       const ChannelFormat& p_format, float p_u, float p_v,
                                                       float p_width, float p_height) {
  cpr::SamplerDesc sampler;
  cpr::TextureDesc desc = p_format.makeTextureDesc(1, 1, false, sampler);
  SmartReference<TextureResource> target = createTextureResource(desc, ImageHandle(), 0);
  if (!target) return target;
  cpr::OutputDesc outputDesc;
  outputDesc.render[0].texture = &target->texture();
  cpr::Output output;
  // Both early returns come before the render output is switched, so a failure has nothing to
  // restore.
  if (!output.create(outputDesc)) return SmartReference<TextureResource>();
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  cpr::Render::setOutput(&output);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
  MaterialChannelFill surface;
  surface.setMaterial(p_material, false);
  LayerRenderPass pass(int32_t(p_channel), p_format, p_format);
  MaterialRenderOptions options;
  MaterialRenderInfo info;
  // The bias moves the wanted texel to the centre of the single pixel. With u = 0.75 and a width
  // of 4096 the scale is 4096 and the bias -2048, and the point's clip coordinate 0.5 becomes 0.5
  // × 4096 - 2048 = 0.
  const float scaleBias[4] = {p_width, p_height, -(2.0f * p_u - 1.0f) * p_width, -(2.0f * p_v - 1.0f) * p_height};
  const float offset[2] = {0.0f, 0.0f};
  surface.renderQuad(pass, options, info, scaleBias, offset);
  // The local output is destroyed on return, so the previous output and its layer have to be bound
  // again before that.
  cpr::Render::setOutput(previous, previousLayer);
  return target;
}

}  // namespace

ColorSampler::ColorSampler() = default;

// A running session is ended first, which takes back the temporary tool, the overlay and the
// screenshots. The registration is removed only if it is this sampler's, so one installed later
// stays in place.
ColorSampler::~ColorSampler() {
  if (mWaitingForInput) stopColorSampler();
  if (g_sampler == this) install(nullptr);
}

ColorSampler* ColorSampler::get() { return g_sampler; }

// Sets the global pointer and the editor service together so that both name the same sampler; null
// clears both.
void ColorSampler::install(ColorSampler* p_sampler) {
  g_sampler = p_sampler;
  setColorSamplerService(p_sampler);
}

bool ColorSampler::spawnActive(const ColorSampleRequest& p_request) {
  // A second request is refused before anything is copied, so the running session keeps its own
  // request.
  if (mWaitingForInput) {
    logWarning("ColorSampler::spawnActive - already active (check waitingForInput first)");
    return false;
  }
  request = p_request;
  // Both channels are brought into range here because later code indexes slots with them. The
  // request's channelMask is taken as the caller filled it in; setSampleChannel is what derives it
  // from the two channels.
  request.sampleChannel = checkedChannel(request.sampleChannel, "ColorSampler::spawnActive", "sample");
  request.targetChannel = checkedChannel(request.targetChannel, "ColorSampler::spawnActive", "target");
  return startColorSampler();
}

bool ColorSampler::startColorSampler() {
  if (mWaitingForInput) {
    logWarning("ColorSampler::startColorSampler - already active");
    return false;
  }
  // The viewport's own tool must not react while sampling: an empty temporary tool.
  m_pushedTool = false;
  // Without a scene, sampling still starts, just with no tool pushed. If the tool slot refuses,
  // the method returns before any session state is set, so there is nothing to undo.
  if (Scene* scene = viewportScene()) {
    if (!scene->toolSlot.pushTemporaryTool(SmartReference<VPTool>())) return false;
    m_pushedTool = true;
  }
  mWaitingForInput = true;
  refreshPending = true;
  if (ScreenShot::all().empty()) ScreenShot::createForAllMonitors();
  createOverlayAndFrame();
  captureScreenshots();
  return true;
}

bool ColorSampler::stopColorSampler() {
  if (!mWaitingForInput) {
    logWarning("ColorSampler::stopColorSampler - !active");
    return false;
  }
  // Popped only if this session pushed, since an unmatched pop could remove a temporary tool that
  // belongs to someone else.
  if (m_pushedTool) {
    if (Scene* scene = viewportScene()) scene->toolSlot.popTemporaryTool();
    m_pushedTool = false;
  }
  mWaitingForInput = false;
  refreshPending = false;
  // The callbacks belong to one session. Clearing them drops whatever they captured and keeps them
  // from firing in the next session, so they have to be set again for each one.
  pickedCallback = nullptr;
  cancelledCallback = nullptr;
  changedCallback = nullptr;
  keepRunning = nullptr;
  setCursor(0);
  destroyOverlayAndFrame();
  ScreenShot::releaseAll();
  return true;
}

// The quiet form of stopColorSampler: it hides the overlay even when idle, logs no warning, and
// returns true only if a session was really ended.
bool ColorSampler::stopIfActive() {
  setOverlayVisible(false);
  return mWaitingForInput && stopColorSampler();
}

bool ColorSampler::update() {
  if (!mWaitingForInput) return false;
  // The session's owner can end it through keepRunning; an unset function means no such condition.
  // The test comes first, so an ended session does no further cursor or overlay work.
  if (keepRunning && !keepRunning()) {
    stopIfActive();
    return false;
  }
  getCursorPosition(cursorScreenX, cursorScreenY);
  float gx = -1.0f, gy = -1.0f;
  screenToMainFrame(cursorScreenX, cursorScreenY, gx, gy);
  UIFrame* active = UIFrame::findActiveFrame();
  UIFrame* main = UIFrame::getMainFrame();
  // When a frame other than the sampler's own input frame is active and focus has just arrived, or
  // the main frame is in front, what lies under the cursor may differ although the cursor has not
  // moved. The sample is therefore marked stale and the overlay's suppression lifted.
  if (active && active != getInputFrameUIFrame() &&
      (active->hasFocusGained() || (main && main->hasFocusGained()) || UIFrame::isMainFrameInFront())) {
    refreshPending = true;
    clearOverlaySuppressed();
  }
  // Compared as floats: a NaN counts as a move. A move off the main frame leaves its GUI
  // position at -1, -1, so the screen position counts too: the screen under the cursor changes.
  if (!(gx == cursorGuiX) || !(gy == cursorGuiY) || cursorScreenX != m_lastScreenX || cursorScreenY != m_lastScreenY) {
    cursorGuiX = gx;
    cursorGuiY = gy;
    m_lastScreenX = cursorScreenX;
    m_lastScreenY = cursorScreenY;
    refreshPending = true;
  }
  updateOverlayAndCursor();
  // With the overlay hidden the pending flag stays set, so the first update that finds it visible
  // again takes the delayed sample.
  if (isOverlayVisible() && refreshPending) refreshSamplerScreenPosition();
  return true;
}

bool ColorSampler::refreshSamplerScreenPosition() {
  if (!mWaitingForInput) {
    logWarning("ColorSampler::refreshSamplerScreenPosition - !mWaitingForInput");
    return false;
  }
  refreshPending = false;
  bool screen = false, surface = false;
  // Mode 2 reads the screen anywhere, mode 1 reads it only over a viewport, and mode 0 reads the
  // surface or canvas under the cursor. In modes 0 and 1 nothing is sampled away from a viewport.
  if (request.sampleMode == 2) {
    screen = true;
  } else {
    float gx = 0.0f, gy = 0.0f;
    bool onMain = false;
    Viewport* viewport = findViewportUnderCursor(gx, gy, onMain);
    if (viewport && request.sampleMode == 1) {
      screen = true;
    } else if (viewport && request.sampleMode == 0) {
      source = getMaterialColorSource(viewport, gx, gy);
      surface = source.kind != MaterialColorSource::NOTHING;
    }
  }
  // Every slot is reset before sampling, so a cursor over nothing publishes cleared slots and not
  // the last colour.
  for (ColorSampleSlot& s : slots) s.reset();
  if (screen) {
    // A screen sample has one colour and fills one slot: the sample channel, or slot 2 when the
    // request holds -1. The captured colour is sRGB and is made linear as it is stored.
    ColorSampleSlot& target = slots[channelOrAlbedo(request.sampleChannel)];
    float rgba[4];
    ScreenShot::sampleAtCursor(cursorScreenX, cursorScreenY, rgba);
    srgbToLinear(target.colour, rgba);
    target.srgbEncoded = 1;
    target.valid = 1;
    target.greyAlpha = 0;
    target.hasAlpha = 0;
    source.kind = MaterialColorSource::SCREEN;
    source.channels = 4;
  } else if (surface) {
    // For sampleFrom 0, 1 or 2 exactly one of these flags is set, and projectSample picks its
    // route by them.
    source.sampleAll = sampleFrom == 0;
    source.sampleLayer = sampleFrom == 1;
    source.sampleGroup = sampleFrom == 2;
    sampleChannels(slots, source, request);
  }
  publishSamples(slots);
  return true;
}

bool ColorSampler::requestRefresh() {
  // Only marks the sample as stale; the work is done by a later update() once the overlay is
  // visible.
  if (mWaitingForInput) refreshPending = true;
  return mWaitingForInput;
}

bool ColorSampler::setSampleMode(int32_t p_mode) {
  request.sampleMode = p_mode;
  // Screen modes read from the captured images, so a mode change takes new ones and does not
  // sample an old picture.
  return captureScreenshots();
}

void ColorSampler::setSampleChannel(int32_t p_channel) {
  const int32_t channel = channelOrAlbedo(checkedChannel(p_channel, "ColorSampler::setSampleChannel", "sample"));
  const int32_t target = channelOrAlbedo(request.targetChannel);
  request.sampleChannel = channel;
  request.channelsDiffer = channel != target;
  // The mask holds the target and, if it differs, the sample channel. Sampling 5 for target 2
  // gives 4 | 32 = 36; sampling 2 for target 2 gives 4.
  request.channelMask = (1u << target) | (request.channelsDiffer ? 1u << channel : 0u);
}

const ColorSampleSlot& ColorSampler::slot(int32_t p_channel) const {
  // Any index outside the slots, -1 included, reads slot 2, so the returned reference is valid for
  // every argument.
  return slots[p_channel >= 0 && p_channel < kColorSampleChannels ? p_channel : 2];
}

void ColorSampler::handleShortcut(const Input& p_input) { handleLightColorShortcut(p_input); }

// Returns the position stored by the last update(), not the live cursor, so it agrees with the
// sample made from it.
bool ColorSampler::getCursorScreenPosition(int32_t& r_x, int32_t& r_y) const {
  r_x = cursorScreenX;
  r_y = cursorScreenY;
  return true;
}

bool ColorSampler::getCursorGuiPosition(float& r_x, float& r_y) const {
  r_x = cursorGuiX;
  r_y = cursorGuiY;
  return true;
}

bool ColorSampler::screenToMainFrame(int32_t p_x, int32_t p_y, float& r_gx, float& r_gy) const {
  r_gx = float(p_x);
  r_gy = float(p_y);
  if (UIFrame* main = UIFrame::getMainFrame()) {
    main->screenToGui(r_gx, r_gy);
  } else {
    // Without a main frame both coordinates become -1, the same value update() starts from.
    r_gx = r_gy = -1.0f;
  }
  return true;
}

bool ColorSampler::notifyPicked() {
  if (!mWaitingForInput) return false;
  // The callback runs before the commit is requested, so the changes it makes are already in place
  // by then. The session goes on; ending it is left to the caller or the callback's owner.
  pickedCallback.invoke();
  requestCommit();
  return true;
}

bool ColorSampler::notifyChanged() {
  if (!mWaitingForInput) return false;
  changedCallback.invoke();
  // A change while sampling only records a scene modification. The commit is left to notifyPicked,
  // so moving across many colours does not request one for each.
  addSceneModification();
  return true;
}

bool ColorSampler::notifyCancelled() {
  if (!mWaitingForInput) return false;
  cancelledCallback.invoke();
  return true;
}

bool ColorSampler::captureScreenshots() {
  ScreenShot::captureAll();
  return true;
}

uint32_t ColorSampler::monitorUnderCursor() const {
  Desktop* desktop = getDesktop();
  if (!desktop) return 0;
  for (uint32_t i = 0; i < desktop->monitorCount(); ++i) {
    const MonitorInfo m = desktop->monitor(i);
    // Both edges are inclusive, so a point on a shared border belongs to the lower index: with
    // monitors at x 0 and 1920, each 1920 wide, x = 1920 gives 0. No match also gives 0.
    if (cursorScreenX >= m.x && cursorScreenX <= m.x + m.width && cursorScreenY >= m.y &&
        cursorScreenY <= m.y + m.height)
      return i;
  }
  return 0;
}

Viewport* ColorSampler::findViewportUnderCursor(float& r_gx, float& r_gy, bool& r_onMainFrame) const {
  // A separator of the split viewport layout being dragged: no viewport is under the cursor.
  if (viewportLink().separatorDragActive) return nullptr;
  int32_t x = 0, y = 0;
  // Reads the live cursor and not the position stored by update(), in step with containsCursor()
  // below.
  getCursorPosition(x, y);
  UIFrame* inputFrame = getInputFrameUIFrame();
  UIFrame* found = nullptr;
  for (UIFrame* frame : UIFrame::getOpenFrames()) {
    if (frame == inputFrame || frame->isHidden()) continue;
    // The loop does not stop at the first hit: where frames overlap, the last one in the open list
    // wins. The sampler's input frame is left out, as it would otherwise be found in place of the
    // frame being sampled.
    if (frame->containsCursor()) found = frame;
  }
  if (!found || !found->getGUI()) return nullptr;
  float gx = float(x), gy = float(y);
  found->screenToGui(gx, gy);
  SmartReference<Control> control = found->getGUI()->controlAt(gx, gy);
  if (!control) return nullptr;
  const uint32_t code = control->typeCode();
  // The topmost control must itself be an input or paint surface. A button or panel lying over the
  // viewport therefore yields no viewport.
  if (code != InputSurface::kTypeCode && code != kPaintSurfaceCode) return nullptr;
  for (SmartReference<Control> parent = control->getParent(); parent; parent = parent->getParent()) {
    const uint32_t parentCode = parent->typeCode();
    if (parentCode == ViewportScene::kTypeCode || parentCode == kCanvasCode) {
      // The outputs are written only on success. The position is in the GUI coordinates of the
      // frame that was found, which need not be the main frame.
      r_gx = gx;
      r_gy = gy;
      r_onMainFrame = found == UIFrame::getMainFrame();
      return Viewport::asViewport(parent.get());
    }
  }
  return nullptr;
}

MaterialColorSource ColorSampler::getMaterialColorSource(Viewport* p_viewport, float p_gx, float p_gy) const {
  MaterialColorSource result;
  result.kind = MaterialColorSource::NOTHING;
  const uint32_t code = p_viewport ? p_viewport->typeCode() : 0;
  if (code == ViewportScene::kTypeCode) {
    SmartReference<Resource> material;
    float uv[4];
    if (pickSurface(static_cast<ViewportScene*>(p_viewport), p_gx, p_gy, material, uv)) {
      // A hit is a surface even when it has no material; the material is then null and counts as
      // outside the project.
      result.kind = MaterialColorSource::SURFACE;
      for (int i = 0; i < 4; ++i) result.position[i] = uv[i];
      result.material = material;
      LayerProject* project = currentProject();
      if (project && projectUsesMaterial(*project, material.get())) {
        result.inProject = true;
        if (Layer* layer = project->firstSelected()) result.layerId = layer->uid;
        result.channels = project->channelMask;
      } else {
        result.inProject = false;
        // Outside the project there is no channel mask to consult, so Albedo is made available.
        result.channels |= 1u << 2;
      }
    }
  } else if (code == kCanvasCode) {
    // On the canvas only a point of the texture is sampled, and only through the project's
    // selected layer: without one the kind stays "nothing".
    float u = -1.0f, v = -1.0f;
    // u and v start at -1, so if the cast fails the range test below rejects the point.
    if (auto* canvas = dynamic_cast<ViewportCanvas*>(p_viewport)) canvas->pointToUV(p_gx, p_gy, u, v);
    if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f) {
      result.position[0] = u;
      result.position[1] = v;
      result.channels = 0;
      result.inProject = false;
      if (LayerProject* project = currentProject()) {
        result.inProject = true;
        result.channels = project->channelMask & 0xffffffu;
        if (Layer* layer = project->firstSelected()) {
          result.layerId = layer->uid;
          // The selected layer's mask replaces the project's, limiting the sample to channels that
          // layer has. The 24 bits kept match the 24 slots.
          result.channels = layer->channelMask & 0xffffffu;
          result.kind = MaterialColorSource::CANVAS;
        }
      }
    }
  } else {
    logWarning("ColorSampler::getMaterialColorSource - invalid viewport control?");
  }
  // Channel 1 is never offered as a source, on a surface or on the canvas: a mask of 7 becomes 5.
  result.channels &= ~(1u << 1);
  return result;
}

namespace {

// The one-texel buffer of a project sample: the composited channel copied at (u, v), the whole
// stack rendered and padded when the project holds no composite, the selected layer alone, or
// the group holding it.
SmartReference<BufferPool::Buffer> projectSample(LayerRenderer& r_renderer, LayerProject& r_project,
                                                 const MaterialColorSource& p_source, int p_channel,
                                                 const ChannelFormat& p_format, float p_u, float p_v) {
  // The layer is looked up by its id each time and not kept as a pointer, since it may have been
  // deleted after the source was described. An id of 0 means no layer.
  Layer* layer = p_source.layerId && r_project.root ? r_project.root->findByUID(p_source.layerId) : nullptr;
  if (p_source.sampleAll) {
    SmartReference<BufferPool::Buffer> buffer = r_renderer.acquireBuffer(p_format);
    if (!buffer) return buffer;
    const BufferPool::Buffer* composited = r_project.channelBuffers[p_channel].get();
    // The finished composite is the cheap route, a copy of one texel. It needs a GPU texture; a
    // buffer without one counts as no composite and the stack is rendered.
    if (composited && composited->hasGpuTexture()) {
      r_renderer.copyBuffer(*buffer, *composited, p_u, p_v);
    } else if (r_project.root) {
      SmartReference<Layer> root = r_project.root;
      SmartReference<BufferPool::Buffer> stack = renderLayerStack(r_renderer, *root, p_channel, false);
      if (stack) {
        r_renderer.applyPadding(*buffer, *stack, nullptr, nullptr);
        r_renderer.recycleBuffer(stack);
      } else {
        // An empty stack reads the channel's default value.
        float value[4];
        channelDefaultValue(p_channel, value);
        r_renderer.fillBuffer(*buffer, value);
      }
    }
    return buffer;
  }
  if (!p_source.layerId || !r_project.root) return SmartReference<BufferPool::Buffer>();
  if (!layer) {
    // A layer that is gone samples the whole stack for a group sample and nothing for a layer.
    if (!p_source.sampleGroup) return SmartReference<BufferPool::Buffer>();
    SmartReference<Layer> root = r_project.root;
    return renderLayerStack(r_renderer, *root, p_channel, false);
  }
  // Holds the layer so that it outlives the rendering. Below, only the layer and group cases
  // remain, because the whole-stack case has returned.
  SmartReference<Layer> hold(layer);
  if (p_source.sampleLayer) return renderSingleLayer(r_renderer, *layer, p_channel);
  return renderEnclosingGroup(r_renderer, *layer, p_channel);
}

// Whether a visible effect in p_layer's part of the tree reads texels around the one it writes:
// blur and sharpen, and the dirt and scratch generators' sharpness (a blur or sharpen of their
// first pass). A one-texel target has no such texels, so those parts are rendered at the map's size.
bool readsNeighbours(const Layer& p_layer, int p_depth = 0) {
  // A hidden layer ends the search for its whole subtree, masks included, as it adds nothing to
  // the result. The depth limit bounds the recursion.
  if (p_depth > kLayerMaxDepth || !p_layer.visible) return false;
  if (const Effect* effect = p_layer.contentEffect.get()) {
    if (effect->isNeighbourhoodFilter()) return true;
    if (const auto* dirt = dynamic_cast<const EffectDirtGenerator*>(effect))
      if (dirt->processor.sharpen != 0.0f) return true;
    if (const auto* scratch = dynamic_cast<const EffectScratchGenerator*>(effect))
      if (scratch->processor.sharpen != 0.0f) return true;
  }
  for (const SmartReference<Layer>& child : p_layer.children)
    if (child && readsNeighbours(*child, p_depth + 1)) return true;
  for (const SmartReference<Layer>& mask : p_layer.masks)
    if (mask && readsNeighbours(*mask, p_depth + 1)) return true;
  return false;
}

}  // namespace

void ColorSampler::sampleChannels(ColorSampleSlot* r_slots, const MaterialColorSource& p_source,
                                  const ColorSampleRequest& p_request) {
  for (int c = 0; c < kColorSampleChannels; ++c) r_slots[c].valid = 0;
  LayerProject* project = p_source.inProject ? currentProject() : nullptr;
  // A channel is sampled only if the source offers it and the request asks for it: offered 13 and
  // requested 36 leave 4, so channel 2 alone.
  const uint32_t wanted = p_source.channels & p_request.channelMask;
  const float u = p_source.position[0], v = p_source.position[1];
  // The 1 x 1 renderer copying composited channels; made only when one is copied. A stack that
  // reads neighbouring texels is rendered by a renderer of the map's size and its texel copied.
  std::unique_ptr<LayerRenderer> renderer, mapRenderer;
  const bool neighbours = project && project->root && readsNeighbours(*project->root);
  SmartReference<BufferPool::Buffer> buffers[kColorSampleChannels];
  SmartReference<TextureResource> textures[kColorSampleChannels];
  for (int c = 0; c < kColorSampleChannels; ++c) {
    if (!(wanted & (1u << c))) continue;
    // The channel's storage and map size: the project's, else the channel's default at 4096².
    const ChannelFormat format = project ? project->channelBufferDesc(c, 0).format : defaultChannelFormat(c);
    const int32_t width = project ? project->mapOptions.projectWidth : 4096;
    const int32_t height = project ? project->mapOptions.projectHeight : 4096;
    if (width <= 0 || height <= 0) continue;
    if (project && (p_source.sampleAll || p_source.sampleLayer || p_source.sampleGroup)) {
      // A layer, a group or the whole stack before its first composite renders in the live
      // compositor's buffer forms, as the map shows it (a paint layer's content keeps its colours
      // encoded, as those forms read it); its result is read in the map's storage below.
      const auto liveForms = [&](LayerRenderer& r_renderer) {
        for (int k = 0; k < kColorSampleChannels; ++k)
          r_renderer.channelFormatOverrides[uint32_t(k)] = project->channelBufferDesc(k, 1).format;
      };
      // Made for the first channel that needs it and shared by the rest. It must outlive the
      // reading loop, since the sampled buffers are returned to it at the end.
      if (!renderer) {
        renderer = std::make_unique<LayerRenderer>();
        renderer->project = project;
        renderer->setSize(1, 1);
        liveForms(*renderer);
      }
      renderer->setViewportScaleBias(float(width), float(height), -(2.0f * u - 1.0f) * float(width),
                                     -(2.0f * v - 1.0f) * float(height));
      // A one-texel target never draws sparsely.
      const bool sparse = LayerRenderSwitches::get(0);
      LayerRenderSwitches::set(0, false);
      const bool composited = p_source.sampleAll && project->channelBuffers[c] &&
                              project->channelBuffers[c]->hasGpuTexture();
      // A blur in a 1 × 1 target would see only its own texel. The part is therefore rendered at
      // the map's size and one texel copied out. A finished composite already contains the blur
      // and needs no such pass.
      if (neighbours && !composited) {
        if (!mapRenderer) {
          mapRenderer = std::make_unique<LayerRenderer>();
          mapRenderer->project = project;
          liveForms(*mapRenderer);
        }
        mapRenderer->setSize(width, height);
        SmartReference<BufferPool::Buffer> map = projectSample(*mapRenderer, *project, p_source, c, format, u, v);
        if (map) {
          buffers[c] = renderer->acquireBuffer(format);
          if (buffers[c]) renderer->copyBuffer(*buffers[c], *map, u, v);
          mapRenderer->recycleBuffer(map);
        }
      } else {
        buffers[c] = projectSample(*renderer, *project, p_source, c, format, u, v);
        // The render may come back in a live form, so it is copied into a buffer of the map's
        // storage format. If none can be had, the channel is left without a texture.
        if (buffers[c] && !(buffers[c]->description.format == format)) {
          SmartReference<BufferPool::Buffer> stored = renderer->acquireBuffer(format);
          if (stored) renderer->copyBuffer(*stored, *buffers[c]);
          renderer->recycleBuffer(buffers[c]);
          buffers[c] = stored;
        }
      }
      if (buffers[c] && !buffers[c]->hasGpuTexture()) buffers[c]->allocate(1, 1);
      if (buffers[c] && buffers[c]->hasGpuTexture()) textures[c] = buffers[c]->texture;
      LayerRenderSwitches::set(0, sparse);
    } else if (!project && p_source.material) {
      textures[c] = renderMaterialChannel(p_source.material.get(), uint32_t(c), format, u, v, float(width),
                                          float(height));
    }
    if (!textures[c]) continue;
    // One channel gives grey without alpha, two grey with alpha, three colour without alpha and
    // four colour with alpha.
    r_slots[c].greyAlpha = format.channelCount < 3 ? 1 : 0;
    r_slots[c].hasAlpha = format.channelCount == 2 || format.channelCount == 4 ? 1 : 0;
    r_slots[c].srgbEncoded = 0;
  }
  for (int c = 0; c < kColorSampleChannels; ++c) {
    if (!(wanted & (1u << c))) continue;
    // The textures made above are one texel in size, so (0.5, 0.5) is the centre of the sampled
    // point.
    TextureResource::sampleColor(textures[c], 0.5f, 0.5f, r_slots[c].colour);
    r_slots[c].valid = 1;
  }
  // Buffers go back only after all colours are read, since a recycled buffer may be handed out and
  // drawn over.
  if (renderer)
    for (SmartReference<BufferPool::Buffer>& buffer : buffers)
      if (buffer) renderer->recycleBuffer(buffer);
  for (int c = 0; c < kColorSampleChannels; ++c) {
    ColorSampleSlot& s = r_slots[c];
    if (!s.valid) continue;
    if (s.greyAlpha) {
      // Both values are saved first because the next line overwrites the second. A stored (0.3,
      // 0.8) becomes (0.3, 0.3, 0.3, 0.8).
      const float r = s.colour[0], g = s.colour[1];
      s.colour[0] = s.colour[1] = s.colour[2] = r;
      s.colour[3] = g;
    }
    if (s.srgbEncoded) srgbToLinear(s.colour, s.colour);
  }
}

void handleLightColorShortcut(const Input& p_input) {
  ColorSampler* sampler = ColorSampler::get();
  // While a session waits for input, Alt held down suppresses the overlay and releasing it shows
  // it again. The return keeps the picker shortcut from acting during sampling.
  if (sampler && sampler->waitingForInput()) {
    setOverlaySuppressed(p_input.key(Input::KEY_ALT).down != 0);
    return;
  }
  // P without modifiers. The key is computed as an offset of 15 from KEY_A, which relies on the
  // letter keys having consecutive codes.
  if (!p_input.isKeyComboPressed(Input::KEY_A + ('P' - 'A'), 0)) return;
  Scene* scene = viewportScene();
  if (!scene || scene->selection.size() != 1 || !scene->selection[0] ||
      scene->selection[0]->getTypeCode() != fourCC("LITO"))
    return;
  Window* sceneWindow = getSceneWindow();
  if (!sceneWindow) return;
  // The controls are found by their type code and displayed text, so changing either text makes
  // the shortcut do nothing, without a message. The matched type code is what permits the cast
  // below.
  SmartReference<Control> drawer = findControl(sceneWindow, Drawer::kTypeCode, "Light");
  if (!drawer) return;
  SmartReference<Control> picker = findControl(drawer.get(), ColorPicker::kTypeCode, "Color");
  if (picker) static_cast<ColorPicker*>(picker.get())->openPicker();
}

SmartReference<Control> findControl(Control* p_root, uint32_t p_code, const char* p_name) {
  if (!p_root || !p_name) return SmartReference<Control>();
  std::vector<SmartReference<Control>> stack;
  stack.push_back(SmartReference<Control>(p_root));
  // Depth first with an explicit stack, the root included. Children are pushed in order and taken
  // from the back, so among several matches the one under the last sibling is returned.
  while (!stack.empty()) {
    SmartReference<Control> control = stack.back();
    stack.pop_back();
    if (control->typeCode() == p_code && std::string(control->getText()) == p_name) return control;
    for (const SmartReference<Control>& child : control->getChildren()) stack.push_back(child);
  }
  return SmartReference<Control>();
}

// The link may have no scene window function set; callers then get null and must test for it.
Window* getSceneWindow() { return viewportLink().sceneWindow ? viewportLink().sceneWindow() : nullptr; }

}  // namespace orvo
