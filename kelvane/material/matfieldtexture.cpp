// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/matfieldtexture.h"

#include <istream>
#include <ostream>

#include "core/jobqueue.h"
#include "core/textreader.h"
#include "resource/texturereference.h"

namespace orvo {

// --- TextureBoxState --------------------------------------------------------------------------

TextureResource* TextureBoxState::texture() const {
  TextureResource* bound = boundTexture();
  return bound ? bound : m_stashed.get();
}

void TextureBoxState::setTextureEnabled(bool p_enabled, bool p_notify) {
  if (p_enabled == m_textureEnabled) return;
  m_textureEnabled = p_enabled;
  if (m_slot) {
    if (!p_enabled) {
      m_stashed = std::move(*m_slot);
      *m_slot = nullptr;
    } else {
      if (m_stashed) *m_slot = std::move(m_stashed);
      m_stashed = nullptr;
    }
  }
  if (p_notify && m_onChange) m_onChange();
}

void MatFieldTexture::setTextureEnabled(bool p_enabled) {
  if (p_enabled != m_box.isTextureEnabled()) m_box.setTextureEnabled(p_enabled, true);
}

void TextureBoxState::setTexture(SmartReference<TextureResource> p_texture, bool p_notify) {
  m_missing = TextureFileReference();
  if (m_textureEnabled && m_slot)
    *m_slot = std::move(p_texture);
  else
    m_stashed = std::move(p_texture);
  if (p_notify) {
    if (m_onTextureSet) m_onTextureSet();
    if (m_onChange) m_onChange();
  }
}

void TextureBoxState::setMissingTexture(const TextureFileReference& p_missing, bool p_notify) {
  if (m_slot) *m_slot = nullptr;
  m_stashed = nullptr;
  m_missing = p_missing;
  if (p_notify && m_onChange) m_onChange();
}

std::string TextureBoxState::referenceText() const {
  if (const TextureResource* loaded = texture()) return loaded->writeReference(m_textureEnabled);
  if (m_missing.named()) return formatTextureFileReference(m_missing, m_textureEnabled);
  return "nil";
}

void TextureBoxState::bindTexture(SmartReference<TextureResource>* p_slot, const cpr::TextureDesc& p_loadDesc,
                                  uint32_t p_loadFlags) {
  m_slot = p_slot;
  m_loadDesc = p_loadDesc;
  m_loadFlags = p_loadFlags;
}

// --- MatFieldTexture --------------------------------------------------------------------------

MatFieldTexture::MatFieldTexture(std::string p_name, SmartReference<TextureResource>* p_slot, std::string p_tooltipKey,
                                 const cpr::TextureDesc& p_loadDesc, uint32_t p_loadFlags, bool p_samplerSettings)
    : MatField(std::move(p_name), std::move(p_tooltipKey)) {
  m_box.m_slot = p_slot;
  m_box.m_loadDesc = p_loadDesc;
  m_box.m_loadFlags = p_loadFlags;
  m_box.m_samplerSettings = p_samplerSettings;
  m_box.m_tooltip = m_tooltipKey;
  // The box's change callback is the field's commit, whatever the commit is set to later.
  m_box.m_onChange = [this]() { commit(); };
}

MatFieldTexture::~MatFieldTexture() {
  // A load still queued finishes before its job is let go.
  if (m_pending) m_pending->wait();
}

uint32_t MatFieldTexture::hashValue() const {
  const TextureResource* texture = m_box.texture();
  if (!m_box.isTextureEnabled() || !texture) return 5381;
  return texture->settingsHash();
}

void MatFieldTexture::copyFrom(const MatField& p_other) {
  if (p_other.getTypeCode() != MATFIELD_TEXTURE) return;
  const TextureBoxState& other = static_cast<const MatFieldTexture&>(p_other).m_box;
  if (!other.texture() && other.missingTexture().named()) {
    m_box.setMissingTexture(other.missingTexture(), false);
    if (m_box.m_onTextureSet) m_box.m_onTextureSet();
    if (m_box.m_onChange) m_box.m_onChange();
    return;
  }
  setTexture(SmartReference<TextureResource>(other.texture()), true);
}

void MatFieldTexture::setTooltip(const std::string& p_key) {
  MatField::setTooltip(p_key);
  m_box.m_tooltip = p_key;
}

void MatFieldTexture::setPreviewCallback(const PreviewCallback& p_callback) {
  MatField::setPreviewCallback(p_callback);
  m_box.m_onPreview = p_callback;
}

void MatFieldTexture::setTexture(SmartReference<TextureResource> p_texture, bool p_notify) {
  m_box.setTexture(std::move(p_texture), p_notify);
}

void MatFieldTexture::readValue(std::istream& p_in) {
  std::string text;
  readTextLine(p_in, text, 0);
  if (m_pending) m_pending->wait();
  m_textEnabled = true;
  // The texture comes back with the sampler it was saved with (a plugin may have given it
  // another than the field's), where a field without sampler settings keeps its own for the
  // textures chosen in it later.
  const cpr::SamplerDesc fieldSampler = m_box.m_loadDesc.sampler;
  m_pending = readTextureReference(text, m_box.m_loadDesc, m_box.m_loadFlags, &m_textEnabled, true, &m_named);
  if (!m_box.m_samplerSettings) m_box.m_loadDesc.sampler = fieldSampler;
  if (text == "none" && m_box.isTextureEnabled()) m_box.setTextureEnabled(false, false);
  if (!m_pending && m_named.named()) {
    m_box.setMissingTexture(m_named, false);
    if (m_box.isTextureEnabled() != m_textEnabled) m_box.setTextureEnabled(m_textEnabled, false);
  }
  // A job that carries a cached texture is complete already; one shared with an earlier
  // request and still queued is not queued twice by the queue.
  if (m_pending && !m_pending->resource) defaultJobQueue().submit(m_pending);
}

void MatFieldTexture::finishLoad() {
  if (!m_pending) return;
  SmartReference<TextureResource> texture = resolvePendingTexture(m_pending);
  // A file there but not readable as an image is kept like a missing one.
  if (!texture && m_named.named())
    m_box.setMissingTexture(m_named, false);
  else
    m_box.setTexture(std::move(texture), false);
  if (m_box.isTextureEnabled() != m_textEnabled) m_box.setTextureEnabled(m_textEnabled, false);
}

void MatFieldTexture::writeValue(std::ostream& p_out) const { p_out << m_box.referenceText(); }

}  // namespace orvo
