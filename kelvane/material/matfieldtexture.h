// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MatFieldTexture: a texture slot of a subroutine, stored in material text as a texture
// reference ("@Tex" ... "@EndTex", resource/texturereference.h), "nil" without a texture and
// "none" when the box's enable toggle is off and no file is named.
//
// The field keeps what its texture box shows and does (TextureBoxState): the subroutine's slot
// it is bound to, the enable toggle with the texture it stashes while off, the load settings
// and flags new textures load with, whether sampler settings come from the text, and the
// callbacks a texture put in with notification fires (onTextureSet, then the change callback,
// which is the field's commit).
//
// A reference whose file cannot be found (or read) leaves the slot empty and is kept as the
// box's missing file: the text writes it back, so a scene opened while its textures are away
// and saved keeps naming them. Any texture put in, or clearing the box, lets it go.
//
// Reading is two-step, so that a material text loads all its textures in parallel:
//   readValue  -> the reference is parsed, its load job queued on the default job queue
//   finishLoad -> (after the whole text) wait, take the texture, put it in the box quietly and
//                 apply the text's "visible" flag to the enable toggle.
//
// Main thread only; the load job's run is the only part on a worker.
#pragma once

#include "material/matfield.h"
#include "resource/texturereference.h"
#include "resource/textureresource.h"

namespace orvo {

class MatFieldTexture;

// The data of a texture box: what it binds, stashes and loads with.
class TextureBoxState {
 public:
  // The bound slot's texture, else the one the toggle stashed (either may be null).
  TextureResource* texture() const;
  TextureResource* boundTexture() const { return m_slot ? m_slot->get() : nullptr; }
  TextureResource* stashedTexture() const { return m_stashed.get(); }
  bool isTextureEnabled() const { return m_textureEnabled; }
  // Switching off moves the slot's texture into the stash; switching on moves it back. With
  // p_notify the change callback runs.
  void setTextureEnabled(bool p_enabled, bool p_notify);
  // Puts a texture in: into the slot while the toggle is on, else into the stash. With p_notify
  // onTextureSet and then the change callback run.
  void setTexture(SmartReference<TextureResource> p_texture, bool p_notify);
  // The file a reference named that gave no texture (named() false when there is none).
  const TextureFileReference& missingTexture() const { return m_missing; }
  // Empties the slot and the stash and keeps the reference of a file that was not found; with
  // p_notify the change callback runs.
  void setMissingTexture(const TextureFileReference& p_missing, bool p_notify);
  // Forgets the missing file (the box was cleared or given a texture elsewhere).
  void forgetMissingTexture() { m_missing = TextureFileReference(); }
  // The text the box's slot is stored with: its texture's reference, else the missing file's,
  // else "nil".
  std::string referenceText() const;

  // Binds the box to a texture slot (not owned) with the settings new textures load with.
  // Boxes outside material panels (an object's own texture rows) are bound this way.
  void bindTexture(SmartReference<TextureResource>* p_slot, const cpr::TextureDesc& p_loadDesc, uint32_t p_loadFlags);
  void setOnChange(const MatField::Callback& p_callback) { m_onChange = p_callback; }
  void setOnTextureSet(const MatField::Callback& p_callback) { m_onTextureSet = p_callback; }
  SmartReference<TextureResource>* slot() const { return m_slot; }

  const cpr::TextureDesc& loadDesc() const { return m_loadDesc; }
  uint32_t loadFlags() const { return m_loadFlags; }
  bool samplerSettings() const { return m_samplerSettings; }
  // Shown in the box instead of the texture's file name when not empty ("Project Map: albedo").
  const std::string& label() const { return m_label; }
  void setLabel(const std::string& p_label) { m_label = p_label; }

 private:
  friend class MatFieldTexture;
  SmartReference<TextureResource>* m_slot = nullptr;
  SmartReference<TextureResource> m_stashed;
  TextureFileReference m_missing;
  bool m_textureEnabled = true;
  cpr::TextureDesc m_loadDesc;
  uint32_t m_loadFlags = 0;
  bool m_samplerSettings = false;
  MatField::Callback m_onChange;
  MatField::Callback m_onTextureSet;
  MatField::PreviewCallback m_onPreview;
  std::string m_tooltip;
  std::string m_label;
};

class MatFieldTexture : public MatField {
 public:
  // p_slot: the subroutine's texture member; p_loadDesc and p_loadFlags: how textures chosen for
  // the field load (resource/textureresource.h flags); p_samplerSettings: the reference's
  // filter, anisotropy and wrap keys also become the field's settings for textures chosen in it
  // later (the texture a reference names always loads with them).
  MatFieldTexture(std::string p_name, SmartReference<TextureResource>* p_slot, std::string p_tooltipKey,
                  const cpr::TextureDesc& p_loadDesc, uint32_t p_loadFlags, bool p_samplerSettings);
  ~MatFieldTexture() override;

  uint32_t getTypeCode() const override { return MATFIELD_TEXTURE; }
  // 5381 when the toggle is off or there is no texture, else the texture's settings hash.
  uint32_t hashValue() const override;
  // Puts the other field's texture (bound, else stashed) into the box with notification.
  void copyFrom(const MatField& p_other) override;
  void setTooltip(const std::string& p_key) override;
  void setPreviewCallback(const PreviewCallback& p_callback) override;
  void readValue(std::istream& p_in) override;
  void finishLoad() override;
  void writeValue(std::ostream& p_out) const override;

  // Puts the texture into the box (with p_notify the callbacks run).
  void setTexture(SmartReference<TextureResource> p_texture, bool p_notify);
  void setOnTextureSet(const Callback& p_callback) { m_box.m_onTextureSet = p_callback; }

  // The enable toggle of the field's texture box (true: the texture is in use).
  bool isTextureEnabled() const { return m_box.isTextureEnabled(); }
  // A value other than the toggle's is stored and applied with notification: the box brings its
  // stashed texture back into use (or stashes it) and runs its change callback. The same value
  // changes nothing.
  void setTextureEnabled(bool p_enabled);
  // The field's texture box; no reference is added.
  TextureBoxState* getTextureBox() { return &m_box; }

  TextureBoxState& box() { return m_box; }
  const TextureBoxState& box() const { return m_box; }
  // The "visible" flag of the text last read (true by default).
  bool textEnabled() const { return m_textEnabled; }
  bool hasPendingLoad() const { return bool(m_pending); }

 private:
  TextureBoxState m_box;
  SmartReference<TextureLoadJob> m_pending;
  // The file the text last read names, kept when its load gives no texture.
  TextureFileReference m_named;
  bool m_textEnabled = true;
};

}  // namespace orvo
