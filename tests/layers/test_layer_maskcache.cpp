// Mask coverage, sparse tiles and their trip through the stasis locker.
#include <gtest/gtest.h>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "layers/compositortuning.h"
#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/stasispayloads.h"
#include "resource/textureresource.h"

using namespace orvo;

namespace {

// A layer below the root with one mask layer, so that coverage is measured.
struct MaskedLayer {
  // The first mask also gives the layer its mask base effect, which one test recolours later. The
  // project member keeps the tree alive, and the layer member is a second reference for direct
  // access.
  MaskedLayer() : project(new LayerProject()), layer(new Layer()) {
    project->root->insertChild(layer, nullptr);
    layer->insertMask(SmartReference<Layer>(new Layer()), nullptr);
    layer->setContentEffect(createEffect(effectTag("FILL"), layer.get()));
  }
  // A 32 x 32 mask whose texels are set in the given tiles (2 x 2 texels per tile).
  void setMask(float p_value, std::initializer_list<int> p_tiles, int32_t p_size = 32, int32_t p_bits = 8) {
    BufferPool::Description description;
    description.width = description.height = p_size;
    description.format.channelCount = 1;
    description.format.bitsPerChannel = p_bits;
    // Each call installs a new buffer, so a test can give the same layer another mask. Texels
    // outside the listed tiles are not written here, and the tests count on them being 0 after
    // allocate().
    layer->maskResult = BufferPool::create(description);
    layer->maskResult->allocate();
    // The grid has 16 tiles a side whatever the mask's size, so a tile is 2 texels wide at 32 and
    // 4 at 64.
    const int32_t tile = p_size / 16;
    for (int index : p_tiles) {
      for (int y = 0; y < tile; ++y) {
        for (int x = 0; x < tile; ++x) {
          // Tile 17 of a 32-texel mask is row 1, column 1: its texels have x and y from 2 to 3,
          // and the first is at index 2 * 32 + 2 = 66.
          layer->maskResult->texels[size_t((index / 16) * tile + y) * p_size + (index % 16) * tile + x] = p_value;
        }
      }
    }
    layer->coverage.key = 0;  // force a measurement
  }
  SmartReference<LayerProject> project;
  SmartReference<Layer> layer;
};

}  // namespace

TEST(LayerMaskCache, CoverageFromTheMaskTiles) {
  MaskedLayer empty;
  empty.setMask(0.0f, {});
  empty.layer->updateMaskCoverage();
  EXPECT_TRUE(empty.layer->coverage.isEmpty());
  EXPECT_EQ(0.0f, empty.layer->maskMean);

  MaskedLayer some;
  // Tiles 0 and 1 lie in row 0 and tile 17 in row 1, column 1. Three of 256 tiles are covered, and
  // their box spans two columns and two rows, so it ends at 2/16 both ways. Over the whole mask
  // the mean would be near 0.006 instead of 0.5.
  some.setMask(0.5f, {0, 1, 17});
  some.layer->updateMaskCoverage();
  const LayerCoverage& partial = some.layer->coverage;
  ASSERT_TRUE(partial.isPartial());
  EXPECT_FLOAT_EQ(3.0f / 256.0f, partial.coverage);
  EXPECT_FLOAT_EQ(0.0f, partial.bounds[0]);
  EXPECT_FLOAT_EQ(2.0f / 16.0f, partial.bounds[2]);
  EXPECT_FLOAT_EQ(2.0f / 16.0f, partial.bounds[3]);
  EXPECT_NEAR(0.5f, some.layer->maskMean, 1e-5f) << "the mean inside the covered tiles";
  EXPECT_FLOAT_EQ(0.5f, some.layer->maskTileMeans[17]);

  std::vector<int> all(256);
  for (int i = 0; i < 256; ++i) all[i] = i;
  MaskedLayer full;
  full.setMask(1.0f, {});
  for (float& texel : full.layer->maskResult->texels) texel = 1.0f;
  full.layer->updateMaskCoverage();
  EXPECT_TRUE(full.layer->coverage.isFull());
}

