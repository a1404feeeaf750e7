// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintwand.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/log.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/input.h"
#include "gui/listbox.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerstackevaluation.h"
#include "layers/layertreeops.h"
#include "mesh/meshquery.h"
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "paintsupport/layerpaintsupport.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "tools/falloffwidget.h"
#include "tools/painttooltarget.h"
#include "tools/wandflood.h"
#include "tools/samplesurface.h"
#include "viewport/canvastoolinput.h"
#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewportpickhit.h"

namespace orvo {

namespace {

std::unique_ptr<VPToolTypeSettings> makeWandSettings() { return std::make_unique<WandSettings>(); }

// The box is bound to p_value itself, so the bool has to live as long as the control. An empty
// p_onClick leaves the box without a click callback.
void addWandCheckBox(AutoWindow& r_window, const char* p_label, const char* p_key, bool* p_value,
                      const Function<void(Control*)>& p_onClick = Function<void(Control*)>()) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->bindBool(p_value);
  box->setTooltip(p_key, false);
  if (p_onClick) box->clickCallback = p_onClick;
  r_window.add(SmartReference<Control>(box.get()));
}

// The sub-mesh of the project and its mesh's triangle under a texture coordinate.
bool surfaceAtUV(float p_u, float p_v, SmartReference<Mesh>& r_mesh, int32_t& r_triangle) {
  const float uv[2] = {p_u, p_v};
  // The first sub-mesh hit wins where islands of several meshes overlap in texture space. On a
  // miss r_mesh and r_triangle keep the caller's values.
  for (SubMeshSceneObject* sub : paintSubMeshes()) {
    MeshSceneObject* object = sub ? sub->getParentMesh() : nullptr;
    if (!object || !object->mesh) continue;
    MeshTriangleHit hit;
    const SubMeshRange& range = sub->drawItem.currentRange;
    intersectMeshTrianglesUV(hit, object->mesh, uv, range.indexStart, range.indexCount);
    if (!hit.hit) continue;
    r_mesh = object->mesh;
    // The hit counts triangles from the start of the sub-mesh's index range, while the flooder
    // needs the number within the whole mesh. With indexStart 300 and a hit on triangle 4 the
    // result is 300 / 3 + 4 = 104.
    r_triangle = int32_t(range.indexStart / 3 + hit.triangle);
    return true;
  }
  return false;
}

// The layer alone for a channel over nothing, through a renderer of its own: a new texture
// each time, so the contiguous runs read the result back again. A constant result becomes a
// texture of its colour at the project's size.
SmartReference<TextureResource> compositeSelectedLayer(LayerProject& r_project, Layer& r_layer, int32_t p_channel) {
  if (p_channel < 0 || p_channel >= kLayerChannels) return SmartReference<TextureResource>();
  const int32_t width = r_project.mapOptions.projectWidth, height = r_project.mapOptions.projectHeight;
  if (width < 1 || height < 1) return SmartReference<TextureResource>();
  SmartReference<TextureResource> texture;
  LayerRenderer renderer;
  renderer.project = &r_project;
  renderer.setSize(width, height);
  SmartReference<BufferPool::Buffer> result = compositeLayer(renderer, nullptr, r_layer, p_channel, false);
  if (result) {
    if (!result->hasGpuTexture()) result->allocate(width, height);
    texture = result->texture;
    // The pooled buffer is let go before releaseBuffers; the texture reference taken above keeps
    // the pixels for the caller.
    result = nullptr;
  }
  renderer.releaseBuffers();
  return texture;
}

}  // namespace

SmartReference<TextureResource>& VPToolPaintWand::previewTexture() {
  // One texture for all wand instances, returned by reference so that floodContiguous can replace
  // it in place.
  static SmartReference<TextureResource> s_preview;
  return s_preview;
}

VPToolPaintWand::VPToolPaintWand() {
  postProcessShader = getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/selection/simpleantialias.frag");
  icon = loadToolIcon("toolbarselectwand.tga");
}

VPToolPaintWand::~VPToolPaintWand() = default;

VPToolPaintSelect::SettingsMaker VPToolPaintWand::settingsMaker() const { return &makeWandSettings; }

WandSettings& VPToolPaintWand::wandSettings() { return settingsAs<WandSettings>(); }

