// kvtool render backing [--lightweight] STEP... [--validate]
//   Runs the steps in order on one frame backing (lightweight with --lightweight):
//   alloc:WxH[:FIELD=V,...]  allocates a W x H frame for the default description changed by the
//                            given fields (compactColor, compactColorCopy, indirectBuffers,
//                            featureBuffers, rayTracing, occlusionViewOnly, primitiveIds,
//                            radianceChannels, globalTextures, accumulationBuffer,
//                            objectIndexBits, upscaling, outputWidth, outputHeight; switches
//                            take 0 or 1): "alloc=1" when it reallocated, "alloc=0" when not
//   shadows:SIZE:LAYERS      the shadow targets: "shadows=1", or "shadows=0" when refused
//   release-shadows          destroys the shadow targets
//   depth-copy               the prepass depth copy: "depth-copy=WxH FORMAT" or "depth-copy=none"
//   list                     "LABEL<TAB>KIND<TAB>SIZE<TAB>FORMAT<TAB>FLAGS" per existing object
//                            (KIND texture, array, cube, renderbuffer, buffer; SIZE WxHxLAYERS or
//                            bytes; FLAGS of rt, ls, mips, global or "-"), then "outputs=N"
#include <cstdio>
#include <string>
#include <vector>

#include "kvtool_gpusession.h"
#include "kvtool_renderverbs.h"
#include "render/framebacking.h"

