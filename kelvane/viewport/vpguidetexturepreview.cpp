// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguidetexturepreview.h"

#include "cpr/mat.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gui/button.h"
#include "gui/texturebox.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "material/texturepreview.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// STAND-IN: the texture-slot preview button is any texture box; its viewport-preview button's
// highlight is the pressed state. Replaced by the texture-slot button when that control lands.
SmartReference<TextureBox>& previewBox() {
  // Built on first use and returned by reference, so the guides and the static methods read and
  // replace the same held box.
  static SmartReference<TextureBox> s_box;
  return s_box;
}

void setPressed(TextureBox* p_box, bool p_pressed) {
  // Accepts no box, and a box without that button, so callers can pass the held pointer unchecked.
  if (!p_box) return;
  if (Button* button = p_box->getButton(TextureBox::VIEWPORT_PREVIEW)) button->setHighlighted(p_pressed);
}

// The objects an entry's uids name that are shown: sub-meshes, not hidden themselves or
// through an ancestor.
void entryItems(const Scene& p_scene, const TexturePreviewEntry& p_entry, std::vector<SubMeshDrawItem*>& r_items) {
  for (uint64_t uid : p_entry.uids) {
    SceneObject* object = p_scene.findObjectById(uid);
    // A uid may no longer name an object, or may name one of another type; the type code test is
    // what makes the cast below valid.
    if (!object || object->getTypeCode() != fourCC("SMHO") || object->isEffectivelyHidden()) continue;
    r_items.push_back(&static_cast<SubMeshSceneObject*>(object)->drawItem);
  }
}

}  // namespace

VPGuideTexturePreview::VPGuideTexturePreview() {
  cpr::RasterStateDesc raster;
  raster.fillMode = cpr::FILL_SOLID;
  raster.cullMode = cpr::CULL_NONE;
  raster.polyWinding = 1;
  // The negative offsets bias the preview to a lower depth. Without them, a mesh drawn over its
  // own depth would tie with it, and COMPARE_LESS rejects ties.
  raster.depthOffset = -1.0f;
  raster.depthSlopeOffset = -0.1f;
  m_raster.create(raster);
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 1;
  depth.depthTestFunc = cpr::COMPARE_LESS;
  depth.depthWrite = 1;
  depth.stencilTest = 0;
  m_depth.create(depth);
}

VPGuideTexturePreview::~VPGuideTexturePreview() {
  // Also takes the pressed look off the shared preview button, unless this guide is
  // viewport-owned.
  reset();
  m_raster.destroy();
  m_depth.destroy();
}

void VPGuideTexturePreview::reset() {
  // Only the pressed look ends here; the box stays held until releasePreviewButton or a new
  // setPreviewButton. A viewport-owned guide did not start the shared preview, so it leaves the
  // button alone.
  if (!viewportOwned) setPressed(previewBox().get(), false);
  m_source = nullptr;
  m_channel = nullptr;
  // Dropped together with m_channel, which points into memory the owner keeps alive.
  m_channelOwner = nullptr;
  m_texture = nullptr;
  linearGamma = false;
  m_entries.clear();
}

void VPGuideTexturePreview::setSource(MaterialResource* p_material, TextureResource* p_texture,
                                      const int32_t* p_channel, SmartReferenceObject* p_channelOwner) {
  // Drops the guide's own references before the new ones are taken, so the caller must keep the
  // arguments alive across the call.
  reset();
  m_source = p_material;
  m_texture = p_texture;
  m_channel = p_channel;
  m_channelOwner = p_channelOwner;
}

bool VPGuideTexturePreview::isShowing(const MaterialResource* p_material, const TextureResource* p_texture) const {
  // A null texture counts as showing, which sends toggleMaterialTexturePreview down its stop path.
  return !p_texture || (p_material == m_source && p_texture == m_texture);
}

void VPGuideTexturePreview::addEntry(const TexturePreviewEntry& p_entry, bool p_linearGamma) {
  m_entries.push_back(p_entry);
  // One flag serves the whole guide, so the last entry added decides it for all entries; a reset
  // puts it back to false.
  linearGamma = p_linearGamma;
}

void VPGuideTexturePreview::setEntries(std::vector<TexturePreviewEntry> p_entries) {
  // The list was taken by value, so even a copy of this guide's own entries() survives the
  // clearing done here.
  reset();
  m_entries = std::move(p_entries);
}

