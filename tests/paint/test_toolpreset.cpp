// Tool presets without a GPU: the options record, sections dropped by options, library saves
// and the thumbnail's stroke path.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "material/materialsurface.h"
#include "paint/brushparam.h"
#include "paint/brushsettings.h"
#include "paint/toolpreset.h"

namespace orvo {
namespace {

// Collects member names in document order, so comparing the result checks the order of the
// sections as well as their presence.
std::vector<std::string> presetKeys(const JSONNode& p_node) {
  std::vector<std::string> keys;
  for (JSONNode member = p_node.firstChild(); member.isValid(); member = member.next()) keys.push_back(member.name());
  return keys;
}

TEST(ToolPreset, OptionsSelectTheSections) {
  const JSONNode options = buildToolPresetOptions();
  EXPECT_EQ(presetKeys(options), (std::vector<std::string>{"Material", "Brush", "Active Maps"}));
  MaterialSurface surface;
  BrushSettings brush;
  struct Case {
    const char* options;
    std::vector<std::string> keys;
  };
  // The expected keys follow the builder's own order, with Material last even where the options
  // name it first. A section stays while one of its parts is on, as with Material Projection
  // alone, and goes when its parts are all false, as with Brush in the second case.
  const Case cases[] = {
      {R"({"Material": {"Material Projection": true, "Material Properties": true},
           "Brush": {"Brush Tip": true, "Brush Projection": true}, "Active Maps": true})",
       {"Brush", "Active Maps", "Material"}},
      {R"({"Material": {"Material Projection": true}, "Brush": {"Brush Tip": false, "Brush Projection": false},
           "Active Maps": true})",
       {"Active Maps", "Material"}},
      // "Active Maps" counts only when exactly true.
      {R"({"Material": false, "Brush": {"Brush Tip": true}, "Active Maps": 1})", {"Brush"}},
  };
  for (const Case& c : cases) {
    // cJSON_Parse returns null on a syntax error, so the root is checked before a node is made
    // from it.
    SmartReference<JSONRef> document(new JSONRef(cJSON_Parse(c.options)));
    ASSERT_NE(document->root, nullptr) << c.options;
    const JSONNode parsed(document, document->root);
    const JSONNode preset = buildToolPresetJSON(parsed, surface, brush, 0x4u);
    EXPECT_EQ(presetKeys(preset), c.keys) << c.options;
    const JSONNode maps = preset.get("Active Maps");
    if (maps.isValid()) {
      // The mask has one bit set, yet 24 entries are written: maps that are off are listed too.
      // Albedo comes first and is on with mask 0x4, so an entry's place in the list is not its bit
      // number.
      EXPECT_EQ(maps.childCount(), 24);
      EXPECT_EQ(maps.firstChild().name(), "Albedo");
      bool albedo = false;
      EXPECT_TRUE(maps.getBool("Albedo", albedo) && albedo);
    }
  }
}

TEST(ToolPreset, LibraryReferencesAreCutBeforeContents) {
  // The cut keeps the preset's folder and its trailing slash. A reference without a contents
  // folder comes back unchanged, as the next check shows.
  EXPECT_EQ(cutLibraryReference("%RUDIDIDUVEV%/Brushes/Dots/contents/tip.png"), "%RUDIDIDUVEV%/Brushes/Dots/");
  EXPECT_EQ(cutLibraryReference("%RUDIDIDUVEV%/x.png"), "%RUDIDIDUVEV%/x.png");
  EXPECT_EQ(presetPreviewName("Rock", 256), "Rock.preview256.png");
  // A name that fills a file name of its own still gives previews that can be written.
  std::string longName;
  // Sixty two-byte UTF-8 characters make 120 bytes, and the 128 that follow bring the name to 248.
  // The suffixes add 15 or 16 bytes, which would pass the 255-byte limit, so the name has to be
  // shortened.
  for (int k = 0; k < 60; ++k) longName += "\xc3\xa9";
  longName += std::string(128, 'x');
  for (int size : {256, 1024}) {
    const std::string preview = presetPreviewName(longName, size);
    EXPECT_LE(preview.size(), 255u) << size;
    EXPECT_EQ(preview.compare(0, 120, longName, 0, 120), 0) << size;
  }
  const std::string large = presetPreviewName(longName, 1024), small = presetPreviewName(longName, 256);
  // The suffixes .preview1024.png and .preview256.png are 16 and 15 bytes long. With them removed
  // the stems must be equal, so both sizes are shortened to the same length although the smaller
  // one has a byte to spare.
  EXPECT_EQ(large.substr(0, large.size() - 16), small.substr(0, small.size() - 15));
  // 239 + 16 = 255, the longest name that still fits.
  EXPECT_EQ(presetPreviewName(std::string(239, 'a'), 1024).size(), 255u);
}

TEST(ToolPreset, StrokeRunsAcrossTheSquareForThePreviewSize) {
  BrushSettings brush;
  brush.tip.param(BRUSH_SIZE).value = 40.0f;
  EXPECT_FLOAT_EQ(toolThumbnailPreviewSize(brush), 300.0f);
  const std::vector<ToolThumbnailSample> stroke = toolThumbnailStroke(300.0f);
  // 22 samples span x 0.2 to 0.83, an average step of 0.63 / 21 = 0.03, while y crosses the middle
  // of the square. At preview size 0 the stroke starts further left, at 0.05.
  ASSERT_EQ(stroke.size(), 22u);
  EXPECT_NEAR(stroke.front().x, 0.2f, 1e-6);
  EXPECT_NEAR(stroke.back().x, 0.83f, 1e-6);
  EXPECT_NEAR(stroke.back().u, 1.05f, 1e-6);
  EXPECT_LT(stroke.front().y, 0.5f);
  EXPECT_GT(stroke.back().y, 0.5f);
  EXPECT_NEAR(toolThumbnailStroke(0.0f).front().x, 0.05f, 1e-6);
}

TEST(ToolPreset, LibrarySaveWritesNoPreviewsAndNoReferencesFile) {
  EXPECT_FALSE(savePresetFromTool(nullptr, true));
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/kv_toolpreset_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const char* previous = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer returned by getenv.
  const std::string saved = previous ? previous : "";
  setenv("XDG_DATA_HOME", pattern, 1);
  std::string first, second;
  MaterialSurface surface;
  BrushSettings brush;
  EXPECT_TRUE(saveToolPreset(surface, brush, 0xFFFFFFu, true, &first));
  // Same tool and same arguments as the first save: the second must find a free path, and the loop
  // below checks that the first file is still there.
  EXPECT_TRUE(saveToolPreset(surface, brush, 0xFFFFFFu, true, &second));
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    EXPECT_FALSE(std::filesystem::exists(folder / "refs.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Brush.preview256.png"));
    EXPECT_TRUE(loadToolPresetFile(path).isValid());
  }
  // A variable that was not set is removed again, since an empty value is a different state for
  // later tests.
  if (previous)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(pattern);
}

TEST(ToolPreset, AFileNameOfOnlyTheExtensionIsRefusedWithAMessage) {
  std::vector<std::string> refs;
  // Clears earlier messages, so the text found below comes from this call.
  clearLastLogError();
  EXPECT_FALSE(savePresetWithOptions(buildToolPresetOptions(), MaterialSurface(), BrushSettings(), 0x4u, "/tmp", "",
                                     "", true, false, refs));
  const char* error = getLastLogError();
  EXPECT_TRUE(error && std::string(error).find("its file name is empty") != std::string::npos)
      << (error ? error : "no error logged");
}

}  // namespace
}  // namespace orvo
