// ZPIC: round trips of every format and shape, the band layout, the filters against a direct
// reading of their definition, and refusals of broken files.
#include <gtest/gtest.h>
#include <zstd.h>

#include <random>

#include "containerfixtures.h"
#include "imagefile/zpic.h"
#include "cpr/pixelformat.h"

using namespace orvo;
using kvtest::imageDesc;

namespace {

// The write is checked with EXPECT because this function returns a value; a refused image
// therefore yields a test failure and whatever bytes the stream holds.
std::vector<uint8_t> writeToBytes(ImageHandle p_image) {
  MemoryWriteStream stream(1024, 1 << 20);
  EXPECT_TRUE(writeZPIC(std::move(p_image), stream));
  return kvtest::streamBytes(stream);
}

// One stored band as found in the file: a 6-byte header (32-bit length, filter, compression)
// followed by the payload.
struct Chunk {
  // Bytes after the chunk header; the 6 header bytes are not included.
  uint32_t payload;
  uint8_t filter;
  uint8_t compression;
  size_t offset;  // of the chunk header in the file
};

uint32_t le32(const std::vector<uint8_t>& p_bytes, size_t p_at) {
  // The top byte is widened to uint32_t before the shift, because as a promoted int a value of
  // 0x80 or more would run into the sign bit. The caller must ensure 4 bytes exist at p_at.
  return p_bytes[p_at] | p_bytes[p_at + 1] << 8 | p_bytes[p_at + 2] << 16 | uint32_t(p_bytes[p_at + 3]) << 24;
}
// Overwrites in place and does not grow the vector, so callers resize first.
void putLe32(std::vector<uint8_t>& r_bytes, size_t p_at, uint32_t p_value) {
  for (int i = 0; i < 4; ++i) r_bytes[p_at + i] = uint8_t(p_value >> (8 * i));
}

std::vector<Chunk> chunksOf(const std::vector<uint8_t>& p_bytes) {
  std::vector<Chunk> chunks;
  // Chunks begin after the 28-byte file header, and each length leads to the next one. Payloads
  // are not checked against the end of the file, which is why the layout test separately compares
  // the last chunk's end with the file size.
  for (size_t at = 28; at + 6 <= p_bytes.size();) {
    Chunk c{le32(p_bytes, at), p_bytes[at + 4], p_bytes[at + 5], at};
    chunks.push_back(c);
    at += 6 + c.payload;
  }
  return chunks;
}

// Formats the writer is expected to accept. Those it must refuse, such as RGBA_FLOAT16 and BC1,
// are in WriterRefusesFormatsAndSizesWithoutACode; a format gaining support belongs here instead.
const uint32_t kStorableFormats[] = {cpr::BGRA8, cpr::RGBA16,    cpr::RGBA_FLOAT32, cpr::BC4,        cpr::BC5,
                                     cpr::BC6H,  cpr::BC7,       cpr::R8,           cpr::R16,        cpr::RG8,
                                     cpr::RG16,  cpr::R_FLOAT32, cpr::RG_FLOAT32};

TEST(ZPIC, EveryFormatAndShapeRoundTripsExactly) {
  struct Shape {
    uint32_t width, height, depth;
    uint16_t layers;
    uint8_t mips;
    const char* what;
  };
  // A mip count of 0 asks for the full chain. Top-level sizes are multiples of 4 because the block
  // formats are refused otherwise; smaller levels need not be, as 36 x 20 goes on to 18 x 10 and 9
  // x 5.
  const Shape shapes[] = {
      {36, 20, 1, 1, 0, "full mip chain"},  {64, 64, 1, 6, 0, "cube with mips"},
      {16, 8, 4, 1, 0, "3-D image with mips"}, {40, 12, 1, 1, 3, "partial mip chain"},
      {8, 4, 1, 3, 1, "three layers"},
  };
  for (uint32_t format : kStorableFormats) {
    for (const Shape& s : shapes) {
      SCOPED_TRACE(std::string(cpr::pixelFormatName(format)) + " " + s.what);
      ImageDesc desc = imageDesc(format, s.width, s.height, s.depth, s.layers, s.mips);
      for (int kind = 0; kind < 2; ++kind) {
        // Noise barely compresses while smooth data does, so the pair covers both ends of the
        // compressor. The seed varies with format and width but is the same from run to run.
        ImageHandle source = kind == 0 ? kvtest::noiseImage(desc, format * 31 + s.width) : kvtest::smoothImage(desc);
        ASSERT_TRUE(hasLevels(source));
        std::vector<uint8_t> bytes = writeToBytes(source);
        ImageHandle back = kvtest::readBytes(readZPIC, bytes);
        ASSERT_TRUE(hasLevels(back));
        EXPECT_TRUE(kvtest::sameImage(source, back)) << (kind == 0 ? "noise" : "smooth");
      }
    }
  }
}

TEST(ZPIC, HeaderFieldsAndBandLayout) {
  // 1024 x 1024 BGRA8 with 11 levels: 512 rows per chunk, level 0 in two chunks, every other
  // level in one.
  std::vector<uint8_t> bytes = writeToBytes(kvtest::smoothImage(imageDesc(cpr::BGRA8, 1024, 1024, 1, 1, 0)));
  // Guards the fixed offsets read below.
  ASSERT_GE(bytes.size(), 28u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZPIC");
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 257);
  EXPECT_EQ(bytes[6] | bytes[7] << 8, 0x0104);
  EXPECT_EQ(le32(bytes, 8), 1024u);
  EXPECT_EQ(le32(bytes, 12), 1024u);
  EXPECT_EQ(le32(bytes, 16), 1u);
  EXPECT_EQ(bytes[20] | bytes[21] << 8, 1);
  EXPECT_EQ(bytes[22] | bytes[23] << 8, 11);
  // 1024 x 512 is 524,288 pixels, and so is the 4096 x 128 of the BC7 image below, though the
  // bands hold 2 MiB and 512 KiB. Both cases fit a band sized by pixels, not by bytes.
  EXPECT_EQ(le32(bytes, 24), 512u);
  std::vector<Chunk> chunks = chunksOf(bytes);
  // Level 0 has 1024 rows and needs two bands of 512; the ten smaller levels have at most 512 rows
  // and need one each.
  ASSERT_EQ(chunks.size(), 12u);
  const Chunk& last = chunks.back();
  EXPECT_EQ(last.offset + 6 + last.payload, bytes.size()) << "nothing follows the last chunk";
  for (const Chunk& c : chunks) {
    EXPECT_EQ(c.filter, 2) << "8-bit data uses the average filter";
    EXPECT_EQ(c.compression, 1);
  }

  // 4096-wide BC7: 128 rows per chunk; its 2 x 2 level is one 4 x 4 block row (16 bytes).
  ImageHandle bc7 = kvtest::noiseImage(imageDesc(cpr::BC7, 4096, 8, 1, 1, 0));
  bytes = writeToBytes(bc7);
  EXPECT_EQ(le32(bytes, 24), 128u);
  chunks = chunksOf(bytes);
  // Halving 4096 down to 1 gives 13 levels. None has more than 8 rows, well under 128, so chunk
  // index and mip level coincide.
  ASSERT_EQ(chunks.size(), 13u);
  for (const Chunk& c : chunks) EXPECT_EQ(c.filter, 0) << "block data is not filtered";
  // Level 11 is 2 x 1: one block row of one block, 16 bytes.
  EXPECT_EQ(ZSTD_getFrameContentSize(bytes.data() + chunks[11].offset + 6, chunks[11].payload), 16u);

  // 16-bit and float data use the delta filter.
  bytes = writeToBytes(kvtest::smoothImage(imageDesc(cpr::RGBA16, 64, 64)));
  // at(0) throws if no chunk was written, where [0] would read out of bounds.
  EXPECT_EQ(chunksOf(bytes).at(0).filter, 1);
  bytes = writeToBytes(kvtest::smoothImage(imageDesc(cpr::R_FLOAT32, 64, 64)));
  EXPECT_EQ(chunksOf(bytes).at(0).filter, 1);
}

TEST(ZPIC, CubeLayersAndDepthSlicesComeInFileOrder) {
  // A cube writes layer 0 with all its mips before layer 1: 4 x 4 with 3 levels is 3 chunks a
  // face. Each face is filled with its own byte, so stored order shows in the payloads.
  ImageHandle cube = createImage(imageDesc(cpr::R8, 4, 4, 1, 6, 0));
  ASSERT_TRUE(hasLevels(cube));
  for (uint32_t layer = 0; layer < 6; ++layer)
    for (uint32_t mip = 0; mip < cube->mipCount(); ++mip) {
      ImageLevel& level = cube->level(layer, mip);
      // Every layer and mip pair gets a distinct value: layer 2, mip 1 is 33 and the last one,
      // layer 5, mip 2, is 82.
      std::memset(level.data, int(layer * 16 + mip), level.byteSize);
    }
  std::vector<uint8_t> bytes = writeToBytes(cube);
  std::vector<Chunk> chunks = chunksOf(bytes);
  // Six faces of three levels (4 x 4, 2 x 2, 1 x 1), one chunk each.
  ASSERT_EQ(chunks.size(), 18u);
  ZSTD_DCtx* context = ZSTD_createDCtx();
  // Chunk i must hold layer i / 3 and mip i % 3. Chunk 7 is layer 2, mip 1, so its first byte is
  // 33; writing all faces of a mip together would put other values there.
  for (size_t i = 0; i < chunks.size(); ++i) {
    const Chunk& c = chunks[i];
    // 16 bytes hold the largest level, 4 x 4 in R8.
    uint8_t band[16] = {};
    // Compression 1 is a zstd frame and anything else is raw bytes; the comma expression copies
    // those and yields their length, so both branches give a size.
    size_t got = c.compression == 1
                     ? ZSTD_decompressDCtx(context, band, sizeof(band), bytes.data() + c.offset + 6, c.payload)
                     : (std::memcpy(band, bytes.data() + c.offset + 6, c.payload), size_t(c.payload));
    ASSERT_FALSE(ZSTD_isError(got));
    // The average filter turns a flat band into its value, then value - value / 2 for the
    // rest of the first row; byte 0 is the value itself.
    EXPECT_EQ(band[0], (i / 3) * 16 + i % 3) << "chunk " << i;
  }
  ZSTD_freeDCtx(context);

  // A 3-D image: every slice has its own data and the filter starts afresh at each slice, so a
  // slice that repeats the one before it compresses the same way.
  ImageHandle volume = createImage(imageDesc(cpr::RGBA16, 32, 16, 3));
  ImageLevel& level = volume->level(0, 0);
  // 32 x 16 pixels of 8 bytes are 4096 bytes a slice. Slices 0 and 1 are made identical and slice
  // 2 different.
  const uint64_t sliceBytes = level.byteSize / 3;
  for (uint64_t b = 0; b < sliceBytes; ++b) level.data[b] = uint8_t(b * 7 / 5);
  std::memcpy(level.data + sliceBytes, level.data, sliceBytes);
  for (uint64_t b = 0; b < sliceBytes; ++b) level.data[2 * sliceBytes + b] = uint8_t(b * 3);
  bytes = writeToBytes(volume);
  chunks = chunksOf(bytes);
  // All 48 rows would be few enough for one band, so three chunks show that a band does not run on
  // into the next slice.
  ASSERT_EQ(chunks.size(), 3u);
  // If the filter carried over, the first pixel of slice 1 would be predicted from the last pixel
  // of slice 0 and the payloads would differ.
  EXPECT_EQ(chunks[0].payload, chunks[1].payload);
  EXPECT_TRUE(std::equal(bytes.begin() + chunks[0].offset + 6, bytes.begin() + chunks[0].offset + 6 + chunks[0].payload,
                         bytes.begin() + chunks[1].offset + 6));
  EXPECT_TRUE(kvtest::sameImage(volume, kvtest::readBytes(readZPIC, bytes)));
}

TEST(ZPIC, NoiseIsStoredUncompressedAndReadsBack) {
  // A full band of noise does not fit its own size once compressed: 4096 x 128 R8 is
  // one band of 128 rows.
  ImageHandle noise = kvtest::noiseImage(imageDesc(cpr::R8, 4096, 128), 7);
  std::vector<uint8_t> bytes = writeToBytes(noise);
  std::vector<Chunk> chunks = chunksOf(bytes);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].compression, 0);
  EXPECT_EQ(chunks[0].filter, 2) << "the filter byte stays as chosen";
  EXPECT_EQ(chunks[0].payload, 4096u * 128);
  // The payload starts at 34, after 28 bytes of file header and 6 of chunk header. Although the
  // filter byte is 2, the bytes are the image's own, so a reader must look at the compression byte
  // before undoing any filter.
  EXPECT_TRUE(std::equal(noise->level(0, 0).data, noise->level(0, 0).data + chunks[0].payload,
                         bytes.begin() + 34))
      << "a stored band is the unfiltered bytes";
  EXPECT_TRUE(kvtest::sameImage(noise, kvtest::readBytes(readZPIC, bytes)));
}

