// The resource cache: lookup by exact name, registration and renaming, releasing by name and by
// kind, eviction in passes, iteration and shader reloads.
#include <gtest/gtest.h>

#include "core/path.h"
#include "resourcetestutil.h"

using namespace orvo;
using kvtest::TestResource;

namespace {

// Empties the process-wide cache before and after each test, so entry counts and iteration results
// depend only on what the test registered itself. The tests compare reference counts to tell who
// owns a resource: a SmartReference accounts for one, the cache's entry for another. A resource
// passed in as a bare `new` is therefore held by the cache alone and dies when its entry goes.
class ResourceCache : public ::testing::Test {
 protected:
  void SetUp() override { orvo::releaseAllResources(); }
  void TearDown() override { orvo::releaseAllResources(); }
};

TEST_F(ResourceCache, FourCharacterCodesSpellTheirLetters) {
  // The first letter sits in the highest byte: 0x54, 0x45, 0x58, 0x52 read as T, E, X, R.
  EXPECT_EQ(RESOURCE_TEXTURE, 0x54455852u);
  EXPECT_EQ(RESOURCE_SHADER, 0x53484144u);
  EXPECT_EQ(RESOURCE_CODE, 0x434F4445u);
  EXPECT_EQ(RESOURCE_SKYBOX, 0x534B5942u);
  EXPECT_EQ(RESOURCE_MATERIAL, 0x4D41544Cu);
  EXPECT_EQ(RESOURCE_FONT, 0x464F4E54u);
  EXPECT_EQ(fourCharCodeText(RESOURCE_SKYBOX), "SKYB");
}

TEST_F(ResourceCache, LookupIsExactAndCaseSensitive) {
  SmartReference<TestResource> texture = new TestResource;
  EXPECT_EQ(texture->name(), nullptr);
  registerResource(texture.get(), "/data/tex/wood.png");
  EXPECT_STREQ(texture->name(), "/data/tex/wood.png");
  // One reference is the local one, the other belongs to the cache.
  EXPECT_EQ(texture->refCount(), 2);
  EXPECT_EQ(findResource("/data/tex/wood.png"), texture.get());
  EXPECT_EQ(findResource("/data/Tex/wood.png"), nullptr);
  // The lookup compares the spelling and does not resolve `..`, so two paths to the same file are
  // two different names.
  EXPECT_EQ(findResource("/data/tex/../tex/wood.png"), nullptr);
  EXPECT_EQ(findResource(nullptr), nullptr);
  EXPECT_TRUE(isResourceRegistered(texture.get()));
  EXPECT_FALSE(isResourceRegistered(nullptr));
  // Null arguments change nothing.
  registerResource(nullptr, "x");
  // A null name must not unregister the resource either: the size check below still finds its one
  // entry.
  registerResource(texture.get(), nullptr);
  renameResource(nullptr, "x");
  EXPECT_EQ(resourceCacheSize(), 1u);
  EXPECT_FALSE(releaseResourceByName(nullptr));
}

TEST_F(ResourceCache, NameClashKeepsTheOlderEntry) {
  SmartReference<TestResource> first = new TestResource;
  SmartReference<TestResource> second = new TestResource;
  registerResource(first.get(), "a");
  registerResource(second.get(), "a");
  EXPECT_EQ(findResource("a"), first.get());
  EXPECT_STREQ(second->name(), "a");
  // Registration is judged by the object, not the name: "a" is in the cache, but for `first`.
  EXPECT_FALSE(isResourceRegistered(second.get()));
  EXPECT_EQ(second->refCount(), 1);
  // The loser shares the name but never removes the winner's entry.
  EXPECT_FALSE(releaseResource(second.get()));
  // A free name gets the loser in, and moving it from "a" to "b" must leave the entry of `first`
  // alone.
  registerResource(second.get(), "b");
  EXPECT_EQ(findResource("a"), first.get());
  EXPECT_EQ(findResource("b"), second.get());
}

TEST_F(ResourceCache, RegisteringUnderAnotherNameMovesTheEntry) {
  SmartReference<TestResource> texture = new TestResource;
  registerResource(texture.get(), "old");
  registerResource(texture.get(), "new");
  EXPECT_EQ(findResource("old"), nullptr);
  EXPECT_EQ(findResource("new"), texture.get());
  EXPECT_EQ(resourceCacheSize(), 1u);
  // Moving the entry must not take another reference; a third one here would keep the texture
  // alive after its release.
  EXPECT_EQ(texture->refCount(), 2);
  // Registering under its own name storage keeps it where it is.
  registerResource(texture.get(), texture->name());
  // The name passed in was the resource's own string, so freeing or overwriting that string before
  // it is read would corrupt the key.
  EXPECT_EQ(findResource("new"), texture.get());
  EXPECT_EQ(texture->refCount(), 2);
}

TEST_F(ResourceCache, RenamingFollowsRegistration) {
  SmartReference<TestResource> cached = new TestResource;
  SmartReference<TestResource> loose = new TestResource;
  registerResource(cached.get(), "/pack/old.png");
  renameResource(cached.get(), "/pack/new.png");
  EXPECT_EQ(findResource("/pack/old.png"), nullptr);
  EXPECT_EQ(findResource("/pack/new.png"), cached.get());
  // Renaming never registers: an uncached resource gets the name and nothing more.
  renameResource(loose.get(), "/pack/loose.png");
  EXPECT_STREQ(loose->name(), "/pack/loose.png");
  EXPECT_EQ(findResource("/pack/loose.png"), nullptr);
  EXPECT_EQ(resourceCacheSize(), 1u);
}

TEST_F(ResourceCache, ReleasingDropsOnlyTheCachesReference) {
  int destroyed = 0;
  SmartReference<TestResource> kept = new TestResource(RESOURCE_TEXTURE, &destroyed);
  registerResource(kept.get(), "kept");
  registerResource(new TestResource(RESOURCE_TEXTURE, &destroyed), "only-cached");
  EXPECT_TRUE(releaseResource(kept.get()));
  // The entry is already gone, so the second call must not drop another reference; that one would
  // belong to `kept`.
  EXPECT_FALSE(releaseResource(kept.get()));
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(kept->refCount(), 1);
  EXPECT_TRUE(releaseResourceByName("only-cached"));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(releaseResourceByName("only-cached"));
  SmartReference<TestResource> unnamed = new TestResource;
  // A resource that was never registered has a null name, which the release has to cope with.
  EXPECT_FALSE(releaseResource(unnamed.get()));
}

TEST_F(ResourceCache, ReleasingAKindKeepsOutsideHoldersAlive) {
  SmartReference<TestResource> sky = new TestResource(RESOURCE_SKYBOX);
  registerResource(sky.get(), "b-sky");
  registerResource(new TestResource(RESOURCE_SKYBOX), "a-sky");
  registerResource(new TestResource(RESOURCE_TEXTURE), "c-tex");
  // Both skyboxes are neighbours in name order, so a loop that skipped the entry following an
  // erased one would leave "b-sky" behind.
  releaseResourcesOfType(RESOURCE_SKYBOX);
  EXPECT_EQ(findResource("a-sky"), nullptr);
  EXPECT_EQ(findResource("b-sky"), nullptr);
  EXPECT_NE(findResource("c-tex"), nullptr);
  EXPECT_EQ(sky->refCount(), 1);
}

TEST_F(ResourceCache, EmptyingTheCacheKeepsOutsideHoldersAlive) {
  // The material holds its texture, so the texture dies with the material, after the cache
  // let go of both.
  int destroyed = 0;
  TestResource* material = new TestResource(RESOURCE_MATERIAL, &destroyed);
  TestResource* wood = new TestResource(RESOURCE_TEXTURE, &destroyed);
  registerResource(wood, "a-wood.png");
  registerResource(material, "m-material");
  // The texture now counts two references, cache and material. Its name sorts first, yet dropping
  // its entry only brings it down to one; it goes when the material does.
  material->held = {SmartReference<Resource>(wood)};
  // Declared after `destroyed`, so it is destroyed first and the counter it points to still exists
  // then.
  SmartReference<TestResource> inUse = new TestResource(RESOURCE_SKYBOX, &destroyed);
  registerResource(inUse.get(), "z-sky");
  releaseAllResources();
  EXPECT_EQ(resourceCacheSize(), 0u);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(inUse->refCount(), 1);
  releaseAllResources();
}

TEST_F(ResourceCache, EvictionRunsInPassesUntilNothingIsLeft) {
  // A material is the only outside holder of two textures: the first pass evicts the material,
  // the second the textures it let go of.
  int destroyed = 0;
  TestResource* material = new TestResource(RESOURCE_MATERIAL, &destroyed);
  TestResource* wood = new TestResource(RESOURCE_TEXTURE, &destroyed);
  TestResource* metal = new TestResource(RESOURCE_TEXTURE, &destroyed);
  registerResource(wood, "a-wood.png");
  registerResource(metal, "b-metal.png");
  registerResource(material, "m-material");
  material->held = {SmartReference<Resource>(wood), SmartReference<Resource>(metal)};
  // Not counted: it outlives the count, in the cache until the fixture empties it.
  SmartReference<TestResource> inUse = new TestResource(RESOURCE_TEXTURE);
  registerResource(inUse.get(), "z-in-use.png");

  uint32_t mark = logEntryCount();
  // Zero stands for no filter by kind: materials and textures are both evicted.
  evictUnusedResources(0);
  // In name order alone the textures would come first. In the first pass they still count two
  // references each and stay; only the material, at one, goes, which brings them down to one for
  // the next pass.
  std::vector<std::string> expected = {"evicting resource: m-material", "evicting resource: a-wood.png",
                                       "evicting resource: b-metal.png"};
  EXPECT_EQ(kvtest::logLinesSince(mark), expected);
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(resourceCacheSize(), 1u);
  EXPECT_EQ(findResource("z-in-use.png"), inUse.get());
}

TEST_F(ResourceCache, EvictionByKindLeavesOtherKinds) {
  registerResource(new TestResource(RESOURCE_TEXTURE), "unused.png");
  registerResource(new TestResource(RESOURCE_SKYBOX), "unused.qxsky");
  uint32_t mark = logEntryCount();
  evictUnusedResources(RESOURCE_SKYBOX);
  EXPECT_EQ(kvtest::logLinesSince(mark), std::vector<std::string>{"evicting resource: unused.qxsky"});
  EXPECT_NE(findResource("unused.png"), nullptr);
}

TEST_F(ResourceCache, EvictionSparingAKindKeepsItsEntriesAndWhatTheyHold) {
  // The scene's materials stay when no object uses them, and so do their textures.
  TestResource* material = new TestResource(RESOURCE_MATERIAL);
  TestResource* wood = new TestResource(RESOURCE_TEXTURE);
  registerResource(wood, "a-wood.png");
  registerResource(material, "m-material");
  material->held = {SmartReference<Resource>(wood)};
  registerResource(new TestResource(RESOURCE_TEXTURE), "unused.png");
  uint32_t mark = logEntryCount();
  // Only the material is spared by its kind. The wood texture survives because the material's
  // reference keeps its count at two, while "unused.png" is at one.
  evictUnusedResourcesExcept(RESOURCE_MATERIAL);
  EXPECT_EQ(kvtest::logLinesSince(mark), std::vector<std::string>{"evicting resource: unused.png"});
  EXPECT_EQ(findResource("m-material"), material);
  EXPECT_EQ(findResource("a-wood.png"), wood);
}

TEST_F(ResourceCache, IterationWalksNamesInByteOrder) {
  // A null iterator starts a walk at the first name; on an empty cache that walk ends at once.
  SmartReference<ResourceCacheIterator> it;
  EXPECT_EQ(nextResource(it), nullptr);
  it = nullptr;
  // Bytes compare as unsigned: B is 0x42, a 0x61, b 0x62 and the last name starts with 0xC3.
  // Compared as signed chars, that one would come first.
  for (const char* name : {"b", "B", "a", "\xc3\xa9", "ab"}) registerResource(new TestResource, name);
  std::vector<std::string> names;
  const char* name = nullptr;
  while (nextResource(it, &name)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b", "\xc3\xa9"}));
  // Past the end the iterator stays at the end and does not wrap round to "B".
  EXPECT_EQ(nextResource(it), nullptr);
}

TEST_F(ResourceCache, ShaderReloadReportsFailuresByName) {
  SmartReference<TestResource> good = new TestResource(RESOURCE_SHADER);
  SmartReference<TestResource> bad = new TestResource(RESOURCE_SHADER);
  SmartReference<TestResource> texture = new TestResource(RESOURCE_TEXTURE);
  bad->reloadResult = false;
  registerResource(good.get(), "ShaderResource:good.comp,");
  registerResource(bad.get(), "ShaderResource:bad.comp,");
  registerResource(texture.get(), "t.png");
  uint32_t mark = logEntryCount();
  // "bad.comp" sorts before "good.comp", so the reload count of `good` also shows that a failure
  // does not stop the walk.
  reloadShaderResources();
  EXPECT_EQ(good->reloads, 1);
  EXPECT_EQ(bad->reloads, 1);
  EXPECT_EQ(texture->reloads, 0);
  EXPECT_EQ(kvtest::logLinesSince(mark),
            std::vector<std::string>{"resource (ShaderResource:bad.comp,) failed to reload!"});
}

TEST_F(ResourceCache, RestoringTheResourceFolder) {
  setResourceFolder("/scenes/a/");
  // Without a saved value there is nothing to restore, and the current folder stays.
  restoreResourceFolder(std::nullopt);
  EXPECT_EQ(getResourceFolder(), "/scenes/a/");
  restoreResourceFolder(std::string("/scenes/b/"));
  EXPECT_EQ(getResourceFolder(), "/scenes/b/");
  // The fixture resets resources but not the folder, so the value set last is the one later tests
  // in this process start with.
  setResourceFolder("");
}

}  // namespace
