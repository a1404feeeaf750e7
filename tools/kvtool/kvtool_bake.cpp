// kvtool bake: the baker's map registry and serializer tags.
//   bake maps        one line per map of a new baker, tab-separated: "map", index, display
//                    name, category, settings key, suffix, short code, then "color=0|1
//                    highPrecision=0|1 mipmapped=0|1 resolve=R fill=F soften=S maxLevel=L
//                    maxTrace=T"; then the cage-estimate map the same way as "cage"; last
//                    "maps=N passes=P"
//   bake tag TEXT    tag=0x%016llx (0 with the message on standard error beyond 8 characters)
//   bake check PATH [--fmt N] [--psd 0|1]
//                    the output check (not interactive) on a baker with that output:
//                    "path=P fmt=N psd=0|1 ok=0|1"; exit 1 when the check failed
//   bake names PATH SUFFIX [--texset NAME]
//                    the map file of that suffix (and texture set): "file=ABSOLUTE"
//   bake categorize NAME...
//                    the quick loader's sorting of object names: per name
//                    "NAME<TAB>high|low|cage|none<TAB>STEM" (STEM empty for none)
#include <cstdio>
#include <cstdlib>

#include "bake/bakeoutputfiles.h"
#include "bake/bakerpass.h"
#include "bake/bakerpassraycast.h"
#include "bake/bakersceneobject.h"
#include "kvtool.h"
#include "scene/scene.h"

namespace kvtool {

// kvtool_bakerun.cpp: "run" and "pair" (-1 for other verbs).
int runBakeGpuVerb(const Args& p_args);

namespace {

const char* const kUsage =
    "kvtool bake maps\n"
    "kvtool bake tag TEXT\n"
    "kvtool bake check PATH [--fmt N] [--psd 0|1]\n"
    "kvtool bake names PATH SUFFIX [--texset NAME]\n"
    "kvtool bake categorize NAME...\n"
    "kvtool bake run SCENE [--baker NAME] [--set TAG=V]... [--maps CODE,...] [--threads N] [--trace-limit N] "
    "[--cancel-after TILES] [--print-plan] [--print-materials] [--save SCENE] [--cancel-window] [--validate]\n"
    "kvtool bake pair HIGH LOW -o OUT [--cage FILE] [--size WxH] [the options of run]";

void printMap(const char* p_kind, size_t p_index, const orvo::BakerOutputMap& p_map, const orvo::BakerPass& p_pass) {
  std::printf("%s\t%zu\t%s\t%s\t%s\t%s\t%s\tcolor=%d highPrecision=%d mipmapped=%d resolve=%d fill=%d soften=%d "
              "maxLevel=%d maxTrace=%d\n",
              p_kind, p_index, p_map.displayName.c_str(), p_map.category.c_str(), p_map.settingsKey.c_str(),
              p_map.suffix.c_str(), p_map.shortCode.c_str(), p_map.isColor ? 1 : 0, p_map.highPrecision ? 1 : 0,
              p_map.mipmapped ? 1 : 0, int(p_pass.resolveMode), int(p_pass.fillMode), int(p_pass.softenFilter),
              p_pass.maxSampleLevel, p_pass.maxTraceSize);
}

int runBake(const Args& p_args) {
  const std::string verb = p_args.empty() ? std::string() : p_args[0];
  const int gpu = runBakeGpuVerb(p_args);
  if (gpu >= 0) return gpu;
  if (verb == "maps" && p_args.size() == 1) {
    orvo::SmartReference<orvo::BakerSceneObject> holder(new orvo::BakerSceneObject(nullptr));
    orvo::BakerSceneObject& baker = *holder;
    for (size_t i = 0; i < baker.mapEntries.size(); ++i)
      printMap("map", i, *baker.mapEntries[i].map, *baker.mapEntries[i].pass);
    const orvo::BakerPassCageEstimate& cage = *baker.cageEstimate();
    for (size_t i = 0; i < cage.maps.size(); ++i) printMap("cage", i, cage.maps[i], cage);
    std::printf("maps=%zu passes=%zu\n", baker.mapEntries.size(), baker.passes.size());
    return 0;
  }
  if (verb == "tag" && p_args.size() == 2) {
    std::printf("tag=0x%016llx\n", (unsigned long long)orvo::makeTag(p_args[1]));
    return 0;
  }
  if (verb == "check" && p_args.size() >= 2) {
    orvo::SmartReference<orvo::BakerSceneObject> holder(new orvo::BakerSceneObject(nullptr));
    orvo::BakerSceneObject& baker = *holder;
    baker.outputPath = p_args[1];
    size_t i = 2;
    for (; i + 1 < p_args.size(); i += 2) {
      if (p_args[i] == "--fmt")
        baker.outputFormat = std::atoi(p_args[i + 1].c_str());
      else if (p_args[i] == "--psd")
        baker.singlePsd = p_args[i + 1] == "1";
      else
        break;
    }
    if (i == p_args.size()) {
      const bool ok = orvo::checkOutputSettings(baker, false);
      std::printf("path=%s fmt=%d psd=%d ok=%d\n", baker.outputPath.c_str(), baker.outputFormat,
                  baker.singlePsd ? 1 : 0, ok ? 1 : 0);
      return ok ? 0 : 1;
    }
  }
  if (verb == "names" && (p_args.size() == 3 || (p_args.size() == 5 && p_args[3] == "--texset"))) {
    orvo::SmartReference<orvo::BakerSceneObject> holder(new orvo::BakerSceneObject(nullptr));
    holder->outputPath = p_args[1];
    const std::string set = p_args.size() == 5 ? p_args[4] : std::string();
    std::printf("file=%s\n", orvo::outputPathForSet(*holder, set, p_args[2]).c_str());
    return 0;
  }
  if (verb == "categorize" && p_args.size() >= 2) {
    static const char* const kNames[] = {"none", "high", "low", "cage"};
    for (size_t i = 1; i < p_args.size(); ++i) {
      std::string stem;
      const orvo::BakerObjectCategory category = orvo::categorizeBakerObjectName(p_args[i], stem);
      std::printf("%s\t%s\t%s\n", p_args[i].c_str(), kNames[category], stem.c_str());
    }
    return 0;
  }
  std::fprintf(stderr, "%s\n", kUsage);
  return 1;
}

}  // namespace

KVTOOL_AREA("bake", kUsage, runBake);

}  // namespace kvtool