// The filters as their definition reads, one byte at a time, for a band starting at row
// p_first of a slice of p_width pixels of p_bytes bytes each.
std::vector<uint8_t> referenceFilter(int p_filter, const std::vector<uint8_t>& p_slice, int p_bytes, uint32_t p_width,
                                     uint32_t p_rows, uint32_t p_first) {
  const size_t n = size_t(p_width) * p_rows;
  // Output is split into byte planes: byte i of all n pixels lies together from offset i * n,
  // instead of pixel by pixel.
  std::vector<uint8_t> planes(n * p_bytes);
  // Returns unsigned so that adding two bytes in the average below can reach 510 without wrapping.
  auto at = [&](size_t pixel, int i) -> unsigned { return p_slice[pixel * p_bytes + i]; };
  for (size_t p = 0; p < n; ++p) {
    // p counts from the start of the band, pixel from the start of the slice. Which of the two a
    // test uses decides whether a predictor resets at each band or only at each slice.
    const size_t pixel = size_t(p_first) * p_width + p;
    for (int i = 0; i < p_bytes; ++i) {
      unsigned value = at(pixel, i);
      unsigned predicted;
      if (p_filter == 1) {
        // The delta restarts at 0 for each band but not for each row: the first pixel of a later
        // row is predicted from the last pixel of the row before it.
        predicted = p > 0 ? at(pixel - 1, i) : 0;
      } else {
        // Tests pixel, not p, so only row 0 of the slice lacks a neighbour. A band starting at row
        // 8 predicts from row 7 in the previous band, and so can only be decoded once that band
        // has been.
        unsigned below = pixel >= p_width ? at(pixel - p_width, i) : 0;
        // Unlike the row neighbour, the left neighbour is 0 at the start of every band.
        unsigned left = p > 0 ? at(pixel - 1, i) : 0;
        predicted = (below + left) / 2;
      }
      // Differences wrap modulo 256. With 200 and 101 as neighbours the prediction is 150; a value
      // of 140 is stored as 246, and 246 + 150 wraps back to 140.
      planes[i * n + p] = uint8_t(value - predicted);
    }
  }
  return planes;
}

