// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/brusheditor.h"

#include "core/actionnames.h"
#include "core/filetype.h"
#include "gui/autocontainer.h"
#include "gui/autoimagebox.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/contextmenu.h"
#include "gui/discloseable.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/drawer.h"
#include "gui/guidraw.h"
#include "gui/listbox.h"
#include "gui/menubutton.h"
#include "gui/scrollbox.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/texturebox.h"
#include "gui/windowregistry.h"
#include "layers/layer.h"
#include "layers/layertreeops.h"
#include "paint/brushpreview.h"
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"
#include "resource/textureresource.h"
#include "tools/falloffwidget.h"
#include "tools/stencilwidget.h"
#include "tools/symmetrywidget.h"
#include "tools/vptoollayerpainter.h"
#include "scene/vptool.h"
#include "scene/fourcc.h"

namespace orvo {

namespace {

// The nine parameter rows in display order.
constexpr int32_t kRowOrder[BRUSH_PARAM_COUNT] = {BRUSH_SIZE,    BRUSH_HARDNESS, BRUSH_OPACITY, BRUSH_FLOW, BRUSH_SPACING,
                                                  BRUSH_SCATTER, BRUSH_ANGLE,    BRUSH_SQUISH,  BRUSH_WARP};

// One handler shared by many controls. It captures no editor and looks up the registered one on
// each call, so a control that outlives its editor does not call into a dead object.
const Function<void(Control*)>& refreshHandler() {
  static const Function<void(Control*)> handler = [](Control*) { BrushEditor::refreshBrushEditor(); };
  return handler;
}

// A pen dynamics menu over a mode byte: Off, Pressure, Tilt, Fade; the item index is the mode.
SmartReference<MenuButton> makeDynamicsMenu(uint8_t* p_mode, const char* p_tooltipKey) {
  SmartReference<TextureResource> icon = loadControlImageSRGB("brusheditortablet.tga");
  SmartReference<MenuButton> menu(new MenuButton());
  menu->setIcon(icon);
  menu->setTooltip(p_tooltipKey, false);
  menu->addItem("Off", loadControlImageSRGB("brusheditordynamicsoff.tga"));
  menu->addItem("Pressure", icon);
  menu->addItem("Tilt", loadControlImageSRGB("brusheditortilt.tga"));
  menu->addItem("Fade", loadControlImageSRGB("brusheditorfade.tga"));
  // Binds the byte itself, so it has to outlive the menu; the callers pass bytes inside the
  // editor's brush member. Because the index is stored, the order of the four items above must
  // stay as it is.
  menu->tracker().bindUnsignedChar(p_mode);
  menu->selectionCallback = refreshHandler();
  return menu;
}

// A slider captioned p_label and its number box over *p_value, both with the key and handler.
SmartReference<Slider> addPair(AutoWindow& r_window, const char* p_label, const char* p_key, float* p_value, float p_min,
                               float p_max, float p_exponent, const Function<void(Control*)>& p_onChange) {
  return FalloffWidget::addSliderPair(r_window, p_label, p_key, p_value, p_min, p_max, p_exponent, p_onChange, true);
}

SmartReference<CheckBox> makeCheckBox(const char* p_label, const char* p_key) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->setTooltip(p_key, false);
  return box;
}

}  // namespace

// Returns null when there is no current effect or it is of another kind. The tag comparison is
// what makes the static_cast valid. Callers read null as "no paint layer" and then leave the
// project alone.
EffectPaint* brushEditorPaintLayer() {
  Effect* effect = currentProjectEffect();
  if (!effect || effect->typeTag() != effectTag("PINT")) return nullptr;
  return static_cast<EffectPaint*>(effect);
}

// A missing window and a window of another type both come out of the cast as null, so callers need
// one test.
BrushEditor* BrushEditor::find() { return dynamic_cast<BrushEditor*>(WindowRegistry::findWindow("brusheditor")); }

void BrushEditor::refreshBrushEditor() {
  if (BrushEditor* editor = find()) editor->applyToActiveLayer();
}

