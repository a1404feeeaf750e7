// The library model: the description format as read and written, scanning asset folders, the
// merges of the refresh, lookups, removal and the user-storage helpers.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/log.h"
#include "core/preferences.h"
#include "library/library.h"
#include "library/libraryfilehelpers.h"
#include "library/librarynode.h"
#include "testutil/tempdir.h"

using orvo::Library;
using orvo::SmartReference;

namespace {

void writeText(const std::string& p_path, const std::string& p_text) {
  std::filesystem::create_directories(std::filesystem::path(p_path).parent_path());
  std::ofstream(p_path, std::ios::binary) << p_text;
}

std::string readText(const std::string& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

SmartReference<Library::Node> parse(const std::string& p_text) {
  return Library::parseDescription(p_text.data(), p_text.size(), orvo::LibraryLimits());
}

// Two roots under a temporary folder, registered as the library's.
struct Roots {
  Roots() {
    orvo::preferences().libraryLocalPath = dir.file("library");
    orvo::preferences().libraryUserPath = dir.file("userlibrary");
    Library::setupPaths(false);
    Library::setServerAddress("none");
  }
  kvtest::TempDir dir;
};

}  // namespace

// Empty preferences take the folders inside the per-user data folder, once, and keep them; a
// folder the preferences already name stays as it is.
TEST(LibraryRoots, DefaultFoldersLieDirectlyInThePerUserDataFolder) {
  kvtest::TempDir dir;
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string previous = saved ? saved : "";
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  orvo::Preferences& prefs = orvo::preferences();
  prefs.libraryLocalPath.clear();
  prefs.libraryUserPath = dir.file("mine/");
  Library::setupPaths(false);
  const std::string product = dir.path() + "/Pellivar Kelvane 4";
  EXPECT_EQ(prefs.libraryLocalPath, product + "/library");
  EXPECT_EQ(Library::localRoot(), product + "/library/");
  EXPECT_EQ(prefs.libraryUserPath, dir.file("mine/"));
  EXPECT_EQ(Library::userRoot(), dir.file("mine") + "/");
  prefs.libraryUserPath.clear();
  Library::setupPaths(false);
  EXPECT_EQ(Library::userRoot(), product + "/userlibrary/");
  if (saved) {
    setenv("XDG_DATA_HOME", previous.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  prefs.libraryLocalPath.clear();
  prefs.libraryUserPath.clear();
}

TEST(LibraryFormat, ReadsAnyCaseKeysDefaultsAndUnknownKinds) {
  // No "_info" but a "name": read as the description itself; wrong types keep defaults.
  SmartReference<Library::Node> entry =
      parse(R"({"name": "Steel", "version": "7", "CONTENTS": {"main": "p.tgz"}, "Tags": ["a", 3, "b"],
               "type": "metal", "Filter": 4, "requiredClient": 4000.9, "preview": {"small": "../s.png"}})");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Steel");
  EXPECT_EQ(entry->version, 0);
  EXPECT_EQ(entry->mainFile, "p.tgz");
  EXPECT_EQ(entry->tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(entry->kind, orvo::kAssetUnknown);
  EXPECT_EQ(entry->filter, 0) << "\"filter\" is found in any case but read exactly";
  EXPECT_EQ(entry->requiredClient, 4000);
  EXPECT_EQ(entry->previewSmall, "") << "a preview name that is not a file name is ignored";
  // The extension names the main file beside the asset's name: it may not lead out of the folder.
  for (const char* extension : {"/../../../x.usda", "./x", "%RUDIDIDUVEV%", ".a/b", ".a\\b", ".."}) {
    const std::string text = std::string(R"({"name": "Lamp", "extension": ")") + extension + "\"}";
    EXPECT_EQ(parse(text.c_str())->extension, "") << extension;
  }
  EXPECT_EQ(parse(R"({"name": "Lamp", "extension": ".usda"})")->extension, ".usda");

  cJSON* json = entry->toJSON();
  cJSON* info = cJSON_GetObjectItemCaseSensitive(json, "_info");
  std::vector<std::string> keys;
  for (cJSON* member = info->child; member; member = member->next) keys.push_back(member->string);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "author", "link", "version", "requiredClient", "contents", "preview",
                                            "tags", "extension", "type", "filter", "dependencies"}));
  EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(info, "type")->valuestring, "unknown");
  cJSON_Delete(json);
}

