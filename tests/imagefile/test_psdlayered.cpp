// Layered PSD: the record and channel layout the writer produces, reading layers back by name
// (groups lead to their "Composite"), PSB lengths, and the writer's refusals.
#include <gtest/gtest.h>

#include "containerfixtures.h"
#include "imagefile/psd.h"
#include "imagefile/psdlayered.h"
#include "imagefile/psdprivate.h"
#include "cpr/pixelformat.h"

using namespace orvo;
using kvtest::imageDesc;

namespace {

// An opaque image whose colour bytes all carry p_value (alpha full).
ImageHandle flatImage(uint32_t p_format, uint32_t p_width, uint32_t p_height, uint8_t p_value) {
  ImageHandle image = kvtest::noiseImage(imageDesc(p_format, p_width, p_height), p_value);
  ImageLevel& level = image->level(0, 0);
  const uint32_t bytes = cpr::bitsPerPixel(p_format) / 8;
  // The step is one whole pixel, so i + 3 and i + 6 land on alpha. Two bytes of 255 give 65535 in
  // either byte order. Other formats keep what noiseImage made.
  for (uint64_t i = 0; i < level.byteSize; i += bytes) {
    if (p_format == cpr::BGRA8) level.data[i + 3] = 255;
    if (p_format == cpr::RGBA16) level.data[i + 6] = level.data[i + 7] = 255;
    if (p_format == cpr::RGBA_FLOAT32) {
      // All four floats are replaced, so nothing of the noise remains. Red depends on p_value (7
      // gives 3.5), green changes from pixel to pixel, and red, green and blue can lie outside
      // 0..1, so a clamp on the way through the file would show.
      float* f = reinterpret_cast<float*>(level.data + i);
      f[0] = p_value * 0.5f, f[1] = float(i % 13), f[2] = -1.5f, f[3] = 1.0f;
    }
  }
  return image;
}

// A non-zero p_alpha asks the writer to store the image's alpha as a layer mask. RecordLayout then
// finds a fifth channel, and the layer reads back opaque.
PSDLayerItem layer(const char* p_name, ImageHandle p_image, uint8_t p_alpha = 0) {
  PSDLayerItem item;
  item.name = p_name;
  item.image = std::move(p_image);
  item.alpha = p_alpha;
  return item;
}
// A group item carries no image. Its contents are the items that follow it in the list, up to the
// matching groupEnd(), so each group() needs one.
PSDLayerItem group(const char* p_name, uint16_t p_kind = PSD_LAYER_GROUP_OPEN) {
  PSDLayerItem item;
  item.name = p_name;
  item.kind = p_kind;
  return item;
}
PSDLayerItem groupEnd() { return group("", PSD_LAYER_GROUP_END); }

// Items are listed from the top layer down, while the file holds their records from the bottom up.
// The offsets in the layout tests count on this reversal.
std::vector<uint8_t> writeItems(const std::vector<PSDLayerItem>& p_items, bool p_psb = false,
                                bool p_mergedAlpha = false) {
  MemoryWriteStream stream(1024, 1 << 20);
  // A last argument of 0 makes even a tiny document come out as PSB, which lets
  // LargeDocumentsUseWideLengths work with 130 x 3 pixels. A failed write marks the test failed
  // but does not stop it.
  EXPECT_TRUE(psd_detail::writeLayeredPSDDocument(p_items.data(), uint32_t(p_items.size()), stream, p_mergedAlpha,
                                                  p_psb ? 0 : 0x40000000ull));
  return kvtest::streamBytes(stream);
}

ImageHandle readLayer(const std::vector<uint8_t>& p_bytes, const char* p_name, std::string* r_error = nullptr) {
  return kvtest::readBytes([p_name](Stream& s) { return readPSDLayer(s, p_name); }, p_bytes, r_error);
}

// Colour bytes equal and alpha full.
bool sameOpaqueColour(const ImageHandle& p_read, const ImageHandle& p_source) {
  return kvtest::sameImage(p_read, p_source);
}

// Reads n bytes from offset at as one big-endian number: 00 00 00 28 gives 40. There is no bounds
// check, so at + n must stay within p. The result is unsigned, and signed fields need a cast at
// the call.
uint64_t be(const std::vector<uint8_t>& p, size_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[at + i];
  return v;
}

TEST(LayeredPSD, GroupsLeadToTheirCompositeLayer) {
  ImageHandle composite = flatImage(cpr::BGRA8, 7, 5, 10);
  ImageHandle top = flatImage(cpr::BGRA8, 7, 5, 20);
  std::vector<uint8_t> bytes = writeItems({group("Wood"), layer("Composite", composite), groupEnd(), layer("Top", top)});
  std::string error;
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Wood", &error), composite)) << error;
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Composite"), composite));
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Top"), top));
  // A missing name gives an empty handle just as a damaged file does. Only the error text tells
  // them apart, so it must stay empty here.
  EXPECT_FALSE(readLayer(bytes, "Missing", &error));
  EXPECT_EQ(error, "") << "a name no layer has is not an error";
  // The merged image is the first item's image.
  EXPECT_TRUE(sameOpaqueColour(kvtest::readBytes(readPSD, bytes), composite));
}

TEST(LayeredPSD, NestedGroupsAndRepeatedNames) {
  ImageHandle a = flatImage(cpr::BGRA8, 4, 4, 1), b = flatImage(cpr::BGRA8, 4, 4, 2),
              c = flatImage(cpr::BGRA8, 4, 4, 3), d = flatImage(cpr::BGRA8, 4, 4, 4);
  // Outer: [Inner: [Composite c], Composite a, Base d]; two layers named "Base" (b above d).
  std::vector<uint8_t> bytes = writeItems({layer("Base", b), group("Outer", PSD_LAYER_GROUP_CLOSED), group("Inner"),
                                           layer("Composite", c), groupEnd(), layer("Composite", a), layer("Base", d),
                                           groupEnd()});
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Inner"), c));
  // Inner's Composite c comes before Outer's own Composite a in the list, so a search that took
  // the first Composite after the group header would return c.
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Outer"), a)) << "each group takes the Composite directly inside it";
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Base"), b)) << "the upper of two layers of one name";
}

// A baker's document: maps at the top level, each material map a group (inside "Material") of
// one layer per material and its Composite. Materials may bear the names of maps: whichever
// layer lies above, the name still finds the map.
TEST(LayeredPSD, NamesNearestTheTopLevelWin) {
  ImageHandle albedo = flatImage(cpr::BGRA8, 4, 4, 1), emissive = flatImage(cpr::BGRA8, 4, 4, 2),
              piece = flatImage(cpr::BGRA8, 4, 4, 3), roughness = flatImage(cpr::BGRA8, 4, 4, 4);
  // With both orders tried, neither "first match from the top" nor "first match from the bottom"
  // can pass by luck.
  for (bool groupsOnTop : {true, false}) {
    SCOPED_TRACE(groupsOnTop ? "groups above the maps" : "groups below the maps");
    std::vector<PSDLayerItem> groups = {group("Material", PSD_LAYER_GROUP_CLOSED), group("Albedo"),
                                        layer("Emissive", piece), layer("Roughness", piece), layer("Composite", albedo),
                                        groupEnd(), group("Emissive"), layer("Composite", emissive), groupEnd(),
                                        groupEnd()};
    std::vector<PSDLayerItem> maps = {layer("Roughness", roughness)};
    std::vector<PSDLayerItem> items = groupsOnTop ? groups : maps;
    // Both arms name vectors of the same type, so the conditional yields the vector itself and not
    // a copy. That keeps begin() and end() on one container.
    items.insert(items.end(), (groupsOnTop ? maps : groups).begin(), (groupsOnTop ? maps : groups).end());
    std::vector<uint8_t> bytes = writeItems(items);
    // The layer "Emissive" (piece) sits two groups deep, in Material and Albedo. The group
    // "Emissive" sits one deep, so it wins although the layer is listed above it.
    EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Emissive"), emissive));
    EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Roughness"), roughness));
    EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Albedo"), albedo));
  }
}

TEST(LayeredPSD, RecordLayout) {
  ImageHandle image = flatImage(cpr::BGRA8, 3, 2, 5);
  std::vector<uint8_t> bytes = writeItems({group("G"), layer("", image, 1), groupEnd()});
  // Header, colour-mode length 0, resources length 0, layer-and-mask length, layer-info
  // length, layer count.
  size_t at = 26 + 4 + 4;
  const uint64_t layerAndMask = be(bytes, at, 4);
  // The merged image is a 2-byte compression code and raw planes: 3 x 2 pixels in three colour
  // channels make 18 bytes, 20 in all. No alpha plane is there because p_mergedAlpha is false.
  EXPECT_EQ(at + 4 + layerAndMask, bytes.size() - (2 + 4 * 6 * 3 / 4 * 1)) << "merged image follows the section";
  const uint64_t layerInfo = be(bytes, at + 4, 4);
  EXPECT_EQ(layerInfo % 2, 0u) << "layer information has an even length";
  // The section holds the 4-byte length of the layer information, the information itself and a
  // closing 4-byte field.
  EXPECT_EQ(layerAndMask, 4 + layerInfo + 4);
  at += 8;
  // The count is signed in PSD, where a negative value marks alpha in the merged image. Read
  // unsigned, -3 would show here as 65533.
  EXPECT_EQ(be(bytes, at, 2), 3u);
  at += 2;
  // First record: the end marker (layers are stored bottom first).
  EXPECT_EQ(be(bytes, at, 16), 0u) << "group items have an empty rectangle";
  EXPECT_EQ(be(bytes, at + 16, 2), 4u);
  // Each channel entry is 6 bytes, a 2-byte id and a 4-byte length. A length of 2 leaves room for
  // the compression code and no pixels.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(be(bytes, at + 18 + c * 6 + 2, 4), 2u) << "a group channel holds its code";
  // 16 bytes of rectangle, 2 of channel count and 4 x 6 of channel entries come before the blend
  // signature.
  size_t blend = at + 18 + 24;
  EXPECT_EQ(std::string(bytes.begin() + blend, bytes.begin() + blend + 8), "8BIMnorm");
  EXPECT_EQ(bytes[blend + 8], 255);
  EXPECT_EQ(bytes[blend + 10], 24) << "group flags";
  const uint64_t extra = be(bytes, blend + 12, 4);
  size_t x = blend + 16;
  EXPECT_EQ(be(bytes, x, 4), 0u) << "no mask";
  // 40 bytes of blending ranges are 8 for the composite and 8 for each of four channels.
  EXPECT_EQ(be(bytes, x + 4, 4), 40u);
  EXPECT_EQ(be(bytes, x + 8, 4), 0x0000FFFFu);
  // Skips the mask length (4), the ranges length (4) and the 40 bytes of ranges.
  x += 48;
  EXPECT_EQ(bytes[x], 14);
  EXPECT_EQ(std::string(bytes.begin() + x + 1, bytes.begin() + x + 15), "</Layer Group>");
  // The length byte and 14 characters make 15 bytes, padded to a multiple of 4.
  x += 16;
  EXPECT_EQ(std::string(bytes.begin() + x, bytes.begin() + x + 8), "8BIMlsct");
  // The end marker's divider block holds just its 4-byte kind. A group header's block is 12 bytes
  // long, since a blend signature and mode follow the kind.
  EXPECT_EQ(be(bytes, x + 8, 4), 4u);
  EXPECT_EQ(be(bytes, x + 12, 4), 3u);
  EXPECT_EQ(x + 16, blend + 16 + extra) << "extra data length covers the rest of the record";

  // Second record: the pixel layer with the alpha switch.
  at = x + 16;
  EXPECT_EQ(be(bytes, at + 8, 4), 2u);
  EXPECT_EQ(be(bytes, at + 12, 4), 3u);
  EXPECT_EQ(be(bytes, at + 16, 2), 5u);
  const int64_t ids[5] = {0, 1, 2, -1, -2};
  // Colour planes are raw: 6 bytes and the 2-byte code. The image's own alpha goes to channel -2,
  // the mask, while channel -1, transparency, is a solid plane whose size comes from
  // psdSolidChannelSize.
  const uint64_t lengths[5] = {3 * 2 + 2, 8, 8, psdSolidChannelSize(3, 2, 8, false), 8};
  for (int c = 0; c < 5; ++c) {
    // be() returns 65535 for the transparency id, and the cast turns it back into -1.
    EXPECT_EQ(int16_t(be(bytes, at + 18 + c * 6, 2)), ids[c]);
    EXPECT_EQ(be(bytes, at + 18 + c * 6 + 2, 4), lengths[c]);
  }
  // Five channel entries take 30 bytes, and 16 more run from the blend signature through the extra
  // data length.
  x = at + 18 + 30 + 16;
  EXPECT_EQ(be(bytes, x, 4), 20u) << "mask record";
  // After the 4-byte length come the mask's top and left, so bottom is at 12 and right at 16. The
  // mask covers the full 3 x 2 image.
  EXPECT_EQ(be(bytes, x + 12, 4), 2u);
  EXPECT_EQ(be(bytes, x + 16, 4), 3u);
  // The mask takes 4 + 20 bytes and the ranges 4 + 40. The ranges do not grow with the fifth
  // channel.
  x += 24 + 44;
  EXPECT_EQ(bytes[x], 5);
  EXPECT_EQ(std::string(bytes.begin() + x + 1, bytes.begin() + x + 6), "Image") << "an unnamed pixel layer";

  // The group header: divider of its kind with the pass-through blend.
  PSDLayerItem closed = group("", PSD_LAYER_GROUP_CLOSED);
  bytes = writeItems({closed, layer("L", image), groupEnd()});
  const std::string text(bytes.begin(), bytes.end());
  // The length byte in the search text keeps it from matching the "Group" inside the end marker's
  // "</Layer Group>". The name takes 6 bytes padded to 8, hence name + 8 below.
  const size_t name = text.find("\x05Group");
  ASSERT_NE(name, std::string::npos) << "an unnamed group header";
  EXPECT_EQ(text.substr(name + 8, 8), "8BIMlsct");
  EXPECT_EQ(be(bytes, name + 16, 4), 12u);
  EXPECT_EQ(be(bytes, name + 20, 4), 2u);
  EXPECT_EQ(text.substr(name + 24, 8), "8BIMpass");
}

// Names beyond ASCII and longer than a Pascal string: the legacy name is ASCII ("?" for each
// other character, cut at 255 bytes) and a Unicode name block carries the whole name, which the
// reader prefers. ASCII names keep the plain layout; documents whose legacy names hold UTF-8
// (no Unicode block) are still read by those names.
TEST(LayeredPSD, UnicodeNamesKeepTheirText) {
  ImageHandle a = flatImage(cpr::BGRA8, 5, 3, 1), b = flatImage(cpr::BGRA8, 5, 3, 2),
              c = flatImage(cpr::BGRA8, 5, 3, 3), d = flatImage(cpr::BGRA8, 5, 3, 4);
  // The literal is split after \x89 because a hex escape takes every hex digit that follows, and
  // the "c" of "corce" is one.
  const std::string bark = "\xC3\x89" "corce\xE6\x97\xA5";  // "Écorce日", seven UTF-16 units
  const std::string wood = "Bois \xC3\xBC";              // "Bois ü"
  const std::string longName(300, 'x');
  std::vector<uint8_t> bytes = writeItems({group(wood.c_str()), layer("Composite", a), groupEnd(),
                                           layer(bark.c_str(), b), layer(longName.c_str(), c), layer("Plain", d)});
  std::string error;
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, bark.c_str(), &error), b)) << error;
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, wood.c_str()), a)) << "a group found by its Unicode name";
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, longName.c_str()), c)) << "a name over 255 bytes, whole";
  EXPECT_FALSE(readLayer(bytes, std::string(255, 'x').c_str())) << "the cut legacy name is not the layer's name";
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Plain"), d));

  const std::string text(bytes.begin(), bytes.end());
  const size_t pascal = text.find("\x07?corce?");
  ASSERT_NE(pascal, std::string::npos) << "one ASCII \"?\" per character beyond ASCII";
  // The search starts at this layer's legacy name because the long-named layer lies below it, so
  // that layer's Unicode block comes earlier in the file.
  const size_t block = text.find("8BIMluni", pascal);
  ASSERT_NE(block, std::string::npos);
  // 4 bytes of count and 7 x 2 of text make 18, padded to 20.
  EXPECT_EQ(be(bytes, block + 8, 4), 20u) << "count and seven units, padded to a multiple of 4";
  EXPECT_EQ(be(bytes, block + 12, 4), 7u);
  EXPECT_EQ(be(bytes, block + 16, 2), 0xC9u);
  // The seventh unit starts at 16 + 6 x 2 = 28.
  EXPECT_EQ(be(bytes, block + 28, 2), 0x65E5u);
  EXPECT_NE(text.find(std::string("\xFF") + std::string(255, 'x')), std::string::npos) << "legacy name cut at 255";
  size_t blocks = 0;
  for (size_t at = text.find("8BIMluni"); at != std::string::npos; at = text.find("8BIMluni", at + 1)) ++blocks;
  // The three are the accented group, the accented layer and the 300-character name. "Composite",
  // "Plain" and the end marker add none.
  EXPECT_EQ(blocks, 3u) << "no Unicode block where the legacy name is the whole name";

  // A document of the earlier form: the UTF-8 name in the legacy field, no Unicode block.
  std::vector<uint8_t> legacy = writeItems({layer("XXcorce", b), layer("Plain", d)});
  const std::string legacyText(legacy.begin(), legacy.end());
  const size_t at = legacyText.find("\x07XXcorce");
  ASSERT_NE(at, std::string::npos);
  // "XX" holds the place of the two UTF-8 bytes, so the patch changes no length field and the name
  // still counts 7 bytes.
  legacy[at + 1] = 0xC3, legacy[at + 2] = 0x89;
  EXPECT_TRUE(sameOpaqueColour(readLayer(legacy, "\xC3\x89" "corce"), b));
}

