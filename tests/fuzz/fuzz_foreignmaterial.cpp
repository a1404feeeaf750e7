// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Fuzz target of one foreign material reader (KV_FUZZ_FOREIGN_FORM: 1 Wavefront libraries, 2
// Valve ".vmt" files, 3 Valve ".vmat" files): the input is written as the file in a folder of the
// process's own that also holds a few small textures (names with a space, in a sub-folder, in
// another case), and read as importing it or an OBJ file's library reads it: every material it
// gives built and registered, then dropped with the textures it loaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "cpr/render.h"
#include "fuzzdevice.h"
#include "fuzzsupport.h"
#include "material/materialresource.h"
#include "material/valvematerialreader.h"
#include "material/wavefrontmaterialreader.h"
#include "resource/resource.h"

namespace {

#if KV_FUZZ_FOREIGN_FORM == 1
constexpr const char* kFileName = "fuzz.mtl";
#elif KV_FUZZ_FOREIGN_FORM == 2
constexpr const char* kFileName = "fuzz.vmt";
#else
constexpr const char* kFileName = "fuzz.vmat";
#endif

std::string g_folder;  // with its trailing '/'

// At the end of the run the folder goes, and the GPU library gives back what it holds as the
// program's exit does: the memory blocks it keeps for reuse would otherwise be reported as leaks.
void endRun() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
  cpr::Render::shutdown();
}

// A 2x2 uncompressed true-colour TGA.
void writeTexture(const std::string& p_name) {
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;
  tga[12] = 2;
  tga[14] = 2;
  tga[16] = 24;
  for (int i = 0; i < 4 * 3; ++i) tga.push_back(uint8_t(40 * i));
  std::filesystem::create_directories(std::filesystem::path(g_folder + p_name).parent_path());
  FILE* file = std::fopen((g_folder + p_name).c_str(), "wb");
  if (!file) return;
  std::fwrite(tga.data(), 1, tga.size(), file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::quietLog();
  kvfuzz::openDevice();
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/kv_fuzz_materials_XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "fuzz: no folder for the material files\n");
    std::exit(1);
  }
  g_folder = pattern + "/";
  std::atexit(endRun);
  for (const char* name : {"color.tga", "normal.tga", "my tex.tga", "Sub/Deep.TGA", "mask.tga"}) writeTexture(name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  const std::string path = g_folder + kFileName;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool whole = std::fwrite(p_data, 1, p_size, file) == p_size;
  if (std::fclose(file) != 0 || !whole) return 0;
  {
#if KV_FUZZ_FOREIGN_FORM == 1
    const std::vector<orvo::SmartReference<orvo::MaterialResource>> materials =
        orvo::readWavefrontMaterials(path.c_str(), true);
#else
    orvo::SmartReference<orvo::MaterialResource> material = orvo::readValveMaterial("fuzz", path.c_str());
    if (material) orvo::releaseResourceByName("fuzz");
#endif
  }
  std::remove(path.c_str());
  orvo::evictUnusedResources(orvo::RESOURCE_MATERIAL);
  orvo::evictUnusedResources(orvo::RESOURCE_TEXTURE);
  orvo::discardEvents();
  // What the dropped materials held on the GPU is released once the device is done with it, as
  // each frame of the program does.
  cpr::Render::finish();
  return 0;
}