TEST(ZPIC, FiltersFollowTheirDefinitionAndInvert) {
  // Pixel codes with the pixel size each implies. In these nine the size is the low byte times 1,
  // 2 or 4 for a high byte of 1, 2 or 3: 0x0304 is 4 x 4 = 16 bytes.
  const struct {
    uint32_t code;
    int bytes;
  } codes[] = {{0x0104, 4}, {0x0204, 8}, {0x0304, 16}, {0x0101, 1}, {0x0201, 2},
               {0x0102, 2}, {0x0202, 4}, {0x0301, 4},  {0x0302, 8}};
  // Bands of 296 and 444 pixels: more than one tile of the wide formats' filters.
  const uint32_t width = 37, height = 20;
  std::mt19937 random(5);
  for (const auto& c : codes) {
    std::vector<uint8_t> slice(size_t(width) * height * c.bytes);
    for (uint8_t& b : slice) b = uint8_t(random() >> 24);
    for (int filter = 1; filter <= 2; ++filter) {
      SCOPED_TRACE("code " + std::to_string(c.code) + " filter " + std::to_string(filter));
      ZPICEncoder encode = zpicEncoderFor(filter, c.code);
      ZPICDecoder decode = zpicDecoderFor(filter, c.code);
      ASSERT_TRUE(encode && decode);
      for (uint32_t first : {0u, 8u}) {
        // Rows 0 to 7, then rows 8 to 19. The second band has rows before it, which the average
        // filter reads.
        const uint32_t rows = first == 0 ? 8 : 12;
        std::vector<uint8_t> planes(size_t(width) * rows * c.bytes);
        // The encoder takes the whole slice plus the first row and returns the number of bytes it
        // wrote, which filtering leaves equal to the band's size.
        EXPECT_EQ(encode(planes.data(), slice.data(), width, rows, first), planes.size());
        EXPECT_EQ(planes, referenceFilter(filter, slice, c.bytes, width, rows, first)) << "band at row " << first;
        // Only the band is overwritten with 0xEE. The rows before it must stay intact, as the
        // average filter predicts from them, and comparing the full slice afterwards also catches
        // a decoder that writes outside its band.
        std::vector<uint8_t> decoded = slice;
        std::fill(decoded.begin() + size_t(first) * width * c.bytes,
                  decoded.begin() + size_t(first + rows) * width * c.bytes, 0xEE);
        decode(decoded.data(), planes.data(), width, rows, first);
        EXPECT_EQ(decoded, slice) << "band at row " << first;
      }
    }
  }
  // Filter 0 means unfiltered and 3 is unknown; both give a null pointer rather than a
  // pass-through function, so callers have to test the result before calling it.
  EXPECT_EQ(zpicEncoderFor(0, 0x0104), nullptr);
  EXPECT_EQ(zpicEncoderFor(3, 0x0104), nullptr);
  EXPECT_EQ(zpicDecoderFor(1, 0x0007), nullptr) << "block codes have no filter";
  EXPECT_TRUE(isBlockCompressed(cpr::BC1) && isBlockCompressed(cpr::BC7));
  EXPECT_FALSE(isBlockCompressed(cpr::R8));
}

