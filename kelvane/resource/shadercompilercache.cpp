// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/shadercompilercache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/jobqueue.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "cpr/platforminfo.h"
#include "cpr/render.h"

namespace orvo {

namespace {

constexpr const char* kProductFolder = "Pellivar Kelvane 4";
constexpr uint32_t kSpirvMagic = 0x07230203;

// Writes one cache file (temporary file, sync, rename). On the writer thread it touches only its
// own copy of the bytes; its result is read on the main thread after the wait.
class CacheFileWrite : public Job {
 public:
  void run() override {
    SafeFileWriter file(path.c_str(), FILE_OPEN_NO_MACROS);
    ok = file.isOpen() && file.write(bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size()) && file.commit();
  }

  std::string path;
  uint64_t hash = 0;
  std::vector<uint8_t> bytes;
  bool ok = false;
};

struct CacheState {
  std::string folder;
  std::map<uint64_t, SmartReference<ShaderCompilerCache::Entry>> memory;
  std::map<uint64_t, std::string> files;
  bool backgroundWrites = false;
  // One writer, so that two stores of one hash reach the disk in their order.
  std::unique_ptr<JobQueue> writer;
  std::deque<SmartReference<CacheFileWrite>> writes;  // oldest first
};

CacheState& state() {
  static CacheState* s_state = new CacheState;  // process lifetime
  return *s_state;
}

// A finished write joins the index; a failed one is reported. With p_wait, waits for all. Out of
// memory for the index, the file stays on disk and is found at the next start: the cache never
// throws, as the program's end waits here too.
void collectWrites(CacheState& r_s, bool p_wait) {
  while (!r_s.writes.empty() && (p_wait || r_s.writes.front()->isDone())) {
    SmartReference<CacheFileWrite> write = r_s.writes.front();
    r_s.writes.pop_front();
    write->wait();
    if (!write->ok) {
      logError("could not store shader cache file to '%s'", write->path.c_str());
      continue;
    }
    try {
      r_s.files[write->hash] = write->path;
    } catch (const std::exception&) {
      logWarning("shader cache file '%s' is used from the next start: not enough memory", write->path.c_str());
    }
  }
}

// An entry with room for p_size bytes and a copy of the key; empty when it cannot be had.
SmartReference<ShaderCompilerCache::Entry> allocateEntry(uint64_t p_size, const char* p_key, uint64_t p_keyLength) {
  if (p_size > SIZE_MAX - 16 || p_keyLength > SIZE_MAX - 1) return nullptr;
  SmartReference<ShaderCompilerCache::Entry> entry = new (std::nothrow) ShaderCompilerCache::Entry;
  if (!entry) return nullptr;
  entry->data = static_cast<uint8_t*>(::operator new(size_t(p_size ? p_size : 1), std::align_val_t(16), std::nothrow));
  entry->key = static_cast<char*>(std::malloc(size_t(p_keyLength) + 1));
  if (!entry->data || !entry->key) return nullptr;
  entry->size = p_size;
  if (p_key) std::memcpy(entry->key, p_key, size_t(p_keyLength));
  entry->key[p_keyLength] = 0;
  return entry;
}

// Makes a folder owned by this user with mode 0700 (an existing one is tightened to 0700);
// false when the path is not a folder of ours.
bool makePrivateFolder(const std::string& p_path) {
  if (::mkdir(p_path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(p_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(p_path.c_str(), 0700) != 0) return false;
  return true;
}

// Creates "root/cache/name" below the per-user folder; the folder, or empty when it cannot be
// used.
std::string preparePrivateFolder(const std::string& p_name) {
  std::string root = userCacheFolder();
  if (root.empty()) return "";
  // The parent (~/.cache) may be missing on a fresh account; it is the user's own folder too.
  std::string parent = pathFolder(root.c_str());
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  if (!createDirectories(parent.c_str())) return "";
  std::string folder = root;
  if (!makePrivateFolder(folder)) return "";
  folder += "/cache";
  if (!makePrivateFolder(folder)) return "";
  folder += "/" + p_name;
  if (!makePrivateFolder(folder)) return "";
  return folder;
}

// FNV-1a (64-bit) over the code and the key text: what a cache file stores after them, so a
// damaged or cut file is never taken for code.
uint64_t shaderCacheChecksum(const uint8_t* p_data, uint64_t p_size, const char* p_key, uint64_t p_keyLength) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint64_t i = 0; i < p_size; ++i) hash = (hash ^ p_data[i]) * 0x100000001b3ull;
  for (uint64_t i = 0; i < p_keyLength; ++i) hash = (hash ^ uint8_t(p_key[i])) * 0x100000001b3ull;
  return hash;
}

// Reads a cache file. Empty (with a report for files that exist but are unusable) unless the
// file is whole, holds p_key and its checksum matches.
SmartReference<ShaderCompilerCache::Entry> readCacheFile(const std::string& p_path, uint64_t p_hash,
                                                          const char* p_key, size_t p_keyLength) {
  FileStream file;
  if (!file.open(p_path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS)) {
    logError("cannot load cached shader file '%s'", p_path.c_str());
    return nullptr;
  }
  uint64_t sizes[2] = {};
  const uint64_t available = uint64_t(file.size());
  constexpr uint64_t kFixed = sizeof(sizes) + sizeof(uint64_t);
  if (available < kFixed || file.read(sizes, sizeof(sizes)) != int64_t(sizeof(sizes)) ||
      sizes[0] > available || sizes[1] > available || sizes[0] + sizes[1] != available - kFixed) {
    logError("cached shader file '%s' is damaged", p_path.c_str());
    return nullptr;
  }
  SmartReference<ShaderCompilerCache::Entry> entry = allocateEntry(sizes[0], nullptr, sizes[1]);
  uint64_t checksum = 0;
  if (!entry || file.read(entry->data, int64_t(sizes[0])) != int64_t(sizes[0]) ||
      file.read(entry->key, int64_t(sizes[1])) != int64_t(sizes[1]) ||
      file.read(&checksum, sizeof(checksum)) != int64_t(sizeof(checksum)) ||
      checksum != shaderCacheChecksum(entry->data, sizes[0], entry->key, sizes[1])) {
    logError("cached shader file '%s' is damaged", p_path.c_str());
    return nullptr;
  }
  if (sizes[1] != p_keyLength || std::memcmp(entry->key, p_key, p_keyLength) != 0) {
    logError("shader cache hash collision! (%" PRIx64 ")", p_hash);
    return nullptr;
  }
  // The code goes to the driver as it is: it was valid SPIR-V when stored, and the checksum
  // says it is still the same.
  const uint32_t* words = reinterpret_cast<const uint32_t*>(entry->data);
  if (entry->size < 20 || entry->size % 4 != 0 || words[0] != kSpirvMagic) {
    logError("cached shader file '%s' is not valid SPIR-V and is compiled again", p_path.c_str());
    return nullptr;
  }
  return entry;
}

// Writes an entry's cache file (on the writer thread when writes run in the background). Throws
// when memory runs out before the write is on its way.
void storeFile(CacheState& r_s, uint64_t p_hash, const ShaderCompilerCache::Entry& p_entry) {
  // The file's bytes, in the job's own buffer.
  SmartReference<CacheFileWrite> write = new CacheFileWrite;
  write->path = r_s.folder + "/" + ShaderCompilerCache::fileName(p_hash);
  write->hash = p_hash;
  const uint64_t keyLength = std::strlen(p_entry.key);
  const uint64_t sizes[2] = {p_entry.size, keyLength};
  const uint64_t checksum = shaderCacheChecksum(p_entry.data, p_entry.size, p_entry.key, keyLength);
  std::vector<uint8_t>& bytes = write->bytes;
  bytes.reserve(sizeof(sizes) + size_t(p_entry.size) + size_t(keyLength) + sizeof(checksum));
  const uint8_t* sizeBytes = reinterpret_cast<const uint8_t*>(sizes);
  const uint8_t* checksumBytes = reinterpret_cast<const uint8_t*>(&checksum);
  bytes.insert(bytes.end(), sizeBytes, sizeBytes + sizeof(sizes));
  bytes.insert(bytes.end(), p_entry.data, p_entry.data + p_entry.size);
  bytes.insert(bytes.end(), p_entry.key, p_entry.key + keyLength);
  bytes.insert(bytes.end(), checksumBytes, checksumBytes + sizeof(checksum));
  // Another process reading the folder sees the whole file or none.
  collectWrites(r_s, false);
  if (r_s.backgroundWrites) {
    if (!r_s.writer) r_s.writer = std::make_unique<JobQueue>(1);
    r_s.writer->submit(write);
  } else {
    write->run();
  }
  r_s.writes.push_back(write);
  if (!r_s.backgroundWrites) collectWrites(r_s, true);
}

}  // namespace

ShaderCompilerCache::Entry::~Entry() {
  ::operator delete(data, std::align_val_t(16));
  std::free(key);
}

std::string userCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    base = std::string(home) + "/.cache";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + kProductFolder;
}

