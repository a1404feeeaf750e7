/*
 * Runs a texture row in the GUI: a thumbnail, an enable check box, a name label and six buttons,
 * all acting on a texture reference that the owner lends through bindTexture. Loading, dropping,
 * pasting and clearing all end in setTexture, which swaps the slot and refreshes the row before
 * telling the listeners. Switching the check box off parks the texture in stashedTexture instead,
 * so getTexture still finds it. The options window is shared between boxes: openOptions fills
 * textureOptionsState, applyTextureOptions pushes it to the texture of activeTextureBox, and
 * commitTextureOptions settles that box and lets it go.
 */
#include "gui/texturebox.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/actionnames.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/serializer.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/desktop.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/editorservices.h"
#include "gui/windowregistry.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "paintsupport/layerpaintsupport.h"
#include "gui/picturewindow.h"
#include "gui/shell.h"
#include "gui/text.h"
#include "gui/textureboxwindows.h"
#include "image/imageops.h"
#include "resource/texturereference.h"
#include "resource/texturevariants.h"

namespace orvo {

// The box that the shared options and preview windows work for. It is a raw pointer, so the
// destructor resets it; commitTextureOptions resets it too, after which applyTextureOptions does
// nothing until a box is made active again.
TextureBox* activeTextureBox = nullptr;
// What the options window edits. It holds one box's values at a time, which is why openOptions
// commits the earlier box before filling it anew.
TextureOptionsState textureOptionsState;

namespace {

constexpr int32_t kFlagMips = TEXTURE_FLAG_MIPS;
constexpr int32_t kFlagSingleLevel = TEXTURE_FLAG_SINGLE_LEVEL;
constexpr int32_t kFlagSRGB = TEXTURE_FLAG_SRGB;
// This mark and the next describe where a texture came from. They pick the label in setTexture,
// and loadTextureFile strips them because a file picked by hand is neither.
constexpr int32_t kFlagProject = 32;    // made by a texture project
constexpr int32_t kFlagGenerated = 64;  // generated automatically
constexpr int kWaitCursor = 9;
constexpr const char* kPayloadType = "Texture";

// The wait cursor for the life of the scope.
struct WaitCursor {
  // Remembers whether the push took effect, so that the destructor pops no cursor that this scope
  // did not push. Early returns in the loading code thus restore the cursor as well.
  WaitCursor() : pushed(pushCursor(kWaitCursor)) {}
  ~WaitCursor() {
    if (pushed) popCursor();
  }
  bool pushed;
};

// GUI images of the row: sRGB; the icons clamp, the empty image is point-sampled.
SmartReference<TextureResource> loadIcon(const char* p_name) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  return loadControlImage(p_name, desc);
}

SmartReference<TextureResource> loadEmptyImage() {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_POINT;
  return loadControlImage("textureboxempty.tga", desc);
}

// 2 to the power of the index while filtering, else 1.
uint8_t anisotropyOf(const TextureOptionsState& p_state) {
  // The index is capped at 4, so the result stays within 1 to 16: index 3 gives 1 << 3 = 8.
  // openOptions does the reverse.
  return p_state.filtering ? static_cast<uint8_t>(1u << std::min<uint8_t>(p_state.anisoIndex, 4)) : 1;
}

// Writes the window's single wrap mode to all three axes. Fields not named here keep the caller's
// values, so pass a desc that is already filled. The sRGB texture flag is separate and is left to
// the callers.
void writeStateInto(const TextureOptionsState& p_state, cpr::TextureDesc& r_desc) {
  r_desc.sampler.magnifyFilter = p_state.filtering ? cpr::FILTER_LINEAR : cpr::FILTER_POINT;
  r_desc.sampler.mipFilter = p_state.mipFilter ? cpr::FILTER_LINEAR : cpr::FILTER_POINT;
  r_desc.sampler.wrap[0] = r_desc.sampler.wrap[1] = r_desc.sampler.wrap[2] = p_state.wrap;
  r_desc.sampler.anisotropy = anisotropyOf(p_state);
  r_desc.sRGB = p_state.sRGB ? 1 : 0;
}

// The two mip flags exclude each other: setting one clears the other, and all remaining bits pass
// through unchanged.
int32_t mipFlagsOf(int32_t p_flags, bool p_mipmaps) {
  return p_mipmaps ? (p_flags | kFlagMips) & ~kFlagSingleLevel : (p_flags | kFlagSingleLevel) & ~kFlagMips;
}

// The text after the last '/'.
const char* fileNamePart(const char* p_path) {
  // Returns a pointer into p_path, valid only as long as that string: "maps/wall.tga" gives
  // "wall.tga", and a path ending in '/' gives an empty text.
  const char* slash = std::strrchr(p_path, '/');
  return slash ? slash + 1 : p_path;
}

// The path up to its last '/' (the folder); the path itself without one.
std::string folderPart(const std::string& p_path) {
  // "maps/wall.tga" gives "maps". A slash at position 0 is the root, where cutting before it would
  // leave nothing, so "/wall.tga" gives "/".
  const size_t slash = p_path.rfind('/');
  if (slash == std::string::npos) return p_path;
  return slash == 0 ? std::string("/") : p_path.substr(0, slash);
}

}  // namespace

TextureBox::TextureBox(const char* p_label) {
  if (p_label) text = p_label;
}

// Cuts every link that leads back here by raw pointer. Child controls are reference counted and
// may outlive the box, while their callbacks hold a plain pointer to it.
TextureBox::~TextureBox() {
  if (activeTextureBox == this) activeTextureBox = nullptr;
  if (PictureWindow* preview = findTexturePreviewWindow()) {
    // The preview holds the address of a reference, not the texture. stashedTexture is a member
    // and its address dies with the box; the owner's slot may go as well, so both are detached.
    if (preview->textureRef && (preview->textureRef == textureSlot || preview->textureRef == &stashedTexture))
      preview->textureRef = nullptr;
  }
  if (enableCheckBox) enableCheckBox->clickCallback = nullptr;
  if (thumbnail) thumbnail->onPick = nullptr;
  for (SmartReference<Button>& button : buttons)
    if (button) button->clickCallback = nullptr;
}

// Gives null for an index out of range, and also for a valid one before buildRow has created the
// buttons.
Button* TextureBox::getButton(int p_index) const {
  return p_index >= 0 && p_index < BUTTON_COUNT ? buttons[p_index].get() : nullptr;
}

// Reaches the thumbnail and the check box, which exist once bindTexture has run; a call before
// that has no effect. The buttons keep the tooltips given by makeButton.
void TextureBox::setTooltip(const char* p_text, bool) {
  if (thumbnail) thumbnail->setTooltip(p_text, false);
  if (enableCheckBox) enableCheckBox->setTooltip(p_text, false);
}

SmartReference<Button> TextureBox::makeButton(const char* p_icon, const char* p_tooltipKey, float p_left,
                                              void (TextureBox::*p_action)()) {
  SmartReference<Button> button(new Button(nullptr));
  button->getQuad().setRect(p_left, 0.0f, p_left + 20.0f, 18.0f);
  button->setIcon(loadIcon(p_icon));
  button->setTooltip(p_tooltipKey, false);
  TextureBox* self = this;
  // Captures the bare pointer, since a counted reference would make box and button keep each other
  // alive. The destructor clears the callback in return.
  button->clickCallback = [self, p_action](Button*) { (self->*p_action)(); };
  return button;
}