TEST(ZPIC, WriterRefusesFormatsAndSizesWithoutACode) {
  // One stream is shared by all the refusals, so the size check near the end covers every one of
  // them.
  MemoryWriteStream stream(64, 64);
  clearLastLogError();
  EXPECT_FALSE(writeZPIC(createImage(imageDesc(cpr::RGBA_FLOAT16, 4, 4)), stream));
  EXPECT_STREQ(getLastLogError(), "unsupported pixel format");
  // Only the refusal is checked for these, not its message.
  for (uint32_t format : {cpr::BC1, cpr::BC3, cpr::R11G11B10_FLOAT, cpr::DEPTH32_FLOAT, cpr::RGB5_A1}) {
    EXPECT_FALSE(writeZPIC(createImage(imageDesc(format, 4, 4)), stream)) << cpr::pixelFormatName(format);
  }
  clearLastLogError();
  // Width 6 is not a multiple of 4, while the height of 8 is.
  EXPECT_FALSE(writeZPIC(createImage(imageDesc(cpr::BC4, 6, 8)), stream));
  EXPECT_STREQ(getLastLogError(),
               "invalid dimensions; compressed formats must have sizes that are even multiples of 4");
  EXPECT_EQ(stream.size(), 0) << "nothing is written for a refused image";
  EXPECT_FALSE(writeZPIC(ImageHandle(), stream));
}