std::string compiledShaderCacheName() {
  std::string version = cpr::Render::getPlatformInfo().compilerVersion;
  for (char& c : version)
    if (c == ' ' || c == '\t' || c == '/') c = '_';
  char name[96];
  std::snprintf(name, sizeof(name), "Vulkan_SM%u_%s", cpr::SHADER_MODEL, version.c_str());
  return name;
}

void ShaderCompilerCache::init(const char* p_name) {
  CacheState& s = state();
  collectWrites(s, true);
  s.memory.clear();
  s.files.clear();
  s.folder.clear();
  if (!p_name || !*p_name) return;
  std::string name = sanitizeFileName(p_name);
  s.folder = preparePrivateFolder(name);
  if (s.folder.empty()) {
    logWarning("WARNING: the compiled-shader cache folder cannot be used, shaders are cached in memory only");
    return;
  }
  std::vector<std::string> entries;
  listFolder(s.folder.c_str(), FileTypeSet(), entries);
  for (const std::string& path : entries) {
    if (pathExtension(path.c_str()) != ".o") continue;
    std::string fileName = pathFileName(path.c_str());
    unsigned long long hash = 0;
    if (std::sscanf(fileName.c_str(), "%llx", &hash) != 1) hash = 0;
    s.files[uint64_t(hash)] = path;
  }
}