TEST(LibraryFormat, IndexTreesKeepNamesOrderAndRefuseUnsafeEntries) {
  SmartReference<Library::Node> tree = parse(
      R"({"Materials": {"Metal": {"b": {"_info": {"name": "Zinc", "type": "material"}},
                                   "a": {"_info": {"name": "Iron", "type": "material",
                                          "dependencies": ["%RUDIDIDUVEV%/Skies/Sun/", "/etc/", "%RUDIDIDUVEV%/../x/"]}}},
                       "..": {"X": {"_info": {"name": "X"}}},
                       "c": {"_info": {"name": "a:b"}}}} trailing text)");
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->children.size(), 1u);
  Library::Node* metal = tree->children[0]->children[0].get();
  ASSERT_EQ(tree->children[0]->children.size(), 1u) << "the \"..\" folder and the \"a:b\" asset are dropped";
  ASSERT_EQ(metal->children.size(), 2u);
  EXPECT_EQ(metal->children[0]->name, "Zinc") << "index assets take their \"_info\" name, in member order";
  EXPECT_EQ(metal->children[1]->name, "Iron");
  EXPECT_EQ(metal->children[1]->dependencies, (std::vector<std::string>{"%RUDIDIDUVEV%/Skies/Sun/"}));
  EXPECT_EQ(metal->children[1]->relativePath(), "Materials/Metal/Iron");
}

TEST(LibraryFormat, LimitsRefuseHugeAndDeepIndexes) {
  orvo::LibraryLimits limits;
  limits.maxIndexEntries = 3;
  std::string why;
  std::string wide = R"({"A": {"x": {"name": "x"}, "y": {"name": "y"}, "z": {"name": "z"}}})";
  EXPECT_FALSE(Library::parseDescription(wide.data(), wide.size(), limits, &why));
  EXPECT_EQ(why, "more than 3 entries");
  limits = orvo::LibraryLimits();
  std::string deep = R"({"name": "leaf"})";
  for (int i = 0; i < 17; ++i) deep = "{\"f" + std::to_string(i) + "\": " + deep + "}";
  EXPECT_FALSE(Library::parseDescription(deep.data(), deep.size(), limits, &why));
  EXPECT_EQ(why, "more than 16 levels");
}

// The limits are judged on the text before a tree is built; the verdicts must be the tree walk's:
// descriptions (a "_info" or "name" key in any case or spelling) are leaves, objects in arrays do
// not count, the first limit met in walk order wins, and what the reader accepts stays accepted.
TEST(LibraryFormat, LimitsAreJudgedAsTheTreeWalkJudgesThem) {
  orvo::LibraryLimits limits;
  limits.maxIndexEntries = 4;
  limits.maxIndexDepth = 2;
  struct Case {
    const char* text;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {R"({"A": {"x": {"name": "x"}, "y": {"name": "y"}}})", nullptr},
      {R"({"A": {"contents": {"a": {"b": {"c": {}}}}, "_INFO": {"p": {}, "q": {}}}, "B": {"x": {}, "NAME": "b"}})",
       nullptr},
      {R"({"A": {"x": {"y": {"z": {}}}, "\u005Finfo": {}}})", nullptr},
      {R"({"A": {"x": {"y": {"z": {}}}, "name\u0000tail": 1}})", nullptr},
      {R"({"A": [{}, {}, {}, {"b": {"c": {"d": {}}}}]})", nullptr},
      {"\xEF\xBB\xBF {\"A\": {\"x\": {}}} {{{{ trailing", nullptr},
      {R"({"A": {"x": {}, "y": {}, "z": {}}})", "more than 4 entries"},
      {R"({"A": {"x": {"y": {}}}})", "more than 2 levels"},
      {R"({"A": {"x": {"y": {}}, "name2": 1}})", "more than 2 levels"},
      {R"({"a": {"b": {"c": {}}}, "d": {}, "e": {}, "f": {}})", "more than 2 levels"},
      {R"({"d": {}, "e": {}, "f": {}, "a": {"b": {"c": {}}}})", "more than 4 entries"},
      {R"([{"a": {}}, {}, {}, {}, {}])", "not a JSON object"},
      {R"("text")", "not a JSON object"},
      {R"({"A": {"x": {}, "y": {}, "z": {})", ""},  // cut short: the reader's failure, no reason
      {R"({"A": {"x": {}, "y": {}, "z": {}, "w": })", ""},
      {R"({"A": "\x"})", ""},
  };
  for (const Case& c : cases) {
    std::string why;
    SmartReference<Library::Node> tree = Library::parseDescription(c.text, std::strlen(c.text), limits, &why);
    if (!c.refusal) {
      EXPECT_TRUE(tree) << c.text << ": " << why;
    } else {
      EXPECT_FALSE(tree) << c.text;
      EXPECT_EQ(why, c.refusal) << c.text;
    }
  }
}