bool VPGuideTexturePreview::entriesMatch(const std::vector<TexturePreviewEntry>& p_entries) const {
  if (viewportOwned) return false;
  if (p_entries.empty()) return true;
  if (p_entries.size() != m_entries.size()) return false;
  for (size_t i = 0; i < p_entries.size(); ++i)
    if (p_entries[i].uids.size() != m_entries[i].uids.size() || p_entries[i].texture != m_entries[i].texture)
      return false;
  return true;
}

void VPGuideTexturePreview::clear(bool p_releaseTextures) {
  if (p_releaseTextures) {
    for (TexturePreviewEntry& entry : m_entries) {
      // A raw pointer, because a counted one would add to the refCount tested below. A texture
      // used by two entries counts at least 3 with the cache and therefore stays.
      TextureResource* texture = entry.texture.get();
      // The entry and the cache: nobody else shows it.
      if (texture && texture->refCount() <= 2) releaseResource(texture);
    }
  }
  // Comes last, since the loop above needs the entries that this clears.
  reset();
}

void VPGuideTexturePreview::setPreviewButton(TextureBox* p_box) {
  // Takes hold of the new box before the old one is let go, so setting the box that is already
  // held cannot free it in between.
  SmartReference<TextureBox> keep(p_box);
  previewBox() = keep;
}

void VPGuideTexturePreview::releasePreviewButton() {
  // The look has to be cleared while the box is still held; after the release there is no pointer
  // left to reach the button.
  setPressed(previewBox().get(), false);
  previewBox().release();
}

TextureBox* VPGuideTexturePreview::previewButton() { return previewBox().get(); }

VPGuideTexturePreview* VPGuideTexturePreview::find(const Scene& p_scene) {
  for (const SmartReference<VPGuide>& guide : p_scene.viewportGuides)
    if (guide && guide->getTypeCode() == fourCC("TXPV")) return static_cast<VPGuideTexturePreview*>(guide.get());
  return nullptr;
}

bool toggleMaterialTexturePreview(Scene& r_scene, const TexturePreviewRequest& p_request) {
  auto* box = dynamic_cast<TextureBox*>(p_request.button);
  VPGuideTexturePreview* guide = VPGuideTexturePreview::find(r_scene);
  // Must be read before clear, which wipes the source and texture it compares. A missing guide
  // counts as showing, so the code after the if block can use guide without a test.
  const bool showing = !guide || guide->isShowing(p_request.material, p_request.texture);
  if (guide) guide->clear(false);
  VPGuideTexturePreview::releasePreviewButton();
  if (showing) {
    // The box pressed itself; nothing shows, so it is let go.
    setPressed(box, false);
    return guide != nullptr;
  }
  guide->setSource(p_request.material, p_request.texture, p_request.channel, p_request.subroutine);
  // Has to follow setSource: its reset takes the pressed look off whichever box is held, and would
  // do so to this one.
  if (box) VPGuideTexturePreview::setPreviewButton(box);
  return true;
}

int32_t VPGuideTexturePreview::channelCount(uint32_t p_pixelFormat) const {
  if (cpr::isSingleChannelFormat(p_pixelFormat)) return 1;
  // For a two-channel format a viewport-owned guide reports 2, the shared guide 4.
  if (cpr::isTwoChannelFormat(p_pixelFormat)) return viewportOwned ? 2 : 4;
  return 4;
}

void VPGuideTexturePreview::channelMask(float (&r_mask)[4]) const {
  r_mask[0] = 1.0f;
  r_mask[1] = r_mask[2] = r_mask[3] = 0.0f;
  // The range test protects the array index. A channel of 2 gives {0, 0, 1, 0}; a null pointer or
  // a value outside 0..3 keeps {1, 0, 0, 0}.
  if (m_channel && *m_channel >= 0 && *m_channel <= 3) {
    r_mask[0] = 0.0f;
    r_mask[*m_channel] = 1.0f;
  }
}

