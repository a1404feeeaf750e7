// The data folder: which candidate wins, and which names it serves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/datafolder.h"
#include "core/filestream.h"
#include "testutil/tempdir.h"

namespace {

namespace fs = std::filesystem;

// A data folder holds "shader"; a bare "data" folder does not count.
std::string makeData(const std::string& p_folder, bool p_withShaders = true) {
  // Without shaders only the bare folder is made, a candidate that exists but must lose. The
  // returned path ends in a slash, the form in which findDataFolder gives its result, so the two
  // compare directly.
  fs::create_directories(p_folder + (p_withShaders ? "/shader" : ""));
  return p_folder + "/";
}

TEST(DataFolder, SearchOrder) {
  kvtest::TempDir root;
  const std::string r = root.path();
  const std::string env = makeData(r + "/env");
  makeData(r + "/empty", false);
  const std::string flat = makeData(r + "/flat/data");
  const std::string prefix = makeData(r + "/prefix/data");
  fs::create_directories(r + "/prefix/bin");
  // This bin folder has no data folder in it or next to it, so an executable placed here forces
  // the search on to the source tree.
  fs::create_directories(r + "/bare/bin");
  const std::string source = makeData(r + "/source/data");
  struct Case {
    const char* what;
    std::string environment, executable, sourceTree, expected;
  };
  // The executable is searched from its own folder outwards. For /prefix/bin/kvtool there is no
  // /prefix/bin/data, so /prefix/data/ is taken. A variable given without its final slash must
  // still yield a result with one.
  const Case cases[] = {
      {"the variable first", env, r + "/flat/kvtool", r + "/source", env},
      {"the variable without a slash", r + "/env", "", "", env},
      {"a variable without shaders is passed over", r + "/empty", r + "/flat/kvtool", "", flat},
      {"beside the executable", "", r + "/flat/kvtool", r + "/source", flat},
      {"under the install prefix", "", r + "/prefix/bin/kvtool", r + "/source", prefix},
      {"the source tree last", "", r + "/bare/bin/kvtool", r + "/source", source},
      {"nothing found", r + "/missing", r + "/bare/bin/kvtool", r + "/bare", ""},
      {"an executable without a folder", "", "kvtool", "", ""},
  };
  // An empty environment entry is passed as null, which stands for a variable that is not set.
  for (const Case& c : cases) {
    EXPECT_EQ(orvo::findDataFolder(c.environment.empty() ? nullptr : c.environment.c_str(), c.executable.c_str(),
                                   c.sourceTree.c_str()),
              c.expected)
        << c.what;
  }
}

// No warning is due when the variable is unset, empty, or names the very folder in use. Otherwise
// the text ends with the folder used instead, or says that none was found.
TEST(DataFolder, AnUnusableVariableIsWarnedAbout) {
  kvtest::TempDir root;
  const std::string good = makeData(root.path() + "/good");
  makeData(root.path() + "/bare", false);
  EXPECT_EQ(orvo::dataFolderWarning(nullptr, good), "");
  EXPECT_EQ(orvo::dataFolderWarning("", good), "");
  EXPECT_EQ(orvo::dataFolderWarning(good.c_str(), good), "");
  EXPECT_EQ(orvo::dataFolderWarning("/nope", good),
            "KELVANE_DATA_DIR=/nope is not a data folder (it holds no \"shader\" folder); using " + good);
  const std::string bare = root.path() + "/bare";
  EXPECT_EQ(orvo::dataFolderWarning(bare.c_str(), ""),
            "KELVANE_DATA_DIR=" + bare + " is not a data folder (it holds no \"shader\" folder); no data folder was found");
}

TEST(DataFolder, DataNamesMapIntoTheFolder) {
  // Tests run from the source tree, whose data folder is found from the test program too.
  const std::string& folder = orvo::dataFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::is_directory(folder + "shader"));
  EXPECT_EQ(orvo::dataFilePath("data/shader/x.comp"), folder + "shader/x.comp");
  // Only a leading "data/" is replaced. "database/x" shares the first four letters and "x/data/y"
  // has the piece further in, so both come back unchanged.
  for (const char* other : {"database/x", "./data/x", "/abs/data/x", "data", "x/data/y", ""})
    EXPECT_EQ(orvo::dataFilePath(other), other) << other;
  EXPECT_EQ(orvo::dataFilePath(nullptr), "");
}

TEST(DataFolder, FilesOpenFromAnyWorkingFolder) {
  kvtest::TempDir elsewhere;
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so both streams are opened while it is
  // changed and it is put back before the checks. Otherwise later tests would run in a folder that
  // belongs to this one.
  fs::current_path(elsewhere.path());
  orvo::FileStream data("data/shader/test/params.vert", orvo::FILE_MODE_READ);
  // Given as is, the same name is a path in the working folder, which has none.
  orvo::FileStream literal("data/shader/test/params.vert", orvo::FILE_MODE_READ, orvo::FILE_OPEN_NO_MACROS);
  fs::current_path(before);
  EXPECT_TRUE(data.isOpen());
  EXPECT_FALSE(literal.isOpen());
}

}  // namespace