void VPToolPaintWand::setActive(bool p_on) {
  VPToolPaintSelect::setActive(p_on);
  // The next contiguous run reads the texture back again.
  if (p_on) sourceIdentity = nullptr;
  // A mask left from an unfinished press is dropped when switching on as well as off, so that it
  // cannot be put back into the project later.
  m_pressMask.reset();
  m_pressMaskKept = false;
  m_escapeUsed = 0;
}

// ---- Sampling ----

bool VPToolPaintWand::mouseDown(const ToolInput& p_input) {
  if (p_input.button != 0) return false;
  // A set modifier bit (1 for Shift, 2 for Ctrl) raises the held flag; a clear bit leaves the flag
  // as it was.
  shiftHeld = (p_input.modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_input.modifiers & 2) ? 1 : ctrlHeld;
  ViewportPickHit hit;
  if (!p_input.viewport || !pickSurfaceAtPoint(p_input.viewport, p_input.cursorX, p_input.cursorY, hit, 0) ||
      !hit.object) {
    deselect();
    return false;
  }
  // Elements 8 to 10 of the camera matrix give the direction that updateSelection hands to apply.
  // A canvas press has no camera and passes zeros instead.
  const float* m = p_input.camera.cameraMatrix;
  referenceDirection[0] = m[8];
  referenceDirection[1] = m[9];
  referenceDirection[2] = m[10];
  referenceDirection[3] = 0.0f;
  sample[0] = hit.uv[0];
  sample[1] = hit.uv[1];
  sample[2] = sample[3] = 0.0f;
  MeshSceneObject* object = hit.object->getParentMesh();
  sampleMesh = object ? object->mesh : SmartReference<Mesh>();
  sampleTriangle = hit.triangle;
  // The press mask has to be copied before updateSelection, whose commit draws into the project's
  // mask. Afterwards the state to go back to would be gone.
  keepPressMask();
  updateSelection();
  // From here on drags change the tolerance and Escape cancels the press. This holds even when
  // updateSelection returned early without selecting anything.
  armed = true;
  return true;
}

bool VPToolPaintWand::canvasMouseDown(const CanvasToolInput& p_input) {
  if (p_input.button != 0) return false;
  shiftHeld = (p_input.modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_input.modifiers & 2) ? 1 : ctrlHeld;
  sample[0] = p_input.u;
  sample[1] = p_input.v;
  sample[2] = sample[3] = 0.0f;
  for (float& value : referenceDirection) value = 0.0f;
  SmartReference<Mesh> mesh;
  int32_t triangle = -1;
  // A press beside every island keeps the selection (the sample keeps the point).
  if (!std::isfinite(p_input.u) || !std::isfinite(p_input.v) || !surfaceAtUV(p_input.u, p_input.v, mesh, triangle))
    return false;
  sampleMesh = mesh;
  sampleTriangle = triangle;
  keepPressMask();
  updateSelection();
  armed = true;
  return true;
}

// The selection stays as the last tolerance step committed it; only the means of going back is
// dropped.
void VPToolPaintWand::mouseUp(const ToolInput&) {
  armed = false;
  m_pressMask.reset();
  m_pressMaskKept = false;
}

void VPToolPaintWand::canvasMouseUp(const CanvasToolInput&) {
  armed = false;
  m_pressMask.reset();
  m_pressMaskKept = false;
}

// Leaves one of three states: the flag set with a texture means a copy of the mask, the flag set
// without one means the project had no mask, and a clear flag means the state is unknown. A failed
// copy gives the last, so that it is not mistaken for an empty selection and nothing gets restored
// from it.
void VPToolPaintWand::keepPressMask() {
  m_pressMask.reset();
  m_pressMaskKept = false;
  const LayerProject* project = LayerPainter::getTargetProject();
  if (!project) return;
  m_pressMaskKept = true;
  const SmartReference<TextureResource>& mask = project->selectionTexture;
  if (!mask) return;
  // The commit draws into the mask itself: the press's state needs a texture of its own.
  SmartReference<TextureResource> copy =
      createTextureResource(mask->desc(), ImageHandle(), TEXTURE_FLAG_SINGLE_LEVEL);
  if (copy && copy->texture().copyFrom(mask->texture()))
    m_pressMask = copy;
  else
    m_pressMaskKept = false;
}

