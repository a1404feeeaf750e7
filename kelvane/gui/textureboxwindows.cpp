/*
 * Makes the two shared texture windows on first request, keeps them in the window registry under
 * fixed names, and builds the read-only texture row. The option controls write through bound
 * pointers straight into textureOptionsState, and their callbacks then run applyTextureOptions to
 * carry the change to the served box. The read-only row has no part in the options; its preview
 * button goes through showTexturePreview, which ends the serving of any box.
 */
#include "gui/textureboxwindows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/pictureimagebox.h"
#include "gui/checkbox.h"
#include "gui/windowregistry.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/texturebox.h"
#include "gui/uiframe.h"

namespace orvo {

namespace {

// The options window: closing it commits the shown options to the served box.
class TextureBoxOptions : public AutoWindow {
 public:
  TextureBoxOptions() : AutoWindow(nullptr) {}
  void onHide() override { commitTextureOptions(); }
};

// Icons are clamped on all three axes, so filtering at an edge cannot pull in the opposite edge;
// other row images are point sampled instead.
SmartReference<TextureResource> loadRowImage(const char* p_name, bool p_icon) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  if (p_icon) {
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  } else {
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_POINT;
  }
  return loadControlImage(p_name, desc);
}

// The control keeps p_value, so it must point to something that outlives the window's content, as
// the process-wide state does.
void addOptionCheckBox(AutoWindow* p_window, const char* p_label, bool* p_value, const char* p_tooltipKey) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->bindBool(p_value);
  box->setTooltip(p_tooltipKey, false);
  box->clickCallback = [](Control*) { applyTextureOptions(); };
  p_window->add(SmartReference<Control>(box.get()));
  p_window->add(nullptr);
}

void addOptionList(AutoWindow* p_window, const char* p_caption, std::initializer_list<const char*> p_items,
                   uint8_t* p_value, const char* p_tooltipKey) {
  SmartReference<ListBox> list(new ListBox(p_caption));
  for (const char* item : p_items) list->addLabel(item);
  list->bindUnsignedChar(p_value);
  list->setTooltip(p_tooltipKey, false);
  list->onChange = [](Control*) { applyTextureOptions(); };
  p_window->add(SmartReference<Control>(list.get()));
  p_window->add(nullptr);
}

}  // namespace

// The caller gets a plain pointer: the local reference ends on return, and the registered one
// keeps the window alive.
AutoWindow* textureOptionsWindow() {
  if (auto* window = dynamic_cast<AutoWindow*>(WindowRegistry::findWindow(kTextureOptionsWindowName))) return window;
  SmartReference<AutoWindow> window(new TextureBoxOptions);
  // A tool panel: not moved by its caption, not kept in a dock.
  window->movable = window->fixed = window->dockable = false;
  window->setName(kTextureOptionsWindowName);
  WindowRegistry::registerWindow(kTextureOptionsWindowName, SmartReference<Window>(window.get()));
  return window.get();
}

AutoWindow* buildTextureBoxOptions(bool p_showSamplerOptions) {
  AutoWindow* window = textureOptionsWindow();
  // The window is reused, so the previous box's controls go first; otherwise each opening would
  // add another set.
  window->clear();
  window->removeAllChildren();
  TextureOptionsState& state = textureOptionsState;
  addOptionCheckBox(window, "sRGB Color Space", &state.sRGB, "texture_options_srgb");
  if (p_showSamplerOptions) addOptionCheckBox(window, "Use Filtering", &state.filtering, "texture_options_filtering");
  addOptionCheckBox(window, "Use Mipmaps", &state.mipmaps, "texture_options_mipmaps");
  if (p_showSamplerOptions) {
    addOptionList(window, "Anisotropic Filtering", {"1x", "2x", "4x", "8x", "16x"}, &state.anisoIndex,
                  "texture_options_aniso");
    addOptionList(window, "Wrapping", {"Clamp", "Repeat", "Mirror"}, &state.wrap, "texture_options_wrapping");
  }
  // 165 is the least width. A content width of 180.3 is rounded up to 181, while 150 stays at 165.
  window->setMinWidth(165.0f);
  window->setPreferredWidth(165.0f);
  window->sizeToContent(true, true);
  // The width the content asked for is remembered for the window's next opening in a frame.
  window->setPreferredWidth(std::max(165.0f, std::ceil(window->contentWidth)));
  window->layout();
  return window;
}

void syncTextureOptionsWindow() {
  AutoWindow* window = textureOptionsWindow();
  // Walks a copy of the list, whose references keep the items alive during the loop. Check boxes
  // are passed over.
  for (const SmartReference<Control>& item : std::vector<SmartReference<Control>>(window->items)) {
    if (!item || item->typeCode() != ListBox::kTypeCode) continue;
    ListBox* list = static_cast<ListBox*>(item.get());
    list->selectIndex(list->converter().getInt(), false);
    // The poll's result is dropped on purpose: it uses up the change, so the loaded value is not
    // later taken for a user's choice.
    list->converter().pollChanged();
  }
}

TextureBoxPreview::TextureBoxPreview() {
  movable = fixed = false;
  slider->setHidden(false);
  layout();
}

SmartReference<TextureResource> TextureBoxPreview::resetMipBias() {
  SmartReference<TextureResource> texture = currentTexture();
  if (canvas->samplerMipBias() != 0.0f) canvas->recreateSampler(0.0f);
  mipBias = 0.0f;
  return texture;
}

