// The resource locator's folder search on a small tree: the stored path's tail, the file name,
// the walk below the folder with a link that loops back, duplicates and folders of the name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/locatorsearch.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// Each test runs in its own new directory under /tmp, removed with all its contents afterwards.
// file() creates a one-byte file along with its parent folders, and entry() builds a record with
// only the stored path set, so a replacement seen later comes from the search.
class LocatorSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array,
    // and root is copied from it only after the call.
    char pattern[] = "/tmp/kv_locatorXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }
  void file(const std::string& p_relative) {
    fs::create_directories(fs::path(root + "/" + p_relative).parent_path());
    std::ofstream(root + "/" + p_relative) << "x";
  }
  MissingFile entry(const std::string& p_path) {
    MissingFile m;
    m.storedPath = p_path;
    return m;
  }
  std::string root;
};

TEST_F(LocatorSearch, TheTailIsWhatFollowsTheLongestExistingPrefix) {
  fs::create_directories(root + "/old");
  EXPECT_EQ(relativeTail(root + "/old/project/tex/a.png"), "project/tex/a.png");
  // Only "/" exists on this path, and that does not count as a prefix: the tail is empty, not
  // "no-such-top-kv/x/a.png".
  EXPECT_EQ(relativeTail("/no-such-top-kv/x/a.png"), "");
  EXPECT_EQ(relativeTail("a.png"), "");
  EXPECT_EQ(storedFileName("D:/old/tex/a.png"), "a.png");
  EXPECT_EQ(storedFileName("folder/"), "folder");
  EXPECT_EQ(storedFileName("plain"), "plain");
}

TEST_F(LocatorSearch, TailThenNameThenTheWholeTree) {
  // Stored D:/old/project/tex/a.png with only D:/old existing, searched in E:/new.
  fs::create_directories(root + "/old");
  const std::string stored = root + "/old/project/tex/a.png";
  const std::string search = root + "/new";
  // Neither new/project/tex/a.png nor new/a.png exists yet, so only the walk can find this copy.
  // The later steps add better matches without removing this one, which proves the order of
  // preference.
  file("new/deep/er/a.png");
  std::vector<MissingFile> entries = {entry(stored)};
  searchFolderForMissingFiles(search + "/", entries);
  EXPECT_EQ(entries[0].replacement, search + "/deep/er/a.png");

  file("new/a.png");
  entries = {entry(stored)};
  searchFolderForMissingFiles(search, entries);
  EXPECT_EQ(entries[0].replacement, search + "/a.png");

  file("new/project/tex/a.png");
  entries = {entry(stored)};
  searchFolderForMissingFiles(search, entries);
  EXPECT_EQ(entries[0].replacement, search + "/project/tex/a.png");
}

TEST_F(LocatorSearch, LoopsEndDuplicatesClearAndOnlyRegularFilesCount) {
  fs::create_directories(root + "/s/a");
  // The target "." resolves to s itself, so s/loop/a/one.png is one.png again. Counting it would
  // set duplicatesFound.
  fs::create_directory_symlink(".", root + "/s/loop");
  fs::create_directory_symlink(root + "/s", root + "/s/a/back");
  file("s/a/one.png");
  file("s/b/two.png");
  file("s/c/two.png");
  fs::create_directories(root + "/s/d/three.png");  // a folder of the name
  std::vector<MissingFile> entries = {entry("/gone-kv/one.png"), entry("/gone-kv/two.png"),
                                      entry("/gone-kv/three.png")};
  // The name matches s/a/one.png, so the empty replacement comes from the library flag and not
  // from a lack of candidates.
  MissingFile library = entry("%RUDIDIDUVEV%/Materials/one.png");
  library.library = true;
  entries.push_back(library);
  searchFolderForMissingFiles(root + "/s", entries);
  EXPECT_EQ(entries[0].replacement, root + "/s/a/one.png");
  EXPECT_FALSE(entries[0].duplicatesFound);
  EXPECT_TRUE(entries[1].duplicatesFound);
  EXPECT_EQ(entries[1].replacement, "");
  EXPECT_EQ(entries[2].replacement, "");
  EXPECT_FALSE(entries[2].duplicatesFound);
  // Library assets are not searched for.
  EXPECT_EQ(entries[3].replacement, "");
}

TEST_F(LocatorSearch, WhatTheChosenFolderLacksIsLookedForBesideTheScene) {
  // With old present, the first entry's tail is tex/a.png, which matches directly under scene. The
  // /gone-kv entries have no tail and depend on their file names.
  fs::create_directories(root + "/old");
  fs::create_directories(root + "/chosen");
  file("scene/tex/a.png");
  file("scene/deep/b.png");
  file("chosen/c.png");
  file("scene/c.png");
  std::vector<MissingFile> entries = {entry(root + "/old/tex/a.png"), entry("/gone-kv/b.png"), entry("/gone-kv/c.png")};
  searchFolderForMissingFiles(root + "/chosen", entries, root + "/scene/");
  EXPECT_EQ(entries[0].replacement, root + "/scene/tex/a.png");
  EXPECT_EQ(entries[1].replacement, root + "/scene/deep/b.png");
  // Found in the chosen folder: the scene's copy is not looked at.
  EXPECT_EQ(entries[2].replacement, root + "/chosen/c.png");
  EXPECT_FALSE(entries[2].duplicatesFound);
}

}  // namespace
}  // namespace orvo
