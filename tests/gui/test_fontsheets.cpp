// Font sheet choice and sharing through kvtool gui font, on copies of a sheet in a temporary
// folder: the 2x files only when both exist, the 1.5x files from 1.25, the base files below;
// the cache key; one object per request; and the theme colours as kvtool prints them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/fontsheets.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

namespace {

std::string field(const std::string& p_line, const std::string& p_name) {
  size_t at = p_line.find(p_name + "=");
  if (at == std::string::npos) return "";
  at += p_name.size() + 1;
  return p_line.substr(at, p_line.find(' ', at) - at);
}

TEST(FontSheets, VariantsNeedBothFilesAndRequestsShareOneSheet) {
  kvtest::TempDir dir;
  const std::string source = std::string(std::getenv("KV_SOURCE_DIR") ? std::getenv("KV_SOURCE_DIR") : ".") +
                             "/data/gui/font/";
  namespace fs = std::filesystem;
  fs::copy_file(source + "segoeUI9.ini", dir.file("f.ini"));
  fs::copy_file(source + "segoeUI9.tga", dir.file("f.tga"));
  fs::copy_file(source + "segoeUI9_2_0x.tga", dir.file("f_2_0x.tga"));  // no 2x glyph file
  fs::copy_file(source + "segoeUI9_1_5x.ini", dir.file("f_1_5x.ini"));
  fs::copy_file(source + "segoeUI9_1_5x.tga", dir.file("f_1_5x.tga"));
  const std::string ini = dir.file("f.ini"), tga = dir.file("f.tga");

  struct Case {
    const char* scale;
    std::string ini, tga, sheetScale;
  };
  const Case cases[] = {{"2.0", ini, tga, "1"},
                        {"1.5", dir.file("f_1_5x.ini"), dir.file("f_1_5x.tga"), "1.5"},
                        {"1.3", dir.file("f_1_5x.ini"), dir.file("f_1_5x.tga"), "1.5"},
                        {"1.2", ini, tga, "1"}};
  for (const Case& c : cases) {
    kvtest::ToolResult r = kvtest::runKvtool({"gui", "font", ini, tga, c.scale});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string line = r.lastLine();
    EXPECT_EQ(field(line, "ini"), c.ini) << c.scale;
    EXPECT_EQ(field(line, "tga"), c.tga) << c.scale;
    EXPECT_EQ(field(line, "sheetScale"), c.sheetScale) << c.scale;
    EXPECT_EQ(field(line, "size"), "16") << "the cell height in GUI units at every scale";
    EXPECT_EQ(field(line, "shared"), "1");
    char key[32];
    std::snprintf(key, sizeof key, "0x%016llx",
                  static_cast<unsigned long long>(orvo::fontSheetKey(ini.c_str(), tga.c_str(), std::stof(c.scale), 0.0f)));
    EXPECT_EQ(field(line, "key"), key);
  }
  fs::copy_file(source + "segoeUI9_2_0x.ini", dir.file("f_2_0x.ini"));
  kvtest::ToolResult r = kvtest::runKvtool({"gui", "font", ini, tga, "2.0"});
  EXPECT_EQ(field(r.lastLine(), "sheetScale"), "2") << "both 2x files now exist";

  EXPECT_NE(orvo::fontSheetKey("a.ini", "a.tga", 1.0f, 0.0f), orvo::fontSheetKey("a.ini", "a.tga", 2.0f, 0.0f));
  // FNV-1 of the padding's four bytes, both paths and the scale's four bytes.
  uint64_t hash = 0xcbf29ce484222325ull;
  const unsigned char bytes[] = {0, 0, 0, 0, 'a', 'b', 0xE8, 0x03, 0, 0};
  for (unsigned char b : bytes) hash = (hash * 0x100000001b3ull) ^ b;
  EXPECT_EQ(orvo::fontSheetKey("a", "b", 1.0f, 0.0f), hash);

  EXPECT_EQ(kvtest::runKvtool({"gui", "font", dir.file("missing.ini"), dir.file("missing.tga"), "1"}).exitCode, 1);
}

TEST(KvtoolGuiTheme, TenColoursDecodedFromSrgb) {
  kvtest::ToolResult r = kvtest::runKvtool({"gui", "theme"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "themeColorAccent 0.291771 0.693872 0.046665 1.000000");
  EXPECT_EQ(r.lastLine(), "themeColorWhiteB 1.000000 1.000000 1.000000 1.000000");
  EXPECT_NE(r.out.find("themeColorGray26B 0.019382 0.019382 0.019382 1.000000\n"), std::string::npos);
}

}  // namespace