// Runs before each step of a tolerance drag. If a press adds to selection A and the tolerance goes
// from 5 to 4, the second step builds on A again; without this, texels that matched only at 5
// would stay selected.
void VPToolPaintWand::restorePressMask() {
  LayerProject* project = LayerPainter::getTargetProject();
  if (!m_pressMaskKept || !project) return;
  // A replace clears the mask anyway; only adding and subtracting build on it.
  if (!(addMode || subtractMode || shiftHeld || ctrlHeld)) return;
  if (!m_pressMask) {
    project->setSelectionTexture(SmartReference<TextureResource>());
    return;
  }
  // The project gets a fresh copy at each step, because the next commit draws into whatever
  // texture it holds and m_pressMask must stay as the press found it.
  SmartReference<TextureResource> copy =
      createTextureResource(m_pressMask->desc(), ImageHandle(), TEXTURE_FLAG_SINGLE_LEVEL);
  if (copy && copy->texture().copyFrom(m_pressMask->texture())) project->setSelectionTexture(copy);
}

// Unlike restorePressMask this also restores after a plain replace, since the drag has already
// overwritten the old selection. Disarming comes first, so later motion of the same press is
// ignored by adjustTolerance.
void VPToolPaintWand::cancelPress() {
  if (!armed) return;
  armed = false;
  LayerProject* project = LayerPainter::getTargetProject();
  if (m_pressMaskKept && project) {
    SmartReference<TextureResource> mask;
    if (m_pressMask) {
      mask = createTextureResource(m_pressMask->desc(), ImageHandle(), TEXTURE_FLAG_SINGLE_LEVEL);
      if (!mask || !mask->texture().copyFrom(m_pressMask->texture())) mask.reset();
    }
    // A copy that cannot be made leaves the selection as the drag left it.
    if (mask || !m_pressMask) {
      project->setSelectionTexture(mask);
      // No updateSelection follows here as it does in a drag step, so the change is announced by
      // hand.
      project->selectionChanged = true;
      if (PaintToolTarget* target = PaintToolTarget::active()) ++target->changeCounter;
    }
  }
  m_pressMask.reset();
  m_pressMaskKept = false;
}

bool VPToolPaintWand::keyDown(const Input& p_input) {
  if (!armed || !p_input.key(Input::KEY_ESCAPE).pressed) return false;
  cancelPress();
  // cancelPress has just cleared armed, so this flag is what tells handleShortcuts that the Escape
  // is already spent.
  m_escapeUsed = 1;
  return true;
}

void VPToolPaintWand::handleShortcuts(const Input& p_input) {
  // The armed test covers an Escape that did not pass through keyDown first. If keyDown did handle
  // it, cancelPress finds the tool disarmed and returns at once.
  if (p_input.key(Input::KEY_ESCAPE).pressed && (m_escapeUsed || armed)) {
    // The key belongs to the press: no deselect, only the held modifiers.
    cancelPress();
    m_escapeUsed = 0;
    VPTool::handleShortcuts(p_input);
    return;
  }
  // Cleared on a pass that did not use it, so that a leftover flag cannot swallow a later Escape
  // meant to deselect.
  m_escapeUsed = 0;
  VPToolPaintSelect::handleShortcuts(p_input);
}

void VPToolPaintWand::adjustTolerance(float p_dx, float p_dy, uint32_t p_modifiers) {
  if (!armed) return;
  // A movement of 24 units reaches the drag rule as 2.4, or as 0.24 with Ctrl held.
  const float scale = (p_modifiers & 2) ? 0.01f : 0.1f;
  WandSettings& s = wandSettings();
  // A tolerance that is not finite is reset first: adding a drag to NaN or infinity would never
  // bring it back into 0..100.
  if (!std::isfinite(s.tolerance)) s.tolerance = 0.0f;
  adjustValueByDrag(p_dx * scale, p_dy * scale, s.tolerance, 0.0f, 100.0f);
  // The order matters: the mask of the press goes back first, then updateSelection commits the new
  // tolerance against it.
  restorePressMask();
  updateSelection();
}

void VPToolPaintWand::mouseDrag(const ToolInput& p_input) {
  // GUI movement runs y up; the drag rule reads screen pixels (y down).
  if (p_input.button == 0) adjustTolerance(p_input.movementX, -p_input.movementY, p_input.modifiers);
}