BrushEditor::BrushEditor() : AutoWindow("Brush Editor") {
  setUndoLabel("Modify Brush");
  setMinWidth(300);
  setMinHeight(600);
  setPreferredWidth(300);
  setPreferredHeight(600);
  // Set before build so that the controls are created over a complete default brush. The name
  // counts too: syncFromActiveLayer compares it when deciding whether the layer holds a different
  // brush.
  brush.tip.name = "Standard";
  brush.tip.param(BRUSH_SIZE).pressureSource = PRESSURE_PRESSURE;
  installHotkeys();
  build();
  // This hook and the link below are global and may be called when no editor exists. Their lambdas
  // capture nothing and look the editor up each time, so they do nothing, or return null, once it
  // is gone.
  brushEditorSyncHook() = []() {
    if (BrushEditor* editor = BrushEditor::find()) editor->syncFromActiveLayer();
  };
  // The painting tools' mouse adjustments and stencil toggle work on the registered editor.
  BrushEditorLink& link = brushEditorLink();
  // Points into the editor's own brush, so the result is valid only while that editor lives.
  link.edited = []() -> BrushSettings* {
    BrushEditor* editor = BrushEditor::find();
    return editor ? &editor->brush : nullptr;
  };
  link.applySettings = []() { BrushEditor::refreshBrushEditor(); };
  link.stepBrushSize = [](bool p_larger) {
    if (BrushEditor* editor = BrushEditor::find()) editor->adjustBrushSize(p_larger, true);
  };
  link.refreshStencil = []() {
    if (BrushEditor* editor = BrushEditor::find())
      if (editor->stencilWidget) editor->stencilWidget->refresh();
  };
  syncFromActiveLayer();
}

BrushEditor::~BrushEditor() = default;