// Folder names win over described names; names that begin with a dot are hidden, while a dot
// further in (an asset saved as "v1.0", a sub-folder "Metal 1.5") is an ordinary name.
TEST(LibraryScan, FolderNamesWinDotNamesHiddenAndInfoEndsTheScan) {
  Roots roots;
  const std::string base = roots.dir.file("library/");
  writeText(base + "Materials/Metal/Steel/info.json", R"({"_info": {"name": "Other", "type": "material"}})");
  writeText(base + "Materials/Metal/Steel/inner/Hidden/info.json", R"({"name": "Hidden"})");
  writeText(base + ".secret/A/info.json", R"({"name": "A"})");
  writeText(base + "Materials/v1.0/B/info.json", R"({"name": "B"})");
  writeText(base + "Materials/Oak 1.5/info.json", R"({"name": "Oak", "type": "material"})");
  writeText(base + "Materials/note.txt", "not a folder");
  writeText(base + "Materials/Broken/info.json", "{ not json");
  writeText(base + "Materials/Broken/Sub/info.json", R"({"name": "Sub"})");
  SmartReference<Library::Node> tree = Library::scanFolder(base);
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->children.size(), 1u);
  Library::Node* materials = tree->children[0].get();
  ASSERT_EQ(materials->children.size(), 4u);
  EXPECT_EQ(materials->children[0]->name, "Broken") << "an unreadable description makes an ordinary folder";
  EXPECT_EQ(materials->children[0]->children[0]->name, "Sub");
  EXPECT_EQ(materials->children[2]->name, "Oak 1.5");
  EXPECT_EQ(materials->children[2]->kind, orvo::kAssetMaterial);
  ASSERT_EQ(materials->children[3]->name, "v1.0");
  ASSERT_EQ(materials->children[3]->children.size(), 1u);
  EXPECT_EQ(materials->children[3]->children[0]->name, "B");
  Library::Node* steel = materials->children[1]->children[0].get();
  EXPECT_EQ(steel->name, "Steel");
  EXPECT_TRUE(steel->installed);
  EXPECT_TRUE(steel->children.empty());
}