// A file built by hand: header, then chunks appended with addChunk.
struct HandFile {
  std::vector<uint8_t> bytes;
  // Stores the values as given, without checks, so that tests can announce impossible files. Depth
  // and layers are set to 1; the bytes not written stay 0 from the resize, including the high byte
  // of the mip count, so p_mips must stay below 256.
  HandFile(uint16_t p_version, uint16_t p_code, uint32_t p_width, uint32_t p_height, uint32_t p_rowsPerChunk,
           uint16_t p_mips = 1) {
    bytes.resize(28);
    std::memcpy(bytes.data(), "ZPIC", 4);
    bytes[4] = uint8_t(p_version);
    bytes[5] = uint8_t(p_version >> 8);
    bytes[6] = uint8_t(p_code);
    bytes[7] = uint8_t(p_code >> 8);
    putLe32(bytes, 8, p_width);
    putLe32(bytes, 12, p_height);
    putLe32(bytes, 16, 1);
    bytes[20] = 1;
    bytes[22] = uint8_t(p_mips);
    putLe32(bytes, 24, p_rowsPerChunk);
  }
  // The length field is taken from the payload, so it agrees with the data until a test patches or
  // truncates the bytes afterwards.
  void addChunk(const std::vector<uint8_t>& p_payload, uint8_t p_filter, uint8_t p_compression) {
    size_t at = bytes.size();
    bytes.resize(at + 6);
    putLe32(bytes, at, uint32_t(p_payload.size()));
    bytes[at + 4] = p_filter;
    bytes[at + 5] = p_compression;
    bytes.insert(bytes.end(), p_payload.begin(), p_payload.end());
  }
  void addFrame(size_t p_contentBytes, uint8_t p_filter = 0) {
    std::vector<uint8_t> content(p_contentBytes, 0x5A), frame(ZSTD_compressBound(p_contentBytes));
    // The buffer starts at the worst-case size and is cut to the length ZSTD_compress returns, so
    // no padding enters the chunk.
    frame.resize(ZSTD_compress(frame.data(), frame.size(), content.data(), content.size(), 1));
    addChunk(frame, p_filter, 1);
  }
};

