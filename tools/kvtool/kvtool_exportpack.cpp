// kvtool export pack SCENE OUT.qxscene [--material NAME=FILE]...: Pack Objects of the scene.
// Prints "packed KIND SRC -> DST" per copy, "kept PATH" per texture the open scene holds
// afterwards, and "pack=0|1" last (exit 1 for 0).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/filetype.h"
#include "core/path.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "scene/scenepack.h"

namespace kvtool {

int runExportPack(const Args& p_args) {
  std::vector<std::string> positional, materials;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--material") {
      if (i + 1 >= p_args.size()) return fail("--material needs a value");
      materials.push_back(p_args[++i]);
      continue;
    }
    if (p_args[i].size() > 1 && p_args[i][0] == '-') return fail("unknown option " + p_args[i]);
    positional.push_back(p_args[i]);
  }
  if (positional.size() != 2) return fail("usage: export pack SCENE OUT.qxscene [--material NAME=FILE]...");
  // The bundle is a scene file: another target would leave Assets copies beside a file never written.
  if (!orvo::pathHasFileType(positional[1].c_str(), orvo::FileTypeSet(uint8_t(orvo::FILE_TYPE_QXSCENE)))) {
    std::printf("pack=0\n");
    return fail("export pack: " + positional[1] + " is not a .qxscene file");
  }
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 1;
  {
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(positional[0], materials);
    if (scene) {
      const std::string path = orvo::pathMakeAbsolute(positional[1].c_str(), orvo::getCurrentDirectory());
      std::vector<orvo::PackCopy> copies;
      const bool ok = orvo::packSceneObjects(*scene, path, &copies);
      for (const orvo::PackCopy& copy : copies)
        std::printf("packed %s %s -> %s\n", copy.kind.c_str(), copy.source.c_str(), copy.destination.c_str());
      orvo::SmartReference<orvo::ResourceCacheIterator> iterator;
      std::vector<std::string> kept;
      // A file's textures of both colour spaces are one file.
      while (orvo::Resource* resource = orvo::nextResource(iterator))
        if (resource->typeCode() == orvo::RESOURCE_TEXTURE && resource->name() &&
            std::find(kept.begin(), kept.end(), resource->name()) == kept.end())
          kept.push_back(resource->name());
      for (const std::string& texture : kept) std::printf("kept %s\n", texture.c_str());
      std::printf("pack=%d\n", ok ? 1 : 0);
      result = ok ? 0 : 1;
    }
    std::fflush(stdout);
  }
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool
