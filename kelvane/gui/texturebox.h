// TextureBox: the one-line control through which a property panel edits one texture reference
// of an object (a material's texture field, a light's gel, a backdrop map, a brush texture...).
// The reference stays in the owner's object; the box keeps a pointer to it and writes it
// directly. The row: a 36 x 36 thumbnail (a press opens the open-file dialog), an enable check
// box labelled with the field's name, the texture's name, and six icon buttons (options,
// preview, viewport preview, edit, reload, clear). Textures also come in from image files or
// library textures dropped on the row and from the clipboard ("Copy Texture", "Paste Texture").
//
// While the check box is off the texture waits in the box's stash and the owner's slot is
// empty; setTexture always returns to enabled. The options window and the preview window
// (gui/textureboxwindows.h) are shared by all boxes and serve the box in activeTextureBox,
// through the process-wide TextureOptionsState. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/function.h"
#include "cpr/texturedesc.h"
#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class Button;
class CheckBox;
class ImageBox;
class Text;

class TextureBox : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("TXBX");
  // The bound row's width and height.
  static constexpr float kWidth = 152.0f;
  static constexpr float kHeight = 36.0f;

  // The buttons in row order.
  enum ButtonIndex : int { OPTIONS = 0, PREVIEW, VIEWPORT_PREVIEW, EDIT, RELOAD, CLEAR, BUTTON_COUNT };

  explicit TextureBox(const char* p_label = nullptr);
  // Forgets the box as the options window's served box and stops the preview window from
  // following its slot or stash. The owner's slot is not touched.
  ~TextureBox() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // The thumbnail and the check box get the text as a key of the UI text database.
  void setTooltip(const char* p_text, bool p_literal) override;
  // An image file (the first of a files payload) or a library texture is loaded; anything else
  // is left to the parent.
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  // "Show File", "Copy Texture", "Paste Texture".
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;

  // Once, after construction (and after showSamplerOptions is set): builds the row and shows
  // the slot's texture. Flags are TextureFlags (1 mipmaps, 2 single level, 4 watch, 16 sRGB...).
  void bindTexture(SmartReference<TextureResource>* p_slot, const cpr::TextureDesc& p_desc, int32_t p_flags);
  // The central setter: the slot takes the texture (r_texture is left empty), the row shows it,
  // and with p_notify onTextureSet and onChange fire when it is another object than the slot's.
  void setTexture(SmartReference<TextureResource>&& r_texture, bool p_notify);
  // Applies `enabled`: true moves the stash into the slot, false the slot into the stash.
  void setTextureEnabled(bool p_notify);
  // The slot's texture, else the stashed one.
  SmartReference<TextureResource> getTexture() const;
  // A texture without a file (generated, or made by a texture project).
  bool hasFilelessTexture() const;
  // Loads an image file into the slot (the wait cursor shows meanwhile). A texture of another
  // type than the box's (a 2D image for a cube box) is refused with a message and the error
  // beep, and so is a file that cannot be loaded (the loader says why): the box keeps what it
  // held. False when refused.
  bool loadTextureFile(const char* p_path);

  // The buttons' and the thumbnail's actions.
  void chooseTextureFile();
  void openOptions();
  void previewTexture();
  void previewInViewport();
  void editTexture();
  void reloadTexture();
  void clearTexture();
  // The context menu's rows.
  static void copyTexture(TextureResource* p_texture);
  void pasteTexture();

  SmartReference<TextureResource>* getSlot() const { return textureSlot; }
  const SmartReference<TextureResource>& getStashedTexture() const { return stashedTexture; }
  SmartReference<TextureResource>* getStashSlot() { return &stashedTexture; }
  const cpr::TextureDesc& getTextureDesc() const { return textureDesc; }
  int32_t getTextureFlags() const { return textureFlags; }
  ImageBox* getThumbnail() const { return thumbnail.get(); }
  Text* getTypeTag() const { return typeTag.get(); }
  CheckBox* getEnableCheckBox() const { return enableCheckBox.get(); }
  Text* getNameText() const { return nameText.get(); }
  Button* getButton(int p_index) const;

  Function<void()> onChange;
  Function<void()> onTextureSet;
  Function<void()> onClear;
  Function<void()> onEnableToggle;
  Function<void()> onViewportPreview;
  // Called with the options window as sender, before it is shown.
  Function<void()> onOptionsOpened;

  bool enabled = true;
  bool showSamplerOptions = true;
  // Shown instead of the texture's file name when not empty.
  std::string displayName;
  // The file the owner's reference names but that was not found, set before bindTexture: while
  // the slot is empty the row shows its name marked "(missing)" and its clear button lets the
  // reference go (onChange fires). Any texture put in forgets it.
  std::string missingFile;

 private:
  friend void commitTextureOptions();
  friend void applyTextureOptions();

  void buildRow();
  SmartReference<Button> makeButton(const char* p_icon, const char* p_tooltipKey, float p_left,
                                    void (TextureBox::*p_action)());
  void updateButtons(bool p_hasTexture);

  SmartReference<TextureResource>* textureSlot = nullptr;
  SmartReference<TextureResource> stashedTexture;
  SmartReference<ImageBox> thumbnail;
  SmartReference<Text> typeTag;
  SmartReference<CheckBox> enableCheckBox;
  SmartReference<Text> nameText;
  SmartReference<Button> buttons[BUTTON_COUNT];
  // The buttons that need a texture file: edit, options, reload, clear.
  SmartReference<Button> fileButtons[4];
  SmartReference<TextureResource> emptyImage;
  cpr::TextureDesc textureDesc;
  int32_t textureFlags = 0;
};

// The settings the options window edits, shared by every box.
struct TextureOptionsState {
  bool filtering = false;
  bool mipFilter = false;
  bool mipmaps = false;
  uint8_t wrap = 0;        // 0 Clamp, 1 Repeat, 2 Mirror
  uint8_t anisoIndex = 0;  // 0 to 4: 1x, 2x, 4x, 8x, 16x
  bool sRGB = false;
};

// The box the options window and the preview window serve, or null.
extern TextureBox* activeTextureBox;
extern TextureOptionsState textureOptionsState;

// The served box takes its descriptor and flags from its texture, or, without one, from the
// options state; then no box is served. Also run when the options window closes.
void commitTextureOptions();
// The change callback of the options window's controls: the served box's texture gets the
// state's sampler at once, or is reloaded when its sRGB or mipmap setting changed.
void applyTextureOptions();
// The image file a drop brings (a library texture, or the first of a files payload), when it
// names a file of a known image type; false for any other payload.
bool droppedImagePath(const DragPayload* p_payload, std::string& r_path);

}  // namespace orvo
