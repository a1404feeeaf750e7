// kvtool shader: HLSL stages through the GPU library's compiler and linker.
//   shader params VS PS [--validate]
//     links the vertex stage VS and the pixel stage PS (HLSL files) and prints the parameter
//     table, one entry a line in table order:
//       <name> kind=<kind> size=<bytes> slot=<slots> stages=<stage,...>
//     kind is 1 float, 2 integer, 3 boolean, 4 texture, 5 buffer; size is the constant's
//     bytes (0 for resources); slots are "t<register>" and "s<register>" for resources and
//     their samplers, "-" for constants. The last line counts the entries.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "cpr/error.h"
#include "kvtool.h"
#include "kvtool_input.h"
#include "cpr/render.h"
#include "cpr/shader.h"
#include "vulkandevice/vulkandevice.h"

namespace {

class ShaderToolCallback : public cpr::Callback {
 public:
  void error(const cpr::ErrorReport& p_report) override {
    if (p_report.plain)
      std::fprintf(stderr, "%s\n", p_report.message);
    else
      std::fprintf(stderr, "CPR Error (%s line %i):\n%s\n", p_report.function, p_report.line, p_report.message);
  }
};

bool readText(const std::string& p_path, std::string& r_text) { return kvtool::readInputText(p_path, r_text); }

std::string stageList(uint8_t p_mask) {
  static const char* const kNames[6] = {"vertex", "hull", "domain", "geometry", "pixel", "compute"};
  std::string text;
  for (int s = 0; s < 6; ++s) {
    if (!(p_mask & (1u << s))) continue;
    if (!text.empty()) text += ',';
    text += kNames[s];
  }
  return text.empty() ? "-" : text;
}

int runParams(const kvtool::Args& p_args) {
  std::string files[2];
  int fileCount = 0;
  bool validate = false;
  for (const std::string& arg : p_args) {
    if (arg == "--validate")
      validate = true;
    else if (fileCount < 2)
      files[fileCount++] = arg;
    else
      return kvtool::fail("shader params: too many arguments");
  }
  if (fileCount != 2) return kvtool::fail("usage: shader params VS PS [--validate]");
  std::string sources[2];
  for (int i = 0; i < 2; ++i)
    if (!readText(files[i], sources[i])) return kvtool::fail("cannot read " + files[i]);

  ShaderToolCallback callback;
  cpr::setCallback(&callback);
  platform::VulkanDeviceOptions options;
  options.validation = validate;
  platform::resetValidationMessageCount();
  platform::VulkanDevice device;
  if (!platform::createGraphicsDevice(options, device)) {
    cpr::setCallback(nullptr);
    return kvtool::fail("no usable Vulkan device");
  }
  int result = 0;
  {
    cpr::Shader shader;
    if (!shader.createFromSource(sources[0].c_str(), sources[1].c_str())) {
      result = kvtool::fail("the shader could not be compiled and linked");
    } else {
      for (uint16_t i = 0; i < shader.getParameterCount(); ++i) {
        const cpr::ShaderParameter& p = shader.getParameter(i);
        char slots[32] = "-";
        if (p.binding.resourceSlot && p.binding.samplerSlot)
          std::snprintf(slots, sizeof(slots), "t%u,s%u", p.binding.resourceSlot - 1u, p.binding.samplerSlot - 1u);
        else if (p.binding.resourceSlot)
          std::snprintf(slots, sizeof(slots), "t%u", p.binding.resourceSlot - 1u);
        else if (p.binding.samplerSlot)
          std::snprintf(slots, sizeof(slots), "s%u", p.binding.samplerSlot - 1u);
        std::printf("%s kind=%d size=%d slot=%s stages=%s\n", p.name, int(p.binding.kind), int(p.binding.size),
                    slots, stageList(p.binding.stageMask).c_str());
      }
      std::printf("%u parameters\n", unsigned(shader.getParameterCount()));
    }
  }
  platform::destroyGraphicsDevice(device);
  cpr::setCallback(nullptr);
  if (validate && platform::validationMessageCount() != 0) {
    std::fprintf(stderr, "validation messages: %u\n", platform::validationMessageCount());
    return 1;
  }
  return result;
}

int run(const kvtool::Args& p_args) {
  if (!p_args.empty() && p_args[0] == "params") return runParams(kvtool::Args(p_args.begin() + 1, p_args.end()));
  return kvtool::fail("unknown shader verb (try: shader params VS PS)");
}

}  // namespace

KVTOOL_AREA("shader", "shader params VS PS [--validate]", run);