TEST(LayeredPSD, MaskLayersAndDepthsReadBack) {
  for (uint32_t format : {cpr::BGRA8, cpr::RGBA16, cpr::RGBA_FLOAT32}) {
    SCOPED_TRACE(cpr::pixelFormatName(format));
    ImageHandle masked = kvtest::noiseImage(imageDesc(format, 9, 6), 4);
    if (format == cpr::RGBA_FLOAT32) masked = flatImage(format, 9, 6, 9);
    ImageHandle below = flatImage(format, 9, 6, 7);
    std::vector<uint8_t> bytes = writeItems({layer("Masked", masked, 1), layer("Below", below)});
    std::string error;
    EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "Below", &error), below)) << "layers after a mask layer: " << error;
    ImageHandle read = readLayer(bytes, "Masked");
    ASSERT_TRUE(hasLevels(read));
    // Colour as written; the alpha went to the mask, the layer reads back opaque.
    const uint32_t pixelBytes = cpr::bitsPerPixel(format) / 8, alphaBytes = pixelBytes / 4;
    // Only the colour part of each pixel is compared: 3 of 4 bytes, 6 of 8, or 12 of 16. The
    // source alpha may vary, so whole pixels need not match.
    for (int i = 0; i < 9 * 6; ++i) {
      const uint8_t* s = masked->level(0, 0).data + i * pixelBytes;
      const uint8_t* r = read->level(0, 0).data + i * pixelBytes;
      ASSERT_EQ(std::memcmp(s, r, pixelBytes - alphaBytes), 0) << "pixel " << i;
    }
  }
}

