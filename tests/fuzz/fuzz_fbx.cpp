// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// libFuzzer entry point for the FBX reader: the input is read as an FBX file held in memory
// (binary or ASCII), and a file that parses goes on through the scene build, the node records
// with their transforms, the mesh conversion of every mesh node and the animation import (curves,
// stack sampling, skins and blend shapes). Crashes, sanitizer reports,
// leaks, stack exhaustion and allocations past libFuzzer's limit are the findings. Materials
// that only the cache still holds are evicted after each run.
#include <cstddef>
#include <cstdint>

#include "anim/importedanimationset.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "import/fbx/fbxreader.h"
#include "import/modelloadoptions.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "resource/resource.h"

namespace {

// The default material every converted mesh section without a material of its own shares,
// made once and held so that runs do not make it again.
orvo::SmartReference<orvo::MaterialResource>* g_default = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::setLogConsole(nullptr, false);
  g_default = new orvo::SmartReference<orvo::MaterialResource>(orvo::createMaterial("Default", nullptr, true));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  orvo::MemoryReadStream stream(p_data, int64_t(p_size));
  {
    orvo::FBXReader reader;
    if (reader.importStream(stream, "fbx", "fuzz.fbx")) {
      orvo::ModelLoadOptions options;
      reader.importScale = reader.computeImportScale(options);
      reader.collectNodes();
      reader.convertMeshes(options);
      for (uint32_t i = 0; i < reader.nodeCount(); ++i) {
        orvo::matrix world;
        reader.getNodeWorldMatrix(i, world);
        reader.isNodeVisible(i);
      }
      orvo::ImportedAnimationSet set;
      reader.importAnimationData(set);
    }
  }
  orvo::evictUnusedResources(orvo::RESOURCE_MATERIAL);
  return 0;
}