uint64_t ShaderCompilerCache::hashKey(const char* p_key) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(p_key); p && *p; ++p) {
    hash *= 0x100000001b3ull;
    hash ^= *p;
  }
  return hash;
}

std::string ShaderCompilerCache::fileName(uint64_t p_hash) {
  char name[24];
  std::snprintf(name, sizeof(name), "%" PRIx64 ".o", p_hash);
  return name;
}

SmartReference<ShaderCompilerCache::Entry> ShaderCompilerCache::load(const char* p_key) {
  if (!p_key) return nullptr;
  CacheState& s = state();
  const uint64_t hash = hashKey(p_key);
  const size_t keyLength = std::strlen(p_key);
  auto hit = s.memory.find(hash);
  if (hit != s.memory.end()) {
    if (std::strcmp(hit->second->key, p_key) == 0) return hit->second;
    logError("shader cache hash collision! (%" PRIx64 ")", hash);
    return nullptr;
  }
  auto file = s.files.find(hash);
  if (file == s.files.end()) return nullptr;
  SmartReference<Entry> entry = readCacheFile(file->second, hash, p_key, keyLength);
  if (entry) s.memory[hash] = entry;
  return entry;
}

void ShaderCompilerCache::store(const char* p_key, const void* p_data, uint64_t p_size) {
  if (!p_key || (!p_data && p_size)) return;
  CacheState& s = state();
  const uint64_t hash = hashKey(p_key);
  const uint64_t keyLength = std::strlen(p_key);
  SmartReference<Entry> entry = allocateEntry(p_size, p_key, keyLength);
  if (!entry) {
    logError("shader cache entry of %" PRIu64 " bytes cannot be allocated", p_size);
    return;
  }
  if (p_size) std::memcpy(entry->data, p_data, size_t(p_size));
  try {
    s.memory[hash] = entry;
  } catch (const std::exception&) {
    logError("shader cache entry of %" PRIu64 " bytes cannot be allocated", p_size);
    return;
  }
  if (s.folder.empty()) return;
  try {
    storeFile(s, hash, *entry);
  } catch (const std::exception&) {
    // Kept in memory for this run; compiled again by the next.
    logError("shader cache file of %" PRIu64 " bytes cannot be written: not enough memory", p_size);
  }
}

void ShaderCompilerCache::setBackgroundWrites(bool p_on) {
  CacheState& s = state();
  if (!p_on) collectWrites(s, true);
  s.backgroundWrites = p_on;
}

void ShaderCompilerCache::finishWrites() { collectWrites(state(), true); }

const std::string& ShaderCompilerCache::folder() { return state().folder; }
size_t ShaderCompilerCache::indexedFileCount() { return state().files.size(); }
size_t ShaderCompilerCache::memoryEntryCount() { return state().memory.size(); }

}  // namespace orvo