TEST(LayerMaskCache, CoverageShortcuts) {
  MaskedLayer odd;
  // With 24 texels no whole number of texels fits a tile, so the layer counts as fully covered
  // although its texels are 0: an unmeasurable mask must not hide anything.
  odd.setMask(0.0f, {}, 24);  // not a multiple of 16
  odd.layer->updateMaskCoverage();
  EXPECT_TRUE(odd.layer->coverage.isFull());

  MaskedLayer constant;
  constant.setMask(0.0f, {});
  constant.layer->maskResult->texels.clear();  // no texture: its constant colour, 0
  constant.layer->updateMaskCoverage();
  EXPECT_TRUE(constant.layer->coverage.isEmpty());

  // An empty mask stack with base 0: empty coverage whatever the result holds.
  MaskedLayer flat;
  flat.setMask(1.0f, {3});
  // Clearing the list by hand leaves the base effect in place, so the base colour alone decides
  // the mask's value. The covered tile 3 in the result has to be ignored.
  flat.layer->masks.clear();
  dynamic_cast<ConstantEffectStandIn*>(flat.layer->maskBaseEffect.get())->setColor(0, 0, 0, 0, 1);
  flat.layer->updateMaskCoverage();
  EXPECT_TRUE(flat.layer->coverage.isEmpty());
  EXPECT_EQ(0.0f, flat.layer->maskMean);

  // The same stack hash measures nothing again.
  MaskedLayer same;
  same.setMask(0.5f, {5});
  same.layer->updateMaskCoverage();
  // A second measurement of these zeros would give empty coverage. Partial coverage afterwards
  // shows that the stored key was recognised and the texels were not read.
  same.layer->maskResult->texels.assign(same.layer->maskResult->texels.size(), 0.0f);
  same.layer->updateMaskCoverage();
  EXPECT_TRUE(same.layer->coverage.isPartial());
}

TEST(LayerMaskCache, SparseCoverageFollowsMaskSwitchAndParents) {
  MaskedLayer masked;
  masked.setMask(1.0f, {0});
  masked.layer->updateMaskCoverage();
  EXPECT_TRUE(masked.layer->getSparseCoverage().isPartial());
  // The switch makes the layer count as unmasked, so its sparse coverage is full. It is turned
  // back below because the child's case needs the parent's partial coverage.
  masked.layer->maskDisabled = true;
  EXPECT_TRUE(masked.layer->getSparseCoverage().isFull());
  masked.layer->maskDisabled = false;

  SmartReference<Layer> child(new Layer());
  masked.layer->insertChild(child, nullptr);
  child->coverage.setTiles(std::vector<uint8_t>(256, 1).data());
  uint8_t second[256] = {};
  // The child covers tiles 0 and 1 and its parent covers tile 0, so one tile remains and the
  // result is 1/256; the child's own coverage would be 2/256.
  second[0] = second[1] = 1;
  child->coverage.setTiles(second);
  const LayerCoverage both = child->getSparseCoverage();
  EXPECT_TRUE(both.isPartial());
  EXPECT_FLOAT_EQ(1.0f / 256.0f, both.coverage) << "the intersection with the parent's tile 0";
}

TEST(LayerMaskCache, SparsifyKeepsSparseMasksAsTilesAndCompressesTheRest) {
  resetCompositorTuning();
  MaskedLayer sparse;
  // At 64 texels a tile is 4 x 4, which is exactly one BC4 block.
  sparse.setMask(1.0f, {0, 1}, 64);
  sparse.layer->updateMaskCoverage();
  EXPECT_FALSE(sparse.layer->sparsify(128, 128)) << "not the renderer's size";
  EXPECT_TRUE(sparse.layer->sparsify(64, 64));
  EXPECT_FALSE(sparse.layer->maskResult) << "the full-size result is released";
  ASSERT_TRUE(sparse.layer->maskTiles.hasTextures());
  EXPECT_EQ(MaskTileArray::TileFormat::BC4, sparse.layer->maskTiles.format);
  EXPECT_EQ(2, sparse.layer->maskTiles.tileCount);
  // The tiles' hash mixes the mask's content hash with the key of the sparse coverage, parents
  // included, so it ties the tiles to both the content and the area they were cut for.
  EXPECT_EQ(layerHashMix(sparse.layer->maskResultHash, sparse.layer->getSparseCoverage().key),
            sparse.layer->maskTilesHash);

  sparse.layer->validateMaskTiles();
  EXPECT_TRUE(sparse.layer->maskTiles.hasTextures()) << "still valid";
  // The tuning switches are shared by the whole process, so tests that change them reset them
  // before they end.
  compositorTuning()[1] = 0;
  sparse.layer->validateMaskTiles();
  EXPECT_FALSE(sparse.layer->maskTiles.hasTextures()) << "switch 1 off drops the tiles";
  // The full-size result went when the tiles were made. With the tiles gone too, nothing is
  // cached, and the hash must not go on naming a result.
  EXPECT_EQ(0u, sparse.layer->maskResultHash);
  resetCompositorTuning();

  // More than half covered: compressed in place instead.
  MaskedLayer dense;
  std::vector<int> many;
  dense.setMask(1.0f, {}, 64, 16);
  for (float& texel : dense.layer->maskResult->texels) texel = 1.0f;
  dense.layer->updateMaskCoverage();
  EXPECT_TRUE(dense.layer->sparsify(64, 64));
  ASSERT_TRUE(dense.layer->maskResult);
  // BC4 stores 16 texels in 8 bytes, hence 4 bits per channel. The buffer stays in maskResult, and
  // no tiles are made.
  EXPECT_EQ(4, dense.layer->maskResult->description.format.bitsPerChannel);
  EXPECT_FALSE(dense.layer->maskTiles.hasTextures());

  // Without compression an 8-bit dense mask stays as it is; a 16-bit one becomes 8 bits.
  compositorTuning()[3] = 0;
  MaskedLayer plain;
  plain.setMask(1.0f, {}, 64);
  for (float& texel : plain.layer->maskResult->texels) texel = 1.0f;
  plain.layer->updateMaskCoverage();
  EXPECT_FALSE(plain.layer->sparsify(64, 64));
  // The new 16-bit buffer comes with a zeroed coverage key, so the layer is measured again before
  // the second sparsify().
  plain.setMask(1.0f, {}, 64, 16);
  for (float& texel : plain.layer->maskResult->texels) texel = 1.0f;
  plain.layer->updateMaskCoverage();
  EXPECT_TRUE(plain.layer->sparsify(64, 64));
  EXPECT_EQ(8, plain.layer->maskResult->description.format.bitsPerChannel);
  resetCompositorTuning();
}