TEST(ZPIC, ReaderRefusesBrokenFilesWithTheirMessages) {
  // A 64 x 4 R8 image in bands of 2 rows (128 bytes a band).
  auto good = [] {
    HandFile f(257, 0x0101, 64, 4, 2);
    f.addFrame(128);
    f.addFrame(128);
    return f;
  };
  std::string error;
  ImageHandle image = kvtest::readBytes(readZPIC, good().bytes, &error);
  ASSERT_TRUE(hasLevels(image)) << error;
  // Byte 255 is the last of the second 128-byte band, so both chunks must have been placed one
  // after the other.
  EXPECT_EQ(image->level(0, 0).data[255], 0x5A);

  struct Case {
    // Held by value, because the HandFile each case is built from goes out of scope with its
    // block.
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  {
    HandFile f = good();
    f.bytes[0] = 'X';
    cases.push_back({"bad magic", f.bytes, "not a valid ZPIC file"});
  }
  cases.push_back({"empty file", {}, "not a valid ZPIC file"});
  {
    // One below 256, the lowest version read successfully further down.
    HandFile f(255, 0x0101, 8, 4, 2);
    cases.push_back({"version 255", f.bytes, "ZPIC file version is too low; file is out of date or corrupt"});
  }
  for (uint16_t code : {uint16_t(0), uint16_t(0x0103), uint16_t(0x0001)}) {
    HandFile f(257, code, 8, 4, 2);
    cases.push_back({"pixel code", f.bytes, "invalid pixel format found in ZPIC file"});
  }
  {
    // No chunk is added: the size has to be refused from the header alone.
    HandFile f(257, 0x0004, 6, 8, 4);
    cases.push_back({"BC4 width 6", f.bytes,
                     "invalid dimensions; compressed formats must have sizes that are even multiples of 4"});
  }
  {
    HandFile f(257, 0x0101, 64, 4, 0);
    f.addFrame(128);
    cases.push_back({"zero rows per chunk", f.bytes, "invalid chunk size; file may be corrupt"});
  }
  {
    // At 16 bytes a pixel one row would be 2^34 bytes, which does not fit 32 bits. The limit on
    // the sides has to catch this before such a product is relied on.
    HandFile f(257, 0x0304, 0x40000000, 4, 1);
    cases.push_back({"huge width", f.bytes,
                     "ZPIC files of 1073741824 x 4 pixels are not supported; images can have at most 16384 pixels a side"});
  }
  {
    // 65536 x 65536 is 2^32, which is 0 in 32-bit arithmetic, so a size check on a wrapped product
    // would let it through.
    HandFile f(257, 0x0304, 0x10000, 0x10000, 0xFFFFFFFF);
    cases.push_back({"huge width and rows per chunk", f.bytes,
                     "ZPIC files of 65536 x 65536 pixels are not supported; images can have at most 16384 pixels a side"});
  }
  {
    HandFile f(257, 0x0101, 64, 4, 2);
    // All 129 bytes are present, but a payload may not exceed the 128 bytes of a band. The message
    // shows it is refused before zstd sees it.
    f.addChunk(std::vector<uint8_t>(129, 1), 0, 1);
    cases.push_back({"payload above the buffer", f.bytes, "invalid chunk size; file may be corrupt"});
  }
  {
    HandFile f = good();
    f.bytes[28 + 6] ^= 0xFF;  // the frame's magic number
    cases.push_back({"damaged zstd frame", f.bytes, "decompression error (Unknown frame descriptor); file may be corrupt"});
  }
  {
    HandFile f(257, 0x0101, 64, 4, 2);
    f.addFrame(128);
    // The second band has exactly 128 bytes of the image left, so one extra byte must make zstd
    // fail rather than write past the end.
    f.addFrame(129);
    cases.push_back({"frame past the last band", f.bytes,
                     "decompression error (Destination buffer is too small); file may be corrupt"});
  }
  {
    HandFile f(257, 0x0101, 64, 4, 2);
    // A short frame decompresses without a zstd error, so the reader has to compare the resulting
    // size with the band itself.
    f.addFrame(127);
    f.addFrame(128);
    cases.push_back({"frame shorter than its band", f.bytes,
                     "decompression error (frame is shorter than its band); file may be corrupt"});
  }
  {
    HandFile f(257, 0x0101, 64, 4, 2);
    // A stored chunk needs exactly the band's 128 bytes, as there is no frame to say how many it
    // holds.
    f.addChunk(std::vector<uint8_t>(127, 1), 0, 0);
    f.addFrame(128);
    cases.push_back({"stored chunk of the wrong size", f.bytes,
                     "uncompressed chunk has incorrect size; file may be corrupt"});
  }
  {
    HandFile f = good();
    // The second chunk's header is whole but announces 3 bytes more than the file still has.
    f.bytes.resize(f.bytes.size() - 3);
    cases.push_back({"truncated payload", f.bytes, "invalid chunk size; file may be corrupt"});
  }
  {
    HandFile f = good();
    // Keeps the file header, the whole first chunk and 3 of the 6 bytes of the second chunk's
    // header.
    f.bytes.resize(28 + 6 + le32(f.bytes, 28) + 3);
    cases.push_back({"truncated chunk header", f.bytes, "invalid chunk size; file may be corrupt"});
  }
  {
    // 65535 layers of 16384 x 16384 announced over one chunk: refused by the chunk walk, before
    // an image of that size is allocated.
    HandFile f(257, 0x0304, 16384, 16384, 32);
    // Sets both bytes of the layer count. Each layer alone is 4 GiB at 16 bytes a pixel and would
    // need 512 chunks of 32 rows, while the file has one.
    f.bytes[20] = f.bytes[21] = 0xFF;
    f.addFrame(128);
    cases.push_back({"huge image over a few bytes", f.bytes, "invalid chunk size; file may be corrupt"});
  }
  for (const Case& c : cases) {
    ImageHandle result = kvtest::readBytes(readZPIC, c.bytes, &error);
    // Any damage means no image here, unlike the SIF reader, which still returns one when a row is
    // broken.
    EXPECT_FALSE(result) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }

  // Versions 256 and 257 are read; a stored chunk holds the band unfiltered whatever its
  // filter byte says.
  for (uint16_t version : {uint16_t(256), uint16_t(257), uint16_t(0xFFFF)}) {
    HandFile f(version, 0x0101, 8, 4, 2);
    std::vector<uint8_t> band(16);
    // The bytes run from 0 to 135 in steps of 9 and differ from each other, so undoing a filter on
    // them would change the last byte and show up in the checks below.
    for (int i = 0; i < 16; ++i) band[i] = uint8_t(i * 9);
    f.addChunk(band, 2, 0);
    f.addChunk(band, 1, 7);  // any compression other than 1 is stored
    image = kvtest::readBytes(readZPIC, f.bytes, &error);
    ASSERT_TRUE(hasLevels(image)) << version << ": " << error;
    // Bytes 15 and 31 end the first and second 16-byte band. Passing for version 0xFFFF as well
    // shows that newer versions are not refused.
    EXPECT_EQ(image->level(0, 0).data[15], 135);
    EXPECT_EQ(image->level(0, 0).data[31], 135);
  }
}

TEST(ZPIC, ReaderKeepsTheFilesMipCount) {
  // Mip count 0 means the full chain, like an image made from such a descriptor.
  ImageHandle full = kvtest::noiseImage(imageDesc(cpr::R8, 8, 4, 1, 1, 0));
  std::vector<uint8_t> bytes = writeToBytes(full);
  // Clears the low byte of the mip count, 4 for an 8 x 4 image; the high byte is 0 already. The
  // four chunks stay in the file, so the reader must work out the chain 8, 4, 2, 1 by itself to
  // match them.
  bytes[22] = 0;
  ImageHandle back = kvtest::readBytes(readZPIC, bytes);
  ASSERT_TRUE(hasLevels(back));
  EXPECT_EQ(back->mipCount(), 4u);
  EXPECT_TRUE(kvtest::sameImage(full, back));
}

}  // namespace
