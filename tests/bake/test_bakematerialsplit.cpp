// The per-material layers of a layered PSD on the CPU: a tile split by the source index in
// alpha (materials shared and named alike, unnamed, the 8-bit index limit, 16-bit and float
// encodings), tiles placed and reduced into the layers, the coverage clean-up, padding and the
// "Material" group the map's group goes into.
#include <gtest/gtest.h>

#include "bake/bakerpassmaterial.h"
#include "material/materialresource.h"
#include "materialtestutil.h"
#include "resource/resource.h"

using namespace orvo;

namespace {

class MaterialSplit : public mattest::MaterialTest {
 protected:
  SmartReference<MaterialResource> named(const char* p_name) {
    auto material = makeReference<MaterialResource>();
    if (p_name) renameResource(material.get(), p_name);
    return material;
  }
};

// A BGRA8 image of w x h whose texel i has colour (i, i, i) and alpha p_alpha[i].
ImageHandle bgra(uint32_t p_width, uint32_t p_height, const std::vector<uint8_t>& p_alpha) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  ImageHandle image = createImage(desc);
  uint8_t* data = image->level(0, 0).data;
  for (size_t i = 0; i < p_alpha.size(); ++i) {
    data[i * 4] = data[i * 4 + 1] = data[i * 4 + 2] = uint8_t(i);
    data[i * 4 + 3] = p_alpha[i];
  }
  return image;
}

uint8_t alphaAt(const ImageHandle& p_image, size_t p_texel) { return p_image->level(0, 0).data[p_texel * 4 + 3]; }

TEST_F(MaterialSplit, SourcesOfOneMaterialShareALayerAndNamesNeedNotBeUnique) {
  auto a = named("A"), b = named("B"), alsoA = named("A"), unnamed = named(nullptr);
  // Sources 1 to 5: A, B, A again, another "A", an unnamed material.
  ImageHandle copy = bgra(3, 2, {1, 2, 3, 4, 5, 0});
  MaterialTileMap tiles;
  bool overflowed = false;
  const uint32_t next = splitTileByIndex(*copy, 1, {a.get(), b.get(), a.get(), alsoA.get(), unnamed.get()}, tiles,
                                         overflowed);
  EXPECT_EQ(next, 6u);
  EXPECT_FALSE(overflowed);
  ASSERT_EQ(tiles.size(), 4u);
  const ImageHandle& tileA = tiles[a.get()];
  EXPECT_EQ(alphaAt(tileA, 0), 255);
  EXPECT_EQ(alphaAt(tileA, 2), 255);
  EXPECT_EQ(alphaAt(tileA, 1), 0);
  EXPECT_EQ(tileA->level(0, 0).data[2 * 4], 2) << "colour is copied unchanged";
  MaterialLayerMap layers;
  MaterialSumMap sums;
  placeMaterialTiles(tiles, layers, 3, 2, 0, 0, 1, sums);
  std::vector<std::string> names;
  for (const auto& [key, layer] : layers) names.push_back(layer.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A", "B", "mat"}));
}

TEST_F(MaterialSplit, IndexEncodingsAndTheEightBitLimit) {
  auto m = named("M");
  MaterialTileMap tiles;
  bool overflowed = false;
  // From 255 on 8- and 16-bit alpha cannot tell sources apart: nothing matches, once flagged.
  ImageHandle copy = bgra(2, 1, {254, 255});
  splitTileByIndex(*copy, 254, {m.get(), m.get(), m.get()}, tiles, overflowed);
  EXPECT_TRUE(overflowed);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(alphaAt(tiles[m.get()], 0), 255);
  EXPECT_EQ(alphaAt(tiles[m.get()], 1), 0);
  // 16 bits: i / 255 x 65535, truncated; float: within half a step of i / 255, any index.
  ImageDesc desc;
  desc.width = 2;
  desc.format = cpr::RGBA16;
  ImageHandle wide = createImage(desc);
  auto* w = reinterpret_cast<uint16_t*>(wide->level(0, 0).data);
  w[3] = uint16_t(7.0f / 255.0f * 65535.0f);
  w[7] = uint16_t(8.0f / 255.0f * 65535.0f);
  tiles.clear();
  overflowed = false;
  splitTileByIndex(*wide, 7, {m.get()}, tiles, overflowed);
  ASSERT_EQ(tiles.size(), 1u);
  const auto* t = reinterpret_cast<const uint16_t*>(tiles[m.get()]->level(0, 0).data);
  EXPECT_EQ(t[3], 65535);
  EXPECT_EQ(t[7], 0);
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle real = createImage(desc);
  reinterpret_cast<float*>(real->level(0, 0).data)[3] = 300.0f / 255.0f + 0.001f;
  tiles.clear();
  splitTileByIndex(*real, 300, {m.get()}, tiles, overflowed);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(tiles[m.get()]->level(0, 0).data)[3], 1.0f);
}

TEST_F(MaterialSplit, TilesArePlacedAndReducedByTheSampleLevel) {
  auto m = named("M");
  // Tile 3 of 4 at level 0 lands at (2, 2) of a 4 x 4 layer.
  MaterialTileMap tiles{{m.get(), bgra(2, 2, {255, 255, 255, 255})}};
  MaterialLayerMap layers;
  MaterialSumMap sums;
  placeMaterialTiles(tiles, layers, 4, 4, 0, 3, 4, sums);
  const ImageHandle& layer = layers[m.get()].image;
  EXPECT_EQ(alphaAt(layer, 2 * 4 + 2), 255);
  EXPECT_EQ(alphaAt(layer, 3 * 4 + 3), 255);
  EXPECT_EQ(alphaAt(layer, 1 * 4 + 1), 0);
  EXPECT_TRUE(layers[m.get()].maskFromAlpha);
  // Level 1: a 4 x 4 tile half covered becomes a 2 x 2 piece of alpha one half.
  layers.clear();
  tiles[m.get()] = bgra(4, 4, {255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0});
  placeMaterialTiles(tiles, layers, 2, 2, 1, 0, 1, sums);
  EXPECT_NEAR(alphaAt(layers[m.get()].image, 0), 128, 1);
}

