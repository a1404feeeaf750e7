// kvtool export usd: one USD export of a scene through USDExport::write, and the prim-name
// sanitiser.
//   export usd SCENE OUT [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,...]]
//              [--refs keep|copy] [--existing overwrite|skip|unique] [--resources DIR] [--library]
//     failed J of C                                per export position that failed, then
//     usd=0|1 objects=C failed=F layer=PATH package=0|1   (exit 1 for usd=0, message on stderr)
//   export usd-name TEXT...
//     name CHANGED SANITISED                       per text
// OUT's extension picks the form (".usda" text, ".usdc"/".usd" crate, ".usdz" package).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/logconsole.h"
#include "core/path.h"
#include "export/sceneexportmapusd.h"
#include "export/usdexport.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "scene/scene.h"

namespace kvtool {

int runExportUsdName(const Args& p_args) {
  if (p_args.size() < 2) return fail("usage: export usd-name TEXT...");
  for (size_t i = 1; i < p_args.size(); ++i) {
    std::string text = p_args[i];
    const bool changed = orvo::sanitizePrimName(text);
    std::printf("name %d %s\n", changed ? 1 : 0, text.c_str());
  }
  return 0;
}

int runExportUsd(const Args& p_args) {
  const char* usage =
      "usage: export usd SCENE OUT [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,...]] "
      "[--refs keep|copy] [--existing overwrite|skip|unique] [--resources DIR] [--library]";
  std::vector<std::string> positional, materials, selected;
  orvo::USDExportSettings settings;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--library") {
      settings.libraryAsset = 1;
      continue;
    }
    const bool takesValue = a == "--material" || a == "--opt" || a == "--selected" || a == "--refs" ||
                            a == "--existing" || a == "--resources";
    if (takesValue) {
      if (i + 1 >= p_args.size()) return fail(a + " needs a value");
      const std::string& value = p_args[++i];
      if (a == "--material") materials.push_back(value);
      else if (a == "--opt") {
        const size_t equals = value.find('=');
        const std::string name = value.substr(0, equals);
        uint8_t* flag = equals == std::string::npos ? nullptr : settings.flag(name.c_str());
        if (!flag) return fail("export usd: unknown option " + value);
        const std::string v = value.substr(equals + 1);
        if (v != "0" && v != "1") return fail("--opt " + name + " takes 0 or 1, not '" + v + "'");
        *flag = v == "1" ? 1 : 0;
      } else if (a == "--selected") {
        size_t start = 0;
        while (true) {
          const size_t comma = value.find(',', start);
          selected.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      } else if (a == "--refs") {
        if (value != "keep" && value != "copy") return fail("--refs takes keep or copy");
        settings.fileReferences = value == "copy" ? 1 : 0;
      } else if (a == "--existing") {
        if (value == "overwrite") settings.existingTextures = 0;
        else if (value == "skip") settings.existingTextures = 1;
        else if (value == "unique") settings.existingTextures = 2;
        else return fail("--existing takes overwrite, skip or unique");
      } else {
        settings.resourcesPath = orvo::pathMakeAbsolute(value.c_str(), orvo::getCurrentDirectory());
      }
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return fail("unknown option " + a);
    positional.push_back(a);
  }
  if (positional.size() != 2) return fail(usage);
  settings.outputPath = orvo::pathMakeAbsolute(positional[1].c_str(), orvo::getCurrentDirectory());

  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int code = 1;
  {
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(positional[0], materials);
    if (scene) {
      bool known = true;
      if (!selected.empty()) {
        scene->selection.clear();
        for (const std::string& name : selected) {
          orvo::SceneObject* object = scene->findObjectByPath(name);
          if (!object) object = scene->findObjectByName(name);
          if (!object) {
            known = false;
            code = fail("export usd: the scene has no object " + name);
            break;
          }
          scene->selection.push_back(orvo::SmartReference<orvo::SceneObject>(object));
        }
        settings.selectedOnly = 1;
      }
      if (known) {
        settings.scene = scene.get();
        orvo::USDExportResult result;
        // The export's information lines ("Generated N usd objects") go to standard error too.
        const int32_t level = orvo::logConsoleLevel();
        orvo::setLogConsoleLevel(std::min(level, int32_t(orvo::LOG_INFO)));
        const bool ok = orvo::USDExport::write(settings, &result);
        orvo::setLogConsoleLevel(level);
        for (const uint32_t j : result.failedPositions) std::printf("failed %u of %u\n", j, result.objects);
        std::printf("usd=%d objects=%u failed=%zu layer=%s package=%d\n", ok ? 1 : 0, result.objects,
                    result.failedPositions.size(), result.layerPath.c_str(), result.package ? 1 : 0);
        code = ok ? 0 : 1;
      }
    }
    std::fflush(stdout);
  }
  if (!gpu.close()) code = 1;
  return code;
}

}  // namespace kvtool