// The slot stays the owner's and has to outlive its use here. A null slot is allowed: the row then
// shows an empty texture. The order matters, as buildRow reads textureDesc for the type tag and
// setTexture needs the controls and emptyImage.
void TextureBox::bindTexture(SmartReference<TextureResource>* p_slot, const cpr::TextureDesc& p_desc,
                             int32_t p_flags) {
  textureSlot = p_slot;
  textureDesc = p_desc;
  textureFlags = p_flags;
  emptyImage = loadEmptyImage();
  buildRow();
  SmartReference<TextureResource> current = textureSlot ? *textureSlot : nullptr;
  // Asks for notification, yet none is sent: the texture passed in is the one the slot already
  // holds, so setTexture sees no change and just refreshes the row.
  setTexture(std::move(current), true);
}

void TextureBox::buildRow() {
  quad.setRect(0.0f, 0.0f, 165.0f, kHeight);
  TextureBox* self = this;

  thumbnail = new ImageBox(false);
  thumbnail->getQuad().setRect(0.0f, 0.0f, 36.0f, 36.0f);
  thumbnail->setDragPick(false);
  thumbnail->onPick = [self]() { self->chooseTextureFile(); };
  addChild(SmartReference<Control>(thumbnail.get()));

  if (textureDesc.type != cpr::TEXTURE_2D) {
    typeTag = new Text(textureDesc.type == cpr::TEXTURE_3D ? "3D" : "Cube");
    typeTag->getTextStyle().setColor(0.0f, 0.0f, 0.0f, 0.7f);
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    typeTag->getLayoutSize(w, h, sx, sy);
    // Centres the tag in the 36 unit thumbnail and rounds down to a whole unit: a tag 15 wide
    // starts at floor(10.5) = 10.
    const float left = std::floor((36.0f - w) * 0.5f);
    const float bottom = std::floor((36.0f - h) * 0.5f);
    // The right edge one pixel left of the left edge: no hit test ever passes, so clicks on the
    // tag reach the thumbnail.
    typeTag->getQuad().setRect(left, bottom, left - 1.0f, bottom + h);
    thumbnail->addChild(SmartReference<Control>(typeTag.get()));
  }

  enableCheckBox = new CheckBox((text + ": ").c_str());
  // The check box writes straight into enabled. setTextureEnabled takes no state of its own and
  // acts on that field.
  enableCheckBox->bindBool(&enabled);
  enableCheckBox->resizeToFit();
  enableCheckBox->getQuad().moveTo(38.0f, 20.0f);
  enableCheckBox->clickCallback = [self](Control*) { self->setTextureEnabled(true); };
  addChild(SmartReference<Control>(enableCheckBox.get()));

  nameText = new Text();
  // Read after resizeToFit and moveTo, because the name starts where the fitted check box ends.
  const float nameX = enableCheckBox->getQuad().right();
  nameText->getQuad().setRect(nameX, kHeight, nameX, kHeight);
  nameText->getTextStyle().setColor(0.2f, 0.2f, 0.2f, 0.2f);
  addChild(SmartReference<Control>(nameText.get()));

  // The buttons are 20 wide but placed 19 apart, so neighbours share one unit: 38 to 58, then 57
  // to 77, up to 133 to 153.
  buttons[OPTIONS] = makeButton("textureboxoptions.tga", "texture_options", 38.0f, &TextureBox::openOptions);
  buttons[PREVIEW] = makeButton("textureboxpreview.tga", "texture_preview", 57.0f, &TextureBox::previewTexture);
  buttons[VIEWPORT_PREVIEW] =
      makeButton("bakerpreviewoutput.tga", "texture_previewviewport", 76.0f, &TextureBox::previewInViewport);
  buttons[EDIT] = makeButton("textureboxedit.tga", "texture_edit", 95.0f, &TextureBox::editTexture);
  buttons[RELOAD] = makeButton("textureboxreload.tga", "texture_reload", 114.0f, &TextureBox::reloadTexture);
  buttons[CLEAR] = makeButton("textureboxclear.tga", "texture_clear", 133.0f, &TextureBox::clearTexture);
  for (SmartReference<Button>& button : buttons) addChild(SmartReference<Control>(button.get()));
  // Second references to four of the buttons above, those that need a file behind the texture.
  // updateButtons switches them off for a texture without a name.
  fileButtons[0] = buttons[EDIT];
  fileButtons[1] = buttons[OPTIONS];
  fileButtons[2] = buttons[RELOAD];
  fileButtons[3] = buttons[CLEAR];
  quad.setRect(quad.left(), quad.bottom(), quad.left() + kWidth, quad.top());
}

