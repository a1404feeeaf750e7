// Export presets: packing tables, the stored blocks (round trip, a project stream, hostile
// fields), new map suffixes and the export-size rescale of a project size change.
#include <gtest/gtest.h>

#include <functional>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "layers/exportpreset.h"
#include "layers/layerproject.h"

using namespace orvo;

namespace {

// Runs p_write against a serializer over a memory stream and copies what was written into a
// vector, so the bytes outlive the stream, which is local. Tests pass either a whole object's
// write or hand-built blocks, and feed the result to a reading serializer.
std::vector<char> bytesOf(const std::function<void(Serializer&)>& p_write) {
  MemoryWriteStream out(4096, 65536);
  Serializer serializer(&out, 0);
  p_write(serializer);
  return std::vector<char>(out.data(), out.data() + out.size());
}

// The counterpart of bytesOf: starts from a default-constructed preset, so a field the bytes lack
// shows its default afterwards. The result of read is not checked here; callers judge a damaged
// input by the fields and maps that come back.
ExportPreset readPreset(const std::vector<char>& p_bytes) {
  MemoryReadStream in(p_bytes.data(), int64_t(p_bytes.size()));
  Serializer serializer(&in, 0);
  ExportPreset preset;
  preset.read(serializer);
  return preset;
}

// Writes the preset's own block with just a name and the claimed map count, and no maps. The
// caller appends the map blocks itself, which lets the count and the blocks that follow disagree.
void presetHeader(Serializer& r_serializer, int32_t p_count) {
  Serializer::WriteBlock block("ExPreset", r_serializer);
  block.addString("name", "P");
  block.addI32("count", p_count);
  block.finish();
}

}  // namespace

