// Sparse images on the software Vulkan driver, for what kvtool's end-to-end check cannot reach:
// an update keeping chunk data and history ids (and the undo-verification message), an upload
// down to no chunks, a block without a stored chunk size, chunk reuse through the undo history,
// and a layer's mask coverage measured on the GPU.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/sparseimage.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/history.h"

using namespace orvo;

// Every test in this fixture can leave state behind that outlives it: a bound output or shader,
// cached resources and the verification switch. TearDown undoes these before the base fixture runs
// its own teardown.
class SparseImageGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    // Unbind first, so the render state no longer refers to objects that the two release calls
    // below give up.
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    releaseSparseImageResources();
    releaseAllResources();
    // UpdateKeepsUnchangedChunks ends its loop with verification switched on, so without this line
    // later tests would run with it too.
    setHistoryVerification(false);
    GpuTest::TearDown();
  }
};

namespace {

// A W x H RGBA8 (or R8) picture, 0 except the given cells of the 128-grid, which hold p_value
// plus the texel's position (so that two cells differ unless asked to be equal).
ImageHandle picture(uint32_t p_width, uint32_t p_height, std::initializer_list<std::pair<int, int>> p_cells,
                    uint8_t p_value = 40, uint32_t p_format = cpr::BGRA8, uint32_t p_cell = 128) {
  // Texels outside the listed cells are never written here, so the tests rely on createImage
  // handing out zeroed pixels.
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = uint8_t(p_format);
  ImageHandle image = createImage(desc);
  const uint32_t bytes = cpr::bitsPerPixel(p_format) / 8;
  // A pair is (column, row), and cells reaching over the edge are clipped. Values wrap at 256:
  // with the defaults, cell (0, 0) starts at 40 and (1, 0) at 168, while (2, 0) starts at 40 +
  // 256, which is 40 again. Cells of 128 texels whose j + i differ by an even number therefore
  // hold the same bytes.
  for (const auto& [j, i] : p_cells)
    for (uint32_t y = i * p_cell; y < std::min(p_height, (i + 1) * p_cell); ++y)
      for (uint32_t x = j * p_cell; x < std::min(p_width, (j + 1) * p_cell); ++x)
        for (uint32_t b = 0; b < bytes; ++b)
          image->level(0, 0).data[(size_t(y) * p_width + x) * bytes + b] = uint8_t(p_value + x + y + b);
  return image;
}

SmartReference<TextureResource> texture(const ImageHandle& p_image) {
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_image->width());
  desc.height = uint16_t(p_image->height());
  desc.format = uint8_t(p_image->format());
  // The texture gets a duplicate, so the caller can go on editing p_image or compare against it
  // later.
  return createTextureResource(desc, duplicateImage(p_image), TEXTURE_FLAG_SINGLE_LEVEL);
}

// The texture's texels in upload order.
std::vector<uint8_t> contents(TextureResource& p_texture) {
  const cpr::TextureDesc& desc = p_texture.desc();
  const size_t row = size_t(desc.width) * (cpr::bitsPerPixel(desc.format) / 8);
  std::vector<uint8_t> readBack(row * desc.height), out(row * desc.height);
  cpr::Output output;
  // EXPECT is used because ASSERT needs a function returning void. After a failure the function
  // still returns a buffer of the right size.
  EXPECT_TRUE(output.createFromTexture(&p_texture.texture(), nullptr));
  cpr::Render::setOutput(&output);
  EXPECT_TRUE(cpr::Render::copyOutputToMemory(readBack.data(), cpr::Rect{0, 0, desc.width, desc.height}, 0));
  // The output is a local object, so it must be unbound before the function returns.
  cpr::Render::setOutput(nullptr);
  // The read-back delivers the bottom row first. With a height of 256, row 0 of the result comes
  // from row 255 of readBack.
  for (uint32_t k = 0; k < desc.height; ++k)
    std::memcpy(out.data() + k * row, readBack.data() + (desc.height - 1 - k) * row, row);
  return out;
}

// Counts matching entries from p_mark to the end of the log; an entry that contains the text twice
// counts once.
uint32_t linesSince(uint32_t p_mark, const char* p_text) {
  uint32_t count = 0;
  LogEntry entry;
  for (uint32_t i = p_mark; getLogEntry(i, entry); ++i)
    if (entry.text.find(p_text) != std::string::npos) ++count;
  return count;
}

