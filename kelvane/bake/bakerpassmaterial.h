// The material passes: one map of the source materials' channels each (albedo, gloss, specular,
// albedo for metalness workflows, roughness, metalness, emissive, transparency).
//
// The eight passes share one intersection program, built with the map's plain define and the
// bakeMaterial shading group; the material of each source instance is described to it by
// parameters (bindMaterialPassParams), so changing materials never recompiles. The shader
// writes the source instance's index (uMeshIndexBase + uIntersectionMeshIndex) / 255 into
// alpha (a source instance here is one sub-mesh of a source mesh); when the bake collects a layered PSD, that index splits every tile per source
// material (splitMaterialTile) and the pass delivers a group of per-material layers and a
// composite inside the document's "Material" group (buildMaterialLayerGroup).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bake/bakeoutputfiles.h"
#include "bake/bakerpassraycast.h"
#include "image/image.h"

namespace orvo {

class MaterialResource;
struct SubMeshDrawItem;

// What bindMaterialPassParams binds for one source material: the textures (null: the binding
// set has none) and the values, computed apart from the GPU so tools and tests can read them.
struct MaterialPassParams {
  float texCoordScaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  const TextureResource* albedo = nullptr;
  float albedoMask[3] = {0.0f, 0.0f, 0.0f};
  int32_t useVertexColor = 0;
  const TextureResource* gloss = nullptr;
  float glossScaleBias[2] = {0.5f, 0.0f};
  float glossMask[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  const TextureResource* specular = nullptr;
  float specularColor[3] = {1.0f, 1.0f, 1.0f};
  int32_t specIsMetal = 0;
  int32_t specMetalInvert = 0;
  float metalnessThreshold = 0.5f;
  float specularMask[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  const TextureResource* heatSpectrum = nullptr;
  float emissiveHeatRange[3] = {0.0f, 0.0f, 0.0f};
  int32_t emissiveType = 0;
  const TextureResource* emissive = nullptr;
  float emissiveMask[3] = {1.0f, 1.0f, 1.0f};
  float emissiveAdd[3] = {0.0f, 0.0f, 0.0f};
  const TextureResource* alpha = nullptr;
  float alphaMask[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The parameters of a source material (null: every default). Texture references are held only
// while the material holds them; the caller binds them at once.
MaterialPassParams materialPassParams(const MaterialBindingSet& p_bindingSet, const MaterialResource* p_material,
                                      float p_metalnessThreshold);
// Sets the 21 parameters of the source instance's material on the current shader. Never fails:
// missing subroutines, fields or textures bind the defaults.
void bindMaterialPassParams(MaterialBindingSet& r_bindingSet, const SubMeshDrawItem* p_instance,
                            float p_metalnessThreshold);

using MaterialTileMap = std::map<const MaterialResource*, ImageHandle>;
using MaterialLayerMap = std::map<const MaterialResource*, PsdLayer>;
// Per material, four floats per output texel: the share of its samples gathered so far, where
// the tiles do not divide the output evenly (bakeResolvesBySums) and a texel's samples lie in
// several tiles.
using MaterialSumMap = std::map<const MaterialResource*, std::vector<float>>;

// The split of one tile read back from the GPU (bakematerialsplit.cpp). Source l of p_sources
// (its material) takes the texels whose alpha encodes index p_firstIndex + l, colour unchanged
// and alpha full, into its material's tile image (made when the first texel matches). 8- and
// 16-bit alpha tells indices up to 254 apart: later sources get nothing and set r_overflowed.
// Returns the index after the last source.
uint32_t splitTileByIndex(const Image& p_copy, uint32_t p_firstIndex,
                          const std::vector<const MaterialResource*>& p_sources, MaterialTileMap& r_tiles,
                          bool& r_overflowed);
// Each material's tile into its layer (made at p_width x p_height, named after the material or
// "mat") at tile p_tile's place among p_tileCount, each texel of the tile's share the mean of
// its 2^level x 2^level samples. Where the tiles do not divide a small output evenly the tile's
// samples are added instead into r_sums, each texel taking the samples the resolve gives it
// (whichever tiles they lie in); writeMaterialSums then fills the layers from them.
void placeMaterialTiles(const MaterialTileMap& p_tiles, MaterialLayerMap& r_layers, int32_t p_width, int32_t p_height,
                        int32_t p_sampleLevel, uint32_t p_tile, uint32_t p_tileCount, MaterialSumMap& r_sums);
// The gathered sums into their materials' layers (p_width x p_height), then empties r_sums.
void writeMaterialSums(MaterialSumMap& r_sums, MaterialLayerMap& r_layers, int32_t p_width, int32_t p_height);
// The map's group from the layers (emptied) and the composite: layers by name with the coverage
// clean-up, padding up to p_padding texels from the composite's coverage, 16-bit colour maps
// sRGB-encoded, then the group {p_displayName: layers, "Composite"} put at the end of the
// "Material" group of r_psdLayers (made when missing).
void assembleMaterialGroup(ImageHandle p_composite, MaterialLayerMap& r_layers, int32_t p_width, int32_t p_height,
                           int32_t p_padding, bool p_isColor, const std::string& p_displayName,
                           std::vector<PsdLayer>& r_psdLayers);

class BakerPassMaterial : public BakerPassRaycast {
 public:
  ~BakerPassMaterial() override;

  bool bake(BakeContext& r_context) override;
  void finishBake(BakeContext& r_context) override;
  void addIntersectionDefines(ShaderDefines& r_defines) override;
  void setIntersectionParams(RaycastCallContext& r_call) override;
  void setSourceMeshParams(RaycastCallContext& r_call) override;
  void endIntersection(RaycastCallContext& r_call) override;
  // Each sub-mesh of a source is shaded with its own material.
  bool drawsPerSourceItem() override { return true; }

  // The per-material split of the tile just drawn (layered PSD bakes only).
  void splitMaterialTile(RaycastCallContext& r_call);
  // The map's group of material layers and composite, put into the "Material" group of the
  // request's PSD layers (layered PSD bakes only).
  void buildMaterialLayerGroup(BakeContext& r_context);

  float metalnessThreshold = 0.5f;  // not stored
  std::string materialDefine;
  MaterialBindingSet bindingSet;
  int32_t meshIndexBase = -1;
  // Keyed by the material object, not its name; empty between passes.
  MaterialTileMap materialTiles;
  MaterialLayerMap materialLayers;
  MaterialSumMap materialSums;

 protected:
  BakerPassMaterial(const char* p_displayName, const char* p_settingsKey, const char* p_longId, const char* p_shortCode,
                    const char* p_define, bool p_isColor, BakerSettingsGui p_settings = noBakerSettings);

 private:
  bool m_overflowWarned = false;
};

// The Metalness map's panel rows: the threshold slider and its number box.
void placeMetalnessSettings(BakerPass* p_pass, AutoWindow* p_window);

class BakerPassMaterialAlbedo : public BakerPassMaterial {
 public:
  BakerPassMaterialAlbedo();
};
class BakerPassMaterialGloss : public BakerPassMaterial {
 public:
  BakerPassMaterialGloss();
};
class BakerPassMaterialSpecular : public BakerPassMaterial {
 public:
  BakerPassMaterialSpecular();
};
class BakerPassMaterialAlbedoMetalness : public BakerPassMaterial {
 public:
  BakerPassMaterialAlbedoMetalness();
};
class BakerPassMaterialRoughness : public BakerPassMaterial {
 public:
  BakerPassMaterialRoughness();
};
class BakerPassMaterialMetalness : public BakerPassMaterial {
 public:
  BakerPassMaterialMetalness();
};
class BakerPassMaterialEmissive : public BakerPassMaterial {
 public:
  BakerPassMaterialEmissive();
};
class BakerPassMaterialTransparency : public BakerPassMaterial {
 public:
  BakerPassMaterialTransparency();
};

}  // namespace orvo
