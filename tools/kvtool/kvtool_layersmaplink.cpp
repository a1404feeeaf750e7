// kvtool layers maplink, channeltex and inputtex:
//
//   layers maplink [--slot N] [--float NAME=V]... [--bool NAME=0|1]... [--choice NAME=I]...
//       a link record filled from the options: `maplink slot=N hasSlot=0|1 floats=A,B bools=...
//       choices=...` (each map's keys in the record's order).
//   layers channeltex SCENE PROJECT CH...
//       the project (a texture-project object named PROJECT) gets GPU channel maps and is
//       composited once; per channel `channel ch=CH texture=0|1 refs=N` (N: the references the
//       returned texture gained for the caller, 0 for none), then `channeltex ok=1`.
//   layers inputtex SCENE PROJECT SLOT...
//       per input slot of the project as the scene left it (not composited, so that a slot
//       still naming its file is loaded by the call) `input slot=N texture=0|1 loads=L` (L:
//       loads that call ran), then `inputtex ok=1`.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "cpr/render.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_layerscomposite.h"
#include "kvtool_layersmaplink.h"
#include "kvtool_scenescript.h"
#include "layers/inputmap.h"
#include "layers/layerrenderpass.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layers/projectmaplink.h"
#include "resource/resource.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::LayerProject;
using orvo::PainterSceneObject;
using orvo::SceneObject;
using orvo::SmartReference;

PainterSceneObject* findNamedProject(SceneObject* p_object, const std::string& p_name) {
  if (!p_object) return nullptr;
  if (p_object->getTypeCode() == orvo::fourCC("PNTO") && p_object->name == p_name) {
    auto* found = static_cast<PainterSceneObject*>(p_object);
    if (found->project()) return found;
  }
  for (const SmartReference<SceneObject>& child : p_object->getChildren())
    if (PainterSceneObject* found = findNamedProject(child.get(), p_name)) return found;
  return nullptr;
}

template <typename Map>
std::string keysOf(const Map& p_map) {
  std::string text;
  for (const auto& entry : p_map) text += (text.empty() ? "" : ",") + entry.first;
  return text;
}

// NAME=VALUE with a non-empty name; false otherwise.
bool splitSetting(const std::string& p_text, std::string& r_name, std::string& r_value) {
  const size_t equals = p_text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  r_name = p_text.substr(0, equals);
  r_value = p_text.substr(equals + 1);
  return true;
}

int runMapLink(const Args& p_args) {
  static const char* kUsage =
      "usage: layers maplink [--slot N] [--float NAME=V]... [--bool NAME=0|1]... [--choice NAME=I]...";
  orvo::ProjectMapLink link;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (i + 1 >= p_args.size()) return fail("layers maplink: " + a + " needs a value\n" + kUsage);
    const std::string& v = p_args[++i];
    std::string name, value;
    if (a == "--slot") {
      long long slot = 0;
      if (!parseInt(v, slot) || slot < 0 || slot > orvo::ProjectMapLink::kNoSlot)
        return fail("layers maplink: --slot wants 0 to 16, not " + v);
      link.slot = int32_t(slot);
    } else if (a == "--float" || a == "--bool" || a == "--choice") {
      if (!splitSetting(v, name, value)) return fail("layers maplink: " + a + " wants NAME=VALUE, not " + v);
      if (a == "--float") {
        char* end = nullptr;
        const float number = std::strtof(value.c_str(), &end);
        if (value.empty() || *end != '\0') return fail("layers maplink: --float " + name + " wants a number, not " + value);
        link.floatValues[name] = number;
      } else if (a == "--bool") {
        if (value != "0" && value != "1") return fail("layers maplink: --bool " + name + " wants 0 or 1, not " + value);
        link.boolValues[name] = value == "1";
      } else {
        long long choice = 0;
        if (!parseInt(value, choice) || choice < INT32_MIN || choice > INT32_MAX)
          return fail("layers maplink: --choice " + name + " wants a whole number, not " + value);
        link.choiceValues[name] = int32_t(choice);
      }
    } else {
      return fail("layers maplink: unknown option '" + a + "'\n" + kUsage);
    }
  }
  std::printf("maplink slot=%d hasSlot=%d floats=%s bools=%s choices=%s\n", link.slot, link.hasSlot() ? 1 : 0,
              keysOf(link.floatValues).c_str(), keysOf(link.boolValues).c_str(), keysOf(link.choiceValues).c_str());
  return 0;
}