// Call it after the slot has its new value: hasFilelessTexture looks at the slot and the stash,
// not at the argument. The first loop sets all buttons, then the second takes back those that need
// a file.
void TextureBox::updateButtons(bool p_hasTexture) {
  for (SmartReference<Button>& button : buttons)
    if (button) button->setEnabled(p_hasTexture);
  if (p_hasTexture && hasFilelessTexture())
    for (SmartReference<Button>& button : fileButtons)
      if (button) button->setEnabled(false);
  if (enableCheckBox) enableCheckBox->setEnabled(p_hasTexture);
}

// Puts a texture, or null for none, into the slot and brings the row in line. The box ends up
// enabled, with nothing stashed. Listeners run only if p_notify is set and the texture differs
// from the slot's.
void TextureBox::setTexture(SmartReference<TextureResource>&& r_texture, bool p_notify) {
  SmartReference<TextureResource> texture = std::move(r_texture);
  // Listeners may release the last outside reference to this box; this one keeps it alive until
  // the function ends.
  SmartReference<Control> keep(this);
  // Stands in for the slot when the owner bound none, so the code below needs no second path.
  SmartReference<TextureResource> scratch;
  SmartReference<TextureResource>& slot = textureSlot ? *textureSlot : scratch;
  // Compared here because the slot is overwritten further down.
  const bool changed = p_notify && texture.get() != slot.get();
  enabled = true;
  if (slot) {
    // The outgoing texture's shown count drops before its reference does. A disabled box has its
    // texture in the stash, so that one is counted down instead.
    slot->addShown(-1);
  } else if (stashedTexture) {
    stashedTexture->addShown(-1);
  }
  stashedTexture = nullptr;
  slot = texture;
  if (thumbnail) {
    SmartReference<TextureResource> shown = texture ? texture : emptyImage;
    thumbnail->setTexture(std::move(shown));
  }
  if (texture) {
    missingFile.clear();
    texture->addShown(1);
    const char* name = texture->name() ? texture->name() : "";
    std::string label;
    if (!displayName.empty()) {
      label = displayName;
    } else if (texture->flags() & kFlagGenerated) {
      label = "Automatically Generated";
    } else if (texture->flags() & kFlagProject) {
      label = "From Texture Project";
    } else {
      label = fileNamePart(name);
    }
    if (nameText) nameText->setText(label.c_str());
    // The box adopts the texture's own settings. They stay after a clear, so the next file loaded
    // takes them over.
    textureDesc = texture->desc();
    textureFlags = static_cast<int32_t>(texture->flags());
    if (changed) {
      onTextureSet.invokeWithSender(this);
      onChange.invokeWithSender(this);
    }
  } else {
    // With missingFile "maps/wall.tga" the label reads "wall.tga (missing)"; with no file
    // remembered it reads "none".
    const std::string label =
        missingFile.empty() ? "none" : std::string(fileNamePart(missingFile.c_str())) + " (missing)";
    if (nameText) nameText->setText(label.c_str());
    if (changed) onChange.invokeWithSender(this);
  }
  updateButtons(texture.get() != nullptr);
  // updateButtons has just disabled everything. Clear comes back for a missing file, so that the
  // user can drop the reference to it.
  if (!texture && !missingFile.empty() && buttons[CLEAR]) buttons[CLEAR]->setEnabled(true);
}

