// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideTexturePreview ("TXPV"): one texture map shown directly on meshes in the scene
// viewports, in place of their shading, over a checkerboard that keeps transparent texels
// visible. Two modes that exclude each other:
//   single source  a material's map on every mesh that uses the material (setSource), with the
//                  material's texture-coordinate tiling and an optional channel selector
//   entries        maps on the meshes named by uid (a baked map on the meshes it was baked for;
//                  setEntries, addEntry)
// The shared instance in the scene's guide list is driven by the windows that start and stop
// previews; each scene viewport also owns a private instance, marked viewport-owned, which the
// Scene UI pass draws before the list. The texture box whose viewport-preview button started
// the current preview is held process-wide, so that ending the preview clears its pressed look.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class MaterialResource;
class Scene;
class ShaderResource;
class TextureBox;
class TextureResource;
struct SubMeshDrawItem;

struct TexturePreviewEntry {
  std::vector<uint64_t> uids;  // the scene objects (sub-meshes) to draw
  SmartReference<TextureResource> texture;
};

class VPGuideTexturePreview : public VPGuide {
 public:
  VPGuideTexturePreview();
  ~VPGuideTexturePreview() override;

  uint32_t getTypeCode() const override { return fourCC("TXPV"); }
  bool needsDepthPass(const VPDrawRecord& p_view) override;
  void drawUI(const VPDrawRecord& p_view) override;

  // Single-source mode: reset, then show p_texture on the meshes of p_material. p_channel (may
  // be null) points at a channel index, read at every draw, that p_channelOwner (may be null)
  // holds; the guide keeps the material, the texture and the owner while it shows them.
  void setSource(MaterialResource* p_material, TextureResource* p_texture, const int32_t* p_channel,
                 SmartReferenceObject* p_channelOwner = nullptr);
  // True when both equal the shown source and texture, or when p_texture is null.
  bool isShowing(const MaterialResource* p_material, const TextureResource* p_texture) const;
  void addEntry(const TexturePreviewEntry& p_entry, bool p_linearGamma);
  void setEntries(std::vector<TexturePreviewEntry> p_entries);
  // False for a viewport-owned guide; else true for an empty list, or one with as many entries
  // whose uid counts and textures match the guide's entry by entry.
  bool entriesMatch(const std::vector<TexturePreviewEntry>& p_entries) const;
  bool isActive() const { return m_source || !m_entries.empty(); }
  // Reset; with p_releaseTextures the entries' textures that nobody else holds (the entry and
  // the cache only) leave the resource cache first.
  void clear(bool p_releaseTextures);

  // The channel count and mask the shader gets for a texture of that pixel format.
  int32_t channelCount(uint32_t p_pixelFormat) const;
  void channelMask(float (&r_mask)[4]) const;

  // The texture box whose viewport-preview button is shown pressed (counted); the previous
  // one is released.
  static void setPreviewButton(TextureBox* p_box);
  // Clears the pressed look of the current preview button, if any, and lets it go.
  static void releasePreviewButton();
  static TextureBox* previewButton();
  // The first texture preview guide of the scene's guide list, or null.
  static VPGuideTexturePreview* find(const Scene& p_scene);

  bool viewportOwned = false;
  bool linearGamma = false;

  MaterialResource* source() const { return m_source.get(); }
  TextureResource* texture() const { return m_texture.get(); }
  const std::vector<TexturePreviewEntry>& entries() const { return m_entries; }

 private:
  void reset();
  void drawItems(const std::vector<SubMeshDrawItem*>& p_items, TextureResource* p_texture);

  SmartReference<ShaderResource> m_shader;
  cpr::RasterState m_raster;
  cpr::DepthStencilState m_depth;
  SmartReference<MaterialResource> m_source;
  const int32_t* m_channel = nullptr;
  SmartReference<SmartReferenceObject> m_channelOwner;
  SmartReference<TextureResource> m_texture;
  std::vector<TexturePreviewEntry> m_entries;
  SmartReference<TextureResource> m_checker;
};

// A material texture field's viewport-preview button (material/texturepreview.h) on the
// scene's texture preview guide: the preview stops when the guide shows that material's texture
// already or the field has no texture; otherwise the guide shows the texture on the material's
// meshes, and the pressed texture box stays pressed until the preview ends. Without a guide
// nothing is shown and the box is let go. False when the scene has no guide.
struct TexturePreviewRequest;
bool toggleMaterialTexturePreview(Scene& r_scene, const TexturePreviewRequest& p_request);

}  // namespace orvo
