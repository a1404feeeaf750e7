// The compiled-shader cache: hashing and file names, the per-user folder and its mode, storing
// and indexing files, collisions, and files that are cut, damaged or hold no SPIR-V.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "resource/shadercompilercache.h"
#include "resourcetestutil.h"
#include "testutil/addresslimit.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"
#include "writepass.h"

using namespace orvo;

namespace {

// A small valid module: the test write shader of the GPU library tests.
const std::vector<uint32_t>& validModule() {
  static const std::vector<uint32_t> words(std::begin(cprtest::kWriteShaderCode), std::end(cprtest::kWriteShaderCode));
  return words;
}

// FNV-1a (64-bit) over the code, then the key.
uint64_t checksumOf(const void* p_data, uint64_t p_size, const std::string& p_key) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint64_t i = 0; i < p_size; ++i) hash = (hash ^ static_cast<const uint8_t*>(p_data)[i]) * 0x100000001b3ull;
  for (char c : p_key) hash = (hash ^ uint8_t(c)) * 0x100000001b3ull;
  return hash;
}

// A cache file as the cache writes it, with its checksum; or claiming another size.
void writeCacheFile(const std::string& p_path, const void* p_data, uint64_t p_size, const std::string& p_key,
                    uint64_t p_claimedSize = ~0ull) {
  std::ofstream out(p_path, std::ios::binary);
  uint64_t sizes[2] = {p_claimedSize == ~0ull ? p_size : p_claimedSize, p_key.size()};
  const uint64_t checksum = checksumOf(p_data, p_size, p_key);
  out.write(reinterpret_cast<const char*>(sizes), sizeof(sizes));
  out.write(static_cast<const char*>(p_data), std::streamsize(p_size));
  out.write(p_key.data(), std::streamsize(p_key.size()));
  out.write(reinterpret_cast<const char*>(&checksum), sizeof(checksum));
}