// Expects enabled to hold the new state already. The texture moves between slot and stash without
// setTexture, so the thumbnail, the label and the shown count stay as they were while the owner
// sees an empty slot.
void TextureBox::setTextureEnabled(bool p_notify) {
  SmartReference<Control> keep(this);
  if (textureSlot) {
    if (enabled) {
      *textureSlot = stashedTexture;
      stashedTexture = nullptr;
    } else {
      stashedTexture = *textureSlot;
      *textureSlot = nullptr;
    }
  }
  if (!p_notify) return;
  onEnableToggle.invokeWithSender(this);
  onChange.invokeWithSender(this);
}

// Falls back to the stash, so a texture switched off still counts as the box's own for the menu,
// the buttons and the name checks.
SmartReference<TextureResource> TextureBox::getTexture() const {
  if (textureSlot && *textureSlot) return *textureSlot;
  return stashedTexture;
}

// False when there is no texture at all: an empty box can still be given a file.
bool TextureBox::hasFilelessTexture() const {
  SmartReference<TextureResource> texture = getTexture();
  return texture && (!texture->name() || !*texture->name());
}

// Loads with the box's present desc and flags, so a new file inherits the settings of the one
// before. Returns false with the slot untouched when the file is refused. Recording the step is
// left to the callers.
bool TextureBox::loadTextureFile(const char* p_path) {
  if (!p_path) return false;
  WaitCursor wait;
  SmartReference<Control> keep(this);
  int32_t flags = textureFlags & ~(kFlagProject | kFlagGenerated);
  // Moves the sRGB request from the flag into the desc, so that it is stated in one place.
  if (flags & kFlagSRGB) {
    textureDesc.sRGB = 1;
    flags &= ~kFlagSRGB;
  }
  SmartReference<TextureResource> texture =
      getTextureResource(p_path, textureDesc, static_cast<uint32_t>(flags), true);
  if (texture && texture->desc().type != textureDesc.type) {
    logInfo("cannot use image %s in TextureBox (wrong type)", p_path);
    errorBeep();
    return false;
  }
  // A file that cannot be loaded (damaged, cut short, not there) would only take the working
  // map the box holds: it is refused as a file of the wrong type is.
  if (!texture) {
    errorBeep();
    return false;
  }
  // Reached after both refusals, so a refused file leaves no action name behind.
  setDefaultActionNameIfNone("Change Texture");
  textureFlags &= ~(kFlagProject | kFlagGenerated);
  // Emptied first, so that loading the same file again reports a change.
  if (textureSlot) *textureSlot = nullptr;
  if (thumbnail) {
    SmartReference<TextureResource> empty = emptyImage;
    thumbnail->setTexture(std::move(empty));
  }
  setTexture(std::move(texture), true);
  return true;
}

void TextureBox::chooseTextureFile() {
  if (hasFilelessTexture()) return;
  // The dialog offers DDS alone for 3D and cube boxes, and the general image types for 2D ones.
  const FileTypeSet types = textureDesc.type == cpr::TEXTURE_2D ? imageFileTypes() : FileTypeSet(FILE_TYPE_DDS);
  std::vector<std::string> paths;
  if (!showOpenFileDialog(types, false, paths)) return;
  SmartReference<Control> keep(this);
  if (!loadTextureFile(paths.front().c_str())) return;
  addSceneModification();
  requestCommit();
}

// Takes a texture from the library or the first of several dropped files. r_path may have been
// written even when the result is false, so use it only on true.
bool droppedImagePath(const DragPayload* p_payload, std::string& r_path) {
  if (const auto* library = dynamic_cast<const DragPayloadLibrary*>(p_payload)) {
    if (library->assetKind != DragPayloadLibrary::kAssetTexture) return false;
    r_path = library->path;
  } else if (const auto* files = dynamic_cast<const DragPayloadFiles*>(p_payload)) {
    if (files->files.empty()) return false;
    r_path = files->files.front();
  } else {
    return false;
  }
  return r_path.find('.') != std::string::npos && pathHasFileType(r_path.c_str(), imageFileTypes());
}

