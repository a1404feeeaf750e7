// kvtool render permutation: the shader permutation a scene renderer pass would build for a
// scene, as its defines and key.
//   render permutation SCENE [--set NAME=V]... [--kind lighting-rt|prepass-rt|lighting]
//                      [--indirect] [--desc FIELD=V]... [--material NAME=FILE]... [--validate]
//     SCENE is a scene file or a `scene run` script (kvtool_scenescript.h). The render options
//     start at their defaults and take each --set (kvtool_renderoptions.h); the frame context
//     is built from them, with the scene's sky and backdrop list (the backdrops under the main
//     camera); the frame backing's description takes each --desc (primitiveIds=0|1,
//     objectIndexBits=8|16|32: the fields the permutations read). --kind picks the
//     permutation (default lighting-rt); --indirect sets the lighting pass's indirect mask.
//     Prints "define NAME" or "define NAME=VALUE" per define in order; for lighting-rt then
//     "results transmissive=0|1 scattering=0|1 diffusion=0|1 candidates=N"; last
//     "key=0x%016llx".
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_renderoptions.h"
#include "kvtool_renderverbs.h"
#include "kvtool_scenescript.h"
#include "render/framebacking.h"
#include "render/passpermutations.h"
#include "render/scenerendercontext.h"
#include "renderer/splightingrt.h"
#include "resource/shaderdefines.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"

namespace kvtool {

namespace {

struct PermutationArgs {
  std::string scene;
  std::string kind = "lighting-rt";
  bool indirect = false;
  std::vector<std::string> settings;
  std::vector<std::string> descFields;
  std::vector<std::string> materials;
};

// False (with the message printed) for an unknown or incomplete argument.
bool parseArgs(const Args& p_args, PermutationArgs& r_parsed) {
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool hasValue = i + 1 < p_args.size();
    if (a == "--validate") continue;
    if (a == "--indirect") {
      r_parsed.indirect = true;
      continue;
    }
    if (a == "--set" || a == "--kind" || a == "--desc" || a == "--material") {
      if (!hasValue) return fail(a + " takes a value") == 0;
      const std::string& value = p_args[++i];
      if (a == "--set") r_parsed.settings.push_back(value);
      else if (a == "--desc") r_parsed.descFields.push_back(value);
      else if (a == "--material") r_parsed.materials.push_back(value);
      else r_parsed.kind = value;
      continue;
    }
    if (!a.empty() && a[0] == '-') return fail("unknown render permutation argument " + a) == 0;
    if (!r_parsed.scene.empty()) return fail("render permutation takes one SCENE") == 0;
    r_parsed.scene = a;
  }
  if (r_parsed.scene.empty()) return fail("render permutation needs a SCENE") == 0;
  if (r_parsed.kind != "lighting-rt" && r_parsed.kind != "prepass-rt" && r_parsed.kind != "lighting")
    return fail("--kind takes lighting-rt, prepass-rt or lighting: " + r_parsed.kind) == 0;
  return true;
}

void printPermutation(const orvo::ShaderPermutation& p_permutation, const orvo::SPLightingRT* p_lightingRT) {
  orvo::ShaderDefines defines;
  p_permutation.addDefines(defines);
  for (const orvo::ShaderDefine& define : defines.defines)
    std::printf("define %s%s%s\n", define.name.c_str(), define.value.empty() ? "" : "=", define.value.c_str());
  if (p_lightingRT)
    std::printf("results transmissive=%d scattering=%d diffusion=%d candidates=%u\n",
                p_lightingRT->hasTransmissiveMaterials ? 1 : 0, p_lightingRT->hasScatteringMedium ? 1 : 0,
                p_lightingRT->hasDiffusionTransmission ? 1 : 0, p_lightingRT->maxLightSamplingCandidates);
  std::printf("key=0x%016llx\n", (unsigned long long)p_permutation.getKey());
}

// One --desc FIELD=V; false (printed) for another field or a value that does not read.
bool setFrameBackingField(orvo::FrameBacking& r_frame, const std::string& p_setting) {
  const size_t equals = p_setting.find('=');
  const std::string name = p_setting.substr(0, equals);
  long long value = 0;
  if (equals == std::string::npos || !parseInt(p_setting.substr(equals + 1), value))
    return fail("--desc takes FIELD=V: " + p_setting) == 0;
  if (name == "objectIndexBits" && (value == 8 || value == 16 || value == 32)) {
    r_frame.desc.objectIndexBits = int32_t(value);
  } else if (name == "primitiveIds" && (value == 0 || value == 1)) {
    r_frame.desc.primitiveIds = value == 1;
  } else {
    return fail("--desc takes objectIndexBits=8|16|32 or primitiveIds=0|1: " + p_setting) == 0;
  }
  return true;
}

// Builds the frame for the scene and prints the permutation; false after a printed error.
bool printForScene(orvo::Scene& r_scene, const PermutationArgs& p_parsed) {
  orvo::SceneRenderOptions options;
  std::string error;
  for (const std::string& setting : p_parsed.settings)
    if (!setRenderOption(options, setting, error)) return fail(error) == 0;
  orvo::FrameBacking frame;
  for (const std::string& field : p_parsed.descFields)
    if (!setFrameBackingField(frame, field)) return false;
  orvo::SceneRenderContext context(options);
  context.frameBacking = &frame;
  context.sky = r_scene.currentSkyResource;
  orvo::rebuildBackdropList(r_scene, r_scene.mainCamera);
  context.sceneHasBackdrops = !r_scene.backdrops.empty();
  if (p_parsed.kind == "lighting-rt") {
    const orvo::SPLightingRT permutation(r_scene, context);
    printPermutation(permutation, &permutation);
  } else if (p_parsed.kind == "prepass-rt") {
    printPermutation(orvo::SPPrepassRT(context), nullptr);
  } else {
    printPermutation(orvo::SPLighting(p_parsed.indirect), nullptr);
  }
  return true;
}

}  // namespace

int runRenderPermutation(const Args& p_args) {
  PermutationArgs parsed;
  if (!parseArgs(p_args, parsed)) return 1;
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(parsed.scene, parsed.materials);
    if (!scene || !printForScene(*scene, parsed)) result = 1;
    std::fflush(stdout);
    orvo::discardEvents();
  }
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool
