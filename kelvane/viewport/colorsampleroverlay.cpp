// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/colorsampleroverlay.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/cursor.h"
#include "core/matrix.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "gui/colorpicker.h"
#include "gui/desktop.h"
#include "gui/guiquad.h"
#include "gui/guiroot.h"
#include "gui/input.h"
#include "gui/layerchannels.h"
#include "gui/menu.h"
#include "gui/pickerwindow.h"
#include "gui/popupdock.h"
#include "gui/screenshot.h"
#include "gui/windowdock.h"
#include "gui/uiframe.h"
#include "image/srgb.h"
#include "renderer/quickdraw.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "viewport/colorsampler.h"
#include "viewport/colorsamplerinputframe.h"

namespace orvo {

namespace {

// Keeps the loupe and the pop-up input frame that follow the cursor during a sampling run, and
// draws the loupe. createOverlayAndFrame builds the pair and destroyOverlayAndFrame takes it down;
// in between, updateOverlayAndCursor decides whether the loupe may show, places the frame, sets
// the cursor and hands the result to setOverlayVisible. publishSamples copies the sampled colours
// into the overlay, with alpha 1 marking a channel that has a value. drawLoupe turns those into a
// ring of labelled sectors, first in a texture and then on the GUI. The overlay sits behind one
// static handle that is null once destroyed, so its users test it first.
SmartReference<ColorSamplerOverlay>& overlayHandle() {
  static SmartReference<ColorSamplerOverlay> s_overlay;
  return s_overlay;
}

constexpr float kTwoPi = 6.28318f;
// Four times the 180 units the loupe covers at scale 1, which gives the last pass 4 × 4 texels per
// unit. The ring's radii and text size in drawLoupe are in these texels and have to change with
// it.
constexpr int32_t kLoupeTexture = 720;

// One channel's name in three lengths, from which loupeLabel chooses by the room a sector has.
struct LoupeLabel {
  const char* full;
  const char* shortName;
  const char* code;
};

// Indexed by channel number, so an entry inserted in the middle would rename all the channels
// after it.
const LoupeLabel kLabels[kColorSampleChannels] = {
    {"Mask", "Mask", "MA"},
    {"Normal", "Norm", "NM"},
    {"Albedo", "Albedo", "AL"},
    {"Specular", "Spec", "SP"},
    {"Gloss", "Gloss", "GO"},
    {"Roughness", "Rough", "RO"},
    {"Metalness", "Metal", "ME"},
    {"Ambient Occlusion", "Am Oc", "AO"},
    {"Cavity", "Cav", "CV"},
    {"Transparency", "Transp", "TS"},
    {"Displacement", "Disp", "DI"},
    {"Albedo(Metal)", "Alb M", "AM"},
    {"Bump", "Bump", "BU"},
    {"Emissive", "Emiss", "EM"},
    {"Scatter", "Scat", "SC"},
    {"Transmission Mask", "Tr Ma", "TM"},
    {"Anisotropic Dir", "Aniso", "AD"},
    {"Fuzz", "Fuzz", "FZ"},
    {"Sheen", "Sheen", "SH"},
    {"Sheen Roughness", "Sh Ro", "SR"},
    {"Custom", "Cust", "CU"},
    {"Refraction Depth", "R Dep", "RD"},
    {"Glint", "Glint", "GL"},
    {"Glint Roughness", "Gl Ro", "GR"},
};

// Only -1 is mapped, to channel 2; other values pass through, so the caller has to check the range
// before it uses the result as an index.
int32_t channelOrAlbedo(int32_t p_channel) { return p_channel == -1 ? 2 : p_channel; }

// The colour channels of the layer model; the others hold data values.
bool isColorChannel(int32_t p_channel) {
  // When a picker's target is in this set, its sector keeps three separate components; for other
  // targets drawLoupe averages them to grey. The set is that of drawnAsStored plus 1, 16 and 21.
  switch (p_channel) {
    case 1: case 2: case 3: case 11: case 13: case 14: case 16: case 17: case 18: case 20: case 21: return true;
    default: return false;
  }
}

// Channels whose loupe sector shows the stored colour; the others show their value's grey.
bool drawnAsStored(int32_t p_channel) {
  switch (p_channel) {
    case 2: case 3: case 11: case 13: case 14: case 17: case 18: case 20: return true;
    default: return false;
  }
}

// Searches the whole control tree depth first and stops at the first open menu; a null control
// counts as having none.
bool menuOpenIn(Control* p_control) {
  if (!p_control) return false;
  if (p_control->typeCode() == Menu::kTypeCode && static_cast<Menu*>(p_control)->isOpen()) return true;
  for (const SmartReference<Control>& child : p_control->getChildren())
    if (menuOpenIn(child.get())) return true;
  return false;
}

bool anyMenuOpen() {
  for (UIFrame* frame : UIFrame::getOpenFrames())
    if (!frame->isHidden() && menuOpenIn(frame->getRoot())) return true;
  return false;
}

UIFrame* openPickerFrame() {
  ColorPicker* picker = PickerWindow::getActivePicker();
  if (!picker) return nullptr;
  // The grey and the colour picker live in windows of different names. A hidden frame counts as
  // none, so that the place it last had does not hide the loupe.
  UIFrame* frame = UIFrame::findFrameOfWindow(picker->isGrayscale() ? "grayscalepicker" : "colorpicker");
  return frame && !frame->isHidden() ? frame : nullptr;
}

SmartReference<ShaderResource>& multisampleShader() {
  static auto* s_shader = new SmartReference<ShaderResource>;  // process lifetime, like the cache
  return *s_shader;
}

}  // namespace

void ColorSamplerOverlay::drawOverlay() {
  ColorSampler* sampler = ColorSampler::get();
  // The position is in the main frame's GUI units, so the loupe is drawn here only for a viewport
  // on that frame; a floating viewport and mode 2 are left out.
  if (!visible || sampleCount <= 0 || !isEnabled() || !sampler || sampler->getSampleMode() > 1 || !overViewport ||
      !overMainFrame)
    return;
  drawLoupe(position[0], position[1], 1.0f);
}

void ColorSamplerOverlay::handleShortcut(const Input& p_input) { altHeld = p_input.key(Input::KEY_ALT).down != 0; }

ColorSamplerOverlay* getOverlay() { return overlayHandle().get(); }

bool createOverlayAndFrame() {
  SmartReference<ColorSamplerOverlay>& overlay = overlayHandle();
  if (!overlay) overlay = SmartReference<ColorSamplerOverlay>(new ColorSamplerOverlay);
  ColorSamplerInputFrame* window = ColorSamplerInputFrame::existing();
  // The input window has to exist already, through ColorSamplerInputFrame::instance. Without it
  // only the overlay is made, unattached, and the call still reports success.
  if (!window) return true;
  overlay->setQuad(GUIQuad::rect(0.0f, 0.0f, 0.0f, 0.0f));
  overlay->position[0] = overlay->position[1] = 0.0f;
  UIFrame* main = UIFrame::getMainFrame();
  // The parent test keeps a second call from adding the overlay to the tree twice.
  if (main && main->getRoot() && !overlay->getParent())
    main->getRoot()->addChild(SmartReference<Control>(overlay.get()));
  // A tool pop-up: no border, no caption, no task-bar button, no file drops.
  FrameDesc desc;
  desc.x = desc.y = 25;
  desc.width = desc.height = 50;
  desc.flags[0] = 1, desc.flags[1] = 0, desc.flags[2] = 1, desc.flags[3] = 1;
  desc.hasCaption = 0;
  desc.borderX = desc.borderY = 0;
  desc.renders = 1;
  desc.platformFlag = 0;
  desc.nativeOnly = 0;
  UIFrame* frame = UIFrame::create(desc);
  if (frame) {
    if (GUIRoot* root = frame->getRoot()) root->setDock(buildPopupDock(window, 50.0f, 50.0f));
    window->frame = frame;
    // At -50 with a size of 50 the frame ends at the desktop's origin; it waits there until
    // placeInputFrame moves it.
    frame->setPlacement(-50, -50, 50, 50, false);
  }
  window->shown = false;
  overlay->visible = false;
  window->lastCursorX = window->lastCursorY = -1;
  return true;
}

bool destroyOverlayAndFrame() {
  SmartReference<ColorSamplerOverlay>& overlay = overlayHandle();
  if (overlay) {
    // Taken out of the tree before the handle is dropped, since the parent holds a reference of
    // its own and would keep the control in the tree.
    if (SmartReference<Control> parent = overlay->getParent())
      parent->removeChild(SmartReference<Control>(overlay.get()));
    overlay.reset();
  }
  if (ColorSamplerInputFrame* window = ColorSamplerInputFrame::existing()) {
    // Destruction is scheduled because this can run inside one of that frame's own handlers, for
    // example when Escape cancels the run. The pointer is cleared at once, so later calls find no
    // frame.
    if (window->frame) UIFrame::scheduleDestroy(window->frame);
    window->frame = nullptr;
  }
  setCursor(0);
  return true;
}

bool setOverlayVisible(bool p_visible) {
  ColorSamplerOverlay* overlay = getOverlay();
  if (!overlay) return false;
  // Suppression wins over a request to show, whoever makes it.
  if (overlay->suppressed) p_visible = false;
  if (p_visible != overlay->visible) {
    // Screenshots that are lacking are taken before the loupe turns visible, and only on the
    // change, not on each pass.
    if (p_visible) ScreenShot::captureMissing();
    overlay->visible = p_visible;
    ColorSamplerInputFrame* window = ColorSamplerInputFrame::existing();
    if (window && window->frame && p_visible != window->shown) {
      window->shown = p_visible;
      // Forced, because the cursor may not have moved: placeInputFrame would then return early and
      // leave the frame on or off the cursor as it was.
      placeInputFrame(true, p_visible);
    }
  }
  return true;
}

bool isOverlayVisible() { return getOverlay() && getOverlay()->visible; }

void setOverlaySuppressed(bool p_suppressed) {
  if (ColorSamplerOverlay* overlay = getOverlay()) overlay->suppressed = p_suppressed;
}

bool isOverlaySuppressed() { return getOverlay() && getOverlay()->suppressed; }

void clearOverlaySuppressed() {
  ColorSamplerOverlay* overlay = getOverlay();
  // Unlike setOverlaySuppressed(false), this leaves the loupe hidden while Alt is held, so it does
  // not break into an Alt navigation.
  if (overlay && !overlay->altHeld) overlay->suppressed = false;
}

bool updateOverlayAndCursor() {
  ColorSamplerOverlay* overlay = getOverlay();
  ColorSampler* sampler = ColorSampler::get();
  if (!overlay) return false;
  bool show = false;
  UIFrame* active = UIFrame::findActiveFrame();
  // While blocked, overMainFrame and overViewport keep their old values; that does no harm because
  // show stays false and drawOverlay tests visible first.
  const bool blocked = !sampler || !sampler->waitingForInput() || overlay->suppressed || UIFrame::isAnyFrameResizing() ||
                       (active && active->isMoving()) || anyMenuOpen();
  if (!blocked) {
    float gx = 0.0f, gy = 0.0f;
    bool onMain = false;
    const Viewport* viewport = sampler->findViewportUnderCursor(gx, gy, onMain);
    overlay->overMainFrame = viewport && onMain;
    overlay->overViewport = viewport != nullptr;
    const int32_t mode = sampler->getSampleMode();
    show = mode == 2 || (viewport && (mode == 0 || mode == 1));
    // The cursor over an open picker hides the loupe in every mode, which also moves the input
    // frame aside so that clicks reach the picker.
    if (UIFrame* pickerFrame = openPickerFrame())
      if (pickerFrame->containsCursor()) show = false;
  }
  placeInputFrame(false, show);
  if (show) {
    const int wanted = sampler->getSampleMode() == 2 ? 3 : 2;
    if (cursorKind() != wanted) setCursor(wanted);
    overlay->position[0] = sampler->cursorGuiX;
    overlay->position[1] = sampler->cursorGuiY;
  } else if (cursorKind() == 2 || cursorKind() == 3) {
    setCursor(0);
  }
  setOverlayVisible(show);
  return true;
}

bool publishSamples(const ColorSampleSlot* p_slots) {
  ColorSamplerOverlay* overlay = getOverlay();
  if (!overlay || !p_slots) return false;
  int32_t count = 0;
  for (int32_t c = 0; c < kColorSampleChannels; ++c) {
    float* colour = overlay->colours[c];
    if (p_slots[c].valid) {
      for (int i = 0; i < 3; ++i) colour[i] = p_slots[c].colour[i];
      colour[3] = 1.0f;
      ++count;
    } else {
      // Channels without a value are overwritten too, so that a colour from an earlier sample does
      // not linger. Alpha 0 makes drawLoupe leave the channel out.
      colour[0] = colour[1] = colour[2] = 1.0f;
      colour[3] = 0.0f;
    }
  }
  overlay->sampleCount = count;
  return true;
}

// Tells whether there is something to draw, not whether it is on screen: the tests of visibility
// and viewport that drawOverlay makes are left out.
bool isLoupeDrawable() {
  ColorSamplerOverlay* overlay = getOverlay();
  ColorSampler* sampler = ColorSampler::get();
  return overlay && overlay->sampleCount > 0 && overlay->isEnabled() && sampler && sampler->getSampleMode() < 2;
}

bool placeInputFrame(bool p_force, bool p_show) {
  ColorSamplerInputFrame* window = ColorSamplerInputFrame::existing();
  ColorSampler* sampler = ColorSampler::get();
  if (!window || !window->frame || !sampler) return false;
  const int32_t x = sampler->cursorScreenX, y = sampler->cursorScreenY;
  if (x == window->lastCursorX && y == window->lastCursorY && !p_force) return true;
  window->lastCursorX = x;
  window->lastCursorY = y;
  // A monitor list that changed under the run, or a monitor without a scale, places the frame
  // at the cursor unscaled rather than reading past the list.
  Desktop* desktop = getDesktop();
  const uint32_t monitor = sampler->monitorUnderCursor();
  float scale = 0.0f;
  if (desktop && monitor < desktop->monitorCount()) scale = desktop->monitor(monitor).scale;
  if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 0.0f;
  const float d = 25.0f * scale;
  // Centres the frame on the cursor. With x = 1000 and a scale of 1.5, d is 37.5 and left becomes
  // 963; with a scale of 0 the frame's corner sits on the cursor.
  int32_t left = int32_t(std::ceil(float(x) - d)), top = int32_t(std::ceil(float(y) - d));
  if (!p_show) {
    // Hiding means moving, not closing: 500 pixels to the right and down, the frame no longer
    // catches the mouse at the cursor.
    left += 500;
    top += 500;
  }
  window->frame->setPlacement(left, top, 50, 50, false);
  return true;
}

// Sets the flag and moves nothing. setOverlayVisible compares with this flag to decide whether the
// frame has to be placed again.
void setInputFrameShown(bool p_shown) {
  if (ColorSamplerInputFrame* window = ColorSamplerInputFrame::existing()) window->shown = p_shown;
}

bool isInputFrameShown() {
  ColorSamplerInputFrame* window = ColorSamplerInputFrame::existing();
  return window && window->shown;
}

UIFrame* getInputFrameUIFrame() {
  ColorSamplerInputFrame* window = ColorSamplerInputFrame::existing();
  return window ? window->frame : nullptr;
}

// Channel 7 reads "Ambient Occlusion" with up to 4 sectors, "Am Oc" with 5 to 8 and "AO" from 9
// on. A channel outside the table gives "NA".
const char* loupeLabel(int32_t p_channel, int32_t p_count) {
  if (p_channel < 0 || p_channel >= kColorSampleChannels) return "NA";
  const LoupeLabel& label = kLabels[p_channel];
  return p_count <= 4 ? label.full : p_count <= 8 ? label.shortName : label.code;
}

// Collects the channels that have a value, renders the ring into a texture of its own and then
// draws that around the given point. Without an overlay, a value, a texture or the shader it
// returns and the loupe is not drawn.
void drawLoupe(float p_x, float p_y, float p_scale) {
  ColorSamplerOverlay* overlay = getOverlay();
  if (!overlay) return;
  // 1. The labels, ordered by their text.
  std::map<std::string, int32_t> labels;
  bool grey = false;
  std::string pickerLabel;
  int32_t sampleChannel = 2, targetChannel = 2;
  const bool picker = PickerWindow::getActivePicker() != nullptr;
  if (picker) {
    sampleChannel = channelOrAlbedo(PickerWindow::getSampleChannel());
    targetChannel = channelOrAlbedo(PickerWindow::getTargetChannel());
    if (const char* label = PickerWindow::getActivePickerLabel()) pickerLabel = label;
    const int32_t t = sampleChannel;
    // With a picker open the ring has at most one sector, that of the sample channel, however many
    // channels were sampled. The range is tested here because channelOrAlbedo lets other values
    // through.
    if (t >= 0 && t < kColorSampleChannels && overlay->colours[t][3] != 0.0f)
      labels[pickerLabel.empty() ? channelName(t) : pickerLabel] = t;
    grey = !isColorChannel(targetChannel);
  } else {
    for (int32_t c = 0; c < kColorSampleChannels; ++c)
      if (overlay->colours[c][3] != 0.0f) labels[channelName(c)] = c;
  }
  if (labels.empty()) return;

  // 3. The ring's texture, made current and cleared.
  cpr::TextureDesc desc;
  desc.width = desc.height = uint16_t(kLoupeTexture);
  desc.format = cpr::BGRA8;
  desc.sRGB = 1;
  desc.renderTarget = 1;
  SmartReference<TextureResource> ring = createTextureResource(desc, ImageHandle(), 0);
  if (!ring) return;
  cpr::OutputDesc outputDesc;
  outputDesc.render[0].texture = &ring->texture();
  cpr::Output output;
  if (!output.create(outputDesc)) return;
  // The caller may be drawing to an output of its own, so output, layer and viewport are kept here
  // and put back once the ring is done.
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const cpr::Rect previousViewport = cpr::Render::getViewport();
  cpr::Render::setOutput(&output);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
  {
    // Lives only in this block, so that it is finished while the ring is still the output.
    QuickDraw draw(QuickDraw::Pixels);
    // 4. The background ring.
    const float o = float(kLoupeTexture) / 2.0f, m = o - 88.0f;
    // A display grey of 0.148 as a linear value, about 0.015, because the ring texture is sRGB.
    const float g = std::pow(0.148f, 2.2f);
    draw.setColor(g, g, g, 1.0f);
    draw.begin(QuickDraw::Quads);
    for (int i = 0; i < 128; ++i) {
      const float a0 = -kTwoPi * float(i) / 128.0f, a1 = -kTwoPi * float(i + 1) / 128.0f;
      draw.addVertex(std::cos(a0) * m + o, std::sin(a0) * m + o, 0.0f);
      draw.addVertex(std::cos(a0) * o + o, std::sin(a0) * o + o, 0.0f);
      draw.addVertex(std::cos(a1) * o + o, std::sin(a1) * o + o, 0.0f);
      draw.addVertex(std::cos(a1) * m + o, std::sin(a1) * m + o, 0.0f);
    }
    draw.end();

    // 5.-8. The sectors and their bent labels.
    const int32_t count = int32_t(labels.size());
    const float s = 1.0f / float(count);
    // The sectors share 256 steps: three get 85 each, and the full 24 still get 10, so n does not
    // reach zero.
    const int32_t n = 256 / count;
    const float inner = m + 8.0f, outer = o - 8.0f;
    // Sectors are measured in fractions of a turn. The gap is 8 texels at the inner radius of 280,
    // about 0.0045 of a turn; a single sector has none, so its ring closes.
    const float gap = count == 1 ? 0.0f : 8.0f / (kTwoPi * 280.0f);
    const float radius = (outer + inner) / 2.0f;
    draw.setTextSize(80.0f);
    int32_t k = 0;
    for (const auto& [text, channel] : labels) {
      float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      for (int i = 0; i < 3; ++i) colour[i] = overlay->colours[channel][i];
      // Data values are made linear so that the sRGB ring encodes them back: 0.5 goes in as about
      // 0.214 and is stored as 0.5.
      if (!drawnAsStored(channel)) srgbToLinear(colour, colour);
      // Sector 0 is centred on 0.75 of a turn and the rest follow. With four sectors the starts
      // are 0.625, 0.875, 0.125 (1.125 wrapped) and 0.375.
      float f0 = std::fmod(float(k) / float(count) + 0.75f - s / 2.0f, 1.0f);
      if (f0 < 0.0f) f0 += 1.0f;
      float brightness = 0.0f;
      if (grey) {
        const float mean = (colour[0] + colour[1] + colour[2]) / 3.0f;
        // Read before the mean replaces the components. Brightness is on the display scale and
        // serves only to choose the label's colour.
        brightness = std::pow(std::max({colour[0], colour[1], colour[2]}), 0.45454544f);
        colour[0] = colour[1] = colour[2] = mean;
      } else {
        float encoded[4];
        linearToSrgb(encoded, colour);
        brightness = 0.2126f * encoded[0] + 0.7152f * encoded[1] + 0.0722f * encoded[2];
      }
      draw.setColor(colour[0], colour[1], colour[2], 1.0f);
      draw.begin(QuickDraw::Quads);
      for (int32_t i = 0; i < n; ++i) {
        const float t0 = f0 + (s - gap) * float(i) / float(n);
        const float t1 = f0 + (s - gap) * float(i + 1) / float(n);
        const float a0 = -kTwoPi * t0, a1 = -kTwoPi * t1;
        draw.addVertex(std::cos(a0) * inner + o, std::sin(a0) * inner + o, 0.0f);
        draw.addVertex(std::cos(a0) * outer + o, std::sin(a0) * outer + o, 0.0f);
        draw.addVertex(std::cos(a1) * outer + o, std::sin(a1) * outer + o, 0.0f);
        draw.addVertex(std::cos(a1) * inner + o, std::sin(a1) * inner + o, 0.0f);
      }
      draw.end();

      std::string shown = loupeLabel(channel, count);
      if (!pickerLabel.empty()) {
        shown = pickerLabel;
      } else if (picker && sampleChannel != targetChannel && channel == sampleChannel) {
        // The sector shows the sampled channel's colour but carries the name of the channel the
        // picker is editing.
        shown = loupeLabel(targetChannel, count);
      }
      // Turns a label over when its sector's middle lies in the first half turn. With four sectors
      // the middles are 0.75, 1.0, 0.25 and 0.5, so only the third is turned.
      const float direction = count > 1 && f0 + s / 2.0f < 0.5f ? -1.0f : 1.0f;
      if (brightness > 0.6f)
        draw.setColor(0.0f, 0.0f, 0.0f, 1.0f);
      else
        draw.setColor(1.0f, 1.0f, 1.0f, 1.0f);
      const float start = f0, span = s;
      const GlyphTransformer bend = [start, span, direction, radius](float p_gx, float p_gy, float p_b, float p_w,
                                                                     float p_h) {
        // Places one glyph on the arc: its height in the line gives the radius r, and its distance
        // from the text's middle, divided by the circumference at r, gives the turn to add to the
        // sector's middle. At r = 316, 20 texels make about 0.01 of a turn.
        const float r = p_gy - p_h * 0.5f * direction + radius / p_b;
        const float angle = ((p_gx - p_w * 0.5f) / (r * kTwoPi) * direction + (span * 0.5f + start)) * -2.0f * 3.14159f;
        matrix result = matrix::identity();
        // The angle goes from radians to degrees; the further 90 degrees, signed by direction, set
        // the glyph along the arc instead of along the radius.
        setRotationAboutAxis(result, angle * 57.295776f - direction * 90.0f, 2);
        result[12] = std::cos(angle) * r;
        result[13] = std::sin(angle) * r;
        return result;
      };
      draw.drawText({o, o, 0.0f, 1.0f}, shown, &bend, 0.0f, 0.0f);
      ++k;
    }
  }
  cpr::Render::setOutput(previous, previousLayer);
  cpr::Render::setViewport(previousViewport);

  // 9. The texture brought down to 180 × 180 on the GUI with the multisampling shader.
  SmartReference<ShaderResource>& shader = multisampleShader();
  if (!shader)
    shader = getShaderResource(std::string("data/shader/ui/quicktri.vert"),
                               std::string("data/shader/ui/quicktrimultisample.frag"));
  // Returning here leaves no state behind, because the output and viewport are already restored.
  if (!shader || !shader->waitForShader()) return;
  // One texel of the ring in texture coordinates.
  const float step[2] = {1.0f / float(kLoupeTexture), 1.0f / float(kLoupeTexture)};
  cpr::Render::setShader(&shader->shader());
  cpr::Render::setVec2Array("uSampleStep", step, 1);
  QuickDraw draw(QuickDraw::Screen);
  draw.setTriangleShader(shader);
  draw.scale(p_scale, p_scale);
  draw.texture = ring;
  draw.premultipliedAlpha = true;
  draw.setColor(1.0f, 1.0f, 1.0f, 1.0f);
  draw.begin(QuickDraw::Quads);
  const float corners[4][4] = {{p_x - 90.0f, p_y - 90.0f, 0.0f, 1.0f},
                               {p_x - 90.0f, p_y + 90.0f, 0.0f, 0.0f},
                               {p_x + 90.0f, p_y + 90.0f, 1.0f, 0.0f},
                               {p_x + 90.0f, p_y - 90.0f, 1.0f, 1.0f}};
  for (const float(&corner)[4] : corners) {
    draw.texCoord[0] = corner[2];
    draw.texCoord[1] = corner[3];
    draw.addVertex(corner[0], corner[1], 0.0f);
  }
  draw.end();
}

}  // namespace orvo