namespace kvtool {

namespace {

// Sets one description field from NAME=V; false for an unknown name or a value that does not read.
bool setBackingField(orvo::FrameBackingDesc& r_desc, const std::string& p_setting) {
  const size_t equals = p_setting.find('=');
  if (equals == std::string::npos) return false;
  const std::string name = p_setting.substr(0, equals);
  long long value = 0;
  if (!parseInt(p_setting.substr(equals + 1), value)) return false;
  orvo::FrameBackingDesc& d = r_desc;
  const struct {
    const char* name;
    bool* flag;
  } switches[] = {{"compactColor", &d.compactColor},
                  {"compactColorCopy", &d.compactColorCopy},
                  {"indirectBuffers", &d.indirectBuffers},
                  {"featureBuffers", &d.featureBuffers},
                  {"rayTracing", &d.rayTracing},
                  {"occlusionViewOnly", &d.occlusionViewOnly},
                  {"primitiveIds", &d.primitiveIds},
                  {"globalTextures", &d.globalTextures},
                  {"accumulationBuffer", &d.accumulationBuffer},
                  {"upscaling", &d.upscaling}};
  for (const auto& field : switches) {
    if (name != field.name) continue;
    if (value != 0 && value != 1) return false;
    *field.flag = value != 0;
    return true;
  }
  if (name == "radianceChannels" || name == "objectIndexBits") {
    if (value < -2147483647LL || value > 2147483647LL) return false;
    (name == "radianceChannels" ? d.radianceChannels : d.objectIndexBits) = int32_t(value);
    return true;
  }
  if (name == "outputWidth" || name == "outputHeight") {
    if (value < 0 || value > 4294967295LL) return false;
    (name == "outputWidth" ? d.outputWidth : d.outputHeight) = uint32_t(value);
    return true;
  }
  return false;
}

std::string flagList(std::initializer_list<std::pair<bool, const char*>> p_flags) {
  std::string text;
  for (const auto& flag : p_flags) {
    if (!flag.first) continue;
    if (!text.empty()) text += ',';
    text += flag.second;
  }
  return text.empty() ? "-" : text;
}

void printObject(const orvo::FrameBackingObject& p_object) {
  if (const cpr::Texture* texture = p_object.texture) {
    const cpr::TextureDesc& d = texture->getDesc();
    const char* kind = d.type == cpr::TEXTURE_ARRAY ? "array" : d.type == cpr::TEXTURE_CUBE ? "cube" : "texture";
    std::printf("%s\t%s\t%ux%ux%u\t%u\t%s\n", p_object.label, kind, unsigned(d.width), unsigned(d.height),
                unsigned(d.sliceCount()), unsigned(d.format),
                flagList({{d.renderTarget != 0, "rt"},
                          {d.loadStore != 0, "ls"},
                          {d.mipLevels > 1 || d.allowMipGeneration, "mips"},
                          {d.global != 0, "global"}})
                    .c_str());
  } else if (const cpr::RenderBuffer* buffer = p_object.renderBuffer) {
    const cpr::RenderBufferDesc& d = buffer->getDesc();
    std::printf("%s\trenderbuffer\t%ux%ux1\t%u\trt\n", p_object.label, unsigned(d.width), unsigned(d.height),
                unsigned(d.pixelFormat));
  } else if (const cpr::Buffer* gpuBuffer = p_object.buffer) {
    const cpr::BufferDesc& d = gpuBuffer->getDesc();
    std::printf("%s\tbuffer\t%llu\t%u\t%s\n", p_object.label, static_cast<unsigned long long>(d.size),
                unsigned(d.format),
                flagList({{(d.type & (cpr::BUFFER_LOAD_STORE | cpr::BUFFER_LOAD_STORE_RAW)) != 0, "ls"},
                          {d.global != 0, "global"}})
                    .c_str());
  }
}

bool stepError(const std::string& p_message) {
  fail(p_message);
  return false;
}

// One step on the frame backing; false (after the message) when it does not read.
bool runStep(orvo::FrameBacking& r_backing, const std::string& p_step) {
  const std::vector<std::string> parts = splitAt(p_step, ':');
  if (parts[0] == "alloc" && (parts.size() == 2 || parts.size() == 3)) {
    unsigned width = 0, height = 0;
    if (!parseSize(parts[1], 65535, width, height)) return stepError("alloc takes a size WxH: " + p_step);
    orvo::FrameBackingDesc desc;
    if (parts.size() == 3)
      for (const std::string& setting : splitAt(parts[2], ','))
        if (!setBackingField(desc, setting)) return stepError("not a frame backing field FIELD=V: " + setting);
    std::printf("alloc=%d\n", r_backing.allocate(width, height, desc, false) ? 1 : 0);
  } else if (parts[0] == "shadows" && parts.size() == 3) {
    long long size = 0, layers = 0;
    if (!parseInt(parts[1], size) || !parseInt(parts[2], layers) || size < 0 || layers < 0 || size > 65535 ||
        layers > 65535)
      return stepError("shadows takes SIZE:LAYERS: " + p_step);
    std::printf("shadows=%d\n", r_backing.allocateShadowTargets(unsigned(size), unsigned(layers)) ? 1 : 0);
  } else if (p_step == "release-shadows") {
    r_backing.releaseShadowTargets();
  } else if (p_step == "depth-copy") {
    const cpr::Texture& copy = r_backing.getPrepassDepthCopy();
    if (copy.valid())
      std::printf("depth-copy=%ux%u %u\n", unsigned(copy.getDesc().width), unsigned(copy.getDesc().height),
                  unsigned(copy.getDesc().format));
    else
      std::printf("depth-copy=none\n");
  } else if (p_step == "list") {
    for (const orvo::FrameBackingObject& object : r_backing.objects()) printObject(object);
    std::printf("outputs=%u\n", unsigned(r_backing.outputs().size()));
  } else {
    return stepError("unknown render backing step " + p_step);
  }
  return true;
}

}  // namespace

int runRenderBacking(const Args& p_args) {
  bool lightweight = false;
  std::vector<std::string> steps;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--validate") continue;
    if (p_args[i] == "--lightweight")
      lightweight = true;
    else if (p_args[i].compare(0, 2, "--") == 0)
      return fail("unknown render backing argument " + p_args[i]);
    else
      steps.push_back(p_args[i]);
  }
  if (steps.empty())
    return fail("usage: render backing [--lightweight] STEP... (alloc:WxH[:FIELD=V,...], shadows:SIZE:LAYERS, "
                "release-shadows, depth-copy, list)");
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::FrameBacking backing(lightweight ? 1 : 0);
    for (const std::string& step : steps) {
      if (!runStep(backing, step)) {
        result = 1;
        break;
      }
    }
    std::fflush(stdout);
  }
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool
