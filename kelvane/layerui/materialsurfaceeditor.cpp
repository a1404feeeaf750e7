// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layerui/materialsurfaceeditor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/actionnames.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/serializer.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "editor/materialpreviewer.h"
#include "editor/materialsurfacepreviewer.h"
#include "gui/autoimagebox.h"
#include "layerui/materialpreviewers.h"
#include "layers/layerproject.h"
#include "layers/effect.h"
#include "paint/effectpaint.h"
#include "image/image.h"
#include "image/imageops.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/textureresource.h"
#include "core/filetype.h"
#include "editor/materialpalette.h"
#include "editor/materialwindow.h"
#include "gui/colorsamplerservice.h"
#include "gui/shell.h"
#include "gui/windowregistry.h"
#include "layers/layertreeops.h"
#include "material/materialchannels.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/vptool.h"
#include "viewport/viewportlink.h"
#include "editor/dragpayloadmaterial.h"
#include "gui/button.h"
#include "gui/channelselector.h"
#include "gui/checkbox.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/drawer.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/text.h"
#include "gui/texturedcontrol.h"
#include "layerui/channeleditor.h"
#include "layerui/projectordrawer.h"
#include "layers/storedchannelcolor.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/sceneevents.h"

namespace orvo {

namespace {

// Indices into drawerOpen, in the order of its initial values.
enum SurfaceEditorDrawer : int { DRAWER_ACTIVE_MAPS = 0, DRAWER_PROJECTION, DRAWER_PROPERTIES, DRAWER_REFERENCE };

constexpr int kAssetMaterial = 2;
constexpr const char* kNotASurface = "clipboard data is not a material surface";

// The payload's folder joins the missing-file search while a paste reads its texture paths.
struct SurfacePasteScope {
  explicit SurfacePasteScope(const std::string& p_folder) : entered(!p_folder.empty()) {
    if (entered) enterSearchPathScope((p_folder + "/").c_str());
  }
  ~SurfacePasteScope() {
    if (entered) popSearchPathScope();
  }
  bool entered;
};

// A "MaterialSurface" payload read whole into a surface of its own: the "MatSrf" chunk, then
// the "Mat" block's material text and name. Nothing is read past the payload's bytes; a chunk
// or block cut short refuses the whole payload.
struct SurfacePayload {
  MaterialSurface surface;
  std::string text;
  std::string name;
};

// Null has two meanings, told apart by r_refused: false when the clipboard holds no such payload,
// true when it holds one that could not be read, which is also logged. The result is a separate
// surface, so a refused payload leaves the editor's own surface untouched.
std::unique_ptr<SurfacePayload> readSurfacePayload(bool p_deferTextures, bool& r_refused) {
  r_refused = false;
  std::unique_ptr<PastePayload> payload = pasteFromClipboard(MaterialSurfaceEditor::kPayloadType);
  if (!payload) return nullptr;
  SurfacePasteScope scope(payload->projectFolder());
  auto result = std::make_unique<SurfacePayload>();
  Serializer serializer(&payload->stream());
  serializer.rewindOnMiss = true;
  if (!result->surface.read(serializer, p_deferTextures)) {
    logError("%s", kNotASurface);
    r_refused = true;
    return nullptr;
  }
  Serializer::ReadBlock block("Mat", serializer);
  if (block.refused()) {
    logError("%s", kNotASurface);
    r_refused = true;
    return nullptr;
  }
  // The block and both of its fields may be absent, which leaves the strings empty. A field that
  // is present but cannot be read refuses everything, so a caller does not get half a material.
  if (block.found()) {
    const bool textRead = !block.findField("str") || block.readBlockString("str", &result->text);
    const bool nameRead = !block.findField("name") || block.readBlockString("name", &result->name);
    if (!textRead || !nameRead) {
      logError("%s", kNotASurface);
      r_refused = true;
      return nullptr;
    }
  }
  // Reached once the whole payload has been accepted, and while the folder scope is still open, so
  // paths resolved here can be found in the payload's folder.
  result->surface.finishTextureLoads();
  return result;
}

}  // namespace

// Static, so the open state belongs to all editors together: a drawer closed in one editor starts
// closed in the next one built, and in this one after a rebuild.
bool MaterialSurfaceEditor::drawerOpen[4] = {true, true, true, true};

// The surface and the channel mask are edited in place through the pointers passed in, so both
// must outlive the editor. The drawers are created from top to bottom, and the rows of Material
// Properties come last, from rebuild(), because it needs the content window made here.
MaterialSurfaceEditor::MaterialSurfaceEditor(MaterialSurface* p_surface, uint32_t* p_activeChannels,
                                             uint32_t p_allowedChannels, bool p_brushProjection)
    : m_surface(p_surface), m_activeChannels(p_activeChannels), m_allowedChannels(p_allowedChannels) {
  m_placeholder = loadControlImageSRGB("textureboxempty.tga");
  MaterialSurfaceEditor* self = this;
  contextMenuBuilder.set([self]() { return self->buildPreviewMenu(); });

  // The preview image of the whole surface, twice as wide as high, rendered at its pixel size.
  m_preview = SmartReference<AutoImageBox>(new AutoImageBox());
  m_preview->aspect = 2.0f;
  m_preview->flipV = true;
  // The image box asks this flag and then calls renderPreviewNow(), which clears it only after a
  // successful render. A render that could not run therefore leaves the preview marked as out of
  // date.
  m_preview->needsRedraw.set([self]() { return self->previewDirty; });
  m_preview->render.set([self]() { self->renderPreviewNow(); });
  m_preview->dropHandler.set([self](SmartReference<DragPayload> p_payload) { return self->acceptDrop(std::move(p_payload)); });
  m_preview->contextMenuProvider.set([self](float, float, const Input&) { return self->buildPreviewMenu(); });

  // Active Maps, unless the editor edits the mask alone.
  if (m_allowedChannels == 1u) {
    // Allowed mask 1 is bit 0 alone, the mask channel. There is nothing to choose then, so the
    // active mask is forced to match and no Active Maps drawer is made.
    if (m_activeChannels) *m_activeChannels = 1u;
  } else if (m_activeChannels) {
    // The owner hears of the new mask first, then the rows are rebuilt to match it, and the
    // preview is marked last so that it renders the new set of channels.
    m_activeMapsDrawer = createActiveMapsDrawer(m_activeChannels, this, m_allowedChannels, [self] {
      if (self->onActiveChannelsChanged) self->onActiveChannelsChanged();
      self->rebuild();
      self->renderPreview();
    });
    if (m_activeMapsDrawer) {
      m_activeMapsDrawer->setOpen(drawerOpen[DRAWER_ACTIVE_MAPS]);
      m_activeMapsDrawer->onToggle = [self] {
        drawerOpen[DRAWER_ACTIVE_MAPS] = self->m_activeMapsDrawer->isOpen();
        self->relayout();
      };
    }
  }

  // Projection.
  const int methods = PROJECTOR_UV | PROJECTOR_TRIPLANAR | (p_brushProjection ? PROJECTOR_FIT_TO_BRUSH : PROJECTOR_PLANAR);
  // The drawer works directly on the surface's projector, so its callback has nothing to copy back
  // and just asks for a new preview. UV and triplanar are offered in both cases; the third method
  // is fit-to-brush for a brush and planar otherwise.
  m_projectionDrawer = ProjectorDrawer::create(&m_surface->projector, this, methods, [self] { self->renderPreview(); });
  if (m_projectionDrawer) {
    m_projectionDrawer->setOpen(drawerOpen[DRAWER_PROJECTION]);
    m_projectionDrawer->onToggle = [self] {
      drawerOpen[DRAWER_PROJECTION] = self->m_projectionDrawer->isOpen();
      self->relayout();
    };
  }

  // Material Properties.
  SmartReference<AutoWindow> properties(new AutoWindow());
  // The plain pointer is taken before the reference is moved into the drawer; rebuild() uses it to
  // refill the drawer's content.
  m_propertiesContent = properties.get();
  SmartReference<Drawer> drawer(new Drawer("Material Properties"));
  drawer->setContent(std::move(properties));
  m_propertiesDrawer = drawer.get();
  add(SmartReference<Control>(drawer.get()));
  add(nullptr);
  m_propertiesDrawer->setOpen(drawerOpen[DRAWER_PROPERTIES]);
  m_propertiesDrawer->onToggle = [self] {
    drawerOpen[DRAWER_PROPERTIES] = self->m_propertiesDrawer->isOpen();
    self->sizeToContent(false, false);
  };

  // Fills the properties before the editor gets its starting size; the relayout() after it then
  // replaces the 620 height with what the content needs.
  rebuild();
  setQuad(GUIQuad::rect(0, 0, 320, 620));
  relayout();
  // Zero stands for nothing rendered yet, so the first animateSelf() compares real hashes against
  // it and renders the thumbnail and the preview.
  m_thumbnailKey = 0;
  m_surfaceKey = 0;
  previewDirty = true;
}

// m_sampling limits the stop to an editor that started sampling. The sampler's callbacks hold a
// plain pointer to this editor, which would dangle if the sampler went on after the destructor.
MaterialSurfaceEditor::~MaterialSurfaceEditor() {
  // A sampler running for this editor calls back into it: it stops first.
  if (m_sampling)
    if (ColorSamplerService* sampler = colorSamplerService()) sampler->stopIfActive();
}

// Only the width counts, since the preview's height follows from its 2:1 shape. The comparison has
// to come before the base call, which overwrites the old rectangle.
void MaterialSurfaceEditor::setQuad(const GUIQuad& p_quad) {
  const bool widthChanged = p_quad.width() != getQuad().width();
  AutoContainer::setQuad(p_quad);
  if (widthChanged) previewDirty = true;
}

// Fits the height to the content while the top edge stays put: with the top at 620 and 400 of
// content, the bottom moves to 220. The first layout gives the size to measure, the second places
// the controls in the new rectangle, and the parent is asked last, when the new height is known.
void MaterialSurfaceEditor::relayout() {
  // Toggles and size changes during a rebuild would lay out a half-filled window; rebuild() calls
  // this itself once the flag is down.
  if (m_rebuilding) return;
  layout();
  float w = 0, h = 0;
  bool sx = false, sy = false;
  getLayoutSize(w, h, sx, sy);
  GUIQuad quad = getQuad();
  quad = GUIQuad::rect(quad.left(), quad.top() - h, quad.width(), h);
  AutoContainer::setQuad(quad);
  layout();
  // The editor may still be without a parent, as it is when the constructor gets here.
  if (parent) parent->requestLayout();
}

// Replaces the contents of Material Properties: the reference drawer first, then a row for each
// shown channel. Control pointers into the old content are invalid afterwards, so code that keeps
// one across this call must fetch it again from the members.
void MaterialSurfaceEditor::rebuild() {
  m_rebuilding = true;
  // Cleared before the controls go, so that a channel no longer shown is left with null here and
  // not with a pointer to its old row. pasteChannelData() relies on that null.
  for (ChannelEditor*& row : m_rows) row = nullptr;
  m_propertiesContent->clear();
  buildMaterialReference();
  const uint32_t shown = shownMask();
  const int* order = channelDisplayOrder();
  MaterialSurfaceEditor* self = this;
  for (int i = 0; i < MATERIAL_SURFACE_CHANNELS; ++i) {
    // The loop runs in display order, but rows are stored under the channel number. With a shown
    // mask of 5 (binary 101), the rows for channels 0 and 2 are made, in whichever order the
    // display list gives them.
    const int c = order[i];
    if (!((shown >> c) & 1u)) continue;
    SmartReference<ChannelEditor> row(new ChannelEditor(uint32_t(c), m_surface, this));
    row->onToggle = [self] { self->relayout(); };
    m_rows[c] = row.get();
    m_propertiesContent->add(SmartReference<Control>(row.get()));
    m_propertiesContent->add(nullptr);
  }
  m_propertiesContent->sizeToContent(false, false);
  m_rebuilding = false;
  relayout();
}

void MaterialSurfaceEditor::buildMaterialReference() {
  // The new thumbnail control starts with the placeholder. Without this reset an unchanged
  // material would match the old key and its picture would not come back after a rebuild.
  m_thumbnailKey = 0;
  MaterialSurfaceEditor* self = this;
  SmartReference<Drawer> drawer(new Drawer("Material Reference"));
  drawer->setMinor(true);
  drawer->setUndoLabel("Modify Material Reference");
  // Hidden in a mask-only editor but still built, so the thumbnail, name and drawer pointers are
  // set in both cases.
  drawer->setHidden(m_allowedChannels == 1u);
  drawer->contextMenuProvider.set([self](float, float, const Input&) { return self->buildReferenceMenu(); });
  m_referenceDrawer = drawer.get();

  SmartReference<AutoWindow> content(new AutoWindow());
  SmartReference<TexturedControl> thumbnail(new TexturedControl());
  thumbnail->setQuad(GUIQuad::rect(0, 0, 36, 36));
  thumbnail->setTexture(m_placeholder);
  m_thumbnail = thumbnail.get();
  content->add(SmartReference<Control>(thumbnail.get()));

  SmartReference<AutoContainer> column(new AutoContainer());
  SmartReference<CheckBox> useMaterial(new CheckBox("Material:"));
  MaterialSurface* surface = m_surface;
  // The box shows the opposite of the stored flag: ticked means solidMat is false. Both lambdas
  // negate it, and changing one without the other would make the box jump back.
  useMaterial->trackBoolLambda([surface]() { return !surface->solidMat; },
                               [self, surface](bool p_on) {
                                 surface->solidMat = !p_on;
                                 if (self->onChanged) self->onChanged(self);
                                 self->renderPreview();
                               });
  column->add(SmartReference<Control>(useMaterial.get()));
  SmartReference<Text> name(new Text("(None)"));
  m_materialName = name.get();
  column->add(SmartReference<Control>(name.get()));
  column->add(nullptr);
  // One row for each button: icon, tooltip key, undo label and the method to run. A null undo
  // label leaves the button without one.
  struct ReferenceButton {
    const char* icon;
    const char* tooltip;
    const char* undo;
    void (MaterialSurfaceEditor::*action)();
  };
  static const ReferenceButton kButtons[] = {
      {"reset.tga", "materialsurfaceeditor_relink", nullptr, &MaterialSurfaceEditor::relinkMaterial},
      {"textureboxreload.tga", "materialsurfaceeditor_reload", nullptr, &MaterialSurfaceEditor::reloadMaterial},
      {"textureboxclear.tga", "materialsurfaceeditor_remove", "Remove Reference Material",
       &MaterialSurfaceEditor::removeMaterial},
      {"textureboxedit.tga", "materialsurfaceeditor_edit", nullptr, &MaterialSurfaceEditor::editMaterial},
      {"materialimport.tga", "materialsurfaceeditor_import", "Import Reference Material",
       &MaterialSurfaceEditor::importMaterial},
  };
  for (const ReferenceButton& spec : kButtons) {
    SmartReference<Button> button(new Button());
    button->setIcon(loadControlImageSRGB(spec.icon));
    button->setCompact(true);
    button->setQuad(GUIQuad::rect(0, 0, 20, 20));
    button->setTooltip(spec.tooltip, false);
    if (spec.undo) button->setUndoLabel(spec.undo);
    // Copied out of the table entry so that the click handler holds the method itself and no
    // reference to the loop variable.
    void (MaterialSurfaceEditor::*action)() = spec.action;
    button->clickCallback = [self, action](Button* p_button) {
      p_button->recordUndoLabel();
      (self->*action)();
    };
    column->add(SmartReference<Control>(button.get()));
  }
  column->addStretchSpace();
  SmartReference<Button> sample(new Button());
  sample->setIcon(loadControlImageSRGB("eyedropper.tga"));
  sample->setCompact(true);
  sample->setTooltip("materialsurfaceeditor_sample_color", false);
  // A rebuild can happen while the sampler runs, so the new button takes its highlight from
  // m_sampling and does not start unlit.
  sample->setHighlighted(m_sampling);
  sample->clickCallback = [self](Button* p_button) {
    p_button->recordUndoLabel();
    self->toggleColorSampler();
  };
  m_sampleButton = sample.get();
  column->add(SmartReference<Control>(sample.get()));
  column->add(nullptr);
  content->add(SmartReference<Control>(column.get()));
  content->addStretchSpace();
  content->add(nullptr);
  content->sizeToContent(false, false);
  drawer->setContent(std::move(content));
  drawer->setOpen(drawerOpen[DRAWER_REFERENCE]);
  drawer->onToggle = [self] {
    drawerOpen[DRAWER_REFERENCE] = self->m_referenceDrawer->isOpen();
    self->relayout();
  };
  m_propertiesContent->add(SmartReference<Control>(drawer.get()));
  m_propertiesContent->add(nullptr);
  // The new text control still reads "(None)" even when the surface has a material, so the name is
  // written once all the controls exist.
  updateMaterialName();
}

// A material counts as cached only if looking up its name gives this very object. Otherwise its
// name is treated as a path and shortened: "metals/oak.qxmat" shows as "oak (File Ref)". The text
// is kept in m_referenceText as well, apart from the control that shows it.
void MaterialSurfaceEditor::updateMaterialName() {
  MaterialResource* material = m_surface->material();
  if (!material) {
    m_referenceText = "(None)";
  } else {
    const char* name = material->name();
    if (name && findResource(name) == material) {
      m_referenceText = name;
    } else {
      m_referenceText = pathStripExtension(pathFileName(name ? name : "").c_str()) + " (File Ref)";
    }
  }
  if (m_materialName) m_materialName->setText(m_referenceText.c_str());
}

// For changes made to the surface by this editor: the owner is told first, then the preview is
// marked. Changes made elsewhere reach the preview through the hash in animateSelf(), which does
// not call onChanged.
void MaterialSurfaceEditor::notifyChanged() {
  if (onChanged) onChanged(this);
  renderPreview();
}

// Nothing is rendered here, so several calls within one action cost a single render.
void MaterialSurfaceEditor::renderPreview() {
  previewDirty = true;
  // The image renders at its next draw.
  if (m_preview) m_preview->dirty = true;
}

// Returns false, with the preview still marked as out of date, when the shared previewer, the
// target image or the renderer is not there yet.
bool MaterialSurfaceEditor::renderPreviewNow() {
  // Other editors use the same previewer, so settings such as toneMapped are written before this
  // render and cannot be set once in the constructor.
  MaterialSurfacePreviewer* previewer = sharedSurfacePreviewer();
  SmartReference<TextureResource> target = m_preview ? m_preview->getImage() : SmartReference<TextureResource>();
  if (!previewer || !target || !cpr::Render::isInitialized()) return false;
  // One frame unless a paint tool with a sprite-sheet projection is active; the lower bound of 1
  // keeps a frame count of zero from reaching the previewer.
  int32_t frames = 1;
  Effect* effect = currentProjectEffect();
  // A paint tool's sprite-sheet brush divides the preview among its frames.
  if (auto* paint = dynamic_cast<EffectPaint*>(effect); paint && m_surface->projector.useSpriteSheet)
    frames = std::max<int32_t>(1, paint->currentSlot().brush.tip.texFrames);
  // A mask-only preview keeps its values: the linear tone curve.
  previewer->toneMapped = m_allowedChannels != 1u;
  previewer->render(target, *m_surface, currentProject(), shownMask(), frames);
  ++m_previewRenders;
  previewDirty = false;
  return true;
}

// Called on every tick from animateSelf(), so it must be cheap when nothing changed: the hash is
// compared before a texture or output is created.
void MaterialSurfaceEditor::refreshMaterialThumbnail() {
  MaterialResource* material = m_surface->material();
  MaterialPreviewer* previewer = sharedMaterialPreviewer();
  if (!material || !previewer || !m_thumbnail || !cpr::Render::isInitialized()) return;
  uint64_t key = material->computeHash();
  if (LayerProject* project = currentProject()) {
    // The project's map options also affect how the material looks, so they are part of the key.
    // The material's hash is folded into theirs byte by byte, lowest byte first, and a change in
    // either gives a new key.
    uint64_t combined = ProjectMapOptions::hash(project->mapOptions, 24);
    for (int b = 0; b < 8; ++b) combined = (combined * 0x100000001b3ull) ^ ((key >> (8 * b)) & 0xffu);
    key = combined;
  }
  if (key == m_thumbnailKey) return;
  // Stored before the texture is made, so a failed attempt is not repeated on each tick but waits
  // for the key to change or be reset.
  m_thumbnailKey = key;
  // The 36-unit control is rendered at its real pixel size: a scale of 1.5 gives 54 pixels. The
  // result is at least 1, since a texture cannot have zero width.
  const uint32_t side = uint32_t(std::max(1.0f, std::floor(36.0f * GUIDraw::getScale())));
  cpr::TextureDesc desc;
  desc.width = desc.height = side;
  desc.format = cpr::BGRA8;
  desc.sRGB = 1;
  desc.renderTarget = 1;
  SmartReference<TextureResource> texture = createTextureResource(desc, ImageHandle(), 0);
  if (!texture) return;
  cpr::Output output;
  if (!output.createFromTexture(&texture->texture(), nullptr)) return;
  // The thumbnail is rendered in the middle of the interface's tick, so the output that was bound
  // before has to be put back for whatever draws next.
  cpr::Output* previous = cpr::Render::getOutput();
  previewer->render(SmartReference<MaterialResource>(material), &output, false);
  cpr::Render::setOutput(previous);
  m_thumbnailTexture = texture;
  m_thumbnail->setTexture(texture);
  // A new key means the material or the map options changed, which can alter the surface preview
  // too.
  renderPreview();
}

// Polling by hash catches changes that did not pass through notifyChanged(), such as another
// window editing the same surface or material.
void MaterialSurfaceEditor::animateSelf() {
  AutoContainer::animateSelf();
  refreshMaterialThumbnail();
  const uint64_t key = m_surface->hash(MATERIAL_SURFACE_CHANNELS);
  if (key != m_surfaceKey) {
    m_surfaceKey = key;
    renderPreview();
  }
}

void MaterialSurfaceEditor::processKeyboard(const Input& p_input) {
  // Letter keys are counted on from KEY_A: 'P' - 'A' is 15, so P is KEY_A + 15. This depends on
  // the letters having consecutive codes.
  constexpr int32_t kKeyP = Input::KEY_A + ('P' - 'A');
  constexpr int32_t kKeyX = Input::KEY_A + ('X' - 'A');
  // An X or P typed into a text box is text.
  if (focusTakesTypedKeys()) return;
  // X acts only while a mask effect is being edited and the viewport's current tool has one of the
  // two type codes below; without a scene or tool the code stays 0 and matches neither.
  if (p_input.key(kKeyX).pressed && isMaskEffect(currentProjectEffect())) {
    Scene* scene = viewportScene();
    SmartReference<VPTool> tool = scene ? scene->toolSlot.currentTool() : SmartReference<VPTool>();
    const uint32_t code = tool ? tool->getTypeCode() : 0;
    if (code == fourCC("LPNT") || code == fourCC("LFLF")) {
      // The mask channel's values flip for the painter's next strokes.
      m_surface->channels[0].toggleInvert();
      renderPreview();
      // The rows show the channel's values, so they are built again to display the inverted ones.
      rebuild();
      if (onChanged) onChanged(this);
      setPendingActionNameIfNone("Invert Color");
    }
  }
  if (p_input.key(kKeyP).pressed && p_input.noModifierDown()) toggleColorSampler();
}

// Starts sampling, or stops it when the service is already waiting for input. The button, the P
// key and the sampler's own callbacks all come through here, so m_sampling and the button's
// highlight are kept in step in one place.
void MaterialSurfaceEditor::toggleColorSampler() {
  ColorSamplerService* sampler = colorSamplerService();
  if (!sampler) return;
  if (sampler->waitingForInput()) {
    sampler->stopIfActive();
    m_sampling = false;
    if (m_sampleButton) m_sampleButton->setHighlighted(false);
    return;
  }
  sampler->sampleFrom = 0;  // All Layers
  MaterialSurfaceEditor* self = this;
  // A finished pick applies its colours and then ends the run by toggling. That relies on the
  // service still reporting waitingForInput() at this moment; if it did not, the same call would
  // start a new run. The cancelled callback depends on this too.
  sampler->pickedCallback = [self] {
    self->applySampledColors();
    self->toggleColorSampler();
  };
  sampler->cancelledCallback = [self] { self->toggleColorSampler(); };
  // Fires while sampling goes on, so the surface follows the cursor before anything is picked. It
  // must not toggle, or the first movement would end the run.
  sampler->changedCallback = [self] { self->applySampledColors(); };
  ColorSampleRequest request;
  request.channelMask = shownMask();
  request.sampleMode = 0;  // the surface values under the cursor in a scene or texture view
  request.channelsDiffer = false;
  request.sampleChannel = 2;
  request.targetChannel = 2;
  // The service can decline to start; the flag and the highlight take its answer, so the button
  // does not stay lit with no sampler running.
  m_sampling = sampler->spawnActive(request);
  if (m_sampleButton) m_sampleButton->setHighlighted(m_sampling);
}

// Copies the sampled colours into the shown channels. The mask is read again here and not taken
// from the request, so a channel hidden since sampling began is left alone.
void MaterialSurfaceEditor::applySampledColors() {
  ColorSamplerService* sampler = colorSamplerService();
  if (!sampler) return;
  bool changed = false;
  const int* order = channelDisplayOrder();
  for (int i = 0; i < MATERIAL_SURFACE_CHANNELS; ++i) {
    const int c = order[i];
    if (!(shownMask() & (1u << c))) continue;
    const ColorSampleSlot& slot = sampler->slot(c);
    // A slot without a sample keeps the channel's present colour.
    if (!slot.valid) continue;
    // Samples are linear; a colour channel keeps its colour encoded.
    float stored[3];
    StoredChannelColor(c, false).toStored(slot.colour, stored);
    m_surface->channels[c].setColor(stored[0], stored[1], stored[2]);
    changed = true;
  }
  // With no valid slot the surface is unchanged, so the owner is not told of an edit.
  if (!changed) return;
  if (onChanged) onChanged(this);
  renderPreview();
}

// Opens the reference in the material palette. A cached material is just selected there, and the
// surface stays as it is; a file reference is imported first and the surface is switched to the
// imported copy. Without a material, a name or the material window nothing happens.
void MaterialSurfaceEditor::editMaterial() {
  SmartReference<MaterialResource> material = m_surface->getMaterial();
  if (!material || !material->name()) return;
  auto* window = dynamic_cast<MaterialWindow*>(WindowRegistry::findWindow("material"));
  MaterialPalette* palette = window ? window->getPalette() : nullptr;
  if (!palette) return;
  if (findResource(material->name())) {
    palette->selectMaterialByName(material->name());
    return;
  }
  // A file reference: the palette gets a copy under a name of its own, which becomes the reference.
  const std::string path = material->name();
  SmartReference<MaterialResource> imported = palette->importMaterial(path.c_str(), nullptr);
  // A failed import leaves the file reference in place.
  if (!imported) return;
  logInfo("Duplicating non-cached material %s into palette.  New name:  %s.", path.c_str(),
          imported->name() ? imported->name() : "");
  setMaterialRefreshed(imported);
  notifyChanged();
  updateMaterialName();
}

void MaterialSurfaceEditor::importMaterial() {
  std::vector<std::string> paths;
  const FileTypeSet types{uint8_t(FILE_TYPE_QXMAT)};
  if (!showOpenFileDialog(types, false, paths) || paths.empty()) return;
  // The chosen path is checked against the file type again, so a file with another type is dropped
  // before it is loaded. Just the first path is used, as the dialog is asked for a single file.
  if (!pathHasFileType(paths[0].c_str(), types)) return;
  // A file reference: known by its path, kept out of the resource cache. The step is the
  // button's ("Import Reference Material").
  SmartReference<MaterialResource> material = loadMaterial(paths[0].c_str(), paths[0].c_str(), false);
  // A file that cannot be loaded keeps the present reference, and neither the name nor the owner
  // is touched.
  if (!material) return;
  setMaterialRefreshed(material);
  updateMaterialName();
  notifyChanged();
}

void MaterialSurfaceEditor::handleEvent(Event* p_event) {
  if (auto* change = dynamic_cast<EventMaterialChange*>(p_event)) {
    // Only deletions are handled here. Edits to the material change its hash, which
    // refreshMaterialThumbnail() notices on the next tick.
    if (!change->deleted) return;
    if (change->material && change->material == m_surface->material()) m_surface->setMaterial(nullptr, true);
    // refreshMaterialThumbnail() returns early when there is no material, so the placeholder has
    // to be set here or the deleted material's picture would stay.
    if (!m_surface->material()) {
      if (m_thumbnail) m_thumbnail->setTexture(m_placeholder);
      updateMaterialName();
      notifyChanged();
    }
    return;
  }
  if (auto* change = dynamic_cast<EventResourceChange*>(p_event)) {
    if (!change->texturesChanged) return;
    // Some texture has changed, and the event is not examined for which one, so the defaults of
    // all channels are refreshed, one bit at a time, before the owner and the preview are told.
    for (int c = 0; c < MATERIAL_SURFACE_CHANNELS; ++c) m_surface->refreshDefaults(1u << c, false);
    notifyChanged();
  }
}

// The common step for a newly chosen reference from the palette, a file or a drop. Callers update
// the name and notify afterwards. pasteSurfaceData() calls setMaterial() with false instead,
// because its channels must stay as pasted.
void MaterialSurfaceEditor::setMaterialRefreshed(SmartReference<MaterialResource> p_material) {
  m_surface->setMaterial(std::move(p_material), true);
}

// Takes the reference off and links the same material again. The local reference keeps it alive in
// between, when the surface may have held the last one.
void MaterialSurfaceEditor::relinkMaterial() {
  SmartReference<MaterialResource> material = m_surface->getMaterial();
  m_surface->setMaterial(nullptr, true);
  m_surface->setMaterial(material, true);
  updateMaterialName();
  notifyChanged();
}

// No notification is needed here: if the reload alters the material's hash, animateSelf() renders
// the thumbnail and the preview again.
void MaterialSurfaceEditor::reloadMaterial() {
  if (MaterialResource* material = m_surface->material()) material->reload();
}

void MaterialSurfaceEditor::removeMaterial() {
  m_surface->setMaterial(nullptr, true);
  if (m_thumbnail) m_thumbnail->setTexture(m_placeholder);
  // Forgets the old key, so that choosing the same material again renders its thumbnail and does
  // not match the key of the picture just replaced.
  m_thumbnailKey = 0;
  updateMaterialName();
  notifyChanged();
}

// The path serves as both name and source, which is why updateMaterialName() shows the result as a
// file reference. The action is named only after the load succeeded, so a failed one leaves no
// label behind.
void MaterialSurfaceEditor::setReferenceFile(const std::string& p_path) {
  SmartReference<MaterialResource> material = loadMaterial(p_path.c_str(), p_path.c_str(), false);
  if (!material) return;
  setPendingActionNameIfNone("Set Reference Material");
  setMaterialRefreshed(material);
  updateMaterialName();
  notifyChanged();
}

bool MaterialSurfaceEditor::drop(float, float, SmartReference<DragPayload> p_payload) { return acceptDrop(p_payload); }

// Handles drops on the preview image and on the editor itself. The result says whether the payload
// was taken: a material payload counts as taken even when it is empty, while a library asset of
// another kind is passed over.
bool MaterialSurfaceEditor::acceptDrop(SmartReference<DragPayload> p_payload) {
  if (auto* material = dynamic_cast<DragPayloadMaterial*>(p_payload.get())) {
    if (material->material) {
      setPendingActionNameIfNone("Set Reference Material");
      setMaterialRefreshed(material->material);
      updateMaterialName();
      if (onChanged) onChanged(this);
      renderPreview();
    }
    return true;
  }
  if (auto* library = dynamic_cast<DragPayloadLibrary*>(p_payload.get())) {
    if (library->assetKind != kAssetMaterial) return false;
    setReferenceFile(library->path);
    return true;
  }
  return false;
}

// Puts three things on the clipboard: the surface with its material, a picture of the preview, and
// the projection alone. The surface is written before the "Mat" block because readSurfacePayload()
// reads them in that order.
void MaterialSurfaceEditor::copySurfaceData() {
  CopyPayload payload(kPayloadType);
  Serializer serializer(&payload.stream());
  m_surface->write(serializer);
  // Clearing comes before the first item is placed; done any later it would wipe the picture or a
  // payload already there.
  clearClipboard();
  copyPreviewBitmap();
  {
    Serializer::WriteBlock block("Mat", serializer);
    // The material travels as text as well, so a paste can create it where the surface's own
    // reference does not resolve. Without a material the block is written empty, which the reader
    // accepts.
    if (MaterialResource* material = m_surface->material()) {
      block.addString("str", material->toString());
      block.addString("name", material->name() ? material->name() : "");
    }
    block.finish();
  }
  payload.copyToClipboard();
  // The projection beside it, for the Projection drawers' own paste.
  CopyPayload projection(ProjectorDrawer::kPayloadType);
  {
    Serializer projectionSerializer(&projection.stream());
    Serializer::WriteBlock block(ProjectorDrawer::kBlockName, projectionSerializer);
    m_surface->projector.write(block);
    if (!block.finish()) return;
  }
  projection.copyToClipboard();
}

void MaterialSurfaceEditor::copyPreviewBitmap() {
  // Other programs take the preview as a picture: upright, in sRGB, 8 bits a channel.
  SmartReference<TextureResource> texture = m_preview ? m_preview->getImage() : SmartReference<TextureResource>();
  if (!texture || !cpr::Render::isInitialized()) return;
  ImageHandle image = LayerPaintSupport::textureToImage(texture.get(), false);
  // The read-back may give an image without pixel data; the picture is then skipped and the
  // surface data is still copied.
  if (!hasLevels(image)) return;
  flipImageVertical(image);
  // Encoded before the reduction to 8 bits. In the other order the dark tones would be rounded in
  // linear light and show banding.
  imageLinearToSRGB(image);
  ImageHandle bitmap = convertImageFormat(image, cpr::BGRA8);
  if (hasLevels(bitmap)) copyImageToClipboard(*bitmap);
}

// Tests only that a payload of this type is present, not that it can be read, so an enabled paste
// entry can still end in a refusal.
bool MaterialSurfaceEditor::canPaste() { return pasteFromClipboard(kPayloadType) != nullptr; }

// Replaces channels, solidMat, material and projection from the clipboard. The payload is read
// completely before the first assignment, so a refused one changes nothing.
bool MaterialSurfaceEditor::pasteSurfaceData() {
  bool refused = false;
  std::unique_ptr<SurfacePayload> pasted = readSurfacePayload(false, refused);
  if (!pasted) return false;
  // The projection is held back from the channel and material steps, then the pasted one is handed
  // to the Projection drawer. In an editor without that drawer the old projection therefore stays.
  const Projector kept = m_surface->projector;
  Projector pastedProjection = pasted->surface.projector;
  MaterialSurface& source = pasted->surface;
  for (int c = 0; c < MATERIAL_SURFACE_CHANNELS; ++c) m_surface->channels[c] = source.channels[c];
  m_surface->solidMat = source.solidMat;
  SmartReference<MaterialResource> material = source.getMaterial();
  // The text is a fallback, used only when the pasted surface came without a usable material. With
  // neither, the surface ends up with no reference.
  const bool created = !material && !pasted->text.empty();
  if (created) material = createMaterial(pasted->name.c_str(), pasted->text.c_str(), true);
  // The channels keep their pasted modes and records: the material is linked as it stands.
  int32_t pastedModes[MATERIAL_SURFACE_CHANNELS];
  ChannelSettings pastedRecords[MATERIAL_SURFACE_CHANNELS][2];
  // Linking a material may rewrite a channel's mode and settings, so both are saved after the
  // channels were copied and put back after setMaterial(). Saving any earlier would preserve the
  // values from before the paste.
  for (int c = 0; c < MATERIAL_SURFACE_CHANNELS; ++c) {
    pastedModes[c] = m_surface->channels[c].mode;
    pastedRecords[c][0] = m_surface->channels[c].settings[0];
    pastedRecords[c][1] = m_surface->channels[c].settings[1];
  }
  m_surface->setMaterial(material, false);
  for (int c = 0; c < MATERIAL_SURFACE_CHANNELS; ++c) {
    m_surface->channels[c].mode = pastedModes[c];
    m_surface->channels[c].settings[0] = pastedRecords[c][0];
    m_surface->channels[c].settings[1] = pastedRecords[c][1];
  }
  m_surface->projector = kept;
  if (m_projectionDrawer) m_projectionDrawer->apply(pastedProjection);
  setPendingActionNameIfNone("Paste Surface Data");
  updateMaterialName();
  // The pasted modes can change what a row contains, so the rows are built again and not just
  // redrawn.
  rebuild();
  notifyChanged();
  if (m_projectionDrawer) m_projectionDrawer->setMethod(m_surface->projector.surfaceMode);
  return true;
}

// Takes the material alone from a full surface payload; the channels and the projection in it are
// dropped. A payload with neither a material nor its text clears the present reference.
bool MaterialSurfaceEditor::pasteMaterialReference() {
  bool refused = false;
  std::unique_ptr<SurfacePayload> pasted = readSurfacePayload(true, refused);
  if (!pasted) return false;
  SmartReference<MaterialResource> material = pasted->surface.getMaterial();
  if (!material && !pasted->text.empty()) material = createMaterial(pasted->name.c_str(), pasted->text.c_str(), true);
  m_surface->setMaterial(material, true);
  updateMaterialName();
  notifyChanged();
  if (m_projectionDrawer) m_projectionDrawer->setMethod(m_surface->projector.surfaceMode);
  setPendingActionNameIfNone("Paste Material Reference");
  return true;
}

// Copies one channel between the same channel numbers: pasting on channel 3 takes channel 3 of the
// payload. A number out of range is refused before the clipboard is read.
bool MaterialSurfaceEditor::pasteChannelData(int p_channel) {
  if (p_channel < 0 || p_channel >= MATERIAL_SURFACE_CHANNELS) return false;
  bool refused = false;
  std::unique_ptr<SurfacePayload> pasted = readSurfacePayload(false, refused);
  if (!pasted) return false;
  m_surface->channels[p_channel] = pasted->surface.channels[p_channel];
  m_surface->finishTextureLoads();
  notifyChanged();
  // Comes after the copy and after the editor's own surface has finished loading, since the
  // temporary surface is about to go away.
  pasted->surface.evictTextures();
  // The row is asked to rebuild itself later, which leaves the other rows and their state alone. A
  // channel that is not shown has no row and needs none.
  if (ChannelEditor* row = m_rows[p_channel]) row->rebuildRequested = true;
  setPendingActionNameIfNone(std::string("Paste ") + channelName(p_channel) + " Data");
  return true;
}

ContextMenu* MaterialSurfaceEditor::buildPreviewMenu() {
  auto* menu = new ContextMenu();
  MaterialSurfaceEditor* self = this;
  menu->addItem("Copy Surface Data", [self](Control*) { self->copySurfaceData(); });
  const int paste = menu->addItem("Paste Surface Data", [self](Control*) { self->pasteSurfaceData(); });
  // The clipboard is read once, when the menu is built, and the check returns the stored answer,
  // so it is not parsed again whenever the entry's state is asked for.
  const bool available = canPaste();
  menu->setItemEnabledCheck(paste, [available](int) { return available; });
  return menu;
}

// Copy places the same full payload as the preview's menu; the difference lies in the paste, which
// takes only the material from it. Data copied from any of the three menus can thus be pasted
// through the others.
ContextMenu* MaterialSurfaceEditor::buildReferenceMenu() {
  auto* menu = new ContextMenu();
  MaterialSurfaceEditor* self = this;
  menu->addItem("Copy Material Reference Settings", [self](Control*) { self->copySurfaceData(); });
  const int paste =
      menu->addItem("Paste Material Reference Settings", [self](Control*) { self->pasteMaterialReference(); });
  const bool available = canPaste();
  menu->setItemEnabledCheck(paste, [available](int) { return available; });
  return menu;
}

// The channel number is captured by value for the paste, while the copy entry takes the whole
// surface. One copy can therefore serve several channels, each pasted from its own menu.
ContextMenu* MaterialSurfaceEditor::buildChannelMenu(int p_channel) {
  auto* menu = new ContextMenu();
  MaterialSurfaceEditor* self = this;
  const std::string name = channelName(p_channel);
  menu->addItem(("Copy " + name + " Settings").c_str(), [self](Control*) { self->copySurfaceData(); });
  const bool available = canPaste();
  const int paste =
      menu->addItem(("Paste " + name + " Data").c_str(), [self, p_channel](Control*) { self->pasteChannelData(p_channel); });
  menu->setItemEnabledCheck(paste, [available](int) { return available; });
  return menu;
}

}  // namespace orvo