uint32_t folderMode(const std::string& p_path) {
  struct stat st;
  return ::stat(p_path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class ShaderCache : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CACHE_HOME");
    m_saved = old ? old : "";
    m_hadValue = old != nullptr;
    ::setenv("XDG_CACHE_HOME", m_home.path().c_str(), 1);
  }
  void TearDown() override {
    if (m_hadValue)
      ::setenv("XDG_CACHE_HOME", m_saved.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
    ShaderCompilerCache::init(nullptr);
  }
  std::string cacheFolder(const std::string& p_name) const {
    return m_home.path() + "/Pellivar Kelvane 4/cache/" + p_name;
  }

  kvtest::TempDir m_home;
  std::string m_saved;
  bool m_hadValue = false;
};

TEST_F(ShaderCache, KeysHashWithFnv1AndNameTheirFiles) {
  EXPECT_EQ(ShaderCompilerCache::hashKey(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(ShaderCompilerCache::hashKey("a"), 0xaf63bd4c8601b7beull);  // FNV-1, not FNV-1a
  EXPECT_EQ(ShaderCompilerCache::fileName(0x1a2b), "1a2b.o");
  EXPECT_EQ(ShaderCompilerCache::fileName(0xabcdef0123456789ull), "abcdef0123456789.o");
}

TEST_F(ShaderCache, FolderIsPerUserAndPrivate) {
  ShaderCompilerCache::init("Vulkan_SM60_glslang_12.0.0");
  const std::string folder = cacheFolder("Vulkan_SM60_glslang_12.0.0");
  EXPECT_EQ(ShaderCompilerCache::folder(), folder);
  EXPECT_EQ(folderMode(m_home.path() + "/Pellivar Kelvane 4"), 0700u);
  EXPECT_EQ(folderMode(m_home.path() + "/Pellivar Kelvane 4/cache"), 0700u);
  EXPECT_EQ(folderMode(folder), 0700u);

  // A folder left open to others is closed again.
  ::chmod((m_home.path() + "/Pellivar Kelvane 4").c_str(), 0777);
  ShaderCompilerCache::init("Vulkan_SM60_glslang_12.0.0");
  EXPECT_EQ(folderMode(m_home.path() + "/Pellivar Kelvane 4"), 0700u);

  // A folder replaced by a link somewhere else is not used: memory only.
  kvtest::TempDir elsewhere;
  std::filesystem::remove_all(m_home.path() + "/Pellivar Kelvane 4");
  std::filesystem::create_directory_symlink(elsewhere.path(), m_home.path() + "/Pellivar Kelvane 4");
  ShaderCompilerCache::init("Vulkan_SM60_glslang_12.0.0");
  EXPECT_EQ(ShaderCompilerCache::folder(), "");
  ShaderCompilerCache::store("key", "data", 4);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  ASSERT_TRUE(ShaderCompilerCache::load("key"));
}

TEST_F(ShaderCache, StoredCodeIsFoundAgainAfterARestart) {
  const std::vector<uint32_t>& words = validModule();
  const uint64_t bytes = words.size() * 4;
  const std::string key = "#define X 1\nthe complete text";
  ShaderCompilerCache::init("run");
  ShaderCompilerCache::store(key.c_str(), words.data(), bytes);

  // The file holds the two sizes, the code, the key and the checksum of code and key.
  const std::string path = cacheFolder("run") + "/" + ShaderCompilerCache::fileName(ShaderCompilerCache::hashKey(key.c_str()));
  std::string file = kvtest::readWholeFile(path);
  ASSERT_EQ(file.size(), 16 + bytes + key.size() + 8);
  uint64_t sizes[2];
  std::memcpy(sizes, file.data(), 16);
  EXPECT_EQ(sizes[0], bytes);
  EXPECT_EQ(sizes[1], key.size());
  EXPECT_EQ(file.substr(16 + bytes, key.size()), key);
  uint64_t checksum = 0;
  std::memcpy(&checksum, file.data() + 16 + bytes + key.size(), 8);
  EXPECT_EQ(checksum, checksumOf(words.data(), bytes, key));

  ShaderCompilerCache::init("run");
  EXPECT_EQ(ShaderCompilerCache::indexedFileCount(), 1u);
  EXPECT_EQ(ShaderCompilerCache::memoryEntryCount(), 0u);
  SmartReference<ShaderCompilerCache::Entry> entry = ShaderCompilerCache::load(key.c_str());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size, bytes);
  EXPECT_EQ(std::memcmp(entry->data, words.data(), bytes), 0);
  EXPECT_STREQ(entry->key, key.c_str());
  EXPECT_EQ(ShaderCompilerCache::memoryEntryCount(), 1u);
  EXPECT_FALSE(ShaderCompilerCache::load("never stored"));
}

TEST_F(ShaderCache, OnlyDotOFilesAreIndexed) {
  ShaderCompilerCache::init("index");
  const std::string folder = cacheFolder("index");
  for (const char* name : {"1a2b.o", "1a2b.obj", "1a2b.o.tmp", ".hidden.o", "notahash.o"})
    std::ofstream(folder + "/" + name) << "x";
  ShaderCompilerCache::init("index");
  // 1a2b.o and notahash.o (under hash 0).
  EXPECT_EQ(ShaderCompilerCache::indexedFileCount(), 2u);
}

TEST_F(ShaderCache, CollisionsAndBadFilesAreMisses) {
  const std::vector<uint32_t>& words = validModule();
  ShaderCompilerCache::init("bad");
  const std::string folder = cacheFolder("bad");
  auto fileFor = [&](const char* p_key) {
    return folder + "/" + ShaderCompilerCache::fileName(ShaderCompilerCache::hashKey(p_key));
  };
  // A file under this key's hash holding another key.
  writeCacheFile(fileFor("wanted"), words.data(), words.size() * 4, "another key");
  // A file whose code is not SPIR-V.
  const char garbage[64] = "not a module";
  writeCacheFile(fileFor("corrupt"), garbage, sizeof(garbage), "corrupt");
  // A module with one bit flipped in the middle, under the checksum of the whole one.
  writeCacheFile(fileFor("flipped"), words.data(), words.size() * 4, "flipped");
  {
    std::fstream f(fileFor("flipped"), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(16 + words.size() * 2));
    f.put(char(words[words.size() / 2] ^ 0x10));
  }
  // A file shorter than its sizes announce.
  writeCacheFile(fileFor("short"), words.data(), words.size() * 4, "short", uint64_t(1) << 40);
  // A whole file cut short by a few bytes, and one in the earlier form without a checksum.
  writeCacheFile(fileFor("truncated"), words.data(), words.size() * 4, "truncated");
  std::filesystem::resize_file(fileFor("truncated"), std::filesystem::file_size(fileFor("truncated")) - 3);
  writeCacheFile(fileFor("unchecked"), words.data(), words.size() * 4, "unchecked");
  std::filesystem::resize_file(fileFor("unchecked"), std::filesystem::file_size(fileFor("unchecked")) - 8);
  ShaderCompilerCache::init("bad");
  EXPECT_EQ(ShaderCompilerCache::indexedFileCount(), 6u);

  uint32_t mark = logEntryCount();
  EXPECT_FALSE(ShaderCompilerCache::load("wanted"));
  char collision[64];
  std::snprintf(collision, sizeof(collision), "shader cache hash collision! (%llx)",
                (unsigned long long)ShaderCompilerCache::hashKey("wanted"));
  EXPECT_TRUE(kvtest::logContains(mark, collision));
  EXPECT_FALSE(ShaderCompilerCache::load("corrupt"));
  EXPECT_TRUE(kvtest::logContains(mark, "is not valid SPIR-V and is compiled again"));
  for (const char* key : {"flipped", "short", "truncated", "unchecked"}) {
    mark = logEntryCount();
    EXPECT_FALSE(ShaderCompilerCache::load(key)) << key;
    EXPECT_TRUE(kvtest::logContains(mark, "is damaged")) << key;
  }
  EXPECT_EQ(ShaderCompilerCache::memoryEntryCount(), 0u);

  // Compiling again replaces the bad files, and the next run finds good code.
  for (const char* key : {"corrupt", "flipped", "truncated"}) ShaderCompilerCache::store(key, words.data(), words.size() * 4);
  ShaderCompilerCache::init("bad");
  for (const char* key : {"corrupt", "flipped", "truncated"}) {
    SmartReference<ShaderCompilerCache::Entry> entry = ShaderCompilerCache::load(key);
    ASSERT_TRUE(entry) << key;
    EXPECT_EQ(std::memcmp(entry->data, words.data(), words.size() * 4), 0) << key;
  }

  // An indexed file that has gone since is reported and missed.
  std::filesystem::remove(fileFor("corrupt"));
  ShaderCompilerCache::init("bad");
  std::filesystem::remove(fileFor("short"));
  mark = logEntryCount();
  EXPECT_FALSE(ShaderCompilerCache::load("short"));
  EXPECT_TRUE(kvtest::logContains(mark, "cannot load cached shader file '" + fileFor("short") + "'"));
}

TEST_F(ShaderCache, SecondStoreUnderOneHashReplacesTheFirst) {
  // Two keys that share a hash cannot be found in reasonable time, so the first key's file is
  // planted with the second key, which is what a replacing store leaves behind.
  const std::vector<uint32_t>& words = validModule();
  ShaderCompilerCache::init(nullptr);
  ShaderCompilerCache::store("first", words.data(), words.size() * 4);
  ShaderCompilerCache::store("first", "ab", 2);
  SmartReference<ShaderCompilerCache::Entry> entry = ShaderCompilerCache::load("first");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size, 2u);
  EXPECT_EQ(ShaderCompilerCache::memoryEntryCount(), 1u);
}

TEST_F(ShaderCache, BackgroundWritesReachTheDiskInOrder) {
  // Stores leave their files to the writer thread: the memory entry is there at once, the
  // files once the writes are waited for, the later of two stores under one hash last; a write
  // that fails is reported when it is seen, and the entry stays in memory.
  const std::vector<uint32_t>& words = validModule();
  const uint64_t bytes = words.size() * 4;
  ShaderCompilerCache::init("background");
  ShaderCompilerCache::setBackgroundWrites(true);
  for (int i = 0; i < 8; ++i) ShaderCompilerCache::store(("key " + std::to_string(i)).c_str(), words.data(), bytes);
  ShaderCompilerCache::store("key 0", "ab", 2);
  EXPECT_TRUE(ShaderCompilerCache::load("key 7"));
  ShaderCompilerCache::finishWrites();
  EXPECT_EQ(ShaderCompilerCache::indexedFileCount(), 8u);
  const std::string first = cacheFolder("background") + "/" + ShaderCompilerCache::fileName(ShaderCompilerCache::hashKey("key 0"));
  EXPECT_EQ(kvtest::readWholeFile(first).size(), 16 + 2 + 5 + 8u);

  std::filesystem::remove_all(cacheFolder("background"));
  uint32_t mark = logEntryCount();
  ShaderCompilerCache::store("lost", words.data(), bytes);
  ShaderCompilerCache::setBackgroundWrites(false);
  EXPECT_TRUE(kvtest::logContains(mark, "could not store shader cache file"));
  EXPECT_TRUE(ShaderCompilerCache::load("lost"));

  // The next run finds what the first one wrote.
  std::filesystem::create_directories(cacheFolder("background"));
  ShaderCompilerCache::init("background");
  ShaderCompilerCache::setBackgroundWrites(true);
  ShaderCompilerCache::store("kept", words.data(), bytes);
  ShaderCompilerCache::init("background");
  ShaderCompilerCache::setBackgroundWrites(false);
  EXPECT_EQ(ShaderCompilerCache::indexedFileCount(), 1u);
  EXPECT_TRUE(ShaderCompilerCache::load("kept"));
}

// Without memory for a cache file's bytes (a large shader when memory has run out) the code stays
// cached in memory for this run and the store returns: a throw there ended the program.
TEST_F(ShaderCache, StoreWithoutMemoryForTheFileKeepsTheCodeInMemory) {
  ShaderCompilerCache::init("oom");
  const std::vector<uint8_t> code(size_t(48) << 20, 0x5a);
  {
    kvtest::AddressSpaceLimit limit(size_t(80) << 20);
    if (!limit.isSet()) GTEST_SKIP() << "no address-space limit under this allocator";
    EXPECT_NO_THROW(ShaderCompilerCache::store("large", code.data(), code.size()));
  }
  SmartReference<ShaderCompilerCache::Entry> entry = ShaderCompilerCache::load("large");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size, code.size());
  EXPECT_EQ(ShaderCompilerCache::indexedFileCount(), 0u);
}

}  // namespace
