// Flattened PSD: round trips of every written format (alpha included), the byte layout of the
// writer and its channel writers, run-length data of every sample size, PSB section lengths,
// and the reader's refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "containerfixtures.h"
#include "imagefile/psd.h"
#include "cpr/pixelformat.h"

using namespace orvo;
using kvtest::imageDesc;

namespace {

// A failed write is recorded by EXPECT_TRUE but does not stop the caller, which still receives
// whatever bytes reached the stream. Tests that index into the result check its size first where a
// short file would matter to them.
std::vector<uint8_t> writeToBytes(ImageHandle p_image) {
  MemoryWriteStream stream(1024, 1 << 20);
  EXPECT_TRUE(writePSD(std::move(p_image), stream));
  return kvtest::streamBytes(stream);
}

// Both readers index without a bounds check, so the vector must reach past the field.
uint32_t be16(const std::vector<uint8_t>& p, size_t at) { return p[at] << 8 | p[at + 1]; }
// The first byte is widened before its shift: a uint8_t promotes to int, and 0x80 or more shifted
// by 24 would not fit a signed int.
uint32_t be32(const std::vector<uint8_t>& p, size_t at) {
  return uint32_t(p[at]) << 24 | p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3];
}

// Writes the lowest p_bytes bytes, most significant first, and drops higher bits silently: 3 in
// four bytes becomes 0, 0, 0, 3.
void appendBE(std::vector<uint8_t>& r_out, uint64_t p_value, int p_bytes) {
  for (int i = p_bytes - 1; i >= 0; --i) r_out.push_back(uint8_t(p_value >> (8 * i)));
}

// PackBits of one row: repeats of 3 or more become runs, the rest literals.
void packBits(const uint8_t* p_row, size_t p_size, std::vector<uint8_t>& r_out) {
  size_t i = 0;
  while (i < p_size) {
    // A run stops at 128, the longest length one header byte can express, so a longer repeat is
    // split over several packets.
    size_t run = 1;
    while (i + run < p_size && run < 128 && p_row[i + run] == p_row[i]) ++run;
    if (run >= 3) {
      // The header is 1 - run as a signed byte: five equal values give -4, stored as 252, and a
      // decoder gets the count back as 257 - 252 = 5.
      r_out.push_back(uint8_t(1 - int(run)));
      r_out.push_back(p_row[i]);
      i += run;
      continue;
    }
    // The literal ends where three equal bytes begin, or at 128 bytes. A pair stays inside it,
    // since a separate run would save nothing. This point is reached only when no run of three
    // starts at i, so the first pass always takes a byte; n is at least 1 and n - 1 below cannot
    // wrap.
    size_t start = i, n = 0;
    while (i < p_size && n < 128) {
      if (i + 2 < p_size && p_row[i] == p_row[i + 1] && p_row[i] == p_row[i + 2]) break;
      ++i, ++n;
    }
    r_out.push_back(uint8_t(n - 1));
    r_out.insert(r_out.end(), p_row + start, p_row + start + n);
  }
}