TEST(OutputMaps, PackingTableNamesAndSources) {
  // sources[j] is the component that feeds output channel j, with -1 for none. For type 1, outputs
  // 0 to 2 read component 0 and output 3 reads component 1, hence two components. In each row the
  // component count is the largest source plus one. Types 6 and -1 lie just outside the valid
  // range on either side.
  struct Case {
    int32_t type;
    const char* name;
    size_t components;
    int sources[4];
  } cases[] = {
      {0, "RGB", 1, {0, 0, 0, -1}},       {1, "RGB+A", 2, {0, 0, 0, 1}},   {2, "RGBA", 1, {0, 0, 0, 0}},
      {3, "R+G+B", 3, {0, 1, 2, -1}},     {4, "R+G+B+A", 4, {0, 1, 2, 3}}, {5, "Grayscale", 1, {0, 0, 0, -1}},
      {6, "Invalid Asset Enum", 0, {-1, -1, -1, -1}}, {-1, "Invalid Asset Enum", 0, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    OutputMapDef map;
    map.type = c.type;
    EXPECT_STREQ(outputMapTypeName(c.type), c.name);
    EXPECT_EQ(outputMapComponentNames(c.type).size(), c.components) << c.name;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(OutputMapDef::componentChannel(map, j), c.sources[j]) << c.name << " " << j;
  }
}

TEST(OutputMaps, NewSuffixTakesTheLargestNumber) {
  // The result is one more than the largest number found after "_newmap", wherever that text
  // stands in the suffix. "x_newmap3b" gives 3 and "_newmap-5" does not raise it, so the answer is
  // 4. A bare "_newmap" counts as no number. Digits too large for an int32 end at 2147483647,
  // without wrapping to a negative number.
  struct Case {
    std::vector<std::string> suffixes;
    const char* want;
  } cases[] = {
      {{}, "_newmap1"},
      {{"_albedo", "_newmap1", "_newmap7"}, "_newmap8"},
      {{"_newmap"}, "_newmap1"},
      {{"x_newmap3b", "_newmap-5"}, "_newmap4"},
      {{"_newmap99999999999999999999"}, "_newmap2147483647"},
  };
  for (const Case& c : cases) {
    ExportPreset preset;
    for (const std::string& s : c.suffixes) {
      OutputMapDef map;
      map.suffix = s;
      preset.maps.push_back(map);
    }
    EXPECT_EQ(preset.newMapSuffix(), c.want);
  }
}

TEST(OutputMaps, PresetRoundTripAndHostileBlocks) {
  ExportPreset preset = ExportPreset::makeDefault();
  preset.name = "Game";
  preset.outputWidth = 512;
  preset.maps[1].format = "PNG";
  const ExportPreset back = readPreset(bytesOf([&](Serializer& s) { EXPECT_TRUE(preset.write(s)); }));
  EXPECT_EQ(back.name, "Game");
  EXPECT_EQ(back.outputWidth, 512);
  // The height was not set above, so this is makeDefault's value carried through the round trip.
  EXPECT_EQ(back.outputHeight, 4096);
  ASSERT_EQ(back.maps.size(), 3u);
  EXPECT_EQ(back.maps[1].format, "png");  // lower-cased on reading
  EXPECT_TRUE(back.maps[1].bitrate16);
  EXPECT_EQ(back.maps[2].type, OUTPUT_MAP_R_G_B);
  EXPECT_EQ(back.maps[2].channels[0], 7);
  EXPECT_EQ(back.maps[2].channels[3], -1);

  // A count far beyond the blocks present reads the blocks there and stops.
  const ExportPreset huge = readPreset(bytesOf([](Serializer& s) {
    presetHeader(s, 1000000000);
    OutputMapDef().write(s);
  }));
  EXPECT_TRUE(huge.maps.empty());
  const ExportPreset few = readPreset(bytesOf([](Serializer& s) {
    // The header claims three maps but one block follows; the distinct suffix shows that the map
    // kept is the one written.
    presetHeader(s, 3);
    OutputMapDef map;
    map.suffix = "_only";
    map.write(s);
  }));
  ASSERT_EQ(few.maps.size(), 1u);
  EXPECT_EQ(few.maps[0].suffix, "_only");

  // Wrong field sizes: the first byte of "type" and the bytes of "channels" present are kept.
  const ExportPreset odd = readPreset(bytesOf([](Serializer& s) {
    presetHeader(s, 1);
    Serializer::WriteBlock block("ExpAsset", s);
    // Stored low byte first, this is 04 01, so keeping the first byte gives type 4, where the full
    // value would be 260.
    const uint16_t type = 0x0104;
    block.addBytes("type", &type, 2);
    // Eight bytes fill the first two channel entries; the other entries keep their default of -1.
    const int32_t two[2] = {5, 6};
    block.addBytes("channels", two, 8);
    block.finish();
  }));
  ASSERT_EQ(odd.maps.size(), 1u);
  EXPECT_EQ(odd.maps[0].type, 4);
  EXPECT_EQ(odd.maps[0].format, "tga");
  EXPECT_EQ(odd.maps[0].channels[0], 5);
  EXPECT_EQ(odd.maps[0].channels[1], 6);
  EXPECT_EQ(odd.maps[0].channels[2], -1);

  // A packing type past Grayscale is read as RGB, keeping the map's channels.
  for (const uint8_t stored : {uint8_t(5), uint8_t(6), uint8_t(255)}) {
    SCOPED_TRACE(int(stored));
    const ExportPreset typed = readPreset(bytesOf([&](Serializer& s) {
      presetHeader(s, 1);
      Serializer::WriteBlock block("ExpAsset", s);
      block.addBytes("type", &stored, 1);
      const int32_t channels[4] = {2, -1, -1, -1};
      block.addBytes("channels", channels, sizeof(channels));
      block.finish();
    }));
    ASSERT_EQ(typed.maps.size(), 1u);
    EXPECT_EQ(typed.maps[0].type, stored == 5 ? OUTPUT_MAP_GRAYSCALE : OUTPUT_MAP_RGB);
    EXPECT_EQ(typed.maps[0].componentSource(0), 2);
  }
}

TEST(OutputMaps, ProjectStoresPresetAndRescalesExportSize) {
  SmartReference<LayerProject> project(new LayerProject());
  EXPECT_EQ(project->exportPreset.maps.size(), 3u);
  // A copy that is edited and passed in again for each resize below, so every call starts from the
  // sizes of the one before.
  ProjectMapOptions options = project->mapOptions;
  options.projectWidth = 2048;
  options.projectHeight = 2048;
  project->setMapOptions(options);
  EXPECT_EQ(project->exportPreset.outputWidth, 2048);
  EXPECT_EQ(project->exportPreset.outputHeight, 2048);
  EXPECT_EQ(project->mapOptions.paddingSize, 8);

  // The export size follows the project's but stays one the export can write: at the largest it
  // does not double past it, and a small one does not round down to nothing.
  project->exportPreset.outputWidth = 16384;
  project->exportPreset.outputHeight = 8;
  options.projectWidth = 4096;
  options.projectHeight = 64;
  // Each side scales by its own ratio of new to old project size. Width would be 16384 * 4096 /
  // 2048 = 32768 and is held at 16384; height would be 8 * 64 / 2048 = 0.25 and is raised to 1.
  project->setMapOptions(options);
  EXPECT_EQ(project->exportPreset.outputWidth, 16384);
  EXPECT_EQ(project->exportPreset.outputHeight, 1);
  options.projectWidth = 2048;
  options.projectHeight = 2048;
  // Scaling starts from the limited values, so going back does not restore the earlier size: 16384
  // * 2048 / 4096 = 8192, and 1 * 2048 / 64 = 32 where the height was 8.
  project->setMapOptions(options);
  EXPECT_EQ(project->exportPreset.outputWidth, 8192);
  EXPECT_EQ(project->exportPreset.outputHeight, 32);
  project->exportPreset.outputWidth = 2048;
  project->exportPreset.outputHeight = 2048;

  project->exportPreset.name = "Stored";
  // Leaves two maps, so the count read back differs from the three a new project starts with and
  // must come from the stored preset.
  project->exportPreset.maps.pop_back();
  const std::vector<char> bytes = bytesOf([&](Serializer& s) { EXPECT_TRUE(project->write(s)); });
  SmartReference<LayerProject> back(new LayerProject());
  MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
  Serializer serializer(&in, 0);
  back->read(serializer);
  back->restoreStasis();
  EXPECT_EQ(back->exportPreset.name, "Stored");
  EXPECT_EQ(back->exportPreset.outputWidth, 2048);
  EXPECT_EQ(back->exportPreset.maps.size(), 2u);
  EXPECT_FALSE(back->exportOutputMap(5));
}
