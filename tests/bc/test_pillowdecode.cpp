// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Cross-checks the encoders' blocks with Pillow's BCn decoder, which shares nothing with ours:
// blocks are written into DDS files, Pillow decodes them, and the pixels must equal those of the
// tests' reference decoder (BC7 exactly, the others within Pillow's rounding).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bc/bc4encoder.h"
#include "bc/bc6hencoder.h"
#include "bc/bc7encoder.h"
#include "bc/bcreference.h"
#include "testutil/tempdir.h"

namespace {

// Encodes generated pictures one 4x4 block at a time, decodes each block with the reference
// decoder into an expected image, and has Pillow decode the same blocks from a DDS file for
// comparison. writeDDS and pillowDecode carry the blocks out and the pixels back through files in
// the fixture's temporary folder. pixelIndex serves both for reading source pixels and for storing
// expected ones, so both sides agree on the block order. The tests are skipped where this
// interpreter cannot import Pillow's DDS plugin.
const char* const kPython = "/usr/bin/python3";

bool pillowAvailable() {
  // The static keeps the answer, so Python is started for this check once per process and not once
  // per test. A missing interpreter also gives a nonzero status from the shell and so counts as
  // unavailable.
  static const bool available =
      std::system((std::string(kPython) + " -c 'import PIL.DdsImagePlugin' >/dev/null 2>&1").c_str()) == 0;
  return available;
}

void put32(std::vector<uint8_t>& r_out, uint32_t p_v) {
  // Lowest byte first, as DDS stores its numbers: 0x1007 becomes 07 10 00 00.
  for (int i = 0; i < 4; ++i) r_out.push_back(uint8_t(p_v >> (8 * i)));
}

// A one-level DDS with a four-character code, and the DX10 extension for a DXGI format.
void writeDDS(const std::string& p_path, uint32_t p_width, uint32_t p_height, const char* p_fourCC,
              uint32_t p_dxgi, const std::vector<uint8_t>& p_blocks) {
  // After the four magic bytes come 31 words of 4 bytes, which make up the 124 that the header
  // gives as its own size. A word added or dropped below would shift every later field and the
  // blocks.
  std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
  put32(out, 124);
  put32(out, 0x1007 | 0x80000);
  put32(out, p_height);
  put32(out, p_width);
  put32(out, uint32_t(p_blocks.size()));
  put32(out, 0);
  put32(out, 1);
  for (int i = 0; i < 11; ++i) put32(out, 0);
  put32(out, 32);
  put32(out, 0x4);
  out.insert(out.end(), p_fourCC, p_fourCC + 4);
  for (int i = 0; i < 5; ++i) put32(out, 0);
  put32(out, 0x1000);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  // With p_dxgi at 0 the five extension words are left out and the blocks begin at byte 128;
  // otherwise they begin at byte 148. A nonzero p_dxgi therefore has to go with the code "DX10".
  if (p_dxgi) {
    put32(out, p_dxgi);
    put32(out, 3);
    put32(out, 0);
    put32(out, 1);
    put32(out, 0);
  }
  out.insert(out.end(), p_blocks.begin(), p_blocks.end());
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Pillow opens it.
  std::ofstream(p_path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// Pillow's decoded pixels of a DDS file, as raw bytes in its own channel layout.
std::vector<uint8_t> pillowDecode(const std::string& p_dds) {
  const std::string raw = p_dds + ".raw";
  // The shell sees both paths in single quotes, so p_dds must not contain one itself.
  const std::string command = std::string(kPython) +
                              " -c \"import sys; from PIL import Image; "
                              "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).tobytes())\" '" +
                              p_dds + "' '" + raw + "'";
  // A fatal assertion cannot be used in a function that returns a value. If Python fails, the
  // missing or empty raw file gives an empty vector, and the caller's size check then ends the
  // test.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(raw, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Block (bx, by) of an image of p_width pixels stored as blocks row by row.
size_t pixelIndex(uint32_t p_width, uint32_t p_block, uint32_t p_pixel) {
  // p_width must be a multiple of 4. With width 64 there are 16 blocks per row, so pixel 6 of
  // block 17 has x = 1 * 4 + 2 = 6 and y = 1 * 4 + 1 = 5, which is index 326.
  const uint32_t blocksPerRow = p_width / 4;
  const uint32_t x = (p_block % blocksPerRow) * 4 + p_pixel % 4;
  const uint32_t y = (p_block / blocksPerRow) * 4 + p_pixel / 4;
  return size_t(y) * p_width + x;
}

class PillowDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can count on Pillow.
    if (!pillowAvailable()) GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed";
  }
  kvtest::TempDir m_dir;
};

TEST_F(PillowDecode, BC7BlocksDecodeIdentically) {
  // An opaque picture and the same with an alpha ramp: modes 1 and 6, both paths.
  const uint32_t size = 64;
  for (int withAlpha = 0; withAlpha < 2; ++withAlpha) {
    std::vector<uint8_t> picture = bcref::makePicture(size, size, 5 + withAlpha);
    // Alpha follows the column, from 0 at the left edge to 63 * 4 = 252 at the right, so it fits a
    // byte without wrapping.
    if (withAlpha)
      for (uint32_t i = 0; i < size * size; ++i) picture[4 * i + 3] = uint8_t((i % size) * 4);
    std::vector<uint8_t> blocks, expected(picture.size());
    for (uint32_t b = 0; b < (size / 4) * (size / 4); ++b) {
      uint8_t px[64], block[16], decoded[64];
      for (uint32_t p = 0; p < 16; ++p) std::memcpy(px + 4 * p, &picture[4 * pixelIndex(size, b, p)], 4);
      orvo::compressBC7Block(px, orvo::BC7EncoderParams(), block);
      ASSERT_TRUE(bcref::decodeBC7(block, decoded));
      // The expected image is made of decoded blocks, not of the source picture, so the loss from
      // encoding plays no part in the exact comparison.
      for (uint32_t p = 0; p < 16; ++p) std::memcpy(&expected[4 * pixelIndex(size, b, p)], decoded + 4 * p, 4);
      blocks.insert(blocks.end(), block, block + 16);
    }
    const std::string path = m_dir.file("bc7.dds");
    writeDDS(path, size, size, "DX10", 98, blocks);
    const std::vector<uint8_t> pillow = pillowDecode(path);
    ASSERT_EQ(pillow.size(), expected.size());
    EXPECT_TRUE(pillow == expected) << "alpha " << withAlpha;
    // Two decoders can agree on blocks that represent the picture badly; this bound compares with
    // the source and catches that.
    EXPECT_GT(bcref::psnr(picture.data(), pillow.data(), size * size, 4, 4), withAlpha ? 35.0 : 40.0);
  }
}

TEST_F(PillowDecode, BC4AndBC5BlocksDecodeAlike) {
  const uint32_t size = 32;
  const std::vector<uint8_t> picture = bcref::makePicture(size, size, 9);
  std::vector<uint8_t> bc4, bc5, expected4(size * size), expected5(size * size * 2);
  for (uint32_t b = 0; b < (size / 4) * (size / 4); ++b) {
    uint8_t red[16], green[16], block[8];
    for (uint32_t p = 0; p < 16; ++p) {
      red[p] = picture[4 * pixelIndex(size, b, p)];
      green[p] = picture[4 * pixelIndex(size, b, p) + 1];
    }
    orvo::compressBC4Block(red, block);
    bc4.insert(bc4.end(), block, block + 8);
    // A BC5 block is two BC4 blocks in a row, red then green. The red results have to be stored
    // before the green pass, which reuses block and decoded.
    bc5.insert(bc5.end(), block, block + 8);
    uint8_t decoded[16];
    bcref::decodeBC4(block, decoded);
    for (uint32_t p = 0; p < 16; ++p) expected4[pixelIndex(size, b, p)] = decoded[p];
    for (uint32_t p = 0; p < 16; ++p) expected5[2 * pixelIndex(size, b, p)] = decoded[p];
    orvo::compressBC4Block(green, block);
    bc5.insert(bc5.end(), block, block + 8);
    bcref::decodeBC4(block, decoded);
    for (uint32_t p = 0; p < 16; ++p) expected5[2 * pixelIndex(size, b, p) + 1] = decoded[p];
  }
  writeDDS(m_dir.file("bc4.dds"), size, size, "ATI1", 0, bc4);
  writeDDS(m_dir.file("bc5.dds"), size, size, "ATI2", 0, bc5);
  const std::vector<uint8_t> pillow4 = pillowDecode(m_dir.file("bc4.dds"));
  const std::vector<uint8_t> pillow5 = pillowDecode(m_dir.file("bc5.dds"));
  ASSERT_EQ(pillow4.size(), size_t(size * size));
  // Pillow returns three bytes per pixel for BC5 although only two channels are stored, hence the
  // step of 3 below against 2 in expected5.
  ASSERT_EQ(pillow5.size(), size_t(size * size * 3));
  for (uint32_t i = 0; i < size * size; ++i) {
    ASSERT_NEAR(pillow4[i], expected4[i], 1) << i;
    ASSERT_NEAR(pillow5[3 * i], expected5[2 * i], 1) << i;
    ASSERT_NEAR(pillow5[3 * i + 1], expected5[2 * i + 1], 1) << i;
  }
}

TEST_F(PillowDecode, BC6HBlocksDecodeAlike) {
  // Pillow turns BC6H into 8-bit RGB, clamping to 0-1, so the picture stays in that range.
  const uint32_t size = 32;
  const std::vector<uint8_t> picture = bcref::makePicture(size, size, 13);
  std::vector<uint8_t> blocks;
  std::vector<float> expected(size * size * 3);
  for (uint32_t b = 0; b < (size / 4) * (size / 4); ++b) {
    float rgb[48], decoded[48];
    for (uint32_t p = 0; p < 16; ++p)
      for (int c = 0; c < 3; ++c) rgb[3 * p + c] = float(picture[4 * pixelIndex(size, b, p) + c]) / 255.0f;
    uint8_t block[16];
    orvo::compressBC6HBlock(rgb, block);
    ASSERT_GT(bcref::decodeBC6H(block, decoded), 0);
    for (uint32_t p = 0; p < 16; ++p)
      for (int c = 0; c < 3; ++c) expected[3 * pixelIndex(size, b, p) + c] = decoded[3 * p + c];
    blocks.insert(blocks.end(), block, block + 16);
  }
  writeDDS(m_dir.file("bc6h.dds"), size, size, "DX10", 95, blocks);
  const std::vector<uint8_t> pillow = pillowDecode(m_dir.file("bc6h.dds"));
  // Both sizes count channel values, 32 * 32 * 3 = 3072, although one side holds bytes and the
  // other floats.
  ASSERT_EQ(pillow.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Encoding may overshoot the range slightly. A decoded 1.02 would scale to 260.1 while Pillow
    // gives 255, so the expected value is clamped in the same way first.
    const float v = expected[i] < 0.0f ? 0.0f : (expected[i] > 1.0f ? 1.0f : expected[i]);
    ASSERT_NEAR(float(pillow[i]), v * 255.0f, 1.0f) << i;
  }
}

}  // namespace
