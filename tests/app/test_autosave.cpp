// Autosave names: which files of the folder are a scene's autosaves, and where they go.
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app/autosave.h"
#include "core/preferences.h"

namespace {

TEST(Autosave, OnlyBaseUnderscoreDigitsQxsceneIsTheScenesOwn) {
  struct Case {
    const char* name;
    const char* base;
    int64_t number;
  };
  const Case cases[] = {
      {"ship_004.qxscene", "ship", 4},       {"ship_1000.qxscene", "ship", 1000}, {"my_ship_012.qxscene", "my_ship", 12},
      {"Ship_004.qxscene", "ship", -1},      {"other_007.qxscene", "ship", -1},   {"ship.qxscene", "ship", -1},
      {"ship_x.qxscene", "ship", -1},        {"ship_.qxscene", "ship", -1},       {"ship_004.QXSCENE", "ship", -1},
      {"ship_004.qxscene.bak", "ship", -1},  {"ship_4a.qxscene", "ship", -1},     {"shipx_004.qxscene", "ship", -1},
      {"Untitled_001.qxscene", "Untitled", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(orvo::autosaveNumber(c.name, c.base), c.number) << c.name;
}

TEST(Autosave, BaseNameAndFolderFollowTheSceneAndTheMode) {
  EXPECT_EQ(orvo::autosaveBaseName(""), "Untitled");
  EXPECT_EQ(orvo::autosaveBaseName("/d/work/robot.qxscene"), "robot");
  EXPECT_EQ(orvo::autosaveBaseName("/d/work/v1.2.qxscene"), "v1.2");
  const std::string longest = orvo::autosaveBaseName("/d/work/" + std::string(245, 'r') + ".qxscene");
  EXPECT_EQ(longest.size(), 200u) << "room for the autosave's number and extension in a file name";
  EXPECT_EQ(longest.substr(0, 191), std::string(191, 'r'));
  orvo::Preferences& prefs = orvo::preferences();
  const orvo::Preferences kept = prefs;
  prefs.autoSaveLocation = "/var/auto";
  prefs.autoSaveRelativeToMaster = false;
  EXPECT_EQ(orvo::getAutosaveFolder("/d/work/robot.qxscene"), "/var/auto/");
  // Typed with a trailing "/", the location is the same folder (File > Open tells an autosave
  // by this prefix).
  for (const char* typed : {"/var/auto/", "/var/auto//"}) {
    prefs.autoSaveLocation = typed;
    EXPECT_EQ(orvo::getAutosaveFolder("/d/work/robot.qxscene"), "/var/auto/") << typed;
  }
  prefs.autoSaveLocation = "/";
  EXPECT_EQ(orvo::getAutosaveFolder(""), "/");
  prefs.autoSaveLocation = "/var/auto";
  prefs.autoSaveRelativeToMaster = true;
  EXPECT_EQ(orvo::getAutosaveFolder("/d/work/robot.qxscene"), "/d/work/");
  // An untitled scene has no folder of its own: not the working folder, the autosave folder.
  EXPECT_EQ(orvo::getAutosaveFolder(""), "/var/auto/");
  prefs = kept;
}

// A location cleared after start-up (the preferences window, a script) is the default folder
// again, in either mode, and so is what the size and the listing read: never "/".
TEST(Autosave, AnEmptyLocationIsTheDefaultFolderNeverTheRoot) {
  orvo::Preferences& prefs = orvo::preferences();
  const orvo::Preferences kept = prefs;
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string keptData = oldData ? oldData : "";
  char pattern[] = "/tmp/kv_autosave_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string top = pattern;
  setenv("XDG_DATA_HOME", top.c_str(), 1);
  const std::string folder = top + "/Pellivar Kelvane 4/autosave";
  for (const bool relative : {false, true}) {
    prefs.autoSaveLocation.clear();
    prefs.autoSaveRelativeToMaster = relative;
    EXPECT_EQ(orvo::getAutosaveFolder(""), folder + "/") << relative;
    EXPECT_EQ(prefs.autoSaveLocation, folder) << "stored as the preferred location again";
    EXPECT_EQ(orvo::autosaveFolder(), folder);
    struct stat info {};
    EXPECT_TRUE(stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) << "created";
  }
  prefs.autoSaveLocation.clear();
  EXPECT_EQ(orvo::getAutosaveFolderSizeMB(), 0u);
  EXPECT_EQ(prefs.autoSaveLocation, folder);
  // Without a per-user folder there is no autosave folder at all.
  prefs.autoSaveLocation.clear();
  prefs.autoSaveRelativeToMaster = false;
  setenv("XDG_DATA_HOME", "", 1);
  const char* oldHome = std::getenv("HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  setenv("HOME", "", 1);
  EXPECT_EQ(orvo::getAutosaveFolder("/d/work/robot.qxscene"), "");
  if (oldHome) setenv("HOME", keptHome.c_str(), 1); else unsetenv("HOME");
  if (oldData) setenv("XDG_DATA_HOME", keptData.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  prefs = kept;
  rmdir(folder.c_str());
  rmdir((top + "/Pellivar Kelvane 4").c_str());
  rmdir(top.c_str());
}

}  // namespace