// Stacks the preview over a scroll box holding four drawers. The controls are bound to the
// addresses of fields inside brush, which is why the rest of the class assigns into that member
// and never moves the storage.
void BrushEditor::build() {
  setSpacing(0.0f, 3.0f, 0.0f, 3.0f);
  previewImage = SmartReference<AutoImageBox>(new AutoImageBox());
  previewImage->aspect = 2.0f;
  previewImage->setStretch(true, false);
  // Draws the current brush into the box's own image and does nothing while there is no image.
  // Other methods do not call this directly; they set previewImage->dirty after a change.
  previewImage->render.set([this]() {
    SmartReference<TextureResource> image = previewImage->getImage();
    if (image) LayerPainter::renderBrushPreview(brush, 0, image, previewKey);
  });
  previewImage->contextMenuProvider.set([this](float, float, const Input&) { return buildContextMenu(); });
  previewImage->dropHandler.set(
      [this](SmartReference<DragPayload> p_payload) { return drop(0.0f, 0.0f, std::move(p_payload)); });
  add(SmartReference<Control>(previewImage.get()));
  add(nullptr);

  presetButtons = SmartReference<AutoWindow>(new AutoWindow());
  presetButtons->setSpacing(0.0f, 0.0f, 4.0f, 4.0f);
  // The size given here is kept: setQuad reads the width and height back when it places the strip
  // in the preview's corner.
  presetButtons->setQuad(GUIQuad::rect(0.0f, 0.0f, 86.0f, 24.0f));
  struct PresetButton {
    const char* icon;
    const char* key;
    void (BrushEditor::*action)();
  };
  const PresetButton buttons[] = {{"materialnew.tga", "brush_library_export", nullptr},
                                  {"materialexport.tga", "brush_export", nullptr},
                                  {"materialimport.tga", "brush_import", &BrushEditor::importPreset}};
  for (int i = 0; i < 3; ++i) {
    SmartReference<Button> button(new Button());
    button->setIcon(loadControlImageSRGB(buttons[i].icon));
    button->setCompact(true);
    button->setFlat(true);
    button->setTooltip(buttons[i].key, false);
    // Button 0 saves to the library, button 1 saves with the flag off, and button 2 imports. The
    // flag is captured by value, so each lambda keeps its own after the loop ends.
    if (i < 2) {
      const bool toLibrary = i == 0;
      button->clickCallback = [this, toLibrary](Button*) { savePreset(toLibrary); };
    } else {
      button->clickCallback = [this](Button*) { importPreset(); };
    }
    presetButtons->add(SmartReference<Control>(button.get()));
  }
  presetButtons->layout();
  // A child of the preview, not a row of the editor: its position is relative to the image, and
  // the editor's layout leaves it to setQuad.
  previewImage->addChild(SmartReference<Control>(presetButtons.get()));

  scrollArea = SmartReference<AutoWindow>(new AutoWindow("Brush Editor Scroll Area"));
  scrollArea->setSpacing(4.0f, 5.0f, 4.0f, 4.0f);
  scrollArea->setStretch(true, false);
  scrollBox = SmartReference<ScrollBox>(new ScrollBox());
  scrollBox->setText("BrushEditor ScrollBox");
  scrollBox->setStretch(true, true);
  scrollBox->setContent(SmartReference<Control>(scrollArea.get()));
  add(SmartReference<Control>(scrollBox.get()));

  // Brush Tip.
  SmartReference<AutoWindow> tip(new AutoWindow());
  buildTipDrawer(*tip);
  tipDrawer = SmartReference<Drawer>(new Drawer("Brush Tip"));
  tipDrawer->setContent(std::move(tip));
  scrollArea->add(nullptr);
  scrollArea->add(SmartReference<Control>(tipDrawer.get()));

  // Symmetry: its V shortcuts act while the layer painting tool is current.
  symmetryWidget = SmartReference<SymmetryWidget>(new SymmetryWidget());
  symmetryWidget->settingsProvider = [this]() -> BrushSymmetrySettings* { return &brush.symmetry; };
  symmetryWidget->shortcutsActive = []() { return lastActivatedToolType() == fourCC("LPNT"); };
  // The widget edits its own settings, which are copied into the brush here. With a paint layer
  // current, the closing sync refreshes the widgets, so they show what validate made of the
  // values.
  symmetryWidget->onChange = [this]() {
    brush.symmetry = symmetryWidget->settings;
    brush.validate();
    applyToActiveLayer();
    syncFromActiveLayer();
  };
  // The inner area is laid out first, so that its new size is settled when the editor arranges
  // itself around it.
  symmetryWidget->onResize = [this]() {
    scrollArea->layout();
    layout();
  };
  SmartReference<Drawer> symmetryDrawer(new Drawer("Symmetry"));
  symmetryDrawer->setContent(SmartReference<AutoWindow>(symmetryWidget.get()));
  scrollArea->add(nullptr);
  scrollArea->add(SmartReference<Control>(symmetryDrawer.get()));

  // Stencil.
  stencilWidget = SmartReference<StencilWidget>(new StencilWidget());
  stencilWidget->settingsProvider = [this]() -> BrushStencilSettings* { return &brush.stencil; };
  stencilWidget->onChange = [this]() {
    brush.stencil = stencilWidget->settings;
    applyToActiveLayer();
  };
  stencilWidget->onLayout = [this]() {
    scrollArea->layout();
    layout();
  };
  SmartReference<Drawer> stencilDrawer(new Drawer("Stencil"));
  stencilDrawer->setContent(SmartReference<AutoWindow>(stencilWidget.get()));
  scrollArea->add(nullptr);
  scrollArea->add(SmartReference<Control>(stencilDrawer.get()));
  stencilWidget->refresh();

  // Projection.
  projectionWindow = SmartReference<AutoWindow>(new AutoWindow());
  // Kept as a member, unlike the tip content, because applyToActiveLayer lays it out again when a
  // projection mode hides or shows controls.
  buildProjectionDrawer(*projectionWindow);
  SmartReference<Drawer> projectionDrawer(new Drawer("Projection"));
  projectionDrawer->setContent(SmartReference<AutoWindow>(projectionWindow.get()));
  scrollArea->add(nullptr);
  scrollArea->add(SmartReference<Control>(projectionDrawer.get()));
  scrollArea->add(nullptr);
  // Opening or closing a drawer changes the height of the scrolled content, so the scroll area and
  // then the editor are laid out again.
  for (Drawer* drawer : {tipDrawer.get(), symmetryDrawer.get(), stencilDrawer.get(), projectionDrawer.get()})
    drawer->onToggle = [this]() {
      scrollArea->layout();
      layout();
    };
  scrollArea->layout();

  GUIQuad start;
  start.setRect(0, 0, 300, 600);
  setQuad(start);
  layout();
  textureBox->setTexture(SmartReference<TextureResource>(brush.tip.tipTexture), false);
  // Has to follow the building of the drawers: it hides or shows the projection controls to suit
  // the brush's mode, and lays the drawer out again if any of them changed.
  applyToActiveLayer();
}

void BrushEditor::buildTipDrawer(AutoWindow& r_content) {
  // Row 1: the tip texture and its frame count.
  SmartReference<AutoWindow> textureRow(new AutoWindow());
  textureRow->setSpacing(0.0f, 0.0f, 4.0f, 0.0f);
  textureRow->setQuad(GUIQuad::rect(0.0f, 0.0f, 260.0f, 42.0f));
  textureBox = SmartReference<TextureBox>(new TextureBox("Brush Texture"));
  textureBox->bindTexture(&brush.tip.tipTexture, cpr::TextureDesc(), 5);
  textureBox->setTooltip("brusheditor_brush_texture", false);
  // A changed texture goes through textureChanged, which resets the contrast and may take over a
  // frame count. The enable toggle only reapplies the brush, so both settings survive switching
  // the texture off and on.
  textureBox->onChange = [this]() { textureChanged(); };
  textureBox->onEnableToggle = []() { BrushEditor::refreshBrushEditor(); };
  textureRow->add(SmartReference<Control>(textureBox.get()));
  textureRow->addStretchSpace();
  SmartReference<Text> frames(new Text("Frames"));
  frames->setQuad(GUIQuad::rect(0.0f, 0.0f, 42.0f, 18.0f));
  textureRow->add(SmartReference<Control>(frames.get()));
  // Shared by the box and the spinner, which are bound to the same integer.
  const Function<void(Control*)> framesChanged = [this](Control*) {
    brush.validate();
    applyToActiveLayer();
  };
  SmartReference<TextBox> framesBox(new TextBox());
  framesBox->bindInt(&brush.tip.texFrames);
  framesBox->setQuad(GUIQuad::rect(0.0f, 0.0f, 30.0f, 18.0f));
  framesBox->setTooltip("brusheditor_texture_frames", false);
  framesBox->onChange = framesChanged;
  textureRow->add(SmartReference<Control>(framesBox.get()));
  SmartReference<Spinner> framesSpinner(new Spinner());
  framesSpinner->bindInt(&brush.tip.texFrames);
  framesSpinner->setStep(1.0f);
  framesSpinner->setQuad(GUIQuad::rect(0.0f, 0.0f, 40.0f, 18.0f));
  framesSpinner->setTooltip("brusheditor_texture_frames", false);
  framesSpinner->changeCallback = framesChanged;
  textureRow->add(SmartReference<Control>(framesSpinner.get()));
  textureRow->layout();
  r_content.add(SmartReference<Control>(textureRow.get()));
  r_content.add(nullptr);

  addPair(r_content, "Tip Contrast", "brusheditor_Contrast", &brush.tip.texContrast, 0.0f, 10.0f, 4.0f, refreshHandler());
  r_content.add(nullptr);

  // Lazy mouse: an integer in 0..100.
  const Function<void(Control*)> apply = [this](Control*) { applyToActiveLayer(); };
  SmartReference<Slider> lazy(new Slider("Lazy Mouse"));
  lazy->bindInt(&brush.lazy.laziness);
  lazy->setRange(0.0f, 100.0f);
  lazy->step = 1.0f;
  lazy->setTooltip("brusheditor_smoothing", false);
  lazy->onChange = apply;
  r_content.add(SmartReference<Control>(lazy.get()));
  SmartReference<TextBox> lazyBox(new TextBox());
  lazyBox->bindInt(&brush.lazy.laziness);
  lazyBox->setTooltip("brusheditor_smoothing", false);
  lazyBox->onChange = apply;
  r_content.add(SmartReference<Control>(lazyBox.get()));
  r_content.add(nullptr);

  SmartReference<CheckBox> directional = makeCheckBox("Directional", "brusheditor_directional");
  directional->bindUnsignedChar(&brush.tip.directional);
  directional->clickCallback = refreshHandler();
  r_content.add(SmartReference<Control>(directional.get()));
  SmartReference<CheckBox> adaptive = makeCheckBox("Adaptive Flow", "brusheditor_adaptive_flow");
  adaptive->bindUnsignedChar(&brush.tip.adaptiveFlow);
  adaptive->clickCallback = refreshHandler();
  r_content.add(SmartReference<Control>(adaptive.get()));
  r_content.add(nullptr);

  // The nine parameters: a header always shown, the pen minimum and jitter disclosed.
  parameterRows = SmartReference<AutoWindow>(new AutoWindow());
  parameterRows->setSpacing(0.0f, 0.0f, 4.0f, 4.0f);
  parameterRows->setStretch(true, false);
  for (const int32_t type : kRowOrder) {
    // A reference, not a copy: the sliders and menus below are bound to this parameter's fields
    // and must edit the brush itself.
    BrushParam& p = brush.tip.param(type);
    const bool scatter = type == BRUSH_SCATTER;
    SmartReference<AutoContainer> header(new AutoContainer());
    header->setStretch(true, false);
    // Scatter has its amount in jitter, not in value, so its header slider and pen menu work on
    // the jitter fields, though within rangeMin and rangeMax. For the same reason its disclosed
    // part gets a spacer below instead of a second jitter slider.
    float* edited = scatter ? &p.jitter : &p.value;
    uint8_t* mode = scatter ? &p.jitterPressureSource : &p.pressureSource;
    addPair(*header, brushParamName(type), brushParamControlId(type), edited, p.rangeMin, p.rangeMax,
            type == BRUSH_SIZE ? 2.2f : 1.0f, refreshHandler());
    // Parameters without pen support get a spacer where the menu would stand, so the row still
    // reserves room for it.
    if (p.pressureEnabled)
      header->add(SmartReference<Control>(makeDynamicsMenu(mode, "brusheditor_pen_pressure_options").get()));
    else
      header->addSpacer(26.0f);
    header->add(nullptr);
    header->layout();
    SmartReference<AutoContainer> disclosed(new AutoContainer());
    disclosed->setStretch(true, false);
    addPair(*disclosed, "Min", "", &p.customMin, 0.0f, 1.0f, 1.0f, refreshHandler());
    if (!scatter) {
      addPair(*disclosed, "Jitter", "brusheditor_jitter", &p.jitter, p.jitterMin, p.jitterMax, 1.0f, refreshHandler());
      if (p.jitterPressureEnabled)
        disclosed->add(SmartReference<Control>(
            makeDynamicsMenu(&p.jitterPressureSource, "brusheditor_pen_pressure_jitter_options").get()));
      else
        disclosed->addSpacer(26.0f);
    } else {
      disclosed->addSpacer(24.0f);
    }
    disclosed->add(nullptr);
    disclosed->layout();
    SmartReference<Discloseable> row(new Discloseable());
    row->setText(brushParamName(type));
    row->setHeader(SmartReference<Control>(header.get()));
    row->setContent(SmartReference<Control>(disclosed.get()));
    row->setStretch(true, false);
    // The rows are laid out at once, but the drawer and scroll area around them wait for
    // animateSelf, which sees the flag and does both in one pass.
    row->toggleCallback = [this]() {
      parameterRows->layout();
      m_tipLayoutPending = true;
    };
    parameterRows->add(SmartReference<Control>(row.get()));
    parameterRows->add(nullptr);
  }
  parameterRows->layout();
  r_content.add(SmartReference<Control>(parameterRows.get()));
  r_content.add(nullptr);
  r_content.layout();
}