// Accepts any PictureWindow under the name, whereas texturePreviewWindow insists on a
// TextureBoxPreview.
PictureWindow* findTexturePreviewWindow() {
  return dynamic_cast<PictureWindow*>(WindowRegistry::findWindow(kTexturePreviewWindowName));
}

TextureBoxPreview* texturePreviewWindow() {
  if (auto* window = dynamic_cast<TextureBoxPreview*>(WindowRegistry::findWindow(kTexturePreviewWindowName))) return window;
  SmartReference<TextureBoxPreview> window(new TextureBoxPreview);
  window->setName(kTexturePreviewWindowName);
  WindowRegistry::registerWindow(kTexturePreviewWindowName, SmartReference<Window>(window.get()));
  return window.get();
}

void showTexturePreview(SmartReference<TextureResource> p_texture, const char* p_title) {
  // Cleared before the texture is shown and without a commit, so the box served until now keeps
  // its descriptor and flags.
  activeTextureBox = nullptr;
  TextureBoxPreview* window = texturePreviewWindow();
  window->showTexture(std::move(p_texture), p_title);
  if (!UIFrame::isWindowVisible(kTexturePreviewWindowName)) WindowRegistry::showWindowByName(kTexturePreviewWindowName);
}

ReadOnlyTextureBox::ReadOnlyTextureBox(const char* p_label) {
  if (p_label) text = p_label;
  quad.setRect(0.0f, 0.0f, 165.0f, 36.0f);
  emptyImage = loadRowImage("textureboxempty.tga", false);
  ReadOnlyTextureBox* self = this;

  thumbnail = new ImageBox(false);
  thumbnail->getQuad().setRect(0.0f, 0.0f, 36.0f, 36.0f);
  thumbnail->setDragPick(false);
  addChild(SmartReference<Control>(thumbnail.get()));

  SmartReference<CheckBox> check(new CheckBox((text + ": ").c_str()));
  check->bindBool(&enabled);
  check->resizeToFit();
  check->getQuad().moveTo(38.0f, 20.0f);
  check->clickCallback = [self](Control*) { self->applyEnabled(); };
  addChild(SmartReference<Control>(check.get()));

  nameText = new Text();
  // Read only after resizeToFit, because the name starts where the fitted label ends.
  const float nameX = check->getQuad().right();
  nameText->getQuad().setRect(nameX, 36.0f, nameX, 36.0f);
  nameText->getTextStyle().setColor(0.2f, 0.2f, 0.2f, 0.2f);
  addChild(SmartReference<Control>(nameText.get()));

  SmartReference<Button> preview(new Button(nullptr));
  preview->getQuad().setRect(38.0f, 0.0f, 58.0f, 18.0f);
  preview->setIcon(loadRowImage("textureboxpreview.tga", true));
  preview->setTooltip("texture_preview", false);
  preview->clickCallback = [self](Button*) { self->previewTexture(); };
  addChild(SmartReference<Control>(preview.get()));
}

// The callbacks hold a plain pointer to this row. A child that someone else still references can
// outlive it, so they are emptied here to keep a late click from reaching a destroyed row.
ReadOnlyTextureBox::~ReadOnlyTextureBox() {
  for (const SmartReference<Control>& child : getChildren()) {
    if (child->typeCode() == CheckBox::kTypeCode) static_cast<CheckBox*>(child.get())->clickCallback = nullptr;
    if (child->typeCode() == Button::kTypeCode) static_cast<Button*>(child.get())->clickCallback = nullptr;
  }
}

void ReadOnlyTextureBox::setTooltip(const char* p_text, bool) {
  if (thumbnail) thumbnail->setTooltip(p_text, false);
}

// Dropping the stash keeps an older texture from coming back at the next tick. The empty image
// goes to the thumbnail alone; shownTexture stays null, so callers can still tell that there is no
// texture.
void ReadOnlyTextureBox::setTexture(SmartReference<TextureResource> p_texture) {
  enabled = true;
  stashedTexture = nullptr;
  shownTexture = std::move(p_texture);
  SmartReference<TextureResource> shown = shownTexture ? shownTexture : emptyImage;
  thumbnail->setTexture(std::move(shown));
  nameText->setText(shownTexture ? "From Material" : "none");
}

void ReadOnlyTextureBox::applyEnabled() {
  // onChange may release the owner's last reference to the row; this one keeps it alive until the
  // call returns. The check box has already written `enabled`: unticking with texture T leaves T
  // stashed and nothing shown, and ticking again reverses that.
  SmartReference<Control> keep(this);
  if (enabled) {
    shownTexture = stashedTexture;
    stashedTexture = nullptr;
  } else {
    stashedTexture = shownTexture;
    shownTexture = nullptr;
  }
  onChange.invokeWithSender(this);
}

void ReadOnlyTextureBox::previewTexture() {
  SmartReference<TextureResource> texture;
  if (previewSource) texture = previewSource.invokeWithSender(this);
  // After unticking, shownTexture is empty, so without a texture from previewSource the button
  // does nothing.
  if (!texture) texture = shownTexture;
  if (texture) showTexturePreview(std::move(texture), nameText->getText());
}

bool ReadOnlyTextureBox::drop(float, float, SmartReference<DragPayload> p_payload) {
  // Tested first so that no file is loaded for nothing. The row does not show the dropped texture
  // itself; that takes a setTexture call.
  if (!dropHandler) return false;
  std::string path;
  if (!droppedImagePath(p_payload.get(), path)) return false;
  SmartReference<TextureResource> texture = getTextureResource(path.c_str(), cpr::TextureDesc(), 0, true);
  if (!texture) return false;
  return dropHandler.invokeWithSender(this, texture);
}

}  // namespace orvo