// channeltex and inputtex: the scene's named project asked per argument.
int runProjectTextures(const Args& p_args, bool p_channels) {
  const std::string verb = p_channels ? "channeltex" : "inputtex";
  const std::string usage = "usage: layers " + verb + " SCENE PROJECT " + (p_channels ? "CH..." : "SLOT...");
  if (p_args.size() < 4) return fail(usage);
  std::vector<long long> numbers;
  for (size_t i = 3; i < p_args.size(); ++i) {
    long long n = 0;
    if (!parseInt(p_args[i], n)) return fail("layers " + verb + ": not a number: " + p_args[i]);
    if (p_channels && (n < 0 || n > int64_t(UINT32_MAX))) return fail("layers channeltex: channel " + p_args[i] + " is out of range");
    if (!p_channels && (n < 0 || n >= LayerProject::kInputSlots))
      return fail("layers inputtex: input slot " + p_args[i] + " is not 0-29");
    numbers.push_back(n);
  }
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    SmartReference<orvo::Scene> scene = loadRenderScene(p_args[1], {});
    PainterSceneObject* object = scene ? findNamedProject(scene->root.get(), p_args[2]) : nullptr;
    if (!scene) {
      result = 1;
    } else if (!object) {
      result = fail("layers " + verb + ": the scene has no texture project named " + p_args[2]);
    } else {
      LayerProject& project = *object->project();
      // Channel maps exist once the project has composited; input maps are asked as the scene
      // left them, so that a slot still waiting for its file shows the load the call runs.
      if (p_channels) settleProjectUpdates(*scene);
      for (long long n : numbers) {
        if (p_channels) {
          const uint32_t channel = uint32_t(n);
          const orvo::TextureResource* held =
              channel < uint32_t(orvo::kProjectChannels) && project.channelBuffers[channel]
                  ? project.channelBuffers[channel]->texture.get()
                  : nullptr;
          const int32_t before = held ? held->refCount() : 0;
          SmartReference<orvo::TextureResource> texture = project.getChannelTexture(channel);
          const int32_t refs = texture ? texture->refCount() - (texture.get() == held ? before : 0) : 0;
          std::printf("channel ch=%u texture=%d refs=%d\n", channel, texture ? 1 : 0, refs);
        } else {
          const uint64_t before = orvo::InputMap::loadsRun();
          const cpr::Texture* texture = project.inputMaps[n].getTexture();
          std::printf("input slot=%lld texture=%d loads=%llu\n", n, texture ? 1 : 0,
                      static_cast<unsigned long long>(orvo::InputMap::loadsRun() - before));
        }
      }
      std::printf("%s ok=1\n", verb.c_str());
    }
    std::fflush(stdout);
    cpr::Render::finish(0);
    scene = nullptr;
  }
  orvo::discardEvents();
  orvo::releaseLayerPassResources();
  orvo::releaseAllResources();
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace

int runLayersMapLinkVerb(const Args& p_args, bool& r_handled) {
  const std::string verb = p_args.empty() ? "" : p_args[0];
  r_handled = verb == "maplink" || verb == "channeltex" || verb == "inputtex";
  if (verb == "maplink") return runMapLink(p_args);
  if (verb == "channeltex") return runProjectTextures(p_args, true);
  if (verb == "inputtex") return runProjectTextures(p_args, false);
  return 0;
}

}  // namespace kvtool
