// kvtool res: shared resources through the resource cache.
//   res shader STAGEFILE... [--define NAME[(PARAMS)][=VALUE]]... [--group NAME[,DEFINE]...]...
//              [--print-source] [--validate]
//     Builds the program of the stage files (the stage is taken from each extension: vert,
//     hull, dom, geom, frag, comp) and defines through the shader resource and the
//     compiled-shader cache in the per-user cache folder, and links it. One line per stage:
//       <extension> <stage file> <cache file> compiled|found
//     where the cache file is "%llx.o" of the stage's complete text and "found" means the code
//     came from the compiled-shader cache. --print-source first prints each assembled stage
//     text between "--- <stage file>" and "--- end". Last line: "compiled <n> found <m>".
#include <cstdio>
#include <string>

#include "core/path.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "resource/shaderresource.h"

namespace {

using orvo::ShaderDefine;

int stageOfFile(const std::string& p_file) {
  const std::string extension = orvo::pathExtension(p_file.c_str());
  for (uint32_t stage = 0; stage < orvo::SHADER_STAGE_COUNT; ++stage)
    if (extension == std::string(".") + orvo::shaderStageExtension(stage)) return int(stage);
  return -1;
}

// NAME, NAME=VALUE, NAME(PARAMS) or NAME(PARAMS)=VALUE.
bool parseDefine(const std::string& p_text, ShaderDefine& r_define) {
  size_t end = p_text.find_first_of("(=");
  r_define.name = p_text.substr(0, end);
  if (end != std::string::npos && p_text[end] == '(') {
    size_t close = p_text.find(')', end);
    if (close == std::string::npos) return false;
    r_define.parameters = p_text.substr(end + 1, close - end - 1);
    end = close + 1;
    if (end < p_text.size() && p_text[end] != '=') return false;
  }
  if (end != std::string::npos && end < p_text.size()) r_define.value = p_text.substr(end + 1);
  return !r_define.name.empty();
}

int runShader(const kvtool::Args& p_args) {
  std::string files[orvo::SHADER_STAGE_COUNT];
  orvo::ShaderDefines defines;
  bool printSource = false;
  bool anyFile = false;
  for (size_t i = 0; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    if (arg == "--print-source") {
      printSource = true;
    } else if (arg == "--validate") {
    } else if (arg == "--define" || arg == "--group") {
      if (i + 1 >= p_args.size()) return kvtool::fail("res shader: " + arg + " needs a value");
      const std::string value = p_args[++i];
      if (arg == "--define") {
        ShaderDefine define;
        if (!parseDefine(value, define)) return kvtool::fail("res shader: bad define '" + value + "'");
        defines.addDefine(std::move(define));
      } else {
        orvo::ShaderDefineGroup group;
        size_t start = 0, comma = value.find(',');
        group.name = value.substr(0, comma);
        while (comma != std::string::npos) {
          start = comma + 1;
          comma = value.find(',', start);
          ShaderDefine define;
          if (!parseDefine(value.substr(start, comma - start), define))
            return kvtool::fail("res shader: bad group define in '" + value + "'");
          group.defines.push_back(std::move(define));
        }
        defines.groups.push_back(std::move(group));
      }
    } else if (arg.rfind("--", 0) == 0) {
      return kvtool::fail("res shader: unknown option " + arg);
    } else {
      int stage = stageOfFile(arg);
      if (stage < 0) return kvtool::fail("res shader: no shader stage has the extension of " + arg);
      if (!files[stage].empty()) return kvtool::fail("res shader: two files for one stage: " + files[stage] + ", " + arg);
      files[stage] = arg;
      anyFile = true;
    }
  }
  if (!anyFile) return kvtool::fail("usage: res shader STAGEFILE... [--define NAME[=VALUE]]... [--print-source]");

  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::SmartReference<orvo::ShaderResource> shader = orvo::getShaderResource(files, defines);
    if (!shader) {
      result = kvtool::fail("res shader: the stage files cannot be read");
    } else {
      if (printSource) {
        for (uint32_t stage = 0; stage < orvo::SHADER_STAGE_COUNT; ++stage) {
          if (files[stage].empty()) continue;
          std::string text;
          orvo::assembleShaderStage(files[stage], stage, defines, text);
          std::printf("--- %s\n%s%s--- end\n", files[stage].c_str(), text.c_str(),
                      text.empty() || text.back() == '\n' ? "" : "\n");
        }
      }
      const bool linked = shader->waitForShader();
      int compiled = 0, found = 0;
      for (uint32_t stage = 0; stage < orvo::SHADER_STAGE_COUNT; ++stage) {
        const orvo::ShaderStageRecord& record = shader->stageRecord(stage);
        if (!record.present) continue;
        (record.fromCache ? found : compiled)++;
        std::printf("%s %s %s %s\n", orvo::shaderStageExtension(stage), files[stage].c_str(),
                    orvo::ShaderCompilerCache::fileName(record.cacheHash).c_str(), record.fromCache ? "found" : "compiled");
      }
      if (!linked)
        result = kvtool::fail("res shader: the program did not compile or link");
      else
        std::printf("compiled %d found %d\n", compiled, found);
    }
  }
  if (!session.close()) result = 1;
  return result;
}

int run(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("res: missing verb");
  const std::string& verb = p_args[0];
  kvtool::Args rest(p_args.begin() + 1, p_args.end());
  if (verb == "shader") return runShader(rest);
  return kvtool::fail("res: unknown verb " + verb);
}

}  // namespace

KVTOOL_AREA("res",
            "res shader STAGEFILE... [--define NAME[(PARAMS)][=VALUE]]... [--group NAME[,DEFINE]...]... [--print-source] "
            "[--validate]",
            run);
