// The baker's file blocks beyond what kvtool's scripts can write: older single-set destination
// blocks, more texture sets than a name index can hold, and pass fields of older or other sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "bake/bakeoutputfiles.h"
#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpassnormal.h"
#include "bake/bakerpassuv.h"
#include "bake/bakerpasslight.h"
#include "bake/bakersceneobject.h"
#include "bake/bakersourcesceneobject.h"
#include "core/filenamecomponent.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "imagefile/ddsfile.h"
#include "scene/sceneobject.h"

namespace orvo {
namespace {

// Objects are written to memory, read into another object and compared field by field; layouts
// that need older or odd fields are put together by hand with a WriteBlock. Bytes holds the write
// side, and readInto opens a new read stream over what it collected. The read mode may differ from
// the write mode: scene file bytes read with STREAM_PROPERTIES act as a property paste. The output
// path test alone uses no stream.
struct Bytes {
  MemoryWriteStream stream{4096, 65536};
  // Declared after the stream it points to, so it is built once the stream exists and destroyed
  // before it.
  Serializer serializer{&stream, STREAM_SCENE_FILE};
};

std::string numbered(const char* p_stem, size_t p_index) {
  char text[32];
  // The buffer holds 31 characters and longer names would be cut; the longest stem used here has
  // nine, which leaves room for any index.
  std::snprintf(text, sizeof(text), "%s%zu", p_stem, p_index);
  return text;
}

template <class T>
void readInto(T& r_object, Bytes& p_bytes, uint16_t p_mode = STREAM_SCENE_FILE) {
  MemoryReadStream stream(p_bytes.stream.data(), p_bytes.stream.size());
  Serializer serializer(&stream, p_mode);
  // Nothing is returned, so a failed read shows only in the fields the caller checks afterwards.
  r_object.read(serializer);
}

TEST(BakerDestinationFile, OldSingleSetFormLoadsAsOneSetWithItsMap) {
  Bytes bytes;
  // The object part as any object writes it, then an older destination block.
  SmartReference<BakerSourceSceneObject> base(new BakerSourceSceneObject(nullptr));
  // The qualified call skips virtual dispatch: only the plain object part is written, without the
  // source object's own block, so the handmade destination block can follow directly.
  ASSERT_TRUE(base->SceneObject::write(bytes.serializer));
  Serializer::WriteBlock block("DBakeSO", bytes.serializer);
  block.addFloat("bakeoff", 0.5f);
  block.addBool("offmsk", true);
  block.addBool("dirmsk", false);
  ASSERT_TRUE(block.finish());
  ImageHandle map = makeBakerPaintMap(0x12);
  MemoryWriteStream dds(1 << 20, 1 << 16);
  ASSERT_TRUE(writeDDS(map, dds));
  // The old form keeps its map outside the property block, as a complete DDS file in a data block
  // of its own, so the property block has to be finished first.
  ASSERT_TRUE(Serializer::writeDataBlock(bytes.serializer, "BDSO_om", dds.data(), uint32_t(dds.size())));

  SmartReference<BakerDestinationSceneObject> destination(new BakerDestinationSceneObject(nullptr));
  readInto(*destination, bytes);
  EXPECT_FLOAT_EQ(destination->maxOffset, 0.5f);
  ASSERT_EQ(destination->textureSets.size(), 1u);
  ASSERT_TRUE(destination->textureSets[0].offsetImage);
  ASSERT_TRUE(hasLevels(destination->textureSets[0].offsetImage->image));
  // The map is filled with a single byte value, so any offset will do; byte 100 belongs to texel
  // 50 of the 16-bit map.
  EXPECT_EQ(destination->textureSets[0].offsetImage->image->level(0, 0).data[100], 0x12);
  // Only the offset map was stored, and the missing skew map stays null instead of becoming an
  // empty image.
  EXPECT_FALSE(destination->textureSets[0].skewImage);
}

TEST(BakerDestinationFile, AMapOfAnotherFormatIsConvertedToOneSixteenBitChannel) {
  SmartReference<BakerDestinationSceneObject> destination(new BakerDestinationSceneObject(nullptr));
  destination->textureSets.resize(1);
  destination->textureSets[0].offsetImage = new BakerPaintImageRef();
  ImageDesc desc;
  desc.width = 32;
  desc.height = 16;
  desc.format = cpr::R8;
  ImageHandle eightBit = createImage(desc);
  ASSERT_TRUE(hasLevels(eightBit));
  // Filling by byteSize covers the whole level, including any row padding.
  std::memset(eightBit->level(0, 0).data, 0x40, size_t(eightBit->level(0, 0).byteSize));
  destination->textureSets[0].offsetImage->image = eightBit;
  Bytes bytes;
  ASSERT_TRUE(destination->write(bytes.serializer));

  SmartReference<BakerDestinationSceneObject> back(new BakerDestinationSceneObject(nullptr));
  readInto(*back, bytes);
  ASSERT_EQ(back->textureSets.size(), 1u);
  ASSERT_TRUE(back->textureSets[0].offsetImage);
  const ImageHandle& map = back->textureSets[0].offsetImage->image;
  ASSERT_TRUE(hasLevels(map));
  EXPECT_EQ(map->format(), uint32_t(cpr::R16));
  EXPECT_EQ(map->width(), 32u);
  EXPECT_EQ(map->height(), 16u);
  // Widening keeps the value's share of the full range: 0x40 is 64 of 255, and 64 x 257 = 16448 =
  // 0x4040 of 65535. A plain shift would give 0x4000.
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(map->level(0, 0).data)[7], 0x4040);
}

// Sets past the hundredth are stored under short names, in scene files and undo snapshots alike
// (an undo of any later step lost their painted maps); past the baker's own limit they are cut.
TEST(BakerDestinationFile, SetsPastAHundredKeepTheirMapsUpToTheBakersLimit) {
  for (const uint16_t mode : {STREAM_SCENE_FILE, STREAM_UNDO_SNAPSHOT}) {
    SmartReference<BakerDestinationSceneObject> destination(new BakerDestinationSceneObject(nullptr));
    destination->textureSets.resize(kBakerMaxStoredMapSets + 10);
    for (size_t i = 0; i < destination->textureSets.size(); ++i) destination->textureSets[i].name = numbered("M", i);
    // Indices 99 and 100 lie on either side of the change to short names. Each map has its own
    // byte, so maps that came back on the wrong set would be noticed. Set 1000 is painted but not
    // looked at after loading; the size check covers the cut.
    const std::pair<size_t, uint8_t> painted[] = {{99, 0x34}, {100, 0x56}, {999, 0x78}, {1000, 0x9a}};
    for (const auto& [set, byte] : painted) {
      destination->textureSets[set].skewImage = new BakerPaintImageRef();
      destination->textureSets[set].skewImage->image = makeBakerPaintMap(byte);
    }
    // The streams are made here because Bytes is tied to scene file mode, and this test must write
    // and read in the same mode for both passes.
    MemoryWriteStream stream(4096, 1 << 20);
    Serializer serializer(&stream, mode);
    ASSERT_TRUE(destination->write(serializer));

    SmartReference<BakerDestinationSceneObject> back(new BakerDestinationSceneObject(nullptr));
    MemoryReadStream read(stream.data(), stream.size());
    Serializer reader(&read, mode);
    back->read(reader);
    ASSERT_EQ(back->textureSets.size(), size_t(kBakerMaxStoredMapSets)) << "mode " << mode;
    for (const size_t set : {size_t(99), size_t(100), size_t(999)}) {
      EXPECT_EQ(back->textureSets[set].name, numbered("M", set));
      ASSERT_TRUE(back->textureSets[set].skewImage) << "set " << set << " mode " << mode;
      const uint8_t want = set == 99 ? 0x34 : set == 100 ? 0x56 : 0x78;
      EXPECT_EQ(back->textureSets[set].skewImage->image->level(0, 0).data[0], want) << "set " << set;
    }
  }
}

TEST(BakerDestinationFile, PropertyPasteLeavesSetsAndMapsAlone) {
  SmartReference<BakerDestinationSceneObject> from(new BakerDestinationSceneObject(nullptr));
  from->cageOpacity = 0.9f;
  from->textureSets.resize(3);
  Bytes bytes;
  ASSERT_TRUE(from->write(bytes.serializer));
  SmartReference<BakerDestinationSceneObject> to(new BakerDestinationSceneObject(nullptr));
  to->textureSets.resize(1);
  to->textureSets[0].offsetImage = new BakerPaintImageRef();
  // The bytes hold a full scene file write with three sets; it is the read mode that leaves them
  // out. Three sets against one makes both replacing and appending visible, as 3 or 4.
  readInto(*to, bytes, STREAM_PROPERTIES);
  // This proves that the read took place; without it, a read that did nothing would pass the
  // checks below.
  EXPECT_FLOAT_EQ(to->cageOpacity, 0.9f);
  ASSERT_EQ(to->textureSets.size(), 1u);
  EXPECT_TRUE(to->textureSets[0].offsetImage);
}

TEST(BakerFile, TextureSetsBeyondTheLimitAreCutAndSetsWithoutMaterialKept) {
  SmartReference<BakerSceneObject> baker(new BakerSceneObject(nullptr));
  baker->textureSets.resize(kBakerMaxTextureSets + 5);
  for (size_t i = 0; i < baker->textureSets.size(); ++i) {
    baker->textureSets[i].name = numbered("NotLoaded", i);
    // Widths run one ahead of the index, so set 999 must come back with 1000, and a shifted set
    // would show.
    baker->textureSets[i].width = uint32_t(i + 1);
  }
  baker->textureSets[7].projectId = 77;
  Bytes bytes;
  ASSERT_TRUE(baker->write(bytes.serializer));
  SmartReference<BakerSceneObject> back(new BakerSceneObject(nullptr));
  readInto(*back, bytes);
  ASSERT_EQ(back->textureSets.size(), size_t(kBakerMaxTextureSets));
  EXPECT_EQ(back->textureSets[999].name, "NotLoaded999");
  EXPECT_EQ(back->textureSets[999].width, 1000u);
  EXPECT_EQ(back->textureSets[7].projectId, 77u);
  // No material is given to any set, so a set has to survive on its name, size and project id
  // alone.
  EXPECT_FALSE(back->textureSets[7].material);
}

// Set names come from a model's materials: each set's maps get a file in the output folder
// whose name fits, however the names read (sets coming to one name are refused by the bake).
TEST(BakerFile, EverySetsOutputIsAFileInTheOutputFolder) {
  SmartReference<BakerSceneObject> baker(new BakerSceneObject(nullptr));
  baker->outputPath = "/out/bake.png";
  const std::string longName(300, 'L');
  struct Case {
    std::string set;
    std::string path;
  } cases[] = {
      {"a/b", "/out/bake_a_b_normal.png"},
      {"../up", "/out/bake_.._up_normal.png"},
      {"", "/out/bake_normal.png"},
      {longName, "/out/bake_" + fileNamePart(longName, 120) + "_normal.png"},
  };
  // The set name goes between the output file's stem and the map name, and the extension is kept.
  // Slashes become underscores while dots stay, so "../up" gives ".._up". An empty name drops its
  // underscore too, giving "bake_normal" and not "bake__normal".
  for (const Case& c : cases) EXPECT_EQ(c.path, outputPathForSet(*baker, c.set, "normal")) << c.set;
}

TEST(BakerFile, PropertyPasteKeepsTheTargetsFilesAndOutputPath) {
  SmartReference<BakerSceneObject> from(new BakerSceneObject(nullptr));
  from->master.width = 256;
  from->outputPath = "from.png";
  Bytes bytes;
  ASSERT_TRUE(from->write(bytes.serializer));
  SmartReference<BakerSceneObject> to(new BakerSceneObject(nullptr));
  QuickLoaderEntry entry;
  entry.path = "high.fbx";
  to->quickLoaderFiles.push_back(entry);
  to->autoReload = false;
  readInto(*to, bytes, STREAM_PROPERTIES);
  EXPECT_EQ(to->master.width, 256u);
  // The target's path was never set here, so "bake.psd" is its initial value; "from.png" would
  // mean that the paste had overwritten it.
  EXPECT_EQ(to->outputPath, "bake.psd");
  ASSERT_EQ(to->quickLoaderFiles.size(), 1u);
  EXPECT_EQ(to->quickLoaderFiles[0].path, "high.fbx");
  EXPECT_FALSE(to->autoReload);
}

TEST(BakerPassFile, OlderAndOddlySizedFieldsAreTakenAsStored) {
  Bytes bytes;
  Serializer::WriteBlock block("BakeSO", bytes.serializer);
  // One pair of flips and one dither flag for both normal maps, as older files kept them.
  const bool flips[3] = {true, false, true};
  block.addBools("nflip", flips, 3);
  block.addBool("nditht", false);
  // The newer per-map tag wins for the map that has it.
  block.addBool("nrmobjdt", true);
  // An indirect component stored in four bytes: its first two are taken.
  block.addI32("indlinM", 2);
  ASSERT_TRUE(block.finish());

  BakerPassNormal normal;
  BakerPassVertexColor vertexColor;
  // Set away from the expected 1 beforehand, so the value checked later must come from the read
  // and not from the constructor.
  vertexColor.fillMode = 0;
  BakerPassLightIndirect indirect;
  MemoryReadStream stream(bytes.stream.data(), bytes.stream.size());
  Serializer serializer(&stream);
  // The three passes read from this one block, each picking out its own tags.
  Serializer::ReadBlock read("BakeSO", serializer);
  normal.read(read);
  vertexColor.read(read);
  indirect.read(read);
  for (const BakerPassNormal::MapSettings& s : normal.settings) {
    EXPECT_TRUE(s.flip[0] && !s.flip[1] && s.flip[2]);
  }
  // The shared flag turns dithering off for both maps, then the per-map tag turns it on again for
  // index 1, so the two settings end up different.
  EXPECT_FALSE(normal.settings[0].dither);
  EXPECT_TRUE(normal.settings[1].dither);
  // "Use Alpha" absent from the file means on.
  EXPECT_EQ(vertexColor.fillMode, 1);
  // The value 2 is stored as the bytes 02 00 00 00 in little-endian order, so the first two
  // already give 2.
  EXPECT_EQ(indirect.indirectComponent, 2);
  // Suffixes absent from the file keep their registered values.
  EXPECT_EQ(normal.maps[1].suffix, "normalobj");
}

}  // namespace
}  // namespace orvo