void BrushEditor::buildProjectionDrawer(AutoWindow& r_content) {
  SmartReference<ListBox> alignment(new ListBox("Alignment"));
  // The chosen index is stored in projection.mode, so this order must agree with the PROJECTION_
  // constants that applyToActiveLayer tests. Insert a label in the middle and the later entries
  // would select the wrong mode.
  for (const char* item : {"UV", "Tangent", "Tangent-Wrap", "Sticker", "Screen"}) alignment->addLabel(item);
  alignment->bindUnsignedChar(&brush.projection.mode);
  alignment->setTooltip("brusheditor_alignment", false);
  alignment->onChange = refreshHandler();
  r_content.add(SmartReference<Control>(alignment.get()));
  r_content.add(nullptr);

  SmartReference<ListBox> sizeSpace(new ListBox("Size Space"));
  for (const char* item : {"Object", "Screen"}) sizeSpace->addLabel(item);
  sizeSpace->selectIndex(0, false);
  sizeSpace->bindUnsignedChar(&brush.projection.sizeSpace);
  sizeSpace->setTooltip("brusheditor_size_space", false);
  sizeSpace->onChange = refreshHandler();
  r_content.add(SmartReference<Control>(sizeSpace.get()));
  r_content.add(nullptr);

  contiguousBox = makeCheckBox("Contiguous Mesh Only", "brusheditor_contiguous_mesh_only");
  // Only the starting binding: applyToActiveLayer points the box at a fixed byte for the modes in
  // which the user cannot choose.
  contiguousBox->bindUnsignedChar(&brush.projection.contiguousOnly);
  contiguousBox->clickCallback = refreshHandler();
  r_content.add(SmartReference<Control>(contiguousBox.get()));
  r_content.add(nullptr);

  distortionBox = makeCheckBox("Distortion Compensation", "brusheditor_distortion_compensation");
  distortionBox->bindUnsignedChar(&brush.projection.distortionCompensation);
  // The occlusion box takes its value from one of two bytes depending on this flag, so the choice
  // is made again after each click.
  distortionBox->clickCallback = [this](Control*) {
    BrushEditor::refreshBrushEditor();
    updateOcclusionBox();
  };
  r_content.add(SmartReference<Control>(distortionBox.get()));
  r_content.add(nullptr);

  occlusionBox = makeCheckBox("Occlusion", "brusheditor_occlusion");
  occlusionBox->clickCallback = refreshHandler();
  r_content.add(SmartReference<Control>(occlusionBox.get()));
  r_content.add(nullptr);
  // Gives the occlusion box its first binding, since none was made above. This works only if
  // m_occlusionBinding does not already equal the wanted state; otherwise the call returns early
  // and the box stays unbound.
  updateOcclusionBox();

  falloffWidget = SmartReference<FalloffWidget>(new FalloffWidget());
  falloffWidget->bindValues(&brush.projection.falloff, &brush.projection.maxAngle);
  falloffWidget->onChange = refreshHandler();
  r_content.add(SmartReference<Control>(falloffWidget.get()));
  r_content.add(nullptr);

  // Not bound: the box stands for both normal sources together.
  normalMapBox = makeCheckBox("Use Normal Map for Culling", "painttool_use_normal_map_for_culling");
  normalMapBox->bindBool(&m_normalMapTicked);
  normalMapBox->clickCallback = [this](Control*) { normalMapToggled(); };
  r_content.add(SmartReference<Control>(normalMapBox.get()));
  r_content.add(nullptr);
  r_content.layout();
}

