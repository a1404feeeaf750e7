// The preferences file: the default text, the reader's cases (unknown pairs, a value that does
// not read, blanks, LF ends, swatches), locale independence and the kept ".bad" file.
#include <gtest/gtest.h>

#include <array>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/preferences.h"

namespace orvo {
namespace {

// Splits the text at CR LF and drops the line ends. "a 1\r\nb 2\r\n" gives starts of 0, 5 and 10,
// and 10 is the size, so nothing is left over. Text without a final CR LF fails the check below,
// but the lines found are still returned.
std::vector<std::string> lines(const std::string& p_text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = p_text.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(p_text.substr(start, end - start));
  EXPECT_EQ(start, p_text.size()) << "text after the last CR LF";
  return out;
}

// Gives the whole written line of one key, or "" if the key is not written. The blank added to the
// key keeps it from matching a longer key with the same beginning.
std::string lineOf(const Preferences& p_prefs, const std::string& p_key) {
  std::string text;
  p_prefs.toString(text);
  for (const std::string& line : lines(text))
    if (line.rfind(p_key + " ", 0) == 0) return line;
  return "";
}

// Binary mode keeps CR LF and NUL bytes as they are, so files can be compared byte for byte. A
// file that cannot be opened reads as "".
std::string readFile(const std::string& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(Preferences, DefaultsWriteSixtyFourLinesInTheFileOrder) {
  Preferences prefs;
  prefs.outputDirectory = "/home/u/Desktop";
  std::string text;
  ASSERT_TRUE(prefs.toString(text));
  const std::vector<std::string> got = lines(text);
  // The positions below pin the order of the file as well as the values, so inserting a key in the
  // middle shifts every check after it.
  ASSERT_EQ(got.size(), 64u);
  EXPECT_EQ(got[0], "unsavedChangesPrompts 1");
  EXPECT_EQ(got[4], "updateCheck 1");
  EXPECT_EQ(got[14], "tabletBackend 1");  // before importModelsAsReferences, unlike the fields
  EXPECT_EQ(got[26], "windowRestoreWidth 1024");
  EXPECT_EQ(got[30], "outputDirectory /home/u/Desktop");
  EXPECT_EQ(got[42], "autoSaveDuration 2");
  // An empty string still writes its key and the blank behind it.
  EXPECT_EQ(got[43], "autoSaveLocation ");
  EXPECT_EQ(got[44], "autoSaveMaxCount 10");
  EXPECT_EQ(got[51], "paint_stencilOpacity 0.5");
  // 20 colours of three components make 60 values. Alpha is not written.
  std::string swatches = "pickerSwatchColors ";
  for (int i = 0; i < 20; ++i) swatches += "0.5;0.5;0.5;";
  EXPECT_EQ(got[56], swatches);
  EXPECT_EQ(got[63], "import8mlWithMaterials 0");
}

TEST(Preferences, LibraryServersFollowTheStandardKeysOnlyOnceSet) {
  Preferences prefs;
  prefs.libraryServer = "assets.example:8443";
  std::string text;
  ASSERT_TRUE(prefs.toString(text));
  const std::vector<std::string> got = lines(text);
  // Only the server that is set adds a line; the staging server is still empty and is left out.
  ASSERT_EQ(got.size(), 65u);
  EXPECT_EQ(got[64], "libraryServer assets.example:8443");
  Preferences again;
  ASSERT_TRUE(again.fromString(text + "libraryStagingServer 127.0.0.1:9000\r\n"));
  EXPECT_EQ(again.libraryServer, "assets.example:8443");
  EXPECT_EQ(again.libraryStagingServer, "127.0.0.1:9000");
  // An empty value is accepted for a string key and clears it, which also takes its line out of
  // the file again.
  EXPECT_TRUE(again.setValue("libraryServer", ""));
  EXPECT_TRUE(again.libraryServer.empty());
}

TEST(Preferences, ReaderCases) {
  struct Case {
    const char* name;
    const char* text;
    int32_t maxCount;         // autoSaveMaxCount afterwards
    bool updateCheck;         // updateCheck afterwards
    const char* workspace;    // activeWorkspace afterwards
    uint32_t stopLine;        // 0: read to the end
  };
  const Case cases[] = {
      {"only one key, the rest defaults", "autoSaveMaxCount 3\r\n", 3, true, "", 0},
      {"unknown pair skipped", "colourOfTheDay blue\r\nautoSaveMaxCount 5\r\nupdateCheck 0\r\n", 5, false, "", 0},
      {"a bad bool stops", "autoSaveMaxCount 6\r\nupdateCheck yes\r\nactiveWorkspace Paint\r\n", 6, true, "", 2},
      {"one blank after the key goes, the value's own blanks stay",
       "activeWorkspace \t My Space \t\r\nautoSaveMaxCount 7\r\n", 7, true, "\t My Space \t", 0},
      {"a string at the end of the text", "autoSaveMaxCount 7\r\nactiveWorkspace  x ", 7, true, " x ", 0},
      {"empty string before CR LF", "activeWorkspace\r\nautoSaveMaxCount 8\r\n", 8, true, "", 0},
      {"LF ends", "updateCheck 0\nactiveWorkspace A B\nautoSaveMaxCount 9\n", 9, false, "A B", 0},
      {"last repeat wins", "autoSaveMaxCount 1\r\nautoSaveMaxCount 2\r\n", 2, true, "", 0},
      {"a number out of range stops", "updateCheck 0\r\nautoSaveMaxCount 99999999999\r\nactiveWorkspace X\r\n", 10,
       false, "", 2},
      {"truncated after a key", "updateCheck 0\r\nautoSaveMaxCount", 10, false, "", 2},
      {"keys compare case-sensitively", "AutoSaveMaxCount 3\r\n", 10, true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Preferences prefs;
    prefs.autoSaveMaxCount = 77;  // reading resets first
    // The result is true even where the reader stops early. Whether everything was read shows only
    // in stopLine.
    ASSERT_TRUE(prefs.fromString(c.text));
    EXPECT_EQ(prefs.autoSaveMaxCount, c.maxCount);
    EXPECT_EQ(prefs.updateCheck, c.updateCheck);
    EXPECT_EQ(prefs.activeWorkspace, c.workspace);
    EXPECT_EQ(prefs.stopLine, c.stopLine);
  }
}

TEST(Preferences, CodesOutsideTheirTablesTakeTheDefault) {
  Preferences prefs;
  prefs.fromString("tabletBackend 7\r\ndefaultSceneUnit -1\r\nbakeScheduling 2\r\npickerSwatchCoordX 4\r\n"
                   "pickerSwatchCoordY -1\r\nautoSaveMaxCount 3\r\n");
  // 7 and the -1 below lie outside their tables, so both fields fall back to 1, while 2 is a valid
  // code for bakeScheduling. setValue treats such codes differently: it refuses them and keeps the
  // old value.
  EXPECT_EQ(prefs.tabletBackend, 1);
  EXPECT_EQ(prefs.defaultSceneUnit, 1);
  EXPECT_EQ(prefs.bakeScheduling, 2);
  EXPECT_EQ(prefs.pickerSwatchCoordX, 0u);
  // The field is unsigned, so the -1 must be caught before it is stored; converted, it would
  // become a huge index.
  EXPECT_EQ(prefs.pickerSwatchCoordY, 0u);
  EXPECT_EQ(prefs.autoSaveMaxCount, 3) << "an out-of-table code does not stop the reading";
}

TEST(Preferences, Swatches) {
  Preferences prefs;
  const auto rgb = [&prefs](size_t p_index) {
    const SwatchColor& color = prefs.pickerSwatchColors[p_index];
    return std::array<float, 3>{color.r, color.g, color.b};
  };
  using RGB = std::array<float, 3>;
  // The empty piece between ";;" takes no place: the values are 1, 0, 0, 0, 1, 0 and fill exactly
  // two colours.
  prefs.fromString("pickerSwatchColors 1;0;0;;0;1;0;\r\n");
  EXPECT_EQ(rgb(0), (RGB{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(rgb(1), (RGB{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(rgb(2), (RGB{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(rgb(19), (RGB{0.5f, 0.5f, 0.5f}));
  // The text has no alpha, so reading has to leave every colour opaque.
  for (const SwatchColor& color : prefs.pickerSwatchColors) EXPECT_EQ(color.a, 1.0f);
  EXPECT_TRUE(lineOf(prefs, "pickerSwatchColors").rfind("pickerSwatchColors 1;0;0;0;1;0;0.5;", 0) == 0);

  // A piece that reads as no finite number (nan, inf, past the float range) keeps the default
  // too: a swatch clicked in the picker would otherwise hand the field a NaN or infinite colour.
  prefs.fromString("pickerSwatchColors nan;inf;-inf;1e39;0.25;NAN;\r\n");
  EXPECT_EQ(rgb(0), (RGB{0.5f, 0.5f, 0.5f}));
  // A piece that cannot be read does take its place, unlike an empty one: "1e39" is skipped as the
  // red of colour 1, 0.25 lands in green and "NAN" leaves blue alone.
  EXPECT_EQ(rgb(1), (RGB{0.5f, 0.25f, 0.5f}));

  // 63 values: the first 60 are used and the excess is reported once; a non-number keeps the
  // component's default.
  std::string many = "pickerSwatchColors x;";
  // The "x" holds position 0, so every value equals its position: 1 is the green of colour 0, and
  // 59 is the blue of colour 19, the last one used. The values 60 to 62 are the excess.
  for (int i = 1; i < 63; ++i) many += std::to_string(i) + ";";
  clearLastLogError();
  // The log is shared with other tests, so only entries from this position on are counted.
  const uint32_t before = logEntryCount();
  prefs.fromString(many + "\r\nautoSaveMaxCount 4\r\n");
  EXPECT_EQ(prefs.pickerSwatchColors[0].r, 0.5f);
  EXPECT_EQ(prefs.pickerSwatchColors[0].g, 1.0f);
  EXPECT_EQ(prefs.pickerSwatchColors[19].b, 59.0f);
  // Too many colours do not stop the reader; the key on the next line still applies.
  EXPECT_EQ(prefs.autoSaveMaxCount, 4);
  uint32_t messages = 0;
  LogEntry entry;
  for (uint32_t i = before; getLogEntry(i, entry); ++i)
    messages += entry.text.find("Swatch color index exceeded swatch count") != std::string::npos;
  EXPECT_EQ(messages, 1u);
}

// What is written reads back the same: floats in their shortest exact text (the stream's six
// digits turned 16777216 into 16777200), paths with their blanks at either end.
TEST(Preferences, ValuesReadBackExactly) {
  Preferences prefs;
  prefs.autoSaveFolderSize = 16777216.0f;
  prefs.paint_stencilOpacity = 0.1234567f;
  prefs.autoSaveDuration = 1e-7f;
  // One float step above 0.1f. With six digits it would be written as 0.1 and come back changed.
  prefs.pickerSwatchColors[3].g = 0.1f + 1e-8f;
  // The reader removes exactly one blank after the key. The line holds two here, so the second one
  // survives as part of the value.
  prefs.outputDirectory = " x";
  prefs.autoSaveLocation = "/tmp/saves ";
  prefs.libraryUserPath = "  ";
  EXPECT_EQ(lineOf(prefs, "autoSaveFolderSize"), "autoSaveFolderSize 16777216");
  EXPECT_EQ(lineOf(prefs, "paint_stencilOpacity"), "paint_stencilOpacity 0.1234567");
  std::string text;
  prefs.toString(text);
  Preferences back;
  // Expects a full read: stopLine 0 below means that no written value was refused on the way back.
  ASSERT_TRUE(back.fromString(text));
  EXPECT_EQ(back.stopLine, 0u);
  EXPECT_EQ(back.autoSaveFolderSize, prefs.autoSaveFolderSize);
  EXPECT_EQ(back.paint_stencilOpacity, prefs.paint_stencilOpacity);
  EXPECT_EQ(back.autoSaveDuration, prefs.autoSaveDuration);
  EXPECT_EQ(back.pickerSwatchColors[3].g, prefs.pickerSwatchColors[3].g);
  EXPECT_EQ(back.outputDirectory, " x");
  EXPECT_EQ(back.autoSaveLocation, "/tmp/saves ");
  EXPECT_EQ(back.libraryUserPath, "  ");

  // Files written with six digits read as before.
  back.fromString("autoSaveFolderSize 1.67772e+07\r\npaint_stencilOpacity 0.123457\r\n");
  EXPECT_EQ(back.autoSaveFolderSize, 1.67772e+07f);
  EXPECT_EQ(back.paint_stencilOpacity, 0.123457f);
}

// The reader takes no "inf" or "nan": written so, the value would stop it and every later key
// would come back at its default.
TEST(Preferences, NonFiniteNumbersWriteAFileThatReadsBack) {
  Preferences prefs;
  prefs.autoSaveFolderSize = std::numeric_limits<float>::infinity();
  prefs.autoSaveDuration = -std::numeric_limits<float>::infinity();
  prefs.paint_stencilOpacity = std::numeric_limits<float>::quiet_NaN();
  prefs.autoSaveUnits = 0;
  // The last of the standard keys, set against its default. It comes back as true only if the
  // reader got past all the numbers above it.
  prefs.import8mlWithMaterials = true;
  std::string text;
  prefs.toString(text);
  Preferences back;
  ASSERT_TRUE(back.fromString(text));
  EXPECT_EQ(back.stopLine, 0u) << back.stopKey;
  // Infinity is written as the largest finite float, which stays huge and can be read. NaN has no
  // nearest number, so paint_stencilOpacity gets its default of 0.5 instead.
  EXPECT_EQ(back.autoSaveFolderSize, std::numeric_limits<float>::max());
  EXPECT_EQ(back.autoSaveDuration, std::numeric_limits<float>::max());  // read as its magnitude
  EXPECT_EQ(back.paint_stencilOpacity, 0.5f);
  EXPECT_EQ(back.autoSaveUnits, 0);
  EXPECT_TRUE(back.import8mlWithMaterials);
}

// A locale whose decimal separator is a comma, as de_DE has.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(Preferences, NumbersIgnoreTheUserLocale) {
  // The locale takes ownership of the facet, so it is not deleted here. Streams take the global
  // locale when they are created, so both the reading and the writing must happen before it is put
  // back. With a comma as separator, a stream would read "2.5" as 2 and write "2,5".
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  Preferences prefs;
  prefs.fromString("autoSaveDuration 2.5\r\npickerSwatchColors 0.25;0.5;0.75;\r\n");
  std::string text;
  prefs.toString(text);
  // Restored before the checks, so that neither their messages nor later tests run with the comma.
  std::locale::global(previous);
  EXPECT_EQ(prefs.autoSaveDuration, 2.5f);
  EXPECT_EQ(prefs.pickerSwatchColors[0].r, 0.25f);
  EXPECT_NE(text.find("\r\nautoSaveDuration 2.5\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\npaint_stencilOpacity 0.5\r\n"), std::string::npos);
  EXPECT_NE(text.find("pickerSwatchColors 0.25;0.5;0.75;0.5;"), std::string::npos);
}

TEST(Preferences, LineBreaksNeverReachTheFile) {
  Preferences prefs;
  // Written as it is, this value would add a second line that switches updateCheck off at the next
  // start.
  prefs.lastLoadedScene = "/a.qxscene\r\nupdateCheck 0";
  // The whole value is dropped and not cut at the break, since half a path would name another
  // file.
  EXPECT_EQ(lineOf(prefs, "lastLoadedScene"), "lastLoadedScene ");
  std::string text;
  prefs.toString(text);
  Preferences back;
  back.fromString(text);
  EXPECT_TRUE(back.updateCheck);
  // setValue refuses the break at once, whereas a field assigned directly is only checked when it
  // is written.
  EXPECT_FALSE(prefs.setValue("activeWorkspace", "a\nb"));
}

TEST(Preferences, SetValueTakesFileFormsAndNames) {
  Preferences prefs;
  // A key with a table of codes takes either the name or the number; "Left-Handed" is code 1.
  EXPECT_TRUE(prefs.setValue("defaultTangentHandedness", "Left-Handed"));
  EXPECT_EQ(prefs.defaultTangentHandedness, 1);
  EXPECT_TRUE(prefs.setValue("defaultTangentMethod", "2"));
  EXPECT_EQ(prefs.defaultTangentMethod, 2);
  EXPECT_TRUE(prefs.setValue("outputDirectory", "/out dir"));
  EXPECT_EQ(prefs.outputDirectory, "/out dir");
  EXPECT_TRUE(prefs.setValue("autoSaveDuration", "1.5"));
  EXPECT_EQ(prefs.autoSaveDuration, 1.5f);
  // Stored without sign, as the preferences window and scripts keep it.
  EXPECT_TRUE(prefs.setValue("autoSaveDuration", "-5"));
  EXPECT_EQ(prefs.autoSaveDuration, 5.0f);
  // Each entry is split at '=' into key and value: an unknown key, a word that is no bool, two
  // codes outside their tables and a number with text behind it. The number must use up the whole
  // value, so "3x" does not count as 3.
  for (const char* bad : {"noSuchKey=1", "updateCheck=yes", "defaultTangentMethod=9", "autoSaveMaxCount=3x",
                          "pickerSwatchCoordY=5"}) {
    const std::string text = bad;
    const size_t equals = text.find('=');
    EXPECT_FALSE(prefs.setValue(text.substr(0, equals), text.substr(equals + 1))) << bad;
  }
  // The refused 9 has left the earlier value in place.
  EXPECT_EQ(prefs.defaultTangentMethod, 2);
  EXPECT_EQ(Preferences::tabletBackendFromName("Mouse"), 2);
  // A code without a name gives an empty string and not null, so the result can be used as text
  // directly.
  EXPECT_STREQ(Preferences::sceneStartName(3), "");
  EXPECT_EQ(Preferences::autoSaveUnitsFromName("GBs"), 1);
}

// Gives each test a folder of its own, so a ".bad" file left by one test cannot be taken for the
// result of another.
class PreferencesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char folder[] = "/tmp/kv-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    m_path = m_folder + "/prefs.txt";
  }
  void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }
  // Replaces the whole file. Binary mode keeps the line ends as given, and the temporary stream
  // closes before the function returns.
  void write(const std::string& p_bytes) { std::ofstream(m_path, std::ios::binary) << p_bytes; }

  std::string m_folder, m_path;
};

TEST_F(PreferencesFile, AStopKeepsTheFileAsBadAndSaysWhere) {
  const std::string bytes = "autoSaveMaxCount 3\r\nupdateCheck yes\r\nautoSaves 0\r\n";
  write(bytes);
  clearLastLogError();
  Preferences prefs;
  // A stop in the middle still counts as loaded: the keys before it are used and the caller gets
  // true.
  ASSERT_TRUE(loadPreferences(prefs, m_path.c_str()));
  EXPECT_EQ(prefs.autoSaveMaxCount, 3);
  EXPECT_TRUE(prefs.autoSaves);
  EXPECT_EQ(readFile(m_path + ".bad"), bytes);
  LogEntry last;
  bool found = false;
  // Searches the whole log, since other entries may follow the message.
  for (uint32_t i = 0; getLogEntry(i, last); ++i)
    found |= last.text.find("prefs.txt line 2: cannot read updateCheck; later keys keep their defaults") !=
             std::string::npos;
  EXPECT_TRUE(found);

  // A readable file leaves no ".bad" behind and the saved file is the text, CR LF ends.
  ::unlink((m_path + ".bad").c_str());
  ASSERT_TRUE(savePreferences(prefs, m_path.c_str()));
  std::string text;
  prefs.toString(text);
  // The file is exactly the text from toString, with nothing added before or after it.
  EXPECT_EQ(readFile(m_path), text);
  Preferences again;
  ASSERT_TRUE(loadPreferences(again, m_path.c_str()));
  EXPECT_EQ(again.autoSaveMaxCount, 3);
  EXPECT_NE(::access((m_path + ".bad").c_str(), F_OK), 0);
}

// A sparse 40 GB file under the name was read into memory whole: the program ran out of it.
TEST_F(PreferencesFile, AHugeFileIsNotReadAndMovesAside) {
  write("autoSaveMaxCount 3\r\n");
  // truncate extends the file without writing data, so it takes hardly any disk space. The cast is
  // needed because 40 << 30 does not fit in an int.
  ASSERT_EQ(::truncate(m_path.c_str(), int64_t(40) << 30), 0);
  Preferences prefs;
  prefs.autoSaveMaxCount = 77;
  ASSERT_TRUE(loadPreferences(prefs, m_path.c_str()));
  // The file does begin with a valid "autoSaveMaxCount 3". The 77 shows that not even that part
  // was used, and that the settings were not reset either.
  EXPECT_EQ(prefs.autoSaveMaxCount, 77) << "nothing read";
  // The file is gone from its own name, so the next save starts afresh while the old bytes stay
  // available as ".bad".
  EXPECT_NE(::access(m_path.c_str(), F_OK), 0);
  struct stat kept {};
  ASSERT_EQ(::stat((m_path + ".bad").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_size, int64_t(40) << 30);
}

TEST_F(PreferencesFile, ANulByteBeforeLaterKeysKeepsTheFileAsBad) {
  // The length is given with each text because the literal contains NUL bytes and would otherwise
  // end at the first one: 20 + 1 + 2 + 13 = 36 bytes in the first row and 20 + 13 + 3 = 36 in the
  // second. What counts is whether text follows the NUL: keys lost behind it are worth keeping,
  // while padding at the end loses nothing.
  struct Case {
    std::string bytes;
    bool kept;
  } cases[] = {
      {std::string("autoSaveMaxCount 3\r\n\0\r\nautoSaves 0\r\n", 36), true},
      {std::string("autoSaveMaxCount 3\r\nautoSaves 0\r\n\0\0\0", 36), false},  // zero padding only
      // A byte-order mark (an editor's on Windows) is no part of the text: the first key reads.
      {"\xEF\xBB\xBF" + std::string("autoSaveMaxCount 3\r\n\0\r\nautoSaves 0\r\n", 36), true},
      {"\xEF\xBB\xBF" + std::string("autoSaveMaxCount 3\r\nautoSaves 0\r\n\0\0\0", 36), false},
  };
  for (const Case& c : cases) {
    ::unlink((m_path + ".bad").c_str());
    write(c.bytes);
    Preferences prefs;
    ASSERT_TRUE(loadPreferences(prefs, m_path.c_str()));
    // The key before the NUL applies in every row, also behind a byte-order mark.
    EXPECT_EQ(prefs.autoSaveMaxCount, 3);
    EXPECT_EQ(::access((m_path + ".bad").c_str(), F_OK) == 0, c.kept);
    if (c.kept) {
      // The copy holds the original bytes, including the mark and everything behind the NUL.
      EXPECT_EQ(readFile(m_path + ".bad"), c.bytes);
      LogEntry last;
      bool found = false;
      for (uint32_t i = 0; getLogEntry(i, last); ++i)
        found |= last.text.find("prefs.txt line 2: the text stops at a NUL byte; later keys keep their defaults") !=
                 std::string::npos;
      EXPECT_TRUE(found);
    }
  }
}

TEST_F(PreferencesFile, MissingFileAndFailedWrite) {
  Preferences prefs;
  prefs.autoSaveMaxCount = 5;
  EXPECT_FALSE(loadPreferences(prefs, (m_folder + "/none.txt").c_str()));
  // A missing file returns false before anything is reset, so the caller keeps the settings it
  // had.
  EXPECT_EQ(prefs.autoSaveMaxCount, 5);
  write("autoSaveMaxCount 3\r\n");
  // Saving does not create missing folders; it reports the failure.
  EXPECT_FALSE(savePreferences(prefs, (m_folder + "/no/such/folder/prefs.txt").c_str()));
  // A folder in the target's place: the write fails and nothing is replaced.
  ASSERT_EQ(::mkdir((m_folder + "/taken").c_str(), 0700), 0);
  EXPECT_FALSE(savePreferences(prefs, (m_folder + "/taken").c_str()));
  EXPECT_EQ(readFile(m_path), "autoSaveMaxCount 3\r\n");
}

}  // namespace
}  // namespace orvo
