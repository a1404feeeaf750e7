// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// libFuzzer entry point for one model stream reader, chosen when the target is built
// (KV_FUZZ_MODEL names the ModelImporter function). The input is handed to the reader as a
// stream held in memory under a path of the reader's extension; the group it makes is dropped,
// and materials that only the cache still holds are evicted so that runs do not pile them up
// (the two default materials are held here, so they are made once).
// Crashes, sanitizer reports, leaks and allocations past libFuzzer's limit are the findings.
#include <cstddef>
#include <cstdint>

#include "core/log.h"
#include "core/memorystream.h"
#include "import/modelimporter.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"

namespace {

orvo::Scene* g_scene = nullptr;
orvo::SmartReference<orvo::MaterialResource>* g_defaults = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::setLogConsole(nullptr, false);
  g_scene = new orvo::Scene(false);
  g_defaults = new orvo::SmartReference<orvo::MaterialResource>[2]{orvo::sharedDefaultMaterial(),
                                                                   orvo::createMaterial(nullptr, nullptr, true)};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  orvo::MemoryReadStream stream(p_data, int64_t(p_size));
  orvo::ModelLoadOptions options;
  options.scene = g_scene;
  options.importMaterials = false;
  orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::KV_FUZZ_MODEL(stream, KV_FUZZ_PATH, options);
  group = nullptr;
  orvo::evictUnusedResources(orvo::RESOURCE_MATERIAL);
  return 0;
}