// Writes the same value to both normal sources, 3 when ticked and 1 when not. applyToActiveLayer
// derives the tick back from refNormal == 3, so the two places have to agree on that value.
void BrushEditor::normalMapToggled() {
  const uint8_t v = m_normalMapTicked ? 3 : 1;
  brush.projection.refNormal = v;
  brush.projection.testNormal = v;
  BrushEditor::refreshBrushEditor();
  updateOcclusionBox();
}

// With distortion compensation on, the box is disabled and shows that flag's byte, so it appears
// ticked. The brush's own occlusion byte is not touched, and its earlier setting returns when
// compensation is switched off.
void BrushEditor::updateOcclusionBox() {
  if (!occlusionBox) return;
  const int binding = brush.projection.distortionCompensation ? 1 : 0;
  // Already bound to the right byte, so nothing is rebound.
  if (binding == m_occlusionBinding) return;
  m_occlusionBinding = binding;
  if (binding) {
    occlusionBox->setEnabled(false);
    occlusionBox->bindUnsignedChar(&brush.projection.distortionCompensation);
  } else {
    occlusionBox->setEnabled(true);
    occlusionBox->bindUnsignedChar(&brush.projection.occlusion);
  }
}

// The common end of nearly every edit: it corrects the brush, asks for a new preview, stores the
// brush in the paint layer's slot 0 and brings the projection controls in line with the mode. The
// null tests on controls let it run before they are built.
void BrushEditor::applyToActiveLayer() {
  // Comes first so that the preview, the layer and the controls below all work from corrected
  // values.
  brush.validate();
  if (previewImage) previewImage->dirty = true;
  // Without a current paint layer the edit stays in the editor's brush and the project is not
  // marked dirty.
  if (EffectPaint* layer = brushEditorPaintLayer()) {
    layer->tools.setBrush(0, brush);
    layer->markProjectDirty();
  }
  const uint8_t mode = brush.projection.mode;
  // UV and Sticker hide the occlusion and distortion boxes. The contiguous box stays in view but
  // is disabled, with a fixed tick.
  const bool visible = mode != PROJECTION_UV && mode != PROJECTION_STICKER;
  bool changed = false;
  auto show = [&changed](Control* p_control, bool p_shown) {
    // A control already in the wanted state is left alone, so changed becomes true only for a real
    // switch and an ordinary slider edit causes no new layout.
    if (!p_control || p_control->isHidden() == !p_shown) return;
    p_control->setHidden(!p_shown);
    changed = true;
  };
  show(falloffWidget.get(), true);
  show(occlusionBox.get(), visible);
  show(distortionBox.get(), visible);
  if (contiguousBox) {
    // Encodes what the box shows: -1 the brush's own value, 1 a fixed tick for Sticker, 0 a fixed
    // blank for UV. Going from UV to Sticker moves it from 0 to 1 and rebinds; going from Tangent
    // to Screen keeps -1 and skips the work.
    const int shown = visible ? -1 : mode == PROJECTION_STICKER ? 1 : 0;
    if (shown != m_contiguousShown) {
      m_contiguousShown = shown;
      contiguousBox->setEnabled(visible);
      if (visible) {
        contiguousBox->bindUnsignedChar(&brush.projection.contiguousOnly);
      } else {
        // A fixed value the box shows without touching the brush.
        m_contiguousFixed = uint8_t(shown);
        contiguousBox->bindUnsignedChar(&m_contiguousFixed);
      }
    }
  }
  // The tick is the editor's own flag and not a brush field, so it has to be derived again
  // whenever the brush may have changed.
  m_normalMapTicked = brush.projection.refNormal == 3;
  if (changed && projectionWindow) {
    projectionWindow->layout();
    if (scrollArea) scrollArea->layout();
  }
  // The stroke pass's variants for the new brush compile now, not during the first dab.
  LayerPainter::precompileShaders();
}