// Links back into the folders being walked are not followed again, so a library folder with
// looping links lists each asset once and its scan and hard reset end; a folder linked in from
// elsewhere is listed as it is.
TEST(LibraryScan, LinksBackIntoTheWalkAreNotFollowed) {
  namespace fs = std::filesystem;
  Roots roots;
  const std::string base = roots.dir.file("library/");
  writeText(base + "Materials/Steel/info.json", R"({"name": "Steel", "type": "material"})");
  writeText(roots.dir.file("shared/Wood/info.json"), R"({"name": "Wood", "type": "material"})");
  fs::create_directory_symlink(".", base + "Materials/Again");
  fs::create_directory_symlink("..", base + "Materials/Up");
  fs::create_directory_symlink(roots.dir.file("shared"), base + "Materials/Shared");
  SmartReference<Library::Node> tree = Library::scanFolder(base);
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->children.size(), 1u);
  std::vector<std::string> listed;
  for (const SmartReference<Library::Node>& child : tree->children[0]->children)
    listed.push_back(child->name + (child->children.empty() ? "" : "/" + child->children[0]->name));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Shared/Wood", "Steel"}));

  // The hard reset's search for leftover download folders walks the root the same way.
  const std::string leftover = base + "Notes/Old/{00000000-0000-0000-0000-000000000000}";
  fs::create_directories(leftover);
  fs::create_directory_symlink(".", base + "Notes/Old/Again");
  fs::create_directory_symlink("..", base + "Notes/Old/Up");
  {
    Library library;
    library.hardReset();
  }
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(base + "Materials"));
  EXPECT_TRUE(fs::exists(roots.dir.file("shared/Wood/info.json"))) << "a linked folder's files are not the library's";
}

TEST(LibraryMerge, IndexVersionsTagsAndUserMerge) {
  SmartReference<Library::Node> local = parse(R"({"Materials": {"Steel": {"_info": {"name": "Steel", "version": 2,
      "tags": ["old"]}}, "Wood": {"_info": {"name": "Wood", "version": 5}}}})");
  SmartReference<Library::Node> index = parse(R"({"Materials": {"Steel": {"_info": {"name": "Steel", "version": 3,
      "tags": ["new"]}}, "Wood": {"_info": {"name": "Wood", "version": 4}}, "Oak": {"_info": {"name": "Oak"}}}})");
  SmartReference<Library::Node> merged = Library::merge(local, index);
  Library::Node* materials = merged->children[0].get();
  ASSERT_EQ(materials->children.size(), 3u);
  EXPECT_TRUE(materials->children[0]->updateAvailable);
  EXPECT_EQ(materials->children[0]->indexVersion, 3);
  EXPECT_EQ(materials->children[0]->tags, (std::vector<std::string>{"new"}));
  EXPECT_FALSE(materials->children[1]->updateAvailable) << "a lower index version is no update";
  EXPECT_EQ(materials->children[2]->name, "Oak");

  SmartReference<Library::Node> user = parse(R"({"Materials": {"Steel": {"_info": {"name": "Steel"}}}})");
  merged = Library::mergeUser(merged, user);
  EXPECT_EQ(merged->children.size(), 1u) << "a user category merges into the library's";
  EXPECT_EQ(merged->children[0]->children.size(), 4u) << "a user asset named like a library asset stands beside it";
}

// A category of tens of thousands of assets (an index within the library's limits) merges
// at once: matching each index entry by a walk of the folder took half a minute at start-up
// for a hundred thousand. The first local entry of a name is the one merged.
TEST(LibraryMerge, LargeFoldersMergeByName) {
  constexpr int kAssets = 50000;
  auto folder = [](int p_version) {
    SmartReference<Library::Node> root(new Library::Node());
    root->kind = orvo::kAssetFolder;
    SmartReference<Library::Node> category(new Library::Node());
    category->name = "Materials";
    category->kind = orvo::kAssetFolder;
    root->addChild(category);
    for (int i = 0; i < kAssets; ++i) {
      SmartReference<Library::Node> asset(new Library::Node());
      asset->name = "Asset " + std::to_string(i);
      asset->version = p_version;
      category->addChild(asset);
    }
    return root;
  };
  SmartReference<Library::Node> local = folder(1), index = folder(2);
  SmartReference<Library::Node> twin(new Library::Node());
  twin->name = "Asset 7";
  local->children[0]->addChild(twin);
  const auto start = std::chrono::steady_clock::now();
  SmartReference<Library::Node> merged = Library::merge(local, index);
  merged = Library::mergeUser(merged, folder(0));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 2.0) << "merging two folders of " << kAssets << " assets";
  const Library::Node* materials = merged->children[0].get();
  ASSERT_EQ(materials->children.size(), size_t(2 * kAssets + 1)) << "user assets stand beside the library's";
  EXPECT_TRUE(materials->children[7]->updateAvailable && materials->children[7]->indexVersion == 2);
  EXPECT_EQ(twin->indexVersion, 0) << "only the first local entry of a name is merged";
}

