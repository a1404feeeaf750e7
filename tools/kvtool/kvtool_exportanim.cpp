// kvtool export: the web-viewer package's animation numbering and keyframe buffers.
//   export anim-index SCENE [--material NAME=FILE]...
//     after consolidation, per element in global order:
//     element I type=TYPE parent=P rig=R start=S end=E fps=F name=NAME
//       (S and E: the element's animation range in frames, F its frame rate)
//     per re-targeted rig: rig K clusters=N vertices=V links=L rigid=0|1 [cluster=LINK,ASSOC,W,B,A]...
//     then matrices=X, last elements=N nodes=A plain=B parts=C materials=M
//   export anim-buffer [KEYS|-]...
//     one property per argument (KEYS as "anim keys" takes them, "-" for none): the buffer as
//     hexadecimal on one line, last buffer bytes=N
#include <cstdio>
#include <string>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/importedobjectanimation.h"
#include "export/animatedsceneexport.h"
#include "kvtool.h"
#include "kvtool_anim.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

std::string lineText(const std::string& p_text) {
  std::string out;
  for (const char c : p_text) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

int runAnimIndex(const Args& p_args) {
  const char* usage = "usage: export anim-index SCENE [--material NAME=FILE]...";
  std::string path;
  std::vector<std::string> materials;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--material" && i + 1 < p_args.size()) materials.push_back(p_args[++i]);
    else if (p_args[i].rfind("-", 0) == 0 || !path.empty()) return fail(usage);
    else path = p_args[i];
  }
  if (path.empty()) return fail(usage);
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 1;
  {
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(path, materials);
    if (scene) {
      orvo::AnimatedSceneExport animated;
      animated.consolidateScene(*scene);
      const orvo::AnimatedSceneGlobalIndex& index = animated.index;
      for (uint32_t i = 0; i < animated.objectCount(); ++i) {
        const orvo::ImportedObjectAnimation& element = *animated.element(i);
        uint32_t start = 0, end = 0;
        float startTime = 0, endTime = 0, fps = 0;
        index.getAnimationCycle(i, start, end, startTime, endTime, fps);
        std::printf("element %u type=%s parent=%u rig=%d start=%u end=%u fps=%.9g name=%s\n", i, element.nodeKind.c_str(),
                    element.parentIndex, element.deformer, start, end, double(fps), lineText(element.partName).c_str());
      }
      for (uint32_t k = 0; k < animated.deformerCount(); ++k) {
        const auto* rig = static_cast<const orvo::AnimationDeformerSkeleton*>(animated.getAnimationDeformer(k));
        std::printf("rig %u clusters=%u vertices=%u links=%u rigid=%d", k, rig->clusterCount(), rig->vertexCount,
                    rig->linkCount, rig->rigid ? 1 : 0);
        for (uint32_t c = 0; c < rig->clusterCount(); ++c) {
          const orvo::AnimationDeformerSkeleton::Cluster& cluster = *rig->getCluster(c);
          std::printf(" cluster=%u,%u,%u,%u,%u", cluster.linkIndex, cluster.associateIndex, cluster.worldMatrixIndex,
                      cluster.baseMatrixIndex, cluster.associateMatrixIndex);
        }
        std::printf("\n");
      }
      std::printf("matrices=%u\n", animated.matrixCount());
      std::printf("elements=%u nodes=%u plain=%u parts=%u materials=%u\n", index.elementCount(), index.nodeCount(),
                  index.plainCount(), index.partCount(), index.materialCount());
      result = 0;
    }
    std::fflush(stdout);
  }
  if (!gpu.close()) result = 1;
  return result;
}

int runAnimBuffer(const Args& p_args) {
  orvo::SmartReference<orvo::AnimatedPropertySet> set(new orvo::AnimatedPropertySet());
  orvo::PropertyGroup* root = set->addPropertyGroup("ImportedAnimationData", nullptr);
  std::vector<float> storage(p_args.size(), 0.0f);
  for (size_t i = 1; i < p_args.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "P%zu", i - 1);
    set->registerAnimatedProperty(name, &storage[i], root, name, 0.0f, 0.0f);
    orvo::AnimatedProperty* property = set->getAnimatedProperty(uint32_t(i - 1));
    if (p_args[i] == "-") continue;
    std::string error;
    if (!parseAnimKeys(p_args[i], property->keys, error)) return fail("export anim-buffer: " + error);
  }
  const std::vector<uint8_t> bytes = orvo::AnimatedSceneExport::propertyBuffer(*set, "anim-buffer");
  std::string hex;
  hex.reserve(bytes.size() * 2);
  static const char* const digits = "0123456789abcdef";
  for (const uint8_t b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  std::printf("%s\nbuffer bytes=%zu\n", hex.c_str(), bytes.size());
  return 0;
}

}  // namespace

// Returns -1 when the verb is not one of these.
int runExportAnimVerb(const Args& p_args) {
  const std::string& verb = p_args[0];
  if (verb == "anim-index") return runAnimIndex(p_args);
  if (verb == "anim-buffer") return runAnimBuffer(p_args);
  return -1;
}

}  // namespace kvtool
