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
//   res texture PATH... [--check] [--background] [--flags N] [--validate]
//     Gets the texture of each path (made absolute against the working folder) through the
//     resource cache with flags N (default 5: mips, watch the file). One line per path:
//       <name> <width>x<height>x<depth> <format> mips <n> <type> loaded|cached|shared
//     "cached" when the cache already held the texture, "shared" when a background load of the
//     same file was already pending. --background requests every path as a texture reference,
//     loads them on the job queue and resolves them in order. --check, which may stand between
//     paths, runs the check for modified textures over the cache at that point and prints
//     "reloaded <name>" or "unchanged <name>" for each watched texture. The log lines (opening,
//     modifications detected) go to standard error. Last line: "textures <n>", the number of
//     distinct textures.
//   res texref TEXT [--resource-folder DIR] [--no-sampler]
//     Parses a texture reference (its file must exist). Prints
//       file <absolute path>
//       srgb <0|1> filter <min>,<mag>,<mip> aniso <n> wrap <u>,<v>,<w> flags <n> visible <0|1|->
//     or "no texture". Nothing is loaded.
//   res texref --write PATH [--resource-folder DIR] [--flags N] [--hidden] [--json] [--validate]
//     Loads PATH as a texture and prints the reference text written for it (with --json then
//     the JSON form on the lines before it).
//   res average IMAGE [--mask MASK] [--validate]
//     The GPU averager's result for the image (and the mask's red channel as weights), read
//     back from its buffer: "average <r> <g> <b> <a>" (0-255, alpha 1).
#include <cstdio>
#include <string>

#include "core/path.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "core/jobqueue.h"
#include "cpr/buffer.h"
#include "core/json.h"
#include "cpr/pixelformat.h"
#include "resource/shaderresource.h"
#include "resource/shadervariantset.h"
#include "resource/texturereference.h"
#include "resource/textureresource.h"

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

const char* textureTypeName(uint8_t p_type) {
  switch (p_type) {
    case cpr::TEXTURE_2D: return "2D";
    case cpr::TEXTURE_ARRAY: return "array";
    case cpr::TEXTURE_3D: return "3D";
    case cpr::TEXTURE_CUBE: return "cube";
    default: return "?";
  }
}

void printTexture(const orvo::TextureResource& p_texture, const char* p_how) {
  const cpr::TextureDesc& d = p_texture.desc();
  std::printf("%s %ux%ux%u %s mips %u %s %s\n", p_texture.name() ? p_texture.name() : "", unsigned(d.width),
              unsigned(d.height), unsigned(d.depth), cpr::pixelFormatName(cpr::PixelFormat(d.format)),
              unsigned(d.mipLevels), textureTypeName(d.type), p_how);
}

bool parseFlags(const kvtool::Args& p_args, uint32_t& r_flags) {
  std::string text;
  if (!kvtool::option(p_args, "--flags", text)) return true;
  long long value = 0;
  if (!kvtool::parseInt(text, value) || value < 0 || value > 31) return false;
  r_flags = uint32_t(value);
  return true;
}

std::string absolutePath(const std::string& p_path) {
  return orvo::isAbsolutePath(p_path.c_str()) ? p_path : std::string(orvo::getCurrentDirectory()) + "/" + p_path;
}

int runTexture(const kvtool::Args& p_args) {
  uint32_t flags = orvo::TEXTURE_FLAG_MIPS | orvo::TEXTURE_FLAG_WATCH;
  if (!parseFlags(p_args, flags)) return kvtool::fail("res texture: --flags takes a number from 0 to 31");
  bool background = false;
  std::vector<std::string> items;  // paths and "--check" markers in order
  for (size_t i = 0; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    if (arg == "--flags") {
      ++i;
    } else if (arg == "--background") {
      background = true;
    } else if (arg == "--check") {
      items.push_back(arg);
    } else if (arg == "--validate") {
    } else if (arg.rfind("--", 0) == 0) {
      return kvtool::fail("res texture: unknown option " + arg);
    } else {
      items.push_back(absolutePath(arg));
    }
  }
  if (items.empty()) return kvtool::fail("usage: res texture PATH... [--check] [--background] [--flags N]");

  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  {
    std::vector<orvo::SmartReference<orvo::TextureResource>> textures;
    auto count = [&textures](const orvo::SmartReference<orvo::TextureResource>& p_texture) {
      for (const auto& t : textures)
        if (t == p_texture) return;
      textures.push_back(p_texture);
    };
    auto check = [] {
      orvo::SmartReference<orvo::ResourceCacheIterator> it;
      std::vector<orvo::SmartReference<orvo::TextureResource>> watched;
      while (orvo::Resource* resource = orvo::nextResource(it)) {
        if (resource->typeCode() != orvo::RESOURCE_TEXTURE) continue;
        auto* texture = static_cast<orvo::TextureResource*>(resource);
        if ((texture->flags() & orvo::TEXTURE_FLAG_WATCH) && texture->name() && *texture->name())
          watched.push_back(texture);
      }
      it = nullptr;
      for (auto& texture : watched)
        std::printf("%s %s\n", texture->checkForModification() ? "reloaded" : "unchanged", texture->name());
    };
    if (background) {
      // Every request first, then the loads run on the workers while the main thread waits.
      struct Request {
        std::string path;
        orvo::SmartReference<orvo::TextureLoadJob> job;
        const char* how = "loaded";
      };
      std::vector<Request> requests;
      for (const std::string& item : items) {
        if (item == "--check") continue;
        Request request{item, nullptr, "loaded"};
        cpr::TextureDesc desc;
        uint32_t jobFlags = flags;
        const uint32_t pendingBefore = orvo::pendingTextureLoadCount();
        request.job = orvo::readTextureReference(item, desc, jobFlags, nullptr, true);
        if (request.job) {
          if (request.job->resource)
            request.how = "cached";
          else if (orvo::pendingTextureLoadCount() == pendingBefore)
            request.how = "shared";
          orvo::defaultJobQueue().submit(request.job);
        }
        requests.push_back(std::move(request));
      }
      for (Request& request : requests) {
        std::string reason;
        orvo::SmartReference<orvo::TextureResource> texture =
            request.job ? orvo::resolvePendingTexture(request.job, &reason) : nullptr;
        if (!texture) {
          result = kvtool::fail("res texture: cannot load " + request.path + (reason.empty() ? "" : ": " + reason));
          continue;
        }
        printTexture(*texture, request.how);
        count(texture);
      }
      for (const std::string& item : items)
        if (item == "--check") check();
    } else {
      for (const std::string& item : items) {
        if (item == "--check") {
          check();
          continue;
        }
        const uint32_t loadsBefore = orvo::textureFileLoadCount();
        orvo::SmartReference<orvo::TextureResource> texture =
            orvo::getTextureResource(item.c_str(), cpr::TextureDesc(), flags, true);
        const bool cached = orvo::textureFileLoadCount() == loadsBefore;
        if (!texture) {
          result = kvtool::fail("res texture: cannot load " + item);
          continue;
        }
        printTexture(*texture, cached ? "cached" : "loaded");
        count(texture);
      }
    }
    if (result == 0) std::printf("textures %zu\n", textures.size());
  }
  if (!session.close()) result = 1;
  return result;
}