void BrushEditor::setBrush(BrushSettings p_brush) {
  // Assigned into the existing member, so the controls bound to its fields remain valid and show
  // the new values. The texture box is given its texture separately on the next line.
  brush = std::move(p_brush);
  if (textureBox) textureBox->setTexture(SmartReference<TextureResource>(brush.tip.tipTexture), false);
  applyToActiveLayer();
}

// Takes over the brush in slot 0 of the current paint layer; without such a layer the editor keeps
// what it has. An equal brush is not set again, but the mask value and the two widgets are
// refreshed either way.
void BrushEditor::syncFromActiveLayer() {
  EffectPaint* layer = brushEditorPaintLayer();
  if (!layer) return;
  // A copy, because setBrush below writes to this same slot through applyToActiveLayer.
  const PaintToolSettings slot = layer->tools.slot(0);
  // The hash leaves out the smoothing length and the name: a layer (or an undone step) that
  // differs only there is still another brush, which the panel shows and later edits keep.
  if (slot.brush.hash() != brush.hash() || slot.brush.lazy.laziness != brush.lazy.laziness ||
      slot.brush.tip.name != brush.tip.name)
    setBrush(slot.brush);
  const Layer* owner = layer->owner;
  // True for a paint effect that belongs to a mask, either as its base or in its stack. The first
  // component of material channel 0 then becomes the quick mask value, starting from 0 in case the
  // call leaves the colour alone.
  if (owner && (owner->maskBaseEffect.get() == layer || owner->isInMaskStack())) {
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    slot.material.getChannelColor(0, rgba);
    quickMaskValue = rgba[0];
  }
  if (symmetryWidget) symmetryWidget->refresh();
  if (stencilWidget) stencilWidget->refresh();
}

// A null texture is ignored, so this cannot be used to clear the tip.
void BrushEditor::setTipTexture(SmartReference<TextureResource> p_texture) {
  if (!textureBox || !p_texture) return;
  textureBox->setTexture(std::move(p_texture), true);
}

// Uses the texture in the slot, or the stashed one when the slot is empty. With neither, the frame
// count and contrast stay as they are and only the refresh happens.
void BrushEditor::textureChanged() {
  SmartReference<TextureResource> texture = textureBox && textureBox->getSlot() ? *textureBox->getSlot() : nullptr;
  if (!texture && textureBox) texture = textureBox->getStashedTexture();
  if (texture) {
    const char* name = texture->name();
    const int32_t frames = name ? framesFromTextureName(name) : -1;
    // Counts outside 2 to 999 are ignored: a name giving 16 sets 16 frames, while 1, 1000 or the
    // -1 used for a missing name leaves the count as it was.
    if (frames >= 2 && frames <= 999) brush.tip.texFrames = frames;
    brush.tip.texContrast = 1.0f;
  }
  BrushEditor::refreshBrushEditor();
}

void BrushEditor::setQuad(const GUIQuad& p_quad) {
  const float W = p_quad.width(), H = p_quad.height();
  // A pure move keeps the layout and the preview. The old size has to be compared before
  // Control::setQuad replaces it, and a width of zero takes the full path.
  if (W == getQuad().width() && H == getQuad().height() && W > 0.0f) {
    Control::setQuad(p_quad);
    return;
  }
  Control::setQuad(p_quad);
  // The preview takes the full width at half its height; the scroll box the rest below it.
  const float imageHeight = W / 2.0f;
  if (previewImage) {
    GUIQuad q;
    q.setRect(marginX, std::max(0.0f, H - marginY - imageHeight), std::max(marginX, W - marginX), H - marginY);
    previewImage->setQuad(q);
  }
  if (scrollBox) {
    // Y grows upward here. With W 300, H 600 and a marginY of 3, the preview spans 447 to 597 and
    // the scroll box 3 to 441, which leaves the gap of 6. In a window too low for both, the height
    // stops at 0.
    const float height = std::max(0.0f, H - 2.0f * marginY - imageHeight - 6.0f);
    GUIQuad q;
    q.setRect(marginX, marginY, std::max(marginX, W - marginX), marginY + height);
    scrollBox->setQuad(q);
  }
  layout();
  if (previewImage) previewImage->dirty = true;
  // Runs after layout because it reads the preview's final quad. In a 300 by 150 image the 86 by
  // 24 strip spans x 211 to 297 and y 126 to 150, the upper right corner.
  if (presetButtons && previewImage) {
    const GUIQuad& image = previewImage->getQuad();
    const float w = presetButtons->getQuad().width(), h = presetButtons->getQuad().height();
    presetButtons->setQuad(GUIQuad::rect(image.width() - 3.0f - w, image.height() - h, image.width() - 3.0f, image.height()));
  }
  m_tipLayoutPending = true;
}