void VPToolPaintWand::canvasMouseDrag(const CanvasToolInput& p_input) {
  if (p_input.button == 0) adjustTolerance(p_input.dx, -p_input.dy, p_input.modifiers);
}

// ---- The selection ----

bool VPToolPaintWand::takeSource(int32_t p_channel) {
  LayerProject* project = LayerPainter::getTargetProject();
  if (!project) return false;
  const WandSettings& s = wandSettings();
  // A source that cannot be fetched returns false and leaves sourceTexture alone. A selectFrom
  // other than 0 or 1 fetches nothing and goes on with the texture of the previous run, if there
  // is one.
  if (s.selectFrom == 0) {
    Layer* layer = currentSelectedLayer();
    if (!layer) return false;
    // The selected layer's own content: a paint layer's channel texture, any other layer
    // composited alone for the channel.
    if (auto* paint = dynamic_cast<EffectPaint*>(currentProjectEffect())) {
      SmartReference<TextureResource> texture =
          p_channel >= 0 && p_channel < 24 ? paint->getChannelTexture(p_channel) : SmartReference<TextureResource>();
      if (!texture) return false;
      sourceTexture = texture;
    } else {
      // This is a new texture on each call, so with such a layer a contiguous drag composites and
      // reads back at every step.
      SmartReference<TextureResource> texture = compositeSelectedLayer(*project, *layer, p_channel);
      if (!texture) return false;
      sourceTexture = texture;
    }
  } else if (s.selectFrom == 1) {
    // A negative channel is read as channel 0 here, whereas the current-layer branch refuses it.
    SmartReference<TextureResource> texture = project->getChannelTexture(uint32_t(std::max(0, p_channel)));
    if (!texture) return false;
    sourceTexture = texture;
  }
  return bool(sourceTexture);
}

void VPToolPaintWand::updateSelection() {
  LayerProject* project = LayerPainter::getTargetProject();
  if (!project) return;
  const int32_t channel = project->activeChannelForSelection();
  if (!takeSource(channel)) return;
  const cpr::TextureDesc& desc = sourceTexture->desc();
  // The limit holds for both modes, although only the contiguous one reads the texture back. A
  // side of exactly 16384 still passes.
  if (desc.width > kMaxSourceSide || desc.height > kMaxSourceSide) {
    logWarning("wand source %ux%u is too large", unsigned(desc.width), unsigned(desc.height));
    return;
  }
  // Both branches hand their raw mask over through workingSelection rather than a return value;
  // apply takes it from there.
  if (wandSettings().contiguous)
    floodContiguous(channel);
  else
    compareAllTexels();
  apply(referenceDirection);
}

