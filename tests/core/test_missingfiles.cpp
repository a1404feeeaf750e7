// The missing-file locator over real folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "core/filetype.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// Leaves the locator as it found it.
struct LocatorFixture : ::testing::Test {
  void SetUp() override {
    // The missing-file list, the browse switch and the resource folder outlive a single test, so
    // each test starts from a known state.
    clearMissingFiles();
    setBrowseForMissingFiles(true);
    savedResource = getResourceFolder();
    ::mkdir(dir.file("first").c_str(), 0755);
    ::mkdir(dir.file("second").c_str(), 0755);
    ::mkdir(dir.file("scene").c_str(), 0755);
  }
  // The loop handles only a positive depth. A test that pops below zero must bring the depth back
  // to 0 itself.
  void TearDown() override {
    while (searchPathScopeDepth() > 0) popSearchPathScope();
    clearMissingFiles();
    setResourceFolder(savedResource.c_str());
  }
  // The file's content is its own name. The temporary stream closes at the end of the statement,
  // so the file is complete on return. The parent folder must exist already.
  void touch(const std::string& p_name) { std::ofstream(dir.file(p_name)) << p_name; }

  kvtest::TempDir dir;
  std::string savedResource;
};

}  // namespace

TEST_F(LocatorFixture, OutsideScopesOrWithBrowsingOffPathsStayAsTheyAre) {
  std::string path = dir.file("gone/a.png");
  EXPECT_EQ(LOCATE_AS_IS, locateFile(path, imageFileTypes(), true));
  // The scene file is never created: a scope needs only the path, from which it takes the folder
  // to search.
  enterSearchPathScope(dir.file("scene/s.qxscene").c_str());
  setBrowseForMissingFiles(false);
  EXPECT_EQ(LOCATE_AS_IS, locateFile(path, imageFileTypes(), true));
  EXPECT_TRUE(missingFiles().empty());
  std::string empty;
  // An empty path is reported as not found even with browsing off, where any other path here stays
  // as it is.
  EXPECT_EQ(LOCATE_NOT_FOUND, locateFile(empty, imageFileTypes(), true));
  popSearchPathScope();
}

TEST_F(LocatorFixture, SearchFoldersInOrderThenTheResourceFolder) {
  touch("second/a.png");
  touch("scene/beside.png");
  // A baseline, so that the later check counts only the folders added by the two scopes.
  size_t foldersBefore = searchPaths().size();
  enterSearchPathScope(dir.file("first/x.qxscene").c_str());
  enterSearchPathScope(dir.file("second/y.qxmat").c_str());
  // Only the file name matters once the stored folder is gone. "first" holds no a.png, so the
  // search goes on to "second".
  std::string path = "C:/old/place/a.png";
  EXPECT_EQ(LOCATE_FOUND_ELSEWHERE, locateFile(path, imageFileTypes(), true));
  EXPECT_EQ(dir.file("second/a.png"), path);

  std::string beside = dir.file("scene/beside.png");
  // A file of the same name now lies in the first search folder. The path must still stay, because
  // the original location is tried before the search.
  touch("first/beside.png");
  EXPECT_EQ(LOCATE_AS_IS, locateFile(beside, imageFileTypes(), true)) << "a file present where it is stays";

  setResourceFolder(dir.file("scene").c_str());
  std::string viaResource = "D:/elsewhere/beside.png";
  ::remove(dir.file("first/beside.png").c_str());
  // The copy in "first" had to go before this call, since a search folder wins over the resource
  // folder.
  EXPECT_EQ(LOCATE_FOUND_ELSEWHERE, locateFile(viaResource, imageFileTypes(), false));
  EXPECT_EQ(dir.file("scene/beside.png"), viaResource);

  std::string relative = "../old/b.png";
  touch("scene/b.png");
  EXPECT_EQ(LOCATE_FOUND_ELSEWHERE, locateFileAbsolute(relative, imageFileTypes(), false, true));
  EXPECT_EQ("b.png", relative) << "found and made relative to the resource folder";
  popSearchPathScope();
  popSearchPathScope();
  // Popping back to depth 0 keeps the list. Only the further pop below, to -1, empties it.
  EXPECT_EQ(foldersBefore + 2, searchPaths().size()) << "balanced scopes keep the folders";
  popSearchPathScope();
  EXPECT_TRUE(searchPaths().empty()) << "falling below zero empties the list";
  enterSearchPathScope(dir.file("scene/s.qxscene").c_str());  // back to depth 0 for TearDown
}

TEST_F(LocatorFixture, RecordsOnceAndAppliesReplacements) {
  enterSearchPathScope(dir.file("scene/s.qxscene").c_str());
  std::string path = "C:\\gone\\wood.png";
  EXPECT_EQ(LOCATE_NOT_FOUND, locateFile(path, imageFileTypes(), true));
  // A fresh string, because locateFile takes the path by reference and can rewrite it.
  std::string again = "C:\\gone\\wood.png";
  EXPECT_EQ(LOCATE_NOT_FOUND, locateFile(again, imageFileTypes(), true));
  ASSERT_EQ(1u, missingFiles().size());
  EXPECT_EQ("C:/gone/wood.png", missingFiles()[0].storedPath);
  EXPECT_FALSE(hasMissingFileActions());

  std::string library = "%RUDIDIDUVEV%/asset42/contents/albedo.png";
  EXPECT_EQ(LOCATE_NOT_FOUND, locateFile(library, imageFileTypes(), true));
  ASSERT_EQ(2u, missingFiles().size());
  // For a path under the library macro the entry stops at the asset folder, so
  // "/contents/albedo.png" is not part of it.
  EXPECT_EQ("%RUDIDIDUVEV%/asset42", missingFiles()[1].storedPath);
  EXPECT_TRUE(missingFiles()[1].library);
  missingFiles()[1].windowAction = true;
  EXPECT_TRUE(hasMissingFileActions());
  // Reset so that the next positive answer can come only from the replacement.
  missingFiles()[1].windowAction = false;

  touch("scene/new.png");
  missingFiles()[0].replacement = dir.file("scene/new.png");
  EXPECT_TRUE(hasMissingFileActions());
  // Written with '/', while the entry came from a path with '\\'. They match because the list
  // keeps the forward-slash form.
  std::string third = "C:/gone/wood.png";
  EXPECT_EQ(LOCATE_FOUND_ELSEWHERE, locateFile(third, imageFileTypes(), true));
  EXPECT_EQ(dir.file("scene/new.png"), third);
  popSearchPathScope();
}
