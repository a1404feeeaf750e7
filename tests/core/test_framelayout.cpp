// Workspace files: what a failed load leaves (the layout as it was for a missing or non-JSON
// file, cleared for a structural fault, library records read earlier kept), hostile documents
// (deep node trees, huge numbers, wrong kinds) and a full layout read back as written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/framelayout.h"

namespace {

using orvo::FrameLayout;

class FrameLayoutTest : public ::testing::Test {
 protected:
  // Points the data folder at a fresh temporary one, so that tests do not touch the user's own
  // workspaces. The process id and test name keep tests running at the same time apart, and the
  // first remove_all clears what an aborted run may have left.
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() /
               ("framelayout-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    // m_hadData separates a variable that was unset from one set to an empty text, which TearDown
    // restores differently.
    m_oldData = old ? old : "";
    m_hadData = old != nullptr;
    ::setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
  }
  void TearDown() override {
    if (m_hadData) {
      ::setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    std::filesystem::remove_all(m_folder);
  }
  // Goes around save() so that a test can store text that save() would not produce. The stream is
  // a temporary, closed at the end of the statement, so a load that follows sees the whole text.
  void write(const std::string& p_name, const std::string& p_text) {
    std::filesystem::create_directories(orvo::workspaceFolder());
    std::ofstream(orvo::workspaceFilePath(p_name)) << p_text;
  }

  std::filesystem::path m_folder;
  std::string m_oldData;
  bool m_hadData = false;
};

// A layout with every kind of record filled.
FrameLayout fullLayout() {
  FrameLayout layout;
  layout.setDefault();
  orvo::FrameState frame;
  frame.x = -40;
  frame.y = 70;
  frame.width = 320;
  frame.height = 200;
  frame.visible = false;
  frame.columns = layout.mainFrame.columns;
  layout.floatingFrames.push_back(frame);
  // Needs the setDefault() above, which supplies the first container and its root.
  orvo::ViewportNodeState& root = *layout.viewportContainers[0].root;
  root.left = std::make_unique<orvo::ViewportNodeState>();
  root.left->width = 210;
  root.left->height = 640;
  root.left->id = "viewport0";
  // The largest 64-bit value. A double holds whole numbers exactly only up to 2^53, so this id
  // would come back changed if it passed through one.
  root.left->cameraID = 18446744073709551615ull;
  // 0.1 has no exact binary form, so it tests that the written digits give back the same float.
  root.left->camX = 0.1f;
  root.left->wireframeR = 0.25f;
  // Copies the left node, so it has to come after the left node's fields are filled; only the id
  // and channel then differ.
  root.right = std::make_unique<orvo::ViewportNodeState>(*root.left);
  root.right->id = "viewport1";
  root.right->channelID = 23;
  orvo::LibraryState library;
  library.id = "library0";
  library.itemSize = 3;
  library.activeFolder = "Materials";
  library.openFolders = {"Materials", "Skies"};
  library.sceneFilter = true;
  library.userFilters = {1, -2};
  library.searchTags = {"wood", "rough"};
  layout.libraries.push_back(library);
  // Differs from 2, the value a cleared layout has, so the failed load test can see the reset.
  layout.materialItemSize = 1;
  return layout;
}

TEST_F(FrameLayoutTest, AFullLayoutReadsBackAsWritten) {
  const FrameLayout layout = fullLayout();
  ASSERT_TRUE(layout.save("Full"));
  FrameLayout read;
  ASSERT_TRUE(read.load("Full"));
  // Equal texts alone would not reveal a field that toJson leaves out, since it would be absent
  // from both. The checks below therefore look at some fields directly.
  EXPECT_EQ(read.toJson(), layout.toJson());
  ASSERT_EQ(read.viewportContainers.size(), 1u);
  EXPECT_EQ(read.viewportContainers[0].root->left->cameraID, 18446744073709551615ull);
  EXPECT_EQ(read.viewportContainers[0].root->right->channelID, 23);
  EXPECT_EQ(read.libraries[0].searchTags, (std::vector<std::string>{"wood", "rough"}));
  // Copies are deep: changing one tree leaves the other.
  FrameLayout copy = read;
  copy.viewportContainers[0].root->left->id = "changed";
  EXPECT_EQ(read.viewportContainers[0].root->left->id, "viewport0");
}

TEST_F(FrameLayoutTest, AFailedLoadClearsOnlyForAStructuralFault) {
  FrameLayout layout = fullLayout();
  // Missing or not JSON: the layout is as it was.
  EXPECT_FALSE(layout.load("Absent"));
  // Cut off after the editor key, so parsing fails before a field of the layout is touched.
  write("Text", "{\"version\": 5, \"editor\": ");
  EXPECT_FALSE(layout.load("Text"));
  EXPECT_EQ(layout.toJson(), fullLayout().toJson());
  // Structural: cleared (main frame size, columns, floating frames, containers, material), with
  // the version and the library records read before kept.
  write("Bad", "{\"version\": 4, \"editor\": {\"x\": 0, \"y\": 0, \"width\": 10, \"height\": 10, \"visible\": true, "
               "\"columns\": []}, \"viewports\": 3}");
  // The editor part is well formed and comes first, but viewports is a number. The width of 10
  // must not survive: the main frame ends at 0, neither the file's value nor the old one.
  EXPECT_FALSE(layout.load("Bad"));
  EXPECT_EQ(layout.version, 4);
  EXPECT_EQ(layout.mainFrame.width, 0);
  EXPECT_TRUE(layout.mainFrame.columns.empty());
  EXPECT_TRUE(layout.floatingFrames.empty());
  EXPECT_TRUE(layout.viewportContainers.empty());
  EXPECT_EQ(layout.materialWindowId, "");
  EXPECT_EQ(layout.materialItemSize, 2);
  // The file has no library records, so the one left is from fullLayout().
  EXPECT_EQ(layout.libraries.size(), 1u);
}

TEST_F(FrameLayoutTest, AFileThatCannotBeUsedSaysWhy) {
  // A missing file is no damage; one that is there says why it cannot be used. A sparse file of
  // gigabytes is refused by its size, not read into memory.
  FrameLayout layout;
  // A load must overwrite this text even when it has nothing to report, or an old reason would be
  // taken for a new one.
  std::string damage = "stale";
  EXPECT_FALSE(layout.load("Absent", &damage));
  EXPECT_EQ(damage, "");
  write("Cut", "{\"version\": 5, \"editor\": {\"x\": 0, \"y\"");
  EXPECT_FALSE(layout.load("Cut", &damage));
  EXPECT_NE(damage.find("not JSON"), std::string::npos) << damage;
  // Valid JSON without an editor, so it passes the parser and fails on its structure, with a
  // different message from the cut text above.
  write("Shape", "{\"version\": 5, \"viewports\": []}");
  EXPECT_FALSE(layout.load("Shape", &damage));
  EXPECT_NE(damage.find("not a workspace layout"), std::string::npos) << damage;
  write("Huge", "");
  // 40 GiB. The cast comes before the shift because 40 << 30 does not fit a 32-bit int.
  std::filesystem::resize_file(orvo::workspaceFilePath("Huge"), uintmax_t(40) << 30);
  EXPECT_FALSE(layout.load("Huge", &damage));
  EXPECT_NE(damage.find("larger than any workspace file"), std::string::npos) << damage;
  // A folder stands where the file should be. Something exists under that name, so unlike for a
  // missing file the reason may not be empty.
  std::filesystem::create_directories(orvo::workspaceFilePath("Folder"));
  EXPECT_FALSE(layout.load("Folder", &damage));
  EXPECT_NE(damage, "");
  layout.setDefault();
  ASSERT_TRUE(layout.save("Good"));
  EXPECT_TRUE(layout.load("Good", &damage));
  EXPECT_EQ(damage, "");
}

TEST_F(FrameLayoutTest, HostileDocumentsFailOrLoadWithoutHarm) {
  const std::string editor =
      "\"editor\": {\"x\": 0, \"y\": 0, \"width\": 10, \"height\": 10, \"visible\": true, \"columns\": []}";
  const std::string node =
      "\"x\": 0, \"y\": 0, \"width\": 1, \"height\": 1, \"id\": \"v\", \"cameraID\": \"0\", \"cameraName\": \"\", "
      "\"virtualCamera\": \"\", \"camX\": 0, \"camY\": 0, \"camZ\": 0, \"camOrthoScale\": 1";
  // A split tree nested as deep as the parser allows, then deeper.
  std::string deep = "{\"version\": 5, " + editor + ", \"viewports\": [{\"c\": {" + node;
  // Each pass opens one brace and the next loop closes it. The final text closes the outermost
  // node, its container, the array and the document, so the nesting depth is the only thing wrong.
  for (int i = 0; i < 2000; ++i) deep += ", \"left\": {" + node;
  for (int i = 0; i < 2000; ++i) deep += "}";
  deep += "}}]}";
  struct Case {
    const char* what;
    std::string text;
    bool loads;
  };
  // A number far out of range is still the right kind and the file loads; an array or number where
  // an object belongs makes it fail.
  const Case cases[] = {
      {"nested beyond the parser's limit", deep, false},
      {"huge numbers", "{\"version\": 1e300, \"editor\": {\"x\": -1e300, \"y\": 1e308, \"width\": 1e300, "
                       "\"height\": 3, \"visible\": true, \"columns\": []}, \"viewports\": []}", true},
      {"editor an array", "{\"version\": 5, \"editor\": [], \"viewports\": []}", false},
      {"viewport member a number", "{\"version\": 5, " + editor + ", \"viewports\": [{\"c\": 1}]}", false},
      {"top level an array", "[1, 2]", false},
      {"render pass huge", "{\"version\": 5, " + editor + ", \"viewports\": [{\"c\": {" + node +
                               ", \"renderPass\": 4e9}}]}", true},
  };
  for (const Case& c : cases) {
    write("Hostile", c.text);
    FrameLayout layout;
    EXPECT_EQ(layout.load("Hostile"), c.loads) << c.what;
  }
  FrameLayout layout;
  // Index 5 is the "render pass huge" row, so this line depends on the order of the table. 4e9
  // exceeds the largest 32-bit int, 2147483647, and the field reads back as 0.
  write("Hostile", cases[5].text);
  ASSERT_TRUE(layout.load("Hostile"));
  EXPECT_EQ(layout.viewportContainers[0].root->renderPass, 0);
}

TEST_F(FrameLayoutTest, NamesAreFileNamePieces) {
  for (const char* bad : {"", ".", "..", ".hidden", "a/b", "a\\b", "line\nbreak", "del\x7f"})
    EXPECT_FALSE(orvo::isValidWorkspaceName(bad)) << bad;
  // The length is given because a string built from the bare literal would end at the nul and
  // become the valid name "nul".
  EXPECT_FALSE(orvo::isValidWorkspaceName(std::string("nul\0x", 5)));
  // The limit lies between 200 and 201 bytes.
  EXPECT_FALSE(orvo::isValidWorkspaceName(std::string(201, 'x')));
  EXPECT_TRUE(orvo::isValidWorkspaceName(std::string(200, 'x')));
  EXPECT_TRUE(orvo::isValidWorkspaceName("Workspace 2 (übung)"));
  FrameLayout layout;
  layout.setDefault();
  EXPECT_FALSE(layout.save("../evil"));
  EXPECT_FALSE(layout.load("../evil"));
  // Only the final ".json" is dropped, so a dot inside the name survives; an entry without it
  // gives its name whole.
  EXPECT_EQ(orvo::workspaceNameOfEntry("/w/My.Layout.json"), "My.Layout");
  EXPECT_EQ(orvo::workspaceNameOfEntry("/w/plain"), "plain");
}

}  // namespace
