// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The compiled-shader cache: compiled stage code (SPIR-V) kept by the complete text it was
// compiled from, in memory for this run and as one file per entry on disk for later runs.
//
// Keys are hashed with 64-bit FNV-1 (multiply, then XOR each byte). One entry per hash: a
// later store under the same hash replaces the earlier one in memory and on disk, and a load
// whose key differs from the stored one is a collision ("shader cache hash collision! (%llx)"),
// never a hit.
//
// The folder belongs to the user: "$XDG_CACHE_HOME" (default "~/.cache") + "/Pellivar Kelvane 4"
// + "/cache/" + the cache name, created with mode 0700 and used only when it is a folder owned
// by this user; otherwise the cache works in memory only. The name ties the code to the
// device's shader model and the compiler version (compiledShaderCacheName). Each file,
// "%llx.o" after its hash, holds (little-endian) the data size N and key length K as 64-bit
// numbers, then N bytes of code, K bytes of key text and a 64-bit FNV-1a checksum of the code
// and key bytes. Files are written under a temporary name and renamed into place, so a reader
// never sees half a file.
//
// Code read from disk is checked before it is handed out: the file must be exactly that long,
// its checksum must match and its key must be the requested text. The code was validated when
// it was compiled, so a hit is not validated again. A file that fails is reported and treated
// as a miss, so the caller compiles again and the next store replaces the file.
//
// Main thread only; no locks. With background writes on (the program), the files are written
// by a thread of the cache's own from copies of their bytes, so a store does not wait for the
// disk; the memory entry is there at once and the file joins the index when its write is seen
// finished (at a later store, finishWrites or init).
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"

namespace orvo {

class ShaderCompilerCache {
 public:
  class Entry : public SmartReferenceObject {
   public:
    Entry() = default;
    ~Entry() override;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    uint8_t* data = nullptr;  // owned; size bytes (16-byte aligned)
    uint64_t size = 0;
    char* key = nullptr;  // owned copy, zero-terminated
  };

  // Empties both maps and forgets the folder; with a name, sets the folder to the per-user
  // cache folder + "/cache/" + name (creating what is missing) and indexes the ".o" files found
  // there. Null or empty: memory only.
  static void init(const char* p_name);
  // The entry stored under this key text, or empty (miss, collision, unreadable or invalid file).
  static SmartReference<Entry> load(const char* p_key);
  // Keeps a copy of the data under the key, in memory and (with a folder) on disk.
  static void store(const char* p_key, const void* p_data, uint64_t p_size);
  // Whether store leaves the file write to the cache's writer thread (off by default: the file
  // is written before store returns). Turning it off waits for the writes under way.
  static void setBackgroundWrites(bool p_on);
  // Waits for the files still being written (before the process leaves) and indexes them.
  static void finishWrites();

  // The folder in use; empty when the cache works in memory only.
  static const std::string& folder();
  // 64-bit FNV-1 over the key's bytes.
  static uint64_t hashKey(const char* p_key);
  // The file name of a hash: lower-case hexadecimal without leading zeros, then ".o".
  static std::string fileName(uint64_t p_hash);
  // Number of files indexed and entries in memory (tests and tools).
  static size_t indexedFileCount();
  static size_t memoryEntryCount();
};

// "$XDG_CACHE_HOME/Pellivar Kelvane 4" (an unset or relative XDG_CACHE_HOME gives "~/.cache");
// empty when no home folder is known.
std::string userCacheFolder();
// The cache name for the current device: "Vulkan_SM%u_%s" with the shader model the stages are
// compiled for (cpr::SHADER_MODEL, 60) and the compiler's version text, blanks turned into '_'
// ("Vulkan_SM60_glslang_12.0.0").
std::string compiledShaderCacheName();

}  // namespace orvo