void VPToolPaintWand::floodContiguous(int32_t p_channel) {
  // The textures are compared by address: the same object reuses the CPU copy, which spares a
  // tolerance drag the GPU read back. setActive clears the address to force a new read.
  if (sourceTexture.get() != sourceIdentity || !sourceCopy) {
    sourceIdentity = sourceTexture.get();
    sourceCopy = LayerPaintSupport::textureToImage(sourceTexture.get(), true);
  }
  if (!hasLevels(sourceCopy)) return;
  // Channel 1 is matched as normals, in the surface flood as well as in the UV flood.
  const bool normal = p_channel == 1;
  const WandSettings& s = wandSettings();
  ImageHandle mask;
  if (s.space) {
    // The 3D flood starts from a triangle, not just a texture coordinate, so it cannot run before
    // a press has picked one.
    if (!sampleMesh || sampleTriangle < 0) return;
    if (!flooder) flooder = new SurfaceFlooder();
    flooder->setMesh(sampleMesh);
    const Vector4 uv = {sample[0], sample[1], sample[2], sample[3]};
    // The two floods take different units: this one a fraction, floodFillUV a percentage that it
    // scales itself. A tolerance of 0.125 is passed here as 0.00125 and there unchanged.
    mask = flooder->flood(uint32_t(sampleTriangle), sourceCopy, uv, s.tolerance * 0.01f, normal);
  } else {
    mask = floodFillUV(sourceCopy, sample[0], sample[1], s.tolerance, normal);
  }
  if (!hasLevels(mask)) return;
  // The working selection has the mask's descriptor at the project's size (doubled while
  // anti-aliased): the mask is scaled to it texel for texel, row 0 at v = 0.
  const cpr::TextureDesc desc = selectionMaskDesc(s.antiAliased);
  ImageDesc scaledDesc;
  scaledDesc.width = std::max<uint32_t>(1, desc.width);
  scaledDesc.height = std::max<uint32_t>(1, desc.height);
  // One byte per texel, which the copy loop relies on when it computes offsets as row times width
  // plus column.
  scaledDesc.format = cpr::R8;
  ImageHandle scaled = createImage(scaledDesc);
  if (!hasLevels(scaled)) return;
  const uint32_t mw = mask->width(), mh = mask->height();
  const uint8_t* from = mask->level(0, 0).data;
  uint8_t* to = scaled->level(0, 0).data;
  for (uint32_t y = 0; y < scaledDesc.height; ++y) {
    // Nearest texel, rounded down: from 1024 to 2048 rows, target row 5 reads row 5 * 1024 / 2048
    // = 2. As y stays below the target height, sy stays below mh. The product is taken in 64 bits
    // so that it cannot overflow.
    const uint32_t sy = uint32_t(uint64_t(y) * mh / scaledDesc.height);
    for (uint32_t x = 0; x < scaledDesc.width; ++x)
      to[size_t(y) * scaledDesc.width + x] = from[size_t(sy) * mw + uint64_t(x) * mw / scaledDesc.width];
  }
  SmartReference<TextureResource> texture = createTextureResource(desc, scaled, TEXTURE_FLAG_SINGLE_LEVEL);
  if (!texture) return;
  // The working selection and the preview share this one texture; no copy is made.
  workingSelection = texture;
  previewTexture() = texture;
}

void VPToolPaintWand::compareAllTexels() {
  if (!compareShader)
    compareShader = getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/selection/colorcompare.frag");
  ShaderResource* shader = compareShader.get();
  if (!shader || !sourceTexture) return;
  SmartReference<TextureResource> target = makeSelectionTexture(settings().antiAliased);
  if (!target) return;
  workingSelection = target;
  cpr::Output output;
  if (!output.createFromTexture(&target->texture(), nullptr)) return;
  cpr::RenderStateScope scope(true);
  cpr::Render::setOutput(&output);
  const cpr::Rect whole{0, 0, int32_t(target->desc().width), int32_t(target->desc().height)};
  cpr::Render::setViewport(whole);
  cpr::Render::setScissor(whole);
  // The target is cleared before the wait for the shader, so if the shader is not available the
  // working selection is an empty mask and not undefined content.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  // Waiting before pushBlendState means that this return has no blend state to pop.
  if (!shader->waitForShader()) return;
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::setShader(&shader->shader());
  cpr::Render::setTexture("tTex", &sourceTexture->texture());
  // Percent to fraction, as for the surface flood, so that a tolerance means the same share in
  // both modes.
  cpr::Render::setFloat("uTolerance", wandSettings().tolerance * 0.01f);
  const float point[2] = {sample[0], sample[1]};
  cpr::Render::setVec2Array("uSamplePoint", point, 1);
  // The shader gets both sizes because the target follows the project and the anti-aliasing
  // setting, not the size of the source.
  const int32_t size[2] = {int32_t(sourceTexture->desc().width), int32_t(sourceTexture->desc().height)};
  cpr::Render::setInt2Array("uTexSize", size, 1);
  const int32_t targetSize[2] = {whole.width, whole.height};
  cpr::Render::setInt2Array("uTargetSize", targetSize, 1);
  // The six vertices carry no attributes, so the vertex shader has to produce the corners of the
  // quad by itself.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(0);
  cpr::Render::draw(6);
  cpr::Render::popBlendState();
}

// ---- Panels ----

