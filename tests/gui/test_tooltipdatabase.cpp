// The UI text database: the line format, first-wins keys, reloads that update held texts in
// place, and a file that cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/log.h"
#include "gui/tooltipdatabase.h"
#include "testutil/tempdir.h"

using orvo::SmartReference;
using orvo::TooltipString;

namespace {

void writeFile(const std::string& p_path, const std::string& p_content) {
  std::ofstream(p_path, std::ios::binary) << p_content;
}

const char* lookupText(const char* p_key) {
  SmartReference<TooltipString> found = orvo::lookupTooltip(p_key);
  return found ? found->text.c_str() : nullptr;
}

}  // namespace

TEST(TooltipDatabase, LineFormat) {
  kvtest::TempDir dir;
  writeFile(dir.file("db.txt"),
            "scene_camera_lens_distortion;Bends straight lines near the edges\n"
            "a;b;c\n"
            ";;x;y\n"
            "no separator here\n"
            "empty;\n"
            "dup;first\n"
            "dup;second\n"
            "cr;ends with a return\r"
            "crlf;ends with both\r\n"
            "spaced ; kept as written \n"
            "Upper;capital\n"
            "last;no line break");
  orvo::clearTooltipDatabase();
  ASSERT_TRUE(orvo::loadTooltipDatabaseFile(dir.file("db.txt").c_str()));

  struct Case {
    const char* key;
    const char* text;  // null: no tooltip
  };
  const Case cases[] = {
      {"scene_camera_lens_distortion", "Bends straight lines near the edges"},
      {"SCENE_CAMERA_LENS_DISTORTION", nullptr},  // keys are case-sensitive
      {"a", "b;c"},                              // later ';' belong to the text
      {"x", "y"},                                // leading ';' are skipped
      {"no separator here", nullptr},
      {"empty", ""},
      {"dup", "first"},  // the first line of a key wins
      {"cr", "ends with a return"},
      {"crlf", "ends with both"},
      {"spaced ", " kept as written "},  // nothing is trimmed
      {"Upper", "capital"},
      {"upper", nullptr},
      {"last", "no line break"},  // a last line without a break is read
      {"", nullptr},
      {"missing", nullptr},
  };
  for (const Case& c : cases) {
    const char* text = lookupText(c.key);
    if (!c.text) {
      EXPECT_EQ(text, nullptr) << c.key;
    } else {
      ASSERT_NE(text, nullptr) << c.key;
      EXPECT_STREQ(text, c.text) << c.key;
    }
  }
  EXPECT_EQ(orvo::lookupTooltip(nullptr), nullptr);
  orvo::clearTooltipDatabase();
}

TEST(TooltipDatabase, ReloadUpdatesHeldTextsAndBlanksRemovedKeys) {
  kvtest::TempDir dir;
  writeFile(dir.file("one.txt"), "save;Save the scene\nopen;Open a scene\nkeep;Same\n");
  writeFile(dir.file("two.txt"), "save;Save everything\nkeep;Same\nnew;Brand new\n");
  orvo::clearTooltipDatabase();
  ASSERT_TRUE(orvo::loadTooltipDatabaseFile(dir.file("one.txt").c_str()));
  SmartReference<TooltipString> save = orvo::lookupTooltip("save");
  SmartReference<TooltipString> open = orvo::lookupTooltip("open");
  SmartReference<TooltipString> keep = orvo::lookupTooltip("keep");
  ASSERT_TRUE(save && open && keep);

  ASSERT_TRUE(orvo::loadTooltipDatabaseFile(dir.file("two.txt").c_str()));
  EXPECT_EQ(save->text, "Save everything");
  EXPECT_EQ(open->text, "");  // the key left the file
  EXPECT_EQ(keep->text, "Same");
  EXPECT_EQ(orvo::lookupTooltip("save").get(), save.get());  // the same object stays shared
  EXPECT_EQ(orvo::lookupTooltip("open"), nullptr);
  EXPECT_STREQ(lookupText("new"), "Brand new");

  // A key that returns after being removed gets a fresh object; the blanked one stays blank.
  ASSERT_TRUE(orvo::loadTooltipDatabaseFile(dir.file("one.txt").c_str()));
  EXPECT_STREQ(lookupText("open"), "Open a scene");
  EXPECT_EQ(open->text, "");
  orvo::clearTooltipDatabase();
}

TEST(TooltipDatabase, UnreadableFileKeepsTheCurrentDatabase) {
  kvtest::TempDir dir;
  writeFile(dir.file("db.txt"), "save;Save the scene\n");
  orvo::clearTooltipDatabase();
  orvo::clearLastLogError();
  EXPECT_FALSE(orvo::loadTooltipDatabaseFile(dir.file("missing.txt").c_str()));
  EXPECT_STREQ(orvo::getLastLogError(), "failed to read tooltip database");
  EXPECT_EQ(orvo::lookupTooltip("save"), nullptr);  // nothing loaded yet

  ASSERT_TRUE(orvo::loadTooltipDatabaseFile(dir.file("db.txt").c_str()));
  EXPECT_FALSE(orvo::loadTooltipDatabaseFile(dir.file("missing.txt").c_str()));
  EXPECT_FALSE(orvo::loadTooltipDatabaseFile(dir.path().c_str()));  // a folder
  EXPECT_STREQ(lookupText("save"), "Save the scene");
  orvo::clearTooltipDatabase();
}