bool TextureBox::drop(float, float, SmartReference<DragPayload> p_payload) {
  std::string path;
  if (!droppedImagePath(p_payload.get(), path)) return false;
  // A refused file is still this box's drop: it changed nothing and records no step.
  if (!loadTextureFile(path.c_str())) return true;
  addSceneModification();
  requestCommit();
  return true;
}

void TextureBox::reloadTexture() {
  if (!textureSlot || !*textureSlot) return;
  SmartReference<Control> keep(this);
  SmartReference<TextureResource> texture = *textureSlot;
  texture->reload();
  // The file may have changed kind on disk, say from a 2D image to a cube map. This box cannot
  // show that, so it is emptied and the change recorded; a reload of the same type records
  // nothing.
  SmartReference<TextureResource> now = getTexture();
  if (now && now->desc().type != textureDesc.type) {
    setTexture(nullptr, true);
    addSceneModification();
    requestCommit();
  }
}

void TextureBox::clearTexture() {
  SmartReference<Control> keep(this);
  // Worked out before missingFile is cleared, and before setTexture, which reports no change when
  // the slot was already empty.
  const bool hadMissing = !missingFile.empty() && !getTexture();
  missingFile.clear();
  setTexture(nullptr, true);
  // The slot was empty already: the owner still learns that the reference goes.
  if (hadMissing) onChange.invokeWithSender(this);
  onClear.invokeWithSender(this);
  addSceneModification();
  requestCommit();
}

void TextureBox::editTexture() {
  SmartReference<TextureResource> texture = getTexture();
  if (texture && texture->name() && *texture->name()) openWithShell(texture->name());
}

void TextureBox::previewTexture() {
  activeTextureBox = this;
  // Passes the address of the reference that holds the texture now, the stash when the slot is
  // empty. The destructor detaches the preview from either.
  SmartReference<TextureResource>* reference =
      textureSlot && *textureSlot ? textureSlot : &stashedTexture;
  PictureWindow* preview = texturePreviewWindow();
  preview->showTextureRef(reference, text.c_str());
  WindowRegistry::showWindowByName(kTexturePreviewWindowName);
}

void TextureBox::previewInViewport() {
  // The viewport's texture preview clears the highlight when its preview ends.
  if (buttons[VIEWPORT_PREVIEW]) buttons[VIEWPORT_PREVIEW]->setHighlighted(true);
  onViewportPreview.invokeWithSender(this);
}

void TextureBox::openOptions() {
  SmartReference<Control> keep(this);
  // The first commit settles whichever box was active and resets the pointer. The second, with
  // this box active, refreshes its desc and flags from its texture if the slot holds one.
  commitTextureOptions();
  activeTextureBox = this;
  commitTextureOptions();
  activeTextureBox = this;
  Window* window = buildTextureBoxOptions(showSamplerOptions);
  // The sender is the window, unlike the box's other events, which send the box.
  onOptionsOpened.invokeWithSender(window);
  window->setText(nameText ? nameText->getText() : "");
  TextureOptionsState& state = textureOptionsState;
  state.filtering = textureDesc.sampler.magnifyFilter == cpr::FILTER_LINEAR;
  state.mipFilter = textureDesc.sampler.mipFilter == cpr::FILTER_LINEAR;
  state.mipmaps = (textureFlags & 3) == kFlagMips;
  state.wrap = textureDesc.sampler.wrap[0];
  uint8_t index = 0;
  // Counts the halvings down to 1, the base 2 logarithm: 8 goes to 4, 2, 1 and gives index 3.
  // Values 0 and 1 give index 0.
  for (uint32_t a = textureDesc.sampler.anisotropy; a > 1; a >>= 1) ++index;
  state.anisoIndex = index;
  state.sRGB = textureDesc.sRGB != 0 || (textureFlags & kFlagSRGB) != 0;
  syncTextureOptionsWindow();
  WindowRegistry::showWindowByName(kTextureOptionsWindowName);
}