void VPToolPaintWand::placeToolbarOptions(AutoWindow& r_strip) {
  addToolbarSelectionOptions(r_strip, false);
  WandSettings& s = wandSettings();
  // Moving a toolbar slider selects again from the last sample without a new press. The two check
  // boxes get no callback, so their change counts from the next run on. The callback holds this,
  // so the strip's sliders must not outlive the tool.
  const Function<void(Control*)> update = [this](Control*) { updateSelection(); };
  // The other two entries are filled further down because rows appear in the order they are added,
  // and the check boxes belong in between.
  SmartReference<Slider> sliders[3] = {
      FalloffWidget::addSliderPair(r_strip, "Tolerance", "painttool_wandselect_tolerance", &s.tolerance, 0.0f, 100.0f,
                                   1.0f, update, true),
      SmartReference<Slider>(), SmartReference<Slider>()};
  addWandCheckBox(r_strip, "Contiguous", "painttool_wandselect_contiguous", &s.contiguous);
  addWandCheckBox(r_strip, "Anti-Aliased", "painttool_select_anti_aliased", &s.antiAliased);
  sliders[1] = FalloffWidget::addBoundedSliderPair(r_strip, "Backface Culling", "painttool_backface_culling", &s.maxAngle,
                                            0.01f, 180.0f, 1.0f, update, true);
  sliders[2] = FalloffWidget::addBoundedSliderPair(r_strip, "Backface Falloff", "painttool_backface_falloff", &s.falloff,
                                            0.0f, 1.0f, 1.0f, update, true);
  for (SmartReference<Slider>& slider : sliders) {
    if (!slider) continue;
    slider->setQuad(GUIQuad::rect(0.0f, 0.0f, 120.0f, 20.0f));
    slider->setStretch(false, false);
  }
  addIsolationRows(r_strip, true);
  r_strip.layout();
}

void VPToolPaintWand::addSelectionOptions(AutoWindow& r_window, bool) {
  // The base is told to leave out anti-aliasing because the wand adds its own box for it below.
  VPToolPaintSelect::addSelectionOptions(r_window, false);
  WandSettings& s = wandSettings();
  // With an empty callback the tolerance set in this window is just stored and takes effect at the
  // next run, unlike in the toolbar.
  const Function<void(Control*)> none;
  FalloffWidget::addSliderPair(r_window, "Tolerance", "painttool_wandselect_tolerance", &s.tolerance, 0.0f, 100.0f,
                               1.0f, none);
  r_window.add(nullptr);
  // The list is built before the Contiguous box, whose callback needs it, but is added to the
  // window after it.
  SmartReference<ListBox> space(new ListBox("Space:"));
  space->addLabel("UV");
  space->addLabel("3D");
  space->selectIndex(s.space ? 1 : 0, false);
  space->setTooltip("painttool_wandselect_space", false);
  // compareAllTexels does not look at the space, so the choice is open only while the wand is
  // contiguous.
  space->setEnabled(s.contiguous);
  // The callbacks capture a plain pointer: a SmartReference held by the list's own onChange would
  // keep the list alive forever.
  ListBox* spaceList = space.get();
  WandSettings* record = &s;
  space->onChange = [record, spaceList](Control*) { record->space = spaceList->selectedIndex() != 0; };
  // The callback reads the record, so it relies on the box having written the new value before the
  // click is reported.
  addWandCheckBox(r_window, "Contiguous", "painttool_wandselect_contiguous", &s.contiguous,
                   [record, spaceList](Control*) { spaceList->setEnabled(record->contiguous); });
  r_window.addStretchSpace();
  addWandCheckBox(r_window, "Anti-Aliased", "painttool_select_anti_aliased", &s.antiAliased);
  r_window.add(nullptr);
  r_window.add(SmartReference<Control>(space.get()));
  r_window.addStretchSpace();
  SmartReference<ListBox> from(new ListBox("Select From: "));
  from->addLabel("Current Layer");
  from->addLabel("All Layers");
  // A stored value outside 0..1 is shown as the nearest entry; the setting itself changes when the
  // user picks one.
  from->selectIndex(std::clamp(s.selectFrom, 0, 1), false);
  from->setTooltip("painttool_wandselect_select_from", false);
  ListBox* fromList = from.get();
  from->onChange = [record, fromList](Control*) { record->selectFrom = fromList->selectedIndex(); };
  r_window.add(SmartReference<Control>(from.get()));
  r_window.add(nullptr);
  SmartReference<SampleSurface> preview(new SampleSurface(this, sourceTexture));
  r_window.add(SmartReference<Control>(preview.get()));
  r_window.add(nullptr);
  r_window.layout();
}

}  // namespace orvo
