// kvtool bake: the baker's map registry and serializer tags.
//   bake maps        one line per map of a new baker, tab-separated: "map", index, display
//                    name, category, settings key, suffix, short code, then "color=0|1
//                    highPrecision=0|1 mipmapped=0|1 resolve=R fill=F soften=S maxLevel=L
//                    maxTrace=T"; then the cage-estimate map the same way as "cage"; last
//                    "maps=N passes=P"
//   bake tag TEXT    tag=0x%016llx (0 with the message on standard error beyond 8 characters)
#include <cstdio>

#include "bake/bakerpass.h"
#include "bake/bakerpassraycast.h"
#include "bake/bakersceneobject.h"
#include "kvtool.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

const char* const kUsage =
    "kvtool bake maps\n"
    "kvtool bake tag TEXT";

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
  std::fprintf(stderr, "%s\n", kUsage);
  return 1;
}

}  // namespace

KVTOOL_AREA("bake", kUsage, runBake);

}  // namespace kvtool