void commitTextureOptions() {
  TextureBox* box = activeTextureBox;
  if (!box) return;
  // A texture in the slot is the authority, so its settings are copied back to the box. With an
  // empty slot the window's choices are kept in the box for the next load.
  if (box->textureSlot && *box->textureSlot) {
    box->textureDesc = (*box->textureSlot)->desc();
    box->textureFlags = static_cast<int32_t>((*box->textureSlot)->flags());
  } else {
    const TextureOptionsState& state = textureOptionsState;
    writeStateInto(state, box->textureDesc);
    // The desc was written just above, but the flag could still ask for sRGB on its own, so it has
    // to go too.
    if (!state.sRGB) box->textureFlags &= ~kFlagSRGB;
    box->textureFlags = mipFlagsOf(box->textureFlags, state.mipmaps);
  }
  activeTextureBox = nullptr;
}

// Pushes the window's choices to the active box's texture, by a new sampler if that is enough,
// else by reading the file again. Without an active box or a texture in its slot nothing happens.
void applyTextureOptions() {
  TextureBox* box = activeTextureBox;
  if (!box || !box->textureSlot || !*box->textureSlot) return;
  SmartReference<Control> keep(box);
  SmartReference<TextureResource> texture = *box->textureSlot;
  const TextureOptionsState& state = textureOptionsState;
  // Works on copies, so a failed reload leaves the box's own desc and flags unchanged.
  cpr::TextureDesc desc = box->textureDesc;
  writeStateInto(state, desc);
  int32_t flags = box->textureFlags;
  if (!state.sRGB) flags &= ~kFlagSRGB;
  flags = mipFlagsOf(flags, state.mipmaps);
  const bool wantSRGB = state.sRGB || (flags & kFlagSRGB) != 0;
  const bool hasSRGB = texture->desc().sRGB != 0 || (texture->flags() & TEXTURE_FLAG_SRGB) != 0;
  const bool hasMips = texture->desc().mipLevels > 1;
  // Mip levels and colour space are part of the texels, so a difference in either needs a reload.
  // Filter, wrap and anisotropy live in the sampler.
  if (wantSRGB == hasSRGB && hasMips == state.mipmaps) {
    // Only the sampler changed: the texels stay as they are.
    texture->texture().createSampler(desc.sampler);
  } else if (!texture->reload(desc, static_cast<uint32_t>(flags))) {
    // The file went or cannot be read any more: the texture stays as it was, and so does the
    // window's tick, with no step and no change told.
    logError("cannot change the options of texture '%s': its file cannot be read",
             texture->name() ? texture->name() : "");
    errorBeep();
    textureOptionsState.mipmaps = hasMips;
    textureOptionsState.sRGB = hasSRGB;
    return;
  }
  // The options window lies outside the box's panel: the step is named as the box's own edits are.
  box->recordUndoLabel();
  addSceneModification();
  requestCommit();
  box->onChange.invokeWithSender(box);
}

ContextMenu* TextureBox::getContextMenu(float, float, const Input&) {
  SmartReference<TextureResource> texture = getTexture();
  ContextMenu* menu = new ContextMenu;
  const bool hasFile = texture && texture->name() && *texture->name();
  // The callback holds its own reference, so it acts on the texture the box had when the menu
  // opened, even if the box has changed since.
  const int show = menu->addItem("Show File", [texture](Control*) {
    if (texture && texture->name() && *texture->name()) openWithShell(folderPart(texture->name()).c_str());
  });
  menu->setItemEnabledCheck(show, [hasFile](int) { return hasFile; });
  const int copy = menu->addItem("Copy Texture", [texture](Control*) {
    if (texture) copyTexture(texture.get());
  });
  const bool hasTexture = texture.get() != nullptr;
  menu->setItemEnabledCheck(copy, [hasTexture](int) { return hasTexture; });
  // Counted, unlike the callbacks of the row: the menu is not a child of the box, and pasting
  // needs the box alive.
  SmartReference<Control> self(this);
  const int paste =
      menu->addItem("Paste Texture", [self](Control*) { static_cast<TextureBox*>(self.get())->pasteTexture(); });
  // The clipboard is read once, as the menu opens: the check runs every frame the menu is drawn,
  // and decoding a large payload each time made the open menu crawl.
  const bool canPaste = pasteFromClipboard(kPayloadType) != nullptr;
  menu->setItemEnabledCheck(paste, [canPaste](int) { return canPaste; });
  return menu;
}