int runTexref(const kvtool::Args& p_args) {
  std::string folder;
  if (kvtool::option(p_args, "--resource-folder", folder)) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    orvo::setResourceFolder(absolutePath(folder).c_str());
  }
  std::string writePath;
  if (kvtool::option(p_args, "--write", writePath)) {
    uint32_t flags = orvo::TEXTURE_FLAG_MIPS;
    if (!parseFlags(p_args, flags)) return kvtool::fail("res texref: --flags takes a number from 0 to 31");
    bool hidden = false, json = false;
    for (const std::string& arg : p_args) {
      hidden = hidden || arg == "--hidden";
      json = json || arg == "--json";
    }
    writePath = absolutePath(writePath);
    kvtool::GpuSession session(p_args);
    if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
    int result = 0;
    {
      orvo::SmartReference<orvo::TextureResource> texture =
          orvo::getTextureResource(writePath.c_str(), cpr::TextureDesc(), flags, true);
      if (!texture) {
        result = kvtool::fail("res texref: cannot load " + writePath);
      } else {
        if (json) {
          orvo::JSONNode node;
          texture->writeReferenceJSON(node);
          std::printf("%s\n", node.isValid() ? node.toString(true).c_str() : "null");
        }
        std::printf("%s\n", texture->writeReference(!hidden).c_str());
      }
    }
    if (!session.close()) result = 1;
    return result;
  }

  std::string text;
  bool given = false;
  bool sampler = true;
  for (size_t i = 0; i < p_args.size(); ++i) {
    if (p_args[i] == "--resource-folder") {
      ++i;
    } else if (p_args[i] == "--no-sampler") {
      sampler = false;
    } else if (!given) {
      text = p_args[i];
      given = true;
    } else {
      return kvtool::fail("res texref: one reference text, in one argument");
    }
  }
  if (!given) return kvtool::fail("res texref: needs a reference TEXT (or --write PATH)");
  kvtool::logToStandardError();
  std::string trimmed = text;
  trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
  trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
  cpr::TextureDesc desc;
  uint32_t flags = 0;
  bool visible = false;
  orvo::SmartReference<orvo::TextureLoadJob> job = orvo::readTextureReference(text, desc, flags, &visible, sampler);
  // "visible" is shown only when the reference has the key (the output is untouched otherwise).
  const bool visibleSet = (" " + text + " ").find(" visible ") != std::string::npos;
  if (!job) {
    if (trimmed.empty() || trimmed == "none" || trimmed == "nil") {
      std::printf("no texture\n");
      return 0;
    }
    return kvtool::fail("res texref: no texture for the reference");
  }
  const cpr::SamplerDesc& s = desc.sampler;
  std::printf("file %s\n", job->path.c_str());
  std::printf("srgb %d filter %d,%d,%d aniso %d wrap %d,%d,%d flags %u visible %s\n", int(desc.sRGB),
              int(s.minifyFilter), int(s.magnifyFilter), int(s.mipFilter), int(s.anisotropy), int(s.wrap[0]),
              int(s.wrap[1]), int(s.wrap[2]), flags, visibleSet ? (visible ? "1" : "0") : "-");
  return 0;
}

int runAverage(const kvtool::Args& p_args) {
  std::string image, mask;
  for (size_t i = 0; i < p_args.size(); ++i) {
    if (p_args[i] == "--mask") {
      if (i + 1 >= p_args.size()) return kvtool::fail("res average: --mask needs a file");
      mask = p_args[++i];
    } else if (p_args[i] == "--validate") {
    } else if (image.empty()) {
      image = p_args[i];
    } else {
      return kvtool::fail("res average: one image");
    }
  }
  if (image.empty()) return kvtool::fail("usage: res average IMAGE [--mask MASK]");
  image = absolutePath(image);
  if (!mask.empty()) mask = absolutePath(mask);
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::SmartReference<orvo::TextureResource> source =
        orvo::getTextureResource(image.c_str(), cpr::TextureDesc(), 0, true);
    orvo::SmartReference<orvo::TextureResource> weights =
        mask.empty() ? nullptr : orvo::getTextureResource(mask.c_str(), cpr::TextureDesc(), 0, true);
    cpr::Buffer buffer;
    const uint32_t unset[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    if (!source || (!mask.empty() && !weights)) {
      result = kvtool::fail("res average: cannot load the image");
    } else if (!orvo::createAverageColorBuffer(buffer, unset)) {
      result = kvtool::fail("res average: cannot create the buffer");
    } else {
      orvo::computeAverageColor(buffer, &source->texture(), weights ? &weights->texture() : nullptr);
      const uint32_t* words = static_cast<const uint32_t*>(buffer.map(cpr::BUFFER_MAP_READ));
      if (!words || words[3] == 0xFFFFFFFFu) {
        result = kvtool::fail("res average: the averager did not run");
      } else {
        std::printf("average %u %u %u %u\n", words[0], words[1], words[2], words[3]);
      }
      if (words) buffer.unmap();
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
  if (verb == "texture") return runTexture(rest);
  if (verb == "texref") return runTexref(rest);
  if (verb == "average") return runAverage(rest);
  return kvtool::fail("res: unknown verb " + verb);
}

}  // namespace

KVTOOL_AREA("res",
            "res shader STAGEFILE... [--define NAME[(PARAMS)][=VALUE]]... [--group NAME[,DEFINE]...]... [--print-source] "
            "[--validate]\n"
            "res texture PATH... [--check] [--background] [--flags N] [--validate]\n"
            "res texref TEXT [--resource-folder DIR] [--no-sampler]\n"
            "res texref --write PATH [--resource-folder DIR] [--flags N] [--hidden] [--json] [--validate]\n"
            "res average IMAGE [--mask MASK] [--validate]",
            run);