TEST(LayerMaskCache, PrefersSparseMaskUnderTheHeuristicsSwitch) {
  resetCompositorTuning();
  MaskedLayer masked;
  masked.setMask(1.0f, {}, 32);
  for (float& texel : masked.layer->maskResult->texels) texel = 1.0f;
  masked.layer->updateMaskCoverage();
  EXPECT_TRUE(masked.layer->prefersSparseMask()) << "heuristics off by default";
  compositorTuning()[8] = 1;
  EXPECT_FALSE(masked.layer->prefersSparseMask()) << "full coverage is not partial";
  // Only the mean changes here while coverage stays full: at mean 1 the sparse path is declined,
  // at 0.2 it is preferred.
  masked.layer->maskMean = 0.2f;
  EXPECT_TRUE(masked.layer->prefersSparseMask());
  resetCompositorTuning();
}

TEST(LayerMaskCache, CachesSurviveAnUndoStepThroughTheStasisLocker) {
  MaskedLayer masked;
  masked.project->ownerObjectId = 42;
  masked.setMask(0.5f, {7});
  masked.layer->updateMaskCoverage();
  masked.layer->maskResultHash = 1234;
  // Kept as a bare pointer to show that the new layer gets this very buffer back and not a copy of
  // its texels.
  BufferPool::Buffer* result = masked.layer->maskResult.get();

  // The settings travel through this stream, the mask buffer through the locker. Both are needed
  // to bring the layer back with its caches.
  MemoryWriteStream out(1024, 1024);
  Serializer writer(&out);
  ASSERT_TRUE(masked.layer->serialize(writer));

  StasisLocker::open();
  masked.project->root->storeStasis();
  masked.layer->maskResult.release();  // the old objects go; the payload keeps the buffer

  SmartReference<Layer> again(new Layer());
  // The record was filed for the old layer, so the new object has to arrive at the same stasis key
  // to find it.
  masked.project->root->insertChild(again, nullptr);
  MemoryReadStream in(out.data(), out.size());
  Serializer reader(&in);
  ASSERT_TRUE(again->deserialize(reader));
  EXPECT_EQ(result, again->maskResult.get());
  EXPECT_EQ(1234u, again->maskResultHash);
  EXPECT_TRUE(again->coverage.isPartial());
  EXPECT_FLOAT_EQ(0.5f, again->maskTileMeans[7]);
  EXPECT_FALSE(stasisRetrieve(again->maskResultHash, again->stasisKey())) << "the record was taken";
  StasisLocker::close();
}

TEST(StasisPayloads, TypedRetrieveTakesTheRecordOnce) {
  StasisLocker::open();
  SmartReference<TextureResource> texture(new TextureResource());
  // The bare pointer takes no reference, so once the test's own is released the count of 1 is the
  // payload's. It is not used again after the mismatched retrieve, which removes the record.
  TextureResource* raw = texture.get();
  ASSERT_TRUE(stasisStore(texture, 5));
  texture.release();
  EXPECT_EQ(1, raw->refCount()) << "the payload keeps the texture alive";
  ChannelFormat format;
  EXPECT_FALSE(stasisRetrieve(format, 5)) << "a texture is no format";
  SmartReference<TextureResource> back;
  EXPECT_FALSE(stasisRetrieve(back, 5)) << "the mismatch removed the record";

  ChannelFormat stored;
  stored.bitsPerChannel = 16;
  ASSERT_TRUE(stasisStore(stored, 6));
  // A second store under a used key fails and takes the first record with it, so a reader finds
  // nothing rather than a value that may belong to someone else.
  EXPECT_FALSE(stasisStore(stored, 6)) << "a key collision";
  EXPECT_FALSE(stasisRetrieve(format, 6)) << "the collision dropped both";
  StasisLocker::close();
  EXPECT_FALSE(stasisStore(stored, 7)) << "no active locker";
}