void TextureBox::copyTexture(TextureResource* p_texture) {
  if (!p_texture) return;
  // Cleared once, before both forms are added: a bitmap of the pixels, and a payload with the name
  // and reference that pasteTexture reads.
  clearClipboard();
  ImageHandle image = LayerPaintSupport::textureToImageRows(p_texture);
  if (image && (image->format() == cpr::RG8 || image->format() == cpr::RG16))
    image = convertImageFormat(image, cpr::R8);
  if (hasLevels(image)) {
    ImageHandle bitmap = convertImageFormat(image, cpr::BGRA8);
    if (hasLevels(bitmap)) copyImageToClipboard(*bitmap);
  }
  const std::string name = p_texture->name() ? p_texture->name() : "";
  // A name of four characters or fewer, an empty one included, is not written as a payload; the
  // bitmap alone is on offer then.
  if (name.size() <= 4) return;
  CopyPayload payload(kPayloadType);
  Serializer serializer(&payload.stream());
  Serializer::WriteBlock block("Tex", serializer);
  block.addString("name", name);
  block.addString("str", p_texture->writeReference(true));
  // The payload goes to the clipboard only after the block is complete, so a failed write leaves
  // no partial block there.
  if (!block.finish()) {
    logWarning("WARNING: cannot copy texture '%s' to the clipboard", name.c_str());
    return;
  }
  payload.copyToClipboard();
}

void TextureBox::pasteTexture() {
  // Reads the clipboard again, as its content may have changed since the menu was opened.
  std::unique_ptr<PastePayload> payload = pasteFromClipboard(kPayloadType);
  if (!payload) return;
  Serializer serializer(&payload->stream());
  Serializer::ReadBlock block("Tex", serializer);
  // A payload from another program may be cut short or lie about its sizes: the serializer
  // refuses such a block, and nothing here changes.
  if (!block.found()) {
    logWarning("WARNING: cannot paste texture: the clipboard's texture block is %s",
               block.refused() ? "damaged" : "missing");
    errorBeep();
    return;
  }
  // A missing field reads as empty; a string that runs past its field is refused like the block.
  std::string name, reference;
  if ((block.findField("name") && !block.readBlockString("name", &name)) ||
      (block.findField("str") && !block.readBlockString("str", &reference))) {
    logWarning("WARNING: cannot paste texture: the clipboard's texture block is damaged");
    errorBeep();
    return;
  }
  SmartReference<Control> keep(this);
  SmartReference<TextureResource> texture;
  Resource* cached = findResource(name.c_str());
  // The lookup by name can return another kind of resource, so the type is checked before the
  // cast.
  if (cached && cached->typeCode() == RESOURCE_TEXTURE) {
    texture = SmartReference<TextureResource>(static_cast<TextureResource*>(cached));
    // A file cached in both colour spaces: the texture that was copied.
    if (texture->writeReference(true) != reference)
      for (const SmartReference<TextureResource>& other : cachedTexturesOfFile(name.c_str()))
        if (other->writeReference(true) == reference) texture = other;
  } else {
    cpr::TextureDesc desc;
    uint32_t flags = 0;
    texture = loadTextureReferenceNow(reference, desc, flags, nullptr);
  }
  // A paste changes the texture as a load does, and its step has the same name.
  setDefaultActionNameIfNone("Change Texture");
  setTexture(std::move(texture), true);
}

}  // namespace orvo