bool VPGuideTexturePreview::needsDepthPass(const VPDrawRecord& p_view) {
  if (!p_view.scene) return false;
  const Scene& scene = *p_view.scene;
  if (m_source || m_texture) {
    // One mesh with the material is enough, so the scan stops at the first.
    for (const SubMeshDrawItem* item : scene.subMeshDrawList)
      if (item && item->material.get() == m_source) return true;
    return false;
  }
  for (const TexturePreviewEntry& entry : m_entries)
    for (uint64_t uid : entry.uids) {
      const SceneObject* object = scene.findObjectById(uid);
      if (object && !object->isEffectivelyHidden()) return true;
    }
  return false;
}

void VPGuideTexturePreview::drawUI(const VPDrawRecord& p_view) {
  if (!p_view.scene) return;
  const Scene& scene = *p_view.scene;
  // A complete source takes precedence: the return below leaves any entries undrawn.
  if (m_source && m_texture) {
    std::vector<SubMeshDrawItem*> items;
    for (SubMeshDrawItem* item : scene.subMeshDrawList)
      if (item && item->material.get() == m_source) items.push_back(item);
    drawItems(items, m_texture.get());
    return;
  }
  // The entries' textures stay held while they draw, whatever a draw does to the list.
  const std::vector<TexturePreviewEntry> entries = m_entries;
  for (const TexturePreviewEntry& entry : entries) {
    std::vector<SubMeshDrawItem*> items;
    entryItems(scene, entry, items);
    if (!items.empty()) drawItems(items, entry.texture.get());
  }
}

void VPGuideTexturePreview::drawItems(const std::vector<SubMeshDrawItem*>& p_items, TextureResource* p_texture) {
  if (!p_texture) return;
  if (!m_shader) m_shader = getShaderResource("data/shader/ui/mappreview.vert", "data/shader/ui/mappreview.frag");
  if (!m_checker) {
    cpr::TextureDesc desc;
    // Point filtering keeps the edges of the checker squares sharp when the image is scaled.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_POINT;
    m_checker = getTextureResource("data/gui/control/checkers_bg.png", desc, 0, true);
  }
  if (!m_shader || !m_shader->waitForShader()) return;
  // Scale 1 and bias 0 leave the coordinates unchanged. Entries keep these values, because
  // m_source is null in that mode.
  float tiling[4] = {1, 1, 0, 0};
  if (m_source && m_source->getAnimator()) m_source->getAnimator()->getTextureTiling(tiling);
  float mask[4];
  channelMask(mask);
  const cpr::TextureDesc& desc = p_texture->desc();
  const float mapSize[2] = {float(desc.width), float(desc.height)};
  // Saved because the loop switches the matrix mode; the caller's mode is put back after it.
  const uint32_t mode = cpr::Mat::getMode();
  for (const SubMeshDrawItem* item : p_items) {
    const MeshDrawRecord* record = item ? item->drawRecord : nullptr;
    // Skips before anything is pushed, so the pushes and pops stay balanced.
    if (!record || !record->meshBuffer) continue;
    cpr::Render::setShader(&m_shader->shader());
    cpr::Render::pushDepthStencilState(&m_depth);
    cpr::Render::pushRasterState(&m_raster);
    cpr::Render::setTexture("tMap", &p_texture->texture());
    cpr::Render::setTexture("tBackground", m_checker ? &m_checker->texture() : nullptr);
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::push();
    cpr::Render::setVec4Array("uChannelMask", mask, 1);
    cpr::Render::setInt("uChannelCount", channelCount(desc.format));
    cpr::Render::setVec2Array("uMapSize", mapSize, 1);
    cpr::Render::setFloat("uLinearPreviewGamma", linearGamma ? 1.0f : 0.0f);
    cpr::Render::setVec4Array("uTexCoordScaleBias", tiling, 1);
    cpr::Mat::load(record->world.m);
    // Read after the load above, so that the product includes this mesh's world matrix.
    cpr::Render::setMatrix("uModelViewProjectionMatrix", cpr::Mat::getModelViewProjection());
    record->meshBuffer->bind();
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    // Draws just this sub-mesh's range of the bound index buffer.
    cpr::Render::drawIndexedFrom(item->currentRange.indexCount, item->currentRange.indexStart);
    // Selects the model stack again so that the pop undoes the push made on it above.
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::pop();
    cpr::Render::popRasterState();
    cpr::Render::popDepthStencilState();
  }
  cpr::Mat::setMode(mode);
}

}  // namespace orvo