TEST(LibraryLookup, FindAssetComparesTheTailAndRemovalKeepsQueued) {
  Roots roots;
  Library library;
  writeText(roots.dir.file("library/Materials/Metal/Steel/info.json"), R"({"name": "Steel", "preview": {"small": "s.png"}})");
  writeText(roots.dir.file("library/Materials/Metal/Steel/s.png"), "png");
  writeText(roots.dir.file("library/Materials/Metal/Steel/contents/Steel.qxmat"), "m");
  writeText(roots.dir.file("userlibrary/Materials/Mine/info.json"), R"({"name": "Mine"})");
  library.refreshIndex();
  Library::Node* steel = library.findAsset("%RUDIDIDUVEV%/Metal/Steel");
  ASSERT_TRUE(steel);
  EXPECT_EQ(steel->relativePath(), "Materials/Metal/Steel");
  EXPECT_FALSE(library.findAsset("Steel")) << "a path without \"/\" finds nothing";
  EXPECT_FALSE(library.findAsset("/Materials/Metal/Steel"));

  steel->queued = 1;
  library.remove(steel, orvo::kLibraryPayload);
  EXPECT_TRUE(std::filesystem::exists(roots.dir.file("library/Materials/Metal/Steel/info.json")));
  steel->queued = 0;
  library.remove(steel, orvo::kLibraryPayload);
  EXPECT_FALSE(std::filesystem::exists(roots.dir.file("library/Materials/Metal/Steel/contents")));
  EXPECT_TRUE(std::filesystem::exists(roots.dir.file("library/Materials/Metal/Steel/s.png"))) << "payload removal keeps previews";

  Library::Node* mine = library.findAsset("%ORVOUSERLIBRARY%/Materials/Mine");
  ASSERT_TRUE(mine);
  EXPECT_TRUE(mine->isUser && mine->installed);
  // A tile without a preview asks for one: a user asset has nothing to fetch and stays deletable.
  library.queueAssetJob(mine, orvo::kLibrarySmallPreview);
  library.queueAssetJob(mine, orvo::kLibraryLargePreview);
  EXPECT_FALSE(mine->queued) << "a preview request marks a user asset queued";
  library.queueAssetJob(mine, orvo::kLibraryPayload);
  EXPECT_TRUE(mine->queued && mine->installed);
  library.root()->refreshInstalled();
  mine->dependencies.push_back("%RUDIDIDUVEV%/Skies/Gone/");
  library.root()->refreshInstalled();
  EXPECT_FALSE(mine->installed) << "a user asset whose dependency is missing is not installed";
  // Its folder gone from under a window still showing it: a new label or tag is not written
  // (nor the folder made again) and the log says so.
  const uint32_t logged = orvo::logEntryCount();
  std::filesystem::remove_all(roots.dir.file("userlibrary/Materials/Mine"));
  EXPECT_FALSE(library.writeNodeInfo(mine));
  EXPECT_FALSE(std::filesystem::exists(roots.dir.file("userlibrary/Materials/Mine")));
  bool said = false;
  for (uint32_t i = logged; i < orvo::logEntryCount(); ++i) {
    orvo::LogEntry entry;
    said = said || (orvo::getLogEntry(i, entry) && entry.text.find("Materials/Mine/info.json could not be written") != std::string::npos);
  }
  EXPECT_TRUE(said) << "a description that could not be written is not logged";
  library.remove(mine, 0);
  EXPECT_FALSE(std::filesystem::exists(roots.dir.file("userlibrary/Materials/Mine")));
  EXPECT_FALSE(library.findAsset("%ORVOUSERLIBRARY%/Materials/Mine"));
}