// Returns the index the next message will get: with three entries in the log, 0 to 2 succeed and
// the mark is 3. Take it just before the action whose messages are to be counted.
uint32_t logMark() {
  uint32_t mark = 0;
  LogEntry entry;
  while (getLogEntry(mark, entry)) ++mark;
  return mark;
}

}  // namespace

TEST(SparseImage, EmptyImage) {
  SparseImage empty;
  EXPECT_FALSE(empty.hasSize());
  float bounds[4];
  empty.paddedBounds(bounds);
  // The order is left, top, right, bottom. Without chunks the rectangle stays inverted, left
  // beyond right, and gets no padding.
  EXPECT_EQ((std::vector<float>{65536, 65536, 0, 0}), std::vector<float>(bounds, bounds + 4));
  EXPECT_EQ(empty.storedSize(), 0u);
  EXPECT_FALSE(empty.toImage());
  MemoryWriteStream stream(64, 64);
  Serializer serializer(&stream);
  EXPECT_TRUE(empty.serialize(serializer));
  EXPECT_EQ(stream.size(), 0) << "an image of width 0 writes nothing";
  SparseImage none(nullptr, 128);
  EXPECT_EQ(none.chunkCount(), 0u);
}

TEST_F(SparseImageGpu, UpdateKeepsUnchangedChunks) {
  // Chunks are listed row by row, so indices 0 to 3 are cells (0, 0), (1, 0), (2, 0) and (0, 1).
  ImageHandle a = picture(384, 256, {{0, 0}, {1, 0}, {2, 0}, {0, 1}});
  SmartReference<TextureResource> ta = texture(a);
  SparseImage image(&ta->texture(), 128);
  ASSERT_EQ(image.chunkCount(), 4u);
  float bounds[4];
  image.paddedBounds(bounds);
  // Cell (2, 0) reaches x = 384 and cell (0, 1) reaches y = 256; 8 texels of padding on each side
  // give -8, 392 and 264.
  EXPECT_EQ((std::vector<float>{-8, -8, 392, 264}), std::vector<float>(bounds, bounds + 4));
  // 7 is only a marker. A chunk that still carries it after the update was kept, not built anew.
  for (SparseImage::Chunk& chunk : image.chunks) chunk.historyId = 7;
  const SparseImage before = image;

  // Cell (1, 0) changes in one texel, cell (2, 0) is cleared.
  ImageHandle b = duplicateImage(a);
  // Texel (130, 3) lies in cell (1, 0). XOR with a nonzero constant changes the byte whatever it
  // held.
  b->level(0, 0).data[(3 * 384 + 130) * 4] ^= 0x55;
  for (uint32_t y = 0; y < 128; ++y) std::memset(b->level(0, 0).data + (y * 384 + 256) * 4, 0, 128 * 4);
  SmartReference<TextureResource> tb = texture(b);
  // Verification may only add log messages; the updated image has to be the same in both passes,
  // and each pass starts from the same copy.
  for (bool verifying : {false, true}) {
    SparseImage updated = before;
    setHistoryVerification(verifying);
    const uint32_t mark = logMark();
    updated.updateFromTexture(&tb->texture());
    // One message for the changed cell and one for the cleared cell.
    EXPECT_EQ(linesSince(mark, "Sparse image delta detected during undo verification"), verifying ? 2u : 0u);
    ASSERT_EQ(updated.chunkCount(), 3u);
    EXPECT_EQ(updated.chunks[0].data, before.chunks[0].data);  // (0, 0)
    EXPECT_EQ(updated.chunks[0].historyId, 7u);
    EXPECT_EQ(updated.chunks[1].x, 128);  // the changed chunk, encoded again
    EXPECT_NE(updated.chunks[1].data, before.chunks[1].data);
    // An id of 0 marks a chunk not yet stored in the history, so the old id must not survive new
    // data.
    EXPECT_EQ(updated.chunks[1].historyId, 0u);
    EXPECT_EQ(updated.chunks[2].y, 128);
    // The cleared cell drops out of the list, so what was chunk 3 is now chunk 2.
    EXPECT_EQ(updated.chunks[2].data, before.chunks[3].data);
    ImageHandle assembled = updated.toImage();
    ASSERT_TRUE(assembled);
    EXPECT_EQ(0, std::memcmp(assembled->level(0, 0).data, b->level(0, 0).data, b->level(0, 0).byteSize));
  }
}