TEST(LayeredPSD, LargeDocumentsUseWideLengths) {
  ImageHandle a = flatImage(cpr::BGRA8, 130, 3, 1), b = flatImage(cpr::BGRA8, 130, 3, 2);
  std::vector<uint8_t> bytes = writeItems({group("G"), layer("Composite", a), groupEnd(), layer("B", b)}, true);
  EXPECT_EQ(be(bytes, 4, 2), 2u) << "PSB";
  // Both lengths are 8 bytes wide in a PSB, which moves the layer count from offset 42 to 50. The
  // closing field of the section stays 4 bytes.
  const uint64_t layerAndMask = be(bytes, 34, 8), layerInfo = be(bytes, 42, 8);
  EXPECT_EQ(layerAndMask, 8 + layerInfo + 4);
  EXPECT_EQ(be(bytes, 50, 2), 4u);
  EXPECT_EQ(be(bytes, 52 + 16 + 2 + 2, 8), 130u * 3 + 2) << "channel lengths are 8 bytes (bottom layer B first)";
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "G"), a));
  EXPECT_TRUE(sameOpaqueColour(readLayer(bytes, "B"), b));
  EXPECT_TRUE(sameOpaqueColour(kvtest::readBytes(readPSD, bytes), a));
}

TEST(LayeredPSD, WriterRefusals) {
  MemoryWriteStream stream(64, 1024);
  ImageHandle a = flatImage(cpr::BGRA8, 4, 4, 1);
  // The lists are, in order: no items, unequal heights, mixed formats, a layer with no image, a
  // group with no pixel layer, and two pixel formats the writer does not take.
  const std::vector<std::vector<PSDLayerItem>> refused = {
      {},
      {layer("A", a), layer("B", flatImage(cpr::BGRA8, 4, 5, 1))},
      {layer("A", a), layer("B", flatImage(cpr::RGBA16, 4, 4, 1))},
      {layer("A", a), layer("Empty", ImageHandle())},
      {group("G"), groupEnd()},
      {layer("Grey", createImage(imageDesc(cpr::R8, 4, 4)))},
      {layer("Half", createImage(imageDesc(cpr::RGBA_FLOAT16, 4, 4)))},
  };
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_FALSE(writeLayeredPSD(refused[i].data(), uint32_t(refused[i].size()), stream, false)) << "list " << i;
  // One stream serves every list, so a size of 0 shows that each refusal came before the first
  // byte was written.
  EXPECT_EQ(stream.size(), 0);
}

