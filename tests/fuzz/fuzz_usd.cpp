// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// libFuzzer entry point for our USD layer: the input is opened as a stage held in memory (a
// text layer for fuzz_usda, which puts the "#usda" header in front of inputs without it, a
// crate layer for fuzz_usdc, a zipped package for fuzz_usdz), composed, walked, every prim
// asked what the importers ask (its transform, primvars, subsets, bindings and surface shader),
// and the stage imported into a scene as the model loader imports it.
// Crashes, sanitizer reports, leaks, hangs and allocations past libFuzzer's limit are the
// findings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "import/usd/modelloaderusd.h"
#include "scene/scene.h"
#include "scene/transformsceneobject.h"
#include "usd/usdschema.h"
#include "usd/usdstage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::setLogConsole(nullptr, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  using namespace orvo::usd;
  std::vector<uint8_t> bytes(p_data, p_data + p_size);
#if KV_FUZZ_USD_FORM == 1
  static const char kHeader[] = "#usda 1.0\n";
  if (p_size < 5 || std::memcmp(p_data, "#usda", 5) != 0) bytes.insert(bytes.begin(), kHeader, kHeader + sizeof(kHeader) - 1);
#endif
  std::string error;
  std::unique_ptr<UsdStage> stage = UsdStage::openFromMemory(bytes.data(), bytes.size(), "fuzz", error);
  if (!stage) return 0;
  for (uint32_t prim : stage->traverse()) {
    const UsdPrim& p = stage->prim(prim);
    double matrix[16];
    usdLocalTransformation(p, matrix);
    std::vector<float> values;
    std::vector<uint8_t> bad;
    for (const char* name : {"st", "displayColor", "normals"}) {
      usdComputeFlattened(usdPrimvar(p, name), name[0] == 's' ? 2 : 3, values, &bad);
    }
    for (const char* name : {"points", "faceVertexCounts", "faceVertexIndices"}) {
      if (const UsdValue* value = p.value(name)) {
        std::vector<int64_t> ints;
        value->getFloatArray(values, 3);
        value->getIntArray(ints);
      }
    }
    for (uint32_t subset : usdMaterialBindSubsets(*stage, prim)) usdComputeBoundMaterial(*stage, subset);
    const int64_t material = usdComputeBoundMaterial(*stage, prim);
    if (material >= 0) usdComputeSurfaceSource(*stage, uint32_t(material));
    std::string file;
    if (const UsdValue* value = p.value("inputs:file")) {
      std::string asset;
      if (value->getText(asset)) stage->resolveAsset(asset, "", file);
    }
  }
  static orvo::SmartReference<orvo::Scene> s_scene(new orvo::Scene(false));
  orvo::ModelLoadOptions options;
  options.scene = s_scene.get();
  options.target = orvo::SmartReference<orvo::SceneObject>(new orvo::GroupSceneObject(s_scene.get()));
  orvo::importUSDComposedStage(*stage, "", &options);
  return 0;
}