TEST_F(SparseImageGpu, ChangedUploadDownToNoChunks) {
  ImageHandle a = picture(256, 256, {{0, 0}, {1, 1}});
  SmartReference<TextureResource> ta = texture(a), te = texture(picture(256, 256, {}));
  SparseImage filled(&ta->texture(), 128), empty(&te->texture(), 128);
  ASSERT_EQ(filled.chunkCount(), 2u);
  ASSERT_EQ(empty.chunkCount(), 0u);
  // A fully zero picture still has its size, unlike a default-constructed image.
  ASSERT_TRUE(empty.hasSize());
  SmartReference<TextureResource> target;
  ASSERT_TRUE(filled.uploadToTexture(target));
  EXPECT_EQ(contents(*target), std::vector<uint8_t>(a->level(0, 0).data, a->level(0, 0).data + a->level(0, 0).byteSize));
  TextureResource* shown = target.get();
  SparseImage::UploadReport report;
  // The second argument describes what the target holds now. Both its chunks are absent from the
  // new image, so both areas must be cleared, which is why two changes are reported although there
  // is nothing to draw.
  ASSERT_TRUE(empty.uploadChangedChunks(target, filled, &report));
  EXPECT_EQ(target.get(), shown) << "the fitting target is kept";
  EXPECT_EQ(report.changed, 2u);
  EXPECT_FALSE(report.full);
  EXPECT_EQ(contents(*target), std::vector<uint8_t>(256 * 256 * 4, 0));
}

TEST_F(SparseImageGpu, ReadsWithoutStoredChunkSize) {
  SmartReference<TextureResource> source = texture(picture(256, 128, {{1, 0}, {3, 1}}, 9, cpr::R8, 64));
  SparseImage image(&source->texture(), 64);
  ASSERT_EQ(image.chunkCount(), 2u);
  MemoryWriteStream stream(1024, 4096);
  Serializer writer(&stream, 1);
  {
    // The block is written by hand in order to leave out the chunk size. It sits in its own scope
    // so that it is closed before the blobs follow.
    Serializer::WriteBlock block("Spimage", writer);
    block.addU32("width", 256);
    block.addU32("height", 128);
    block.addU32("count", 2);
    block.addBool("srgb", false);
    const int32_t xs[2] = {image.chunks[0].x, image.chunks[1].x}, ys[2] = {image.chunks[0].y, image.chunks[1].y};
    block.addI32s("xs", xs, 2);
    block.addI32s("ys", ys, 2);
    const uint32_t hashes[2] = {image.chunks[0].hash, image.chunks[1].hash};
    block.addBytes("hashes", hashes, 8);
    ASSERT_TRUE(block.finish());
  }
  // The blobs must follow in the order of xs, ys and hashes, as nothing else ties a picture to its
  // position.
  for (const SparseImage::Chunk& chunk : image.chunks)
    ASSERT_TRUE(Serializer::writeDataBlock(writer, "Blob", chunk.data->data(), uint32_t(chunk.data->size())));
  MemoryReadStream in(stream.data(), stream.size());
  Serializer reader(&in);
  SparseImage read;
  read.deserialize(reader);
  EXPECT_EQ(read.chunkSize, 64u) << "the first chunk picture's height";
  // The block holds no format either, so R8 can only come from the chunk pictures.
  EXPECT_EQ(read.descriptor.format, cpr::R8);
  ASSERT_EQ(read.chunkCount(), 2u);
  ImageHandle assembled = read.toImage(), original = image.toImage();
  ASSERT_TRUE(assembled && original);
  EXPECT_EQ(0, std::memcmp(assembled->level(0, 0).data, original->level(0, 0).data, original->level(0, 0).byteSize));
}

TEST_F(SparseImageGpu, UndoHistorySharesStoredChunks) {
  SmartReference<TextureResource> source = texture(picture(256, 256, {{0, 0}, {1, 1}}));
  SparseImage image(&source->texture(), 128);
  HistoryStep first, second;
  {
    HistoryWriteStream stream(&first, nullptr);
    Serializer serializer(&stream, 1);
    ASSERT_TRUE(image.serialize(serializer));
    stream.keepShared();
  }
  const uint64_t id = image.chunks[1].historyId;
  EXPECT_NE(image.chunks[0].historyId, 0u);
  EXPECT_NE(id, 0u);
  {
    // Passing the first step as the predecessor lets this stream find chunks that are already
    // stored.
    HistoryWriteStream stream(&second, &first);
    Serializer serializer(&stream, 1);
    ASSERT_TRUE(image.serialize(serializer));
    stream.keepShared();
  }
  EXPECT_EQ(image.chunks[1].historyId, id) << "the stored chunk is shared, not stored again";
  bool shared = false;
  // The second step must list the chunk itself, not merely leave the id unchanged.
  for (const auto& chunk : second.chunks)
    if (chunk->id() == id) shared = true;
  EXPECT_TRUE(shared);
}