// A 3 x 1 output at 4 samples per texel is 2 x 2 tiles of 3 x 1 samples: the 6 samples of a
// row split 2, 2, 2 among the texels, so texel 1 takes the last sample of the left tiles and
// the first of the right ones.
//
//   samples   0 1 2 | 3 4 5      the material covers the right tiles only
//   texels    0 0 1   1 2 2      -> alpha 0, 1/2, 1
//
// Reduced by 2 a tile is one texel wide and the right tiles' piece landed on texel 1, whole.
TEST_F(MaterialSplit, TilesThatDoNotDivideTheOutputGiveEachTexelItsOwnSamples) {
  auto m = named("M");
  MaterialLayerMap layers;
  MaterialSumMap sums;
  for (uint32_t tile = 0; tile < 4; ++tile) {
    MaterialTileMap tiles;
    if (tile % 2 == 1) {
      tiles[m.get()] = bgra(3, 1, {255, 255, 255});
      uint8_t* data = tiles[m.get()]->level(0, 0).data;
      data[0] = 40, data[4] = 100, data[8] = 200;
    }
    placeMaterialTiles(tiles, layers, 3, 1, 1, tile, 4, sums);
  }
  writeMaterialSums(sums, layers, 3, 1);
  EXPECT_TRUE(sums.empty());
  const ImageHandle& layer = layers[m.get()].image;
  ASSERT_TRUE(layer);
  EXPECT_EQ(alphaAt(layer, 0), 0);
  EXPECT_NEAR(alphaAt(layer, 1), 128, 1);
  EXPECT_EQ(alphaAt(layer, 2), 255);
  // Colour, weighed like alpha: sample 3 (40) is half of texel 1, samples 4 and 5 (100, 200)
  // make texel 2.
  EXPECT_EQ(layer->level(0, 0).data[1 * 4], 20);
  EXPECT_EQ(layer->level(0, 0).data[2 * 4], 150);

  // Past a million texels each tile resolves its own share; at 1025 x 1025 the shares are 513
  // and 512 texels, and a tile reduced to 512 left the last column and row out.
  layers.clear();
  sums.clear();
  const std::vector<uint8_t> covered(1025 * 1025, 255);
  for (uint32_t tile = 0; tile < 4; ++tile) {
    MaterialTileMap tiles{{m.get(), bgra(1025, 1025, covered)}};
    placeMaterialTiles(tiles, layers, 1025, 1025, 1, tile, 4, sums);
  }
  EXPECT_TRUE(sums.empty());
  const ImageHandle& large = layers[m.get()].image;
  ASSERT_TRUE(large);
  for (size_t texel : {size_t(0), size_t(512), size_t(1024), size_t(1024) * 1025, size_t(1025) * 1025 - 1})
    EXPECT_EQ(alphaAt(large, texel), 255) << texel;
}

TEST_F(MaterialSplit, CleanUpPaddingAndTheMaterialGroup) {
  auto a = named("A"), b = named("B");
  // Texel 0: half A, half B. Texel 1: half A only. Texel 2: all B. Texel 3: nothing.
  MaterialLayerMap layers;
  layers[b.get()].name = "B";
  layers[b.get()].image = bgra(4, 1, {128, 0, 255, 0});
  layers[a.get()].name = "A";
  layers[a.get()].image = bgra(4, 1, {128, 128, 0, 0});
  ImageHandle composite = bgra(4, 1, {255, 255, 255, 0});
  std::vector<PsdLayer> list;
  PsdLayer material, albedo, end;
  material.name = "Material";
  material.kind = 2;
  albedo.name = "Albedo";
  albedo.kind = 1;
  end.kind = 3;
  list = {material, albedo, end, end};
  assembleMaterialGroup(composite, layers, 4, 1, 1, false, "Roughness", list);
  EXPECT_TRUE(layers.empty());
  // Material { Albedo {} Roughness { A, B, Composite } }
  std::vector<std::pair<std::string, uint16_t>> shape;
  for (const PsdLayer& layer : list) shape.emplace_back(layer.name, layer.kind);
  EXPECT_EQ(shape, (std::vector<std::pair<std::string, uint16_t>>{{"Material", 2}, {"Albedo", 1}, {"", 3},
                                                                   {"Roughness", 1}, {"A", 0}, {"B", 0},
                                                                   {"Composite", 0}, {"", 3}, {"", 3}}));
  const ImageHandle& layerA = list[4].image;
  const ImageHandle& layerB = list[5].image;
  EXPECT_EQ(alphaAt(layerA, 0), 128) << "the first by name keeps its partial coverage";
  EXPECT_EQ(alphaAt(layerB, 0), 255);
  EXPECT_EQ(alphaAt(layerA, 1), 255) << "partial coverage by one material only is opaque";
  EXPECT_EQ(layerA->level(0, 0).data[4], 1 * 255 / 128) << "colour divided by the partial alpha";
  // Padding of one texel: texel 3 takes texel 2's values where the layer covers texel 2.
  EXPECT_EQ(alphaAt(layerB, 3), 255);
  EXPECT_EQ(alphaAt(layerA, 3), 0);
  EXPECT_EQ(alphaAt(list[6].image, 3), 0) << "the composite's alpha is left alone";
  EXPECT_EQ(list[6].image->level(0, 0).data[3 * 4], 2);
  EXPECT_FALSE(list[6].maskFromAlpha);
}

}  // namespace