TEST(LibraryLookup, ValidContentsNeedTheKindsFileNamedLikeTheAsset) {
  Roots roots;
  Library library;
  const std::string steel = roots.dir.file("library/Materials/Steel/");
  writeText(steel + "info.json", R"({"name": "Steel", "type": "material"})");
  writeText(steel + "contents/Steel.QXMAT", "m");
  writeText(roots.dir.file("library/Materials/Empty/info.json"), R"({"name": "Empty", "type": "material"})");
  writeText(roots.dir.file("library/Materials/Empty/contents/Empty.qxmat"), "");
  library.refreshIndex();
  EXPECT_TRUE(library.findAsset("%RUDIDIDUVEV%/Materials/Steel")->hasValidContents()) << "extensions in any case";
  EXPECT_FALSE(library.findAsset("%RUDIDIDUVEV%/Materials/Empty")->hasValidContents()) << "an empty main file";
}

TEST(LibraryNames, SafeNamesAndWhitespace) {
  for (const char* bad : {"", "  ", ".hidden", "a/b", "a\\b", "..", "a..b", "c:", "%X%", "tab\x01"})
    EXPECT_FALSE(orvo::isSafeLibraryName(bad)) << bad;
  for (const char* good : {"Steel", "Rusty Steel 2", "Ünïcode", "a.b"}) EXPECT_TRUE(orvo::isSafeLibraryName(good)) << good;
  EXPECT_EQ(orvo::collapseWhitespace(" \ta  \t b ", " \t", " "), "a b");
  EXPECT_EQ(orvo::collapseWhitespace(" \t ", " \t", " "), "");
}

TEST(LibraryUser, FindFolderAndSubfolderPieces) {
  SmartReference<Library::Node> tree = parse(R"({"Materials": {"Walls": {"Brick": {"name": "Brick"}}}})");
  EXPECT_TRUE(Library::findFolder(tree.get(), "Materials/Walls"));
  EXPECT_FALSE(Library::findFolder(tree.get(), "Materials/Walls/")) << "a trailing \"/\" matches no folder";
  EXPECT_FALSE(Library::findFolder(tree.get(), "Materials/Walls/Brick")) << "assets are not folders";
}

// A window may hold an asset after a refresh released the tree it came from: the asset no longer
// names its old folders as its parents.
TEST(LibraryUser, HeldAssetOutlivesItsReleasedTree) {
  SmartReference<Library::Node> tree = parse(R"({"Materials": {"Walls": {"Brick": {"name": "Brick"}}}})");
  Library::Node* walls = Library::findFolder(tree.get(), "Materials/Walls");
  ASSERT_TRUE(walls && walls->children.size() == 1);
  SmartReference<Library::Node> brick = walls->children[0];
  ASSERT_EQ(brick->relativePath(), "Materials/Walls/Brick");
  tree = SmartReference<Library::Node>();
  EXPECT_EQ(brick->parent, nullptr);
  EXPECT_EQ(brick->relativePath(), "Brick");
}

// An update's new contents and a replaced user asset take their folder's place while another
// process may be listing the library, or the program may be killed: at no instant is the asset
// without a description, and afterwards the old folder is where the call says, whole.
TEST(LibraryUser, ReplacedFolderIsThereAtEveryInstant) {
  kvtest::TempDir dir;
  const std::string current = dir.file("Steel");
  const std::string described = current + "/info.json";
  writeText(described, "0");
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> looks{0}, missing{0};
  std::thread observer([&]() {
    while (!stop.load()) {
      if (access(described.c_str(), F_OK) != 0) missing.fetch_add(1);
      looks.fetch_add(1);
    }
  });
  for (int i = 1; i <= 2000 && !::testing::Test::HasFailure(); ++i) {
    const std::string fresh = dir.file(".Steel.new");
    writeText(fresh + "/info.json", std::to_string(i));
    std::string old;
    ASSERT_TRUE(orvo::replaceLibraryFolder(fresh, current, dir.file(".Steel.old"), old)) << i;
    EXPECT_EQ(readText(described), std::to_string(i));
    EXPECT_EQ(readText(old + "/info.json"), std::to_string(i - 1));
    std::filesystem::remove_all(old);
  }
  stop.store(true);
  observer.join();
  EXPECT_GT(looks.load(), 0u);
  EXPECT_EQ(missing.load(), 0u) << "of " << looks.load() << " looks";
}
