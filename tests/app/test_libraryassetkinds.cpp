// Library assets in use: the sub-folder path of an entry, the import list's label order, and the
// resource folder kept across a scope.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/importassetwindow.h"
#include "app/libraryassetkinds.h"
#include "core/path.h"
#include "library/librarynode.h"

namespace orvo {
namespace {

// Checks the library helpers on small node trees built in memory, with no editor or files on disk.
// Nodes are linked from an unnamed root through a category down to the entries, and the paths are
// then read back from that shape. The resource folder is state that outlives a test, so the test
// that sets it also empties it.
SmartReference<Library::Node> folder(const std::string& p_name) {
  SmartReference<Library::Node> node(new Library::Node());
  node->name = p_name;
  node->kind = kAssetFolder;
  return node;
}

TEST(LibraryAssetKinds, SubfolderPathLiesBetweenCategoryAndEntry) {
  SmartReference<Library::Node> root = folder("");
  SmartReference<Library::Node> materials = folder("Materials");
  SmartReference<Library::Node> metal = folder("Metal");
  SmartReference<Library::Node> rough = folder("Rough");
  SmartReference<Library::Node> deep(new Library::Node());
  deep->name = "Iron";
  deep->kind = kAssetMaterial;
  SmartReference<Library::Node> direct(new Library::Node());
  direct->name = "Plain";
  direct->kind = kAssetMaterial;
  root->addChild(materials);
  materials->addChild(metal);
  metal->addChild(rough);
  rough->addChild(deep);
  materials->addChild(direct);
  // The root, the category and the entry's own name are all left out: Iron in
  // Materials/Metal/Rough gives "Metal/Rough".
  EXPECT_EQ(subfolderPathOf(deep.get()), "Metal/Rough");
  EXPECT_EQ(subfolderPathOf(direct.get()), "");
  EXPECT_EQ(subfolderPathOf(nullptr), "");

  std::vector<std::string> folders;
  listSubfolders(root.get(), kAssetMaterial, folders);
  EXPECT_EQ(folders, (std::vector<std::string>{"Metal", "Metal/Rough"}));
  // Emptied so that the check below sees only what the scene kind adds.
  folders.clear();
  listSubfolders(root.get(), kAssetScene, folders);
  EXPECT_TRUE(folders.empty());
}

TEST(LibraryAssetKinds, ImportLabelsSortCaseBlindThenByCode) {
  // Where folded labels tie, the character code decides: 'P' (80) puts "rock.PNG" before
  // "rock.png" ('p' is 112).
  std::vector<std::string> labels = {"rock.PNG", "b.qxmat", "B.qxmat", "rock.png", "Rock", "a"};
  std::sort(labels.begin(), labels.end(), importLabelBefore);
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "B.qxmat", "b.qxmat", "Rock", "rock.PNG", "rock.png"}));
}

TEST(LibraryAssetKinds, ResourceFolderComesBackOnEveryWayOut) {
  setResourceFolder("/before/");
  try {
    ResourceFolderGuard guard("/inside/");
    EXPECT_EQ(getResourceFolder(), "/inside/");
    // Leaving by exception means only the guard's destructor can put the folder back.
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(getResourceFolder(), "/before/");
  setResourceFolder("");
}

}  // namespace
}  // namespace orvo