// A document built by hand from channel planes (top row first, big-endian samples).
std::vector<uint8_t> handDocument(uint16_t p_version, uint32_t p_channels, uint32_t p_width, uint32_t p_height,
                                  uint32_t p_bits, uint32_t p_compression,
                                  const std::vector<std::vector<uint8_t>>& p_planes) {
  // The fixed header is 26 bytes: version at offset 4, channel count at 12, height at 14, width at
  // 18, bits at 22 and colour mode at 24. Tests patch bytes by these offsets, so a field must not
  // move. Height comes before width.
  std::vector<uint8_t> out = {'8', 'B', 'P', 'S'};
  appendBE(out, p_version, 2);
  out.insert(out.end(), 6, 0);
  appendBE(out, p_channels, 2);
  appendBE(out, p_height, 4);
  appendBE(out, p_width, 4);
  appendBE(out, p_bits, 2);
  // Mode 1 is grayscale and 3 is RGB. Any count other than one gets RGB, so a test that wants
  // another mode overwrites byte 25 afterwards.
  appendBE(out, p_channels == 1 ? 1 : 3, 2);
  // The three sections are given contents so that the reader has to honour each length; one that
  // assumed empty sections would take these filler bytes for the compression code or pixels.
  appendBE(out, 3, 4);  // colour-mode data, skipped
  out.insert(out.end(), {1, 2, 3});
  appendBE(out, 5, 4);  // image resources, skipped
  out.insert(out.end(), {9, 9, 9, 9, 9});
  // This length field grows to eight bytes in version 2 (PSB), while the two before it stay at
  // four.
  appendBE(out, 6, p_version == 2 ? 8 : 4);  // layer and mask information, skipped
  out.insert(out.end(), 6, 0xAB);
  appendBE(out, p_compression, 2);
  const uint32_t rowBytes = p_width * p_bits / 8;
  // Only code 1 changes the data. Any other code is written into the document with raw planes
  // behind it, which is how the refusal test gets codes 2 and 3.
  if (p_compression == 1) {
    std::vector<std::vector<uint8_t>> rows;
    for (const auto& plane : p_planes)
      for (uint32_t y = 0; y < p_height; ++y) {
        rows.emplace_back();
        packBits(plane.data() + y * rowBytes, rowBytes, rows.back());
      }
    // The packed sizes of all rows of all planes come first, then the packed rows in the same
    // order, so every row must be packed before anything is appended. A size takes two bytes in
    // PSD and four in PSB.
    for (const auto& row : rows) appendBE(out, row.size(), p_version == 2 ? 4 : 2);
    for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
  } else {
    for (const auto& plane : p_planes) out.insert(out.end(), plane.begin(), plane.end());
  }
  return out;
}

// Alpha is forced to its maximum because the writer blends colour over white; with partial alpha
// the rounding would rule out an exact comparison. R8 and R16 have no alpha and keep their noise.
TEST(PSD, OpaqueImagesReadBackExactly) {
  for (uint32_t format : {cpr::BGRA8, cpr::RGBA16, cpr::RGBA_FLOAT32, cpr::R8, cpr::R16}) {
    SCOPED_TRACE(cpr::pixelFormatName(format));
    ImageHandle source = kvtest::noiseImage(imageDesc(format, 29, 17), format + 3);
    uint8_t* p = source->level(0, 0).data;
    for (int i = 0; i < 29 * 17; ++i) {
      if (format == cpr::BGRA8) p[i * 4 + 3] = 255;
      // Both bytes of the 16-bit alpha are set, giving 65535.
      if (format == cpr::RGBA16) p[i * 8 + 6] = p[i * 8 + 7] = 255;
      if (format == cpr::RGBA_FLOAT32) {  // finite floats, alpha 1
        float* f = reinterpret_cast<float*>(p) + i * 4;
        // Values run from -5 to about 30.5, so clamping to 0..1 on either side would show. Raw
        // noise bits could form NaNs or infinities.
        for (int c = 0; c < 3; ++c) f[c] = float((i * 3 + c) % 97) * 0.37f - 5.0f;
        f[3] = 1.0f;
      }
    }
    std::string error;
    ImageHandle back = kvtest::readBytes(readPSD, writeToBytes(source), &error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(kvtest::sameImage(source, back));
  }
}

TEST(PSD, AlphaIsKeptAndColourIsStoredOverWhite) {
  // B, G, R, A: half-transparent orange, fully transparent blue, opaque grey.
  ImageHandle image = createImage(imageDesc(cpr::BGRA8, 3, 1));
  const uint8_t pixels[12] = {0, 100, 200, 128, 255, 0, 0, 0, 90, 90, 90, 255};
  std::memcpy(image->level(0, 0).data, pixels, 12);
  std::vector<uint8_t> bytes = writeToBytes(image);
  // 40 bytes precede the pixels: the 26-byte header, three empty four-byte section lengths and the
  // two-byte compression code. Then come three pixels in four planes.
  ASSERT_EQ(bytes.size(), 40u + 12);
  // Red, green, blue and alpha planes of the three pixels: colour x a + 255 x (1 - a).
  const std::vector<uint8_t> planes = {227, 255, 90, 177, 255, 90, 127, 255, 90, 128, 0, 255};
  // For the orange pixel, green is 100 x 128/255 + 127 = 177.2, stored as 177, and red is 200 x
  // 128/255 + 127 = 227.4, stored as 227.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.end()), planes);
  ImageHandle back = kvtest::readBytes(readPSD, bytes);
  ASSERT_TRUE(hasLevels(back));
  const uint8_t* p = back->level(0, 0).data;
  // Undoing the blend gives red (227 - 127) x 255/128 = 199.2, hence 199 instead of 200, while
  // green, 99.6, rounds back to 100. The transparent pixel was stored as pure white, so its blue
  // cannot be recovered.
  const uint8_t expected[12] = {0, 100, 199, 128, 255, 255, 255, 0, 90, 90, 90, 255};
  EXPECT_EQ(std::vector<uint8_t>(p, p + 12), std::vector<uint8_t>(expected, expected + 12))
      << "colour comes back from under the white; where alpha is 0 none is left";

  // Over noise of every alpha, colour times alpha survives within one step.
  for (uint32_t format : {cpr::BGRA8, cpr::RGBA16}) {
    ImageHandle noise = kvtest::noiseImage(imageDesc(format, 64, 64), 11);
    ImageHandle read = kvtest::readBytes(readPSD, writeToBytes(noise));
    ASSERT_TRUE(hasLevels(read));
    const double full = format == cpr::BGRA8 ? 255.0 : 65535.0;
    double worst = 0;
    for (int i = 0; i < 64 * 64; ++i) {
      for (int c = 0; c < 4; ++c) {
        double a0, a1, v0, v1;
        if (format == cpr::BGRA8) {
          const uint8_t* s = noise->level(0, 0).data + i * 4;
          const uint8_t* r = read->level(0, 0).data + i * 4;
          a0 = s[3], a1 = r[3], v0 = s[c], v1 = r[c];
        } else {
          const uint16_t* s = reinterpret_cast<const uint16_t*>(noise->level(0, 0).data) + i * 4;
          const uint16_t* r = reinterpret_cast<const uint16_t*>(read->level(0, 0).data) + i * 4;
          a0 = s[3], a1 = r[3], v0 = s[c], v1 = r[c];
        }
        ASSERT_EQ(a0, a1) << "alpha is kept exactly";
        // Colours are compared after multiplying by alpha, because at low alpha one stored step
        // becomes a large jump in the recovered colour. Dividing by full expresses the error in
        // sample steps: 200 against 199 at alpha 128 counts as 0.5.
        if (c < 3) worst = std::max(worst, std::fabs(v0 * a0 - v1 * a1) / full);
      }
    }
    EXPECT_LE(worst, 1.0) << cpr::pixelFormatName(format);
  }
}

TEST(PSD, WriterLayout) {
  // Row 0 is the bottom row and a row is 3 x 4 = 12 bytes, so p + 12 starts the top one. Colour
  // values differ by channel and row, so a swapped plane or an unflipped image changes the
  // expected bytes.
  ImageHandle image = createImage(imageDesc(cpr::BGRA8, 3, 2));
  uint8_t* p = image->level(0, 0).data;
  // Bottom row (row 0) B, G, R, A = 1, 2, 3, 255; top row = 5, 6, 7, 255.
  for (int x = 0; x < 3; ++x) {
    const uint8_t bottom[4] = {1, 2, 3, 255}, top[4] = {5, 6, 7, 255};
    std::memcpy(p + x * 4, bottom, 4);
    std::memcpy(p + 12 + x * 4, top, 4);
  }
  std::vector<uint8_t> bytes = writeToBytes(image);
  ASSERT_EQ(bytes.size(), 26u + 4 + 4 + 4 + 2 + 4 * 6);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "8BPS");
  EXPECT_EQ(be16(bytes, 4), 1u) << "version";
  EXPECT_EQ(be16(bytes, 12), 4u) << "colour and alpha channels";
  EXPECT_EQ(be32(bytes, 14), 2u);
  EXPECT_EQ(be32(bytes, 18), 3u);
  EXPECT_EQ(be16(bytes, 22), 8u);
  EXPECT_EQ(be16(bytes, 24), 3u) << "RGB";
  EXPECT_EQ(be16(bytes, 38), 0u) << "raw";
  const std::vector<uint8_t> data(bytes.begin() + 40, bytes.end());
  const std::vector<uint8_t> expected = {7, 7, 7, 3, 3, 3, 6, 6, 6, 2, 2, 2, 5, 5, 5, 1, 1, 1, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(data, expected) << "channels R, G, B, A, each top row first";

  // 32-bit documents carry the HDR-toning block as colour-mode data.
  bytes = writeToBytes(createImage(imageDesc(cpr::RGBA_FLOAT32, 2, 2)));
  // The block's length sits at offset 26 and its 74 bytes start at 30, so offset 30 + 70 reads its
  // last four bytes, the bit pattern of the float 1.0.
  EXPECT_EQ(be32(bytes, 26), 74u);
  EXPECT_EQ(std::string(bytes.begin() + 30, bytes.begin() + 34), "hdrt");
  EXPECT_EQ(be32(bytes, 30 + 70), 0x3F800000u);

  // One-channel images are grayscale documents.
  bytes = writeToBytes(createImage(imageDesc(cpr::R16, 2, 2)));
  EXPECT_EQ(be16(bytes, 12), 1u);
  EXPECT_EQ(be16(bytes, 24), 1u);

  MemoryWriteStream stream(64, 64);
  // The last error is cleared so that the text compared below can only come from this refusal.
  clearLastLogError();
  EXPECT_FALSE(writePSD(createImage(imageDesc(cpr::RGBA_FLOAT16, 2, 2)), stream));
  EXPECT_STREQ(getLastLogError(), "cannot write PSD file (image is of unsupported format)");
  EXPECT_FALSE(writePSD(ImageHandle(), stream));
}

TEST(PSD, SolidChannelAndItsSize) {
  struct Case {
    uint32_t width, height, bits;
    bool psb;
  };
  // The widths cover a row with a remainder (300 = 128 + 128 + 44), an exact multiple of 128 and a
  // single value. The 16 and 32 bit cases check only that the predicted size matches the bytes
  // written.
  for (const Case& c : {Case{300, 3, 8, false}, Case{256, 2, 8, true}, Case{1, 1, 8, false}, Case{5, 3, 16, false},
                        Case{4, 2, 32, true}}) {
    MemoryWriteStream stream(64, 1024);
    ASSERT_TRUE(writePSDSolidChannel(stream, c.width, c.height, c.bits, c.psb));
    std::vector<uint8_t> bytes = kvtest::streamBytes(stream);
    EXPECT_EQ(bytes.size(), psdSolidChannelSize(c.width, c.height, c.bits, c.psb)) << c.width << " " << c.bits;
    if (c.bits != 8) continue;
    EXPECT_EQ(be16(bytes, 0), 1u) << "run-length coded";
    const uint32_t runs = (c.width + 127) / 128;
    // The packed rows start after the compression code and one size per row: 2 + 3 x 2 = 8 for the
    // 300 x 3 case. Each run is a header and a value, so a row of three runs takes six bytes. Only
    // the first row is decoded.
    size_t at = 2 + c.height * (c.psb ? 4 : 2);
    EXPECT_EQ(c.psb ? be32(bytes, 2) : be16(bytes, 2), 2 * runs);
    // Every run repeats 255; together a row has width values.
    uint32_t values = 0;
    for (uint32_t r = 0; r < runs; ++r, at += 2) {
      EXPECT_EQ(bytes[at + 1], 255);
      values += bytes[at] < 128 ? bytes[at] + 1u : 257u - bytes[at];  // a single value is a literal
    }
    EXPECT_EQ(values, c.width);
  }
}

TEST(PSD, RunLengthDataOfEverySampleSize) {
  const uint32_t width = 5, height = 3;
  for (uint32_t bits : {8u, 16u, 32u}) {
    for (uint16_t version : {uint16_t(1), uint16_t(2)}) {
      SCOPED_TRACE("bits " + std::to_string(bits) + " version " + std::to_string(version));
      const uint32_t sampleBytes = bits / 8;
      // Red: constant runs; green: a ramp; blue: the row index. Big-endian samples.
      std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(width * height * sampleBytes));
      // Gives the expected sample as an unsigned number, for building the planes and again for
      // checking the result. Floats are returned as their bits; 16-bit values repeat the byte,
      // 0xAB x 257 = 0xABAB. The byte values peak at 161, so none overflows.
      auto sample = [&](int c, uint32_t x, uint32_t y) -> uint32_t {
        if (bits == 32) {
          float f = c == 0 ? 0.5f : c == 1 ? float(x) * 0.25f : float(y);
          uint32_t u;
          std::memcpy(&u, &f, 4);
          return u;
        }
        uint32_t v = c == 0 ? 0xAB : c == 1 ? x * 40 + 1 : y * 60 + 3;
        return bits == 16 ? v * 257 : v;
      };
      for (int c = 0; c < 3; ++c)
        for (uint32_t y = 0; y < height; ++y)
          for (uint32_t x = 0; x < width; ++x)
            for (uint32_t b = 0; b < sampleBytes; ++b)
              planes[c][(y * width + x) * sampleBytes + b] = uint8_t(sample(c, x, y) >> (8 * (sampleBytes - 1 - b)));
      // The same planes go through raw and run-length storage and must decode alike. At 8 bits a
      // red row packs to one run, 252 and 0xAB, and a green row stays a literal.
      for (uint32_t compression : {0u, 1u}) {
        std::string error;
        ImageHandle image =
            kvtest::readBytes(readPSD, handDocument(version, 3, width, height, bits, compression, planes), &error);
        ASSERT_TRUE(hasLevels(image)) << error;
        const uint8_t* p = image->level(0, 0).data;
        for (uint32_t y = 0; y < height; ++y)
          for (uint32_t x = 0; x < width; ++x) {
            const uint32_t imageRow = height - 1 - y;  // the file's top row is the image's last
            for (int c = 0; c < 4; ++c) {
              uint32_t got;
              if (bits == 8) {
                // BGRA8 keeps blue first, so red, channel 0, is found at offset 2. The 16-bit and
                // float formats below keep red first. The document has no alpha plane, so alpha
                // must come back at its maximum.
                got = p[(imageRow * width + x) * 4 + (c == 3 ? 3 : 2 - c)];
                EXPECT_EQ(got, c == 3 ? 255u : sample(c, x, y)) << x << "," << y << " c" << c;
              } else if (bits == 16) {
                uint16_t v;
                std::memcpy(&v, p + (imageRow * width + x) * 8 + c * 2, 2);
                EXPECT_EQ(v, c == 3 ? 0xFFFFu : sample(c, x, y)) << x << "," << y << " c" << c;
              } else {
                float v;
                std::memcpy(&v, p + (imageRow * width + x) * 16 + c * 4, 4);
                uint32_t u;
                float expected;
                if (c == 3) {
                  expected = 1.0f;
                } else {
                  u = sample(c, x, y);
                  std::memcpy(&expected, &u, 4);
                }
                EXPECT_EQ(v, expected) << x << "," << y << " c" << c;
              }
            }
          }
      }
    }
  }
}