TEST(LayeredPSD, ReaderRefusals) {
  ImageHandle a = flatImage(cpr::BGRA8, 4, 4, 1);
  std::vector<uint8_t> bytes = writeItems({layer("A", a), layer("B", a)});
  std::string error;
  std::vector<uint8_t> broken = bytes;
  broken[1] = 'X';
  EXPECT_FALSE(readLayer(broken, "A", &error));
  EXPECT_EQ(error, "PSD file does not appear to be valid, header signature doesn't match");
  broken = bytes;
  // The channel count is a 2-byte field at offset 12, so byte 13 is its low half. Byte 25 is
  // likewise the low half of the colour mode.
  broken[13] = 2;
  EXPECT_FALSE(readLayer(broken, "A", &error));
  EXPECT_EQ(error,
            "this PSD image has 2 channels, and this program only supports 1, 3, or 4 channel images in RGB or "
            "grayscale.");
  broken = bytes;
  broken[25] = 4;  // CMYK
  EXPECT_FALSE(readLayer(broken, "A", &error));
  EXPECT_EQ(error, "this PSD image uses colour mode 4, and this program only supports RGB and grayscale images.");
  broken = bytes;
  broken.resize(120);
  EXPECT_FALSE(readLayer(broken, "A", &error));
  EXPECT_EQ(error, "PSD file is truncated; the image data is incomplete");
  // A layer whose rectangle does not cover the document (top moved down by one row).
  broken = bytes;
  // Offset 47 is the low byte of the first record's top edge. Records run bottom first, so that
  // layer is "B", which now spans rows 1 to 4 of a document 4 rows high.
  broken[26 + 4 + 4 + 8 + 2 + 3] = 1;
  EXPECT_FALSE(readLayer(broken, "B", &error));
  EXPECT_EQ(error, "PSD layer \"B\" does not cover the whole document; only full-size layers can be read");
}

}  // namespace