Window* BrushEditor::host() const {
  // Compared before it is followed: a window that let the editor go may be gone.
  return hostWindow && parentControl() == hostWindow ? hostWindow : nullptr;
}

// Asks for a width of 300 and the content's height plus 132, stretching both ways. Inside a host
// window the content height is dropped: a window 700 high with a marginY of 3 gives 694, and 132
// is the least it reports.
void BrushEditor::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  if (scrollArea) scrollArea->getLayoutSize(w, h, sx, sy);
  r_width = 300.0f;
  r_height = h + 132.0f;
  // Shown in the tool settings, the editor takes the window's height and scrolls its rows
  // there, as it does in a stack of its own.
  if (Window* shownIn = host()) {
    const auto* panel = dynamic_cast<const AutoWindow*>(shownIn);
    r_height = std::max(132.0f, shownIn->getQuad().height() - 2.0f * (panel ? panel->marginY : 0.0f));
  }
  r_stretchX = true;
  r_stretchY = true;
}

// Carries out the layout put off by row toggles and by setQuad, so several requests between two
// calls cost one pass.
void BrushEditor::animateSelf() {
  AutoWindow::animateSelf();
  if (m_tipLayoutPending) {
    // Cleared before the layouts run, so a request raised during them is kept for the next call.
    m_tipLayoutPending = false;
    // The tip content comes first, because the scroll area's arrangement depends on the height of
    // its drawers.
    if (tipDrawer && tipDrawer->getContent()) tipDrawer->getContent()->layout();
    if (scrollArea) scrollArea->layout();
  }
}

// Judges a file drop by its first file, the one drop would load. The kinds accepted here must
// match the branches in drop; drop can still refuse, for example when a preset arrives with no
// paint layer current.
bool BrushEditor::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  if (auto* files = dynamic_cast<DragPayloadFiles*>(p_payload.get())) {
    if (files->files.empty()) return false;
    const char* path = files->files.front().c_str();
    return pathHasFileType(path, imageFileTypes()) || pathHasFileType(path, FileTypeSet(FILE_TYPE_QXTOOL));
  }
  if (auto* asset = dynamic_cast<DragPayloadLibrary*>(p_payload.get()))
    return asset->assetKind == 7 || asset->assetKind == DragPayloadLibrary::kAssetTexture;
  return false;
}

bool BrushEditor::drop(float, float, SmartReference<DragPayload> p_payload) {
  // Shared by dropped files and library textures. A failed load returns before the tip is touched,
  // and the action name is set only after success, so a refused drop leaves no name behind.
  auto loadTexture = [this](const std::string& p_path) {
    std::string error;
    SmartReference<TextureResource> texture = getTextureResource(p_path.c_str(), cpr::TextureDesc(), 0, true, &error);
    if (!texture) return false;
    setTipTexture(std::move(texture));
    setPendingActionNameIfNone("Set Brush Texture");
    return true;
  };
  if (auto* files = dynamic_cast<DragPayloadFiles*>(p_payload.get())) {
    if (files->files.empty()) return false;
    const std::string path = files->files.front();
    if (pathHasFileType(path.c_str(), imageFileTypes())) return loadTexture(path);
    if (pathHasFileType(path.c_str(), FileTypeSet(FILE_TYPE_QXTOOL))) {
      // The layer is tested first, so without a paint layer the preset is not even read. Dropping
      // an image has no such condition.
      if (!brushEditorPaintLayer() || !loadPreset(path)) return false;
      setPendingActionNameIfNone("Load Brush");
      return true;
    }
    return false;
  }
  if (auto* asset = dynamic_cast<DragPayloadLibrary*>(p_payload.get())) {
    if (asset->assetKind == 7) {
      // Follows the same rule as a dropped preset file, with the path taken from the library
      // entry.
      if (!brushEditorPaintLayer() || !loadPreset(asset->path)) return false;
      setPendingActionNameIfNone("Load Brush");
      return true;
    }
    if (asset->assetKind == DragPayloadLibrary::kAssetTexture) return loadTexture(asset->path);
  }
  return false;
}

}  // namespace orvo