TEST(PSD, RefusalsAndDamage) {
  const std::vector<std::vector<uint8_t>> gray = {std::vector<uint8_t>(4, 7)};
  std::string error;
  // The unmodified document has to load first; the refusals below then follow from the one
  // property each of them changes.
  ImageHandle image = kvtest::readBytes(readPSD, handDocument(1, 1, 2, 2, 8, 0, gray), &error);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->format(), cpr::R8);

  std::vector<uint8_t> bytes = handDocument(1, 1, 2, 2, 8, 0, gray);
  bytes[0] = '7';
  EXPECT_FALSE(kvtest::readBytes(readPSD, bytes, &error));
  EXPECT_EQ(error, "PSD file does not appear to be valid, header signature doesn't match");

  for (uint32_t compression : {2u, 3u}) {
    EXPECT_FALSE(kvtest::readBytes(readPSD, handDocument(1, 1, 2, 2, 8, compression, gray), &error));
    EXPECT_EQ(error,
              "this PSD file is either using an unhandled compression type, or was not saved with \"Maximize "
              "Compatibility\" checked in Photoshop.");
  }
  EXPECT_FALSE(kvtest::readBytes(readPSD, handDocument(1, 1, 2, 2, 1, 0, gray), &error));
  EXPECT_EQ(error, "this PSD image has an odd bitsPerChannel value (1), this program only supports 8, 16, and 32");
  EXPECT_FALSE(kvtest::readBytes(readPSD, handDocument(1, 2, 2, 2, 8, 0, {gray[0], gray[0]}), &error));
  EXPECT_EQ(error,
            "this PSD image has 2 channels, and this program only supports 1, 3, or 4 channel images in RGB or "
            "grayscale.");

  // Documents whose channels hold no grey or RGB values (indexed, CMYK, multichannel, Lab) are
  // refused rather than read as the wrong colours; duotone's channel is its grey image.
  const std::vector<std::vector<uint8_t>> four(4, std::vector<uint8_t>(4, 7));
  // Each mode is paired with a channel count of 1, 3 or 4, which the count check accepts, so the
  // refusal has to come from the mode. The planes are copied from four, so no count here may
  // exceed 4.
  for (const auto& [mode, channels] : {std::pair<uint32_t, uint32_t>{2, 1}, {4, 4}, {7, 3}, {9, 3}}) {
    const std::vector<std::vector<uint8_t>> planes(four.begin(), four.begin() + channels);
    bytes = handDocument(1, channels, 2, 2, 8, 0, planes);
    bytes[25] = uint8_t(mode);
    EXPECT_FALSE(kvtest::readBytes(readPSD, bytes, &error)) << mode;
    EXPECT_EQ(error, "this PSD image uses colour mode " + std::to_string(mode) +
                         ", and this program only supports RGB and grayscale images.");
  }
  bytes = handDocument(1, 1, 2, 2, 8, 0, gray);
  bytes[25] = 8;
  image = kvtest::readBytes(readPSD, bytes, &error);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->format(), cpr::R8);

  // Truncated image data is reported, not returned half black.
  for (uint32_t compression : {0u, 1u}) {
    bytes = handDocument(1, 3, 4, 4, 8, compression, std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(16, 9)));
    // One missing byte is enough: raw data loses the last blue sample, while run-length data loses
    // the value of the last run, since four 9s pack to 253 and 9.
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(kvtest::readBytes(readPSD, bytes, &error));
    EXPECT_EQ(error, "PSD file is truncated; the image data is incomplete");
  }
  bytes = handDocument(1, 1, 2, 2, 8, 0, gray);
  // Cutting at 40 ends the file inside the five bytes of image resources (offsets 37 to 41),
  // before the compression code, and the same message is expected.
  bytes.resize(40);
  EXPECT_FALSE(kvtest::readBytes(readPSD, bytes, &error));
  EXPECT_EQ(error, "PSD file is truncated; the image data is incomplete");
}

}  // namespace