TEST_F(SparseImageGpu, MaskCoverageMeasuredOnTheGpu) {
  SmartReference<LayerProject> project(new LayerProject());
  SmartReference<Layer> layer(new Layer());
  project->root->insertChild(layer, nullptr);
  layer->insertMask(SmartReference<Layer>(new Layer()), nullptr);
  layer->setContentEffect(createEffect(effectTag("FILL"), layer.get()));
  BufferPool::Description description;
  description.width = description.height = 64;
  description.format.channelCount = 1;
  description.format.bitsPerChannel = 8;
  layer->maskResult = new BufferPool::Buffer(description, true);
  // Tiles 0, 1 and 17 of the 16 x 16 grid (4 x 4 texels each) hold one texel each.
  ImageHandle mask = picture(64, 64, {}, 0, cpr::R8);
  // Tile 17 is column 1, row 1, so its texel is at x = 6, y = 5, byte 5 * 64 + 6 = 326.
  for (int tile : {0, 1, 17}) mask->level(0, 0).data[size_t((tile / 16) * 4 + 1) * 64 + (tile % 16) * 4 + 2] = 255;
  cpr::TextureDesc desc;
  desc.width = desc.height = 64;
  desc.format = cpr::R8;
  desc.renderTarget = 1;
  layer->maskResult->texture = createTextureResource(desc, mask, TEXTURE_FLAG_SINGLE_LEVEL);
  ASSERT_TRUE(layer->maskResult->hasGpuTexture());
  layer->coverage.key = 0;
  layer->updateMaskCoverage();
  const LayerCoverage& coverage = layer->coverage;
  ASSERT_TRUE(coverage.isPartial());
  // Coverage counts touched tiles, not texels: 3 of 256 tiles, although only 3 of 4096 texels are
  // set.
  EXPECT_FLOAT_EQ(coverage.coverage, 3.0f / 256.0f);
  for (int tile = 0; tile < 256; ++tile) EXPECT_EQ(coverage.sectors[tile] != 0, tile == 0 || tile == 1 || tile == 17) << tile;
  EXPECT_NEAR(layer->maskTileMeans[17], 1.0f / 16.0f, 1e-4f) << "one texel of sixteen differs from 0";
  EXPECT_NEAR(layer->getSparseCoverage().coverage, 3.0f / 256.0f, 1e-6f);
}

// Chunks copied through the atlas come back bit for bit for every texel value, also when the
// texture is viewed as sRGB (decoded on sampling, encoded again on writing).
TEST_F(SparseImageGpu, AtlasCopiesEveryValueExactly) {
  for (uint8_t srgb : {0, 1}) {
    ImageDesc desc;
    desc.width = desc.height = 256;
    ImageHandle image = createImage(desc);
    // Fills only the lower left cell, 65536 bytes; x counts bytes, not texels. As 7 is odd, any
    // 256 consecutive bytes take 256 different values (1, 8, 15 and so on), so each value occurs.
    for (uint32_t i = 0; i < 128 * 128 * 4; ++i) {
      const uint32_t y = i / (128 * 4), x = i % (128 * 4);
      image->level(0, 0).data[size_t(y + 128) * 256 * 4 + x] = uint8_t(i * 7 + 1);
    }
    cpr::TextureDesc textureDesc;
    textureDesc.width = textureDesc.height = 256;
    textureDesc.sRGB = srgb;
    SmartReference<TextureResource> source = createTextureResource(textureDesc, duplicateImage(image), TEXTURE_FLAG_SINGLE_LEVEL);
    ASSERT_TRUE(source);
    SparseImage sparse(&source->texture(), 128);
    // The other three cells are zero and get no chunk, yet toImage must give them back as zeros.
    ASSERT_EQ(sparse.chunkCount(), 1u);
    EXPECT_EQ(sparse.sRGB, srgb);
    ImageHandle back = sparse.toImage();
    ASSERT_TRUE(back);
    EXPECT_EQ(0, std::memcmp(back->level(0, 0).data, image->level(0, 0).data, image->level(0, 0).byteSize)) << int(srgb);
  }
}
