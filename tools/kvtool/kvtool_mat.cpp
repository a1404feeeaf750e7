// kvtool mat: materials read from material text files, their passes, compiles and bindings.
//   mat read FILE...                 per file "slot N IDENT CLASS" per filled slot, "read=1|0"
//   mat text FILE                    the material written back as text, exactly
//   mat fields FILE SLOT             NAME<TAB>KIND<TAB>VALUE<TAB>HASH<TAB>enabled|disabled, then for
//                                    the custom subroutine "projectmap KEY FIELD" per entry in key
//                                    order, "hash=..."
//   mat hash FILE                    "hash=" and the material hash
//   mat texenable FILE SLOT FIELD V...  the texture field's enable toggle set to each 0/1 in
//                                    turn: per value "enabled=0|1 callbacks=N" (change callbacks
//                                    that call ran)
//   mat passes FILE [--mask M]... [--defines]
//   mat compile FILE [--mask M] [--spv-out DIR]
//   mat bind FILE --pass P [--mask M] [--ctx CTX.json]
//   mat coverage FILE --size N -o OUT.pfm   (kvtool_matcoverage.cpp)
//   mat render FILE --size N [--sky IMAGE] ... -o OUT.pfm   (kvtool_matrender.cpp)
//   mat script FILE                  material files and foreign readers (kvtool_matscript.cpp)
// Every verb also takes --pref NAME=VALUE (a preference for the run, such as
// defaultTangentHandedness=Left-Handed).
// Every verb runs on the GPU device (textures and shaders need it); logs go to standard error.
#include <unistd.h>

#include <cjson/cJSON.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/path.h"
#include "cpr/buffer.h"
#include "kvtool.h"
#include "kvtool_input.h"
#include "kvtool_gpusession.h"
#include "kvtool_light.h"
#include "kvtool_matverbs.h"
#include "kvtool_matrender.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/sampler.h"
#include "cpr/texture.h"
#include "material/materialresource.h"
#include "material/matfield.h"
#include "material/matfieldtexture.h"
#include "core/preferences.h"
#include "material/srcustom.h"
#include "material/subroutineslots.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "resource/shaderdefines.h"
#include "resource/skyboxresource.h"
#include "resource/textureresource.h"

namespace {

using orvo::MaterialResource;
using orvo::SmartReference;

bool readFile(const std::string& p_path, std::string& r_text) { return kvtool::readInputText(p_path, r_text); }

// The material of a text file; r_read is what fromString answered. Null when the file cannot
// be read.
SmartReference<MaterialResource> loadMaterial(const std::string& p_path, bool& r_read) {
  std::string text;
  if (!readFile(p_path, text)) return nullptr;
  SmartReference<MaterialResource> material = orvo::makeReference<MaterialResource>();
  // Text that fromString rejects still yields a material, so callers can tell an unreadable file
  // (null) from rejected text (r_read false).
  r_read = material->fromString(text.c_str());
  return material;
}

// Base 0 lets the prefix choose the notation: "16" and "0x10" both give 16, while "010" is octal
// and gives 8. Empty text needs its own test, because strtoul would then stop at the terminator
// and look successful.
bool parseMask(const std::string& p_text, uint32_t& r_mask) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(p_text.c_str(), &end, 0);
  if (p_text.empty() || *end != 0 || value > 0xFFFFFFFFul) return false;
  r_mask = uint32_t(value);
  return true;
}

// The values of every "--mask" argument, in order; false for a malformed one.
bool masksOf(const kvtool::Args& p_args, std::vector<uint32_t>& r_masks) {
  // The value after "--mask" is not skipped, which is harmless because text that parsed as a
  // number cannot itself be "--mask". Without a "--mask" the list stays empty and the result is
  // true; each caller decides what an empty list means.
  for (size_t i = 0; i < p_args.size(); ++i) {
    if (p_args[i] != "--mask") continue;
    uint32_t mask = 0;
    if (i + 1 >= p_args.size() || !parseMask(p_args[i + 1], mask)) return false;
    r_masks.push_back(mask);
  }
  return true;
}

// Bit P stands for pass P: shaders in passes 0 and 3 give 0x9. A bit tells that a shader object is
// present, not that its compile succeeded.
uint32_t compiledPasses(const MaterialResource& p_material) {
  uint32_t passes = 0;
  for (uint32_t pass = 0; pass < orvo::MATERIAL_PASS_COUNT; ++pass)
    if (p_material.passShader(pass)) passes |= 1u << pass;
  return passes;
}

std::string fourCC(uint32_t p_code) { return orvo::fourCharCodeText(p_code); }

// Prints NAME=VALUE, or NAME(PARAMETERS)=VALUE for a define with parameters; the indent sets
// members of a group apart from the shader's own defines.
void printDefine(const char* p_indent, const orvo::ShaderDefine& p_define) {
  std::printf("%sdefine %s", p_indent, p_define.name.c_str());
  if (!p_define.parameters.empty()) std::printf("(%s)", p_define.parameters.c_str());
  std::printf("=%s\n", p_define.value.c_str());
}

// Goes on after an unreadable file, so one bad path costs the exit code but not the output for the
// other files. A "read=0" line does not change the exit code.
int runRead(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("usage: mat read FILE...");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  for (const std::string& path : p_args) {
    // Arguments beginning with "--" are not taken as paths; the session was given the whole list
    // above.
    if (path.rfind("--", 0) == 0) continue;
    bool read = false;
    SmartReference<MaterialResource> material = loadMaterial(path, read);
    if (!material) {
      kvtool::fail("cannot read " + path);
      result = 1;
      continue;
    }
    // Slots without a subroutine print nothing, so the slot numbers in the output can have gaps.
    for (int32_t slot = 0; slot < int32_t(orvo::MATERIAL_SLOT_COUNT); ++slot)
      if (auto subroutine = material->getSubroutine(slot))
        std::printf("slot %d %s %s\n", slot, orvo::slotIdentifier(slot), subroutine->getClassName().c_str());
    std::printf("read=%d\n", read ? 1 : 0);
  }
  // The session is closed whatever the files gave, and a failed close turns even a good result
  // into 1.
  return session.close() ? result : 1;
}

// Writes the material's text without a trailing newline or any message of its own on standard
// output, so the output can be compared byte for byte with a file.
int runText(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("usage: mat text FILE");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  bool read = false;
  SmartReference<MaterialResource> material = loadMaterial(p_args[0], read);
  if (!material) return kvtool::fail("cannot read " + p_args[0]);
  const std::string text = material->toString();
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The material can hold textures and shaders of the device, so its reference is dropped before
  // the session closes. On the early returns the order of declaration does the same: the material,
  // declared later, is destroyed before the session.
  material = nullptr;
  return session.close() ? 0 : 1;
}

// The slot is parsed before the session opens, so a malformed number is reported without starting
// the device.
int runFields(const kvtool::Args& p_args) {
  long long slot = -1;
  if (p_args.size() < 2 || !kvtool::parseInt(p_args[1], slot)) return kvtool::fail("usage: mat fields FILE SLOT");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  bool read = false;
  SmartReference<MaterialResource> material = loadMaterial(p_args[0], read);
  if (!material) return kvtool::fail("cannot read " + p_args[0]);
  // The range is tested on the wide value before the cast; 4294967296 would otherwise narrow to
  // slot 0. A number outside 0 to 15 is reported in the same way as an unfilled slot.
  auto subroutine = slot >= 0 && slot < 16 ? material->getSubroutine(int32_t(slot)) : nullptr;
  if (!subroutine) return kvtool::fail("slot " + p_args[1] + " is empty");
  for (const auto& field : subroutine->fields())
    std::printf("%s\t%s\t%s\t%08x\t%s\n", field->getName().c_str(), fourCC(field->getTypeCode()).c_str(),
                field->valueText().c_str(), field->hashValue(), field->isEnabled() ? "enabled" : "disabled");
  // The cast gives null for every other subroutine class, which then prints no projectmap lines.
  if (const auto* custom = dynamic_cast<const orvo::SRCustom*>(subroutine.get()))
    for (const auto& [key, field] : custom->projectMaps()) std::printf("projectmap %s %s\n", key.c_str(), field.c_str());
  std::printf("hash=%016" PRIx64 "\n", subroutine->computeHash());
  // This local is a second holder besides the material, so both are cleared before the close.
  subroutine = nullptr;
  material = nullptr;
  return session.close() ? 0 : 1;
}

// Flips one texture field's enable toggle through the given values and reports, for each, the
// state read back and how often the change callback ran.
int runTexEnable(const kvtool::Args& p_args) {
  static const char* kUsage = "usage: mat texenable FILE SLOT FIELD 0|1...";
  long long slot = -1;
  if (p_args.size() < 4 || !kvtool::parseInt(p_args[1], slot)) return kvtool::fail(kUsage);
  std::vector<bool> values;
  // FILE, SLOT and FIELD take indices 0 to 2, so the toggles start at 3. All of them are checked
  // before the session opens, so a bad last value means that none is applied.
  for (size_t i = 3; i < p_args.size(); ++i) {
    if (p_args[i] != "0" && p_args[i] != "1") return kvtool::fail("mat texenable: values are 0 or 1, not " + p_args[i]);
    values.push_back(p_args[i] == "1");
  }
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  {
    bool read = false;
    SmartReference<MaterialResource> material = loadMaterial(p_args[0], read);
    if (!material) return kvtool::fail("cannot read " + p_args[0]);
    auto subroutine = slot >= 0 && slot < 16 ? material->getSubroutine(int32_t(slot)) : nullptr;
    // Borrowed pointer: the field belongs to the subroutine, which has to stay referenced while it
    // is used. The type code is compared along with the name because the cast to a texture field
    // is unchecked. The search does not stop at a match, so the last of several equal names is
    // taken.
    orvo::MatFieldTexture* field = nullptr;
    if (subroutine)
      for (const auto& candidate : subroutine->fields())
        if (candidate->getName() == p_args[2] && candidate->getTypeCode() == orvo::MATFIELD_TEXTURE)
          field = static_cast<orvo::MatFieldTexture*>(candidate.get());
    if (!subroutine) {
      result = kvtool::fail("slot " + p_args[1] + " is empty");
    } else if (!field) {
      result = kvtool::fail("mat texenable: the subroutine in slot " + p_args[1] + " has no texture field named " + p_args[2]);
    } else {
      int callbacks = 0;
      // The callback refers to the local counter, so it must be taken off the texture box before
      // the counter goes out of scope.
      field->getTextureBox()->setOnChange([&callbacks]() { ++callbacks; });
      for (bool value : values) {
        // Zeroed before each call, so a line counts the callbacks of its own change and not a
        // running total.
        callbacks = 0;
        field->setTextureEnabled(value);
        std::printf("enabled=%d callbacks=%d\n", field->isTextureEnabled() ? 1 : 0, callbacks);
      }
      // An empty callback replaces the counting one; the box could otherwise still call into a
      // dead local while the material is being released.
      field->getTextureBox()->setOnChange(orvo::MatField::Callback());
    }
    // Cleared inside the block, so that the close below finds no reference left here to objects of
    // the device.
    subroutine = nullptr;
    material = nullptr;
  }
  // The close stands first in the condition, so it runs even when the result is already a failure.
  return session.close() && result == 0 ? 0 : 1;
}

int runHash(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("usage: mat hash FILE");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  bool read = false;
  SmartReference<MaterialResource> material = loadMaterial(p_args[0], read);
  if (!material) return kvtool::fail("cannot read " + p_args[0]);
  std::printf("hash=%016" PRIx64 "\n", material->computeHash());
  material = nullptr;
  return session.close() ? 0 : 1;
}

// Compiles the material for the requested masks, then prints one summary line; "--defines" puts
// the files, groups and defines of each pass before it.
int runPasses(const kvtool::Args& p_args) {
  std::vector<uint32_t> masks;
  if (p_args.empty() || !masksOf(p_args, masks)) return kvtool::fail("usage: mat passes FILE [--mask M]... [--defines]");
  bool defines = false;
  for (const std::string& arg : p_args) defines = defines || arg == "--defines";
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  bool read = false;
  SmartReference<MaterialResource> material = loadMaterial(p_args[0], read);
  if (!material) return kvtool::fail("cannot read " + p_args[0]);
  // Without a mask the material is compiled once with mask 0. This differs from the compile and
  // bind verbs, where an empty list requests no compile.
  if (masks.empty()) masks.push_back(0);
  // All masks go to the same material before anything is printed, so the output describes the
  // state after the last one.
  for (uint32_t mask : masks) material->compileShaders(mask, false);
  if (defines) {
    for (uint32_t pass = 0; pass < orvo::MATERIAL_PASS_COUNT; ++pass) {
      const orvo::ShaderResource* shader = material->passShader(pass);
      // A pass without a shader is left out of the listing, and its bit is clear in the summary
      // line.
      if (!shader) continue;
      const orvo::ShaderDefines& set = shader->defines();
      std::printf("pass %u files ", pass);
      // Each stage keeps its place in the comma-separated list, with "-" for a stage that has no
      // file, so position identifies the stage.
      for (uint32_t stage = 0; stage < orvo::SHADER_STAGE_COUNT; ++stage) {
        const std::string& file = shader->stageFile(stage);
        std::printf("%s%s", stage ? "," : "", file.empty() ? "-" : file.c_str());
      }
      std::printf(" compute %d\n", set.fragmentGroupsForCompute ? 1 : 0);
      for (const orvo::ShaderDefineGroup& group : set.groups) {
        std::printf("group %s\n", group.name.c_str());
        for (const orvo::ShaderDefine& define : group.defines) printDefine("  ", define);
      }
      for (const orvo::ShaderDefine& define : set.defines) printDefine("", define);
    }
  }
  std::printf("passes=0x%x order=%d draw=%d trace=%d\n", compiledPasses(*material), material->getDrawOrder(),
              material->getDrawFlags(), material->getTraceFlags());
  material = nullptr;
  return session.close() ? 0 : 1;
}

// The compiled code of one stage of a finished shader, from the compiled-shader cache.
bool stageCode(const orvo::ShaderResource& p_shader, uint32_t p_stage, std::string& r_code) {
  // The cache is asked with the complete stage text, so the text is rebuilt here from the same
  // file and defines. A difference from the text that was compiled would miss the entry. False
  // covers a stage without a file, a failed assembly and a cache miss alike.
  const std::string& file = p_shader.stageFile(p_stage);
  if (file.empty()) return false;
  std::string text;
  if (!orvo::assembleShaderStage(file, p_stage, p_shader.defines(), text)) return false;
  const std::string complete = orvo::completeShaderStageText(p_stage, text);
  SmartReference<orvo::ShaderCompilerCache::Entry> entry = orvo::ShaderCompilerCache::load(complete.c_str());
  if (!entry) return false;
  // The bytes are copied because the entry's reference ends with this function.
  r_code.assign(reinterpret_cast<const char*>(entry->data), size_t(entry->size));
  return true;
}

// Waits for the shader of each pass, reports it as ok or failed, and with "--spv-out" writes the
// code of its stages. One failed pass makes the exit code 1, but the remaining passes are still
// reported.
int runCompile(const kvtool::Args& p_args) {
  std::vector<uint32_t> masks;
  if (p_args.empty() || !masksOf(p_args, masks)) return kvtool::fail("usage: mat compile FILE [--mask M] [--spv-out DIR]");
  std::string outDir;
  // The option may be missing; outDir then stays empty and the loop below writes no files.
  kvtool::option(p_args, "--spv-out", outDir);
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  bool read = false;
  SmartReference<MaterialResource> material = loadMaterial(p_args[0], read);
  if (!material) return kvtool::fail("cannot read " + p_args[0]);
  // With no mask this loop does nothing, and the report covers the shaders the material has after
  // reading its text.
  for (uint32_t mask : masks) material->compileShaders(mask, false);
  uint32_t compiled = 0, failed = 0;
  for (uint32_t pass = 0; pass < orvo::MATERIAL_PASS_COUNT; ++pass) {
    orvo::ShaderResource* shader = material->passShader(pass);
    if (!shader) continue;
    // Holds a reference of its own, so the shader stays alive through the wait and the reading of
    // its stages, whatever happens to the pass's own reference.
    SmartReference<orvo::ShaderResource> keep(shader);
    // The wait comes first: validity is asked only when the wait has succeeded.
    const bool ok = shader->waitForShader() && shader->shader().valid(false);
    std::printf("pass %u %s\n", pass, ok ? "ok" : "failed");
    ok ? ++compiled : ++failed;
    if (!ok || outDir.empty()) continue;
    for (uint32_t stage = 0; stage < orvo::SHADER_STAGE_COUNT; ++stage) {
      std::string code;
      // A stage without obtainable code is passed over without a message and does not count as a
      // failure.
      if (!stageCode(*shader, stage, code)) continue;
      // With "--spv-out out", pass 3 gives files named out/p3.EXT.spv, where EXT is the stage's
      // extension; the pass number keeps the passes from overwriting each other.
      const std::string path = outDir + "/p" + std::to_string(pass) + "." + orvo::shaderStageExtension(stage) + ".spv";
      if (!kvtool::writeOutput(path, code.data(), code.size())) return kvtool::fail("cannot write " + path);
    }
  }
  std::printf("compiled=%u failed=%u\n", compiled, failed);
  material = nullptr;
  // Closed into a variable first, so that a failed pass cannot keep the close from running through
  // short-circuit evaluation.
  const bool clean = session.close();
  return failed == 0 && clean ? 0 : 1;
}

// Prints each parameter setting as "set NAME KIND VALUES...".
class BindPrinter : public cpr::ParameterObserver {
 public:
  // Builds the whole line before printing it: name, kind, an element count for arrays, then
  // numbers or a description of the bound object. A missing name prints as "?".
  void parameterSet(const cpr::ParameterSetting& p_setting) override {
    using K = cpr::ParameterSetting;
    // Indexed directly by the setting's kind, as is the width table below. The two must keep the
    // order of the kind enumeration, and a new kind needs an entry at the same index in both.
    static const char* const kKinds[] = {"float",  "int",  "float",  "int",      "float2",   "int2",
                                         "float3", "int3", "float4", "int4",     "float4x4", "float4x4",
                                         "float4x4", "texture", "sampler", "buffer"};
    // Numbers per element. The objects at the end have width 0, so they get neither an array
    // suffix nor numbers.
    static const uint32_t kWidths[] = {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 16, 16, 16, 0, 0, 0};
    std::string line = "set ";
    line += p_setting.name ? p_setting.name : "?";
    line += ' ';
    line += kKinds[p_setting.kind];
    if (p_setting.count > 1 && kWidths[p_setting.kind]) {
      line += '[';
      line += std::to_string(p_setting.count);
      line += ']';
    }
    char number[64];
    // Two float3 elements print as "float3[2]" followed by 3 x 2 = 6 numbers.
    const uint32_t values = kWidths[p_setting.kind] * p_setting.count;
    for (uint32_t i = 0; i < values; ++i) {
      // Float data is preferred, then integers. When neither pointer is set, each expected number
      // becomes "-", so the line keeps its number of columns.
      if (p_setting.floats)
        std::snprintf(number, sizeof(number), " %.9g", double(p_setting.floats[i]));
      else if (p_setting.ints)
        std::snprintf(number, sizeof(number), " %d", p_setting.ints[i]);
      else
        std::snprintf(number, sizeof(number), " -");
      line += number;
    }
    if (p_setting.kind == K::TEXTURE) {
      line += ' ';
      line += textureName(static_cast<const cpr::Texture*>(p_setting.object));
    }
    if (p_setting.kind == K::SAMPLER) {
      const cpr::Sampler* sampler = static_cast<const cpr::Sampler*>(p_setting.object);
      // A null sampler and an invalid one print the same "-"; the description is read only from a
      // valid one.
      if (sampler && sampler->valid()) {
        const cpr::SamplerDesc& d = sampler->getDesc();
        std::snprintf(number, sizeof(number), " %d %d %d %d %d %d %d", d.minifyFilter, d.magnifyFilter, d.mipFilter,
                      d.wrap[0], d.wrap[1], d.wrap[2], d.anisotropy);
        line += number;
      } else {
        line += " -";
      }
    }
    if (p_setting.kind == K::BUFFER) {
      const cpr::Buffer* buffer = static_cast<const cpr::Buffer*>(p_setting.object);
      line += ' ';
      // Buffers have no name here, so the size in their description identifies them in the output.
      line += buffer && buffer->valid() ? std::to_string(buffer->getDesc().size) : std::string("-");
    }
    std::printf("%s\n", line.c_str());
  }

 private:
  // The name (its file) of the cached texture resource holding the texture, relative to the working
  // folder; "-" for none.
  static std::string textureName(const cpr::Texture* p_texture) {
    // Walks the resource cache from its start for every texture setting, which is linear in the
    // number of cached resources.
    if (!p_texture) return "-";
    SmartReference<orvo::ResourceCacheIterator> it;
    while (orvo::Resource* resource = orvo::nextResource(it)) {
      // The type has to be checked before the unchecked cast on the next line.
      if (resource->typeCode() != orvo::RESOURCE_TEXTURE) continue;
      // Compares addresses: the setting must point at the very texture object inside the resource,
      // so an equal picture held elsewhere does not match.
      if (&static_cast<orvo::TextureResource*>(resource)->texture() != p_texture) continue;
      const char* name = resource->name();
      char folder[4096];
      // If the working folder cannot be had, the name is printed as it is stored; a resource
      // without a name gives "-".
      if (!name || !::getcwd(folder, sizeof(folder))) return name ? name : "-";
      return orvo::pathMakeRelative(name, folder);
    }
    // A texture that no cached resource holds ends here and prints like a null one.
    return "-";
  }
};

// Takes exactly p_count numbers. They are stored as they are read, so a wrong element leaves the
// earlier ones changed; callers give up on false and do not use the partly filled values.
bool jsonFloats(cJSON* p_item, float* r_values, int p_count) {
  if (!cJSON_IsArray(p_item) || cJSON_GetArraySize(p_item) != p_count) return false;
  for (int i = 0; i < p_count; ++i) {
    cJSON* value = cJSON_GetArrayItem(p_item, i);
    if (!cJSON_IsNumber(value)) return false;
    r_values[i] = float(value->valuedouble);
  }
  return true;
}

// Fills the context and the matrix stacks from the JSON keys; false (reported) on a malformed one.
bool applyContext(const orvo::JSONNode& p_json, orvo::SceneRenderContext& r_context, orvo::SceneRenderOptions& r_options,
                  SmartReference<orvo::SkyBoxResource>& r_sky, std::vector<SmartReference<orvo::Light>>& r_lights,
                  uint32_t (&r_output)[2]) {
  cJSON* root = p_json.item();
  // A missing key gives null, which the cJSON type tests answer with false, so the lookups below
  // need no null check of their own.
  auto item = [root](const char* p_key) { return cJSON_GetObjectItemCaseSensitive(root, p_key); };
  // Leaves r_value alone when the key is missing or holds something other than a number or
  // boolean. Callers therefore load the current setting first, which makes it the default. A JSON
  // true becomes 1.
  auto integer = [&item](const char* p_key, int32_t& r_value) {
    cJSON* value = item(p_key);
    if (cJSON_IsNumber(value)) r_value = int32_t(value->valuedouble);
    else if (cJSON_IsBool(value)) r_value = cJSON_IsTrue(value) ? 1 : 0;
  };
  float output[2] = {64, 64};
  // fail answers a nonzero exit code, so comparing it with 0 yields the false this function has to
  // return.
  if (item("output") && !jsonFloats(item("output"), output, 2)) return kvtool::fail("ctx: output is [W,H]") == 0;
  if (!(output[0] >= 1 && output[1] >= 1 && output[0] <= 4096 && output[1] <= 4096))
    return kvtool::fail("ctx: output size out of range") == 0;
  // Converted after the range test; the limit of 4096 also lets the caller narrow the size to 16
  // bits for its render target.
  r_output[0] = uint32_t(output[0]);
  r_output[1] = uint32_t(output[1]);
  r_options.width = r_output[0];
  r_options.height = r_output[1];
  int32_t viewMode = int32_t(r_options.viewMode);
  integer("viewMode", viewMode);
  r_options.viewMode = uint32_t(viewMode);
  // The "Albedo" and scatter switches of the lighting component view shown (modes with a
  // flags record); every record starts with both on here, as a panel left at its switches.
  for (orvo::LightingViewFlags& flags : r_options.componentView.lightingFlags) flags.albedo = flags.scatter = true;
  // Has to follow the assignment of viewMode, which selects the record. For a mode without one,
  // the "albedoSwitch" and "viewToggle" keys have no effect.
  if (orvo::LightingViewFlags* shown = r_options.componentView.flagsOf(r_options.viewMode)) {
    orvo::LightingViewFlags& flags = *shown;
    int32_t albedoSwitch = flags.albedo ? 1 : 0;
    integer("albedoSwitch", albedoSwitch);
    flags.albedo = albedoSwitch != 0;
    int32_t viewToggle = flags.scatter ? 1 : 0;
    integer("viewToggle", viewToggle);
    flags.scatter = viewToggle != 0;
  }
  int32_t pathIteration = int32_t(r_context.pathIteration);
  integer("pathIteration", pathIteration);
  // A negative number becomes 0; a plain cast would turn -1 into 4294967295.
  r_context.pathIteration = uint32_t(pathIteration < 0 ? 0 : pathIteration);
  if (cJSON* near = item("near"); cJSON_IsNumber(near)) r_options.nearPlane = float(near->valuedouble);
  // The key and the field differ in name: "ggxRegularize" sets causticsQuality.
  int32_t regularize = int32_t(r_options.causticsQuality);
  integer("ggxRegularize", regularize);
  r_options.causticsQuality = uint32_t(regularize);
  integer("unitIndex", r_context.sceneUnit);
  integer("tangentMethod", r_context.tangentMethod);
  integer("tangentFlag", r_context.tangentFlag);
  int32_t itemIndex = int32_t(r_context.itemIndex);
  integer("drawIndex", itemIndex);
  r_context.itemIndex = uint32_t(itemIndex);
  // This temporary is reused for several fields. It must be reloaded before each call, or a
  // missing key would pass the previous field's value on to the next.
  int32_t value = int32_t(r_context.dither);
  integer("dither", value);
  r_context.dither = uint32_t(value);
  value = int32_t(r_context.randomSeed);
  integer("randomSeed", value);
  r_context.randomSeed = uint32_t(value);
  value = r_context.vertexColors ? 1 : 0;
  integer("vertexColors", value);
  r_context.vertexColors = value != 0;
  value = r_options.projection;
  integer("orthographic", value);
  r_options.projection = value;
  if (cJSON* ior = item("mediumIOR"); cJSON_IsNumber(ior)) r_context.mediumIOR = float(ior->valuedouble);
  if (cJSON* time = item("time"); cJSON_IsNumber(time)) r_context.time = time->valuedouble;
  if (cJSON* time = item("animationTime"); cJSON_IsNumber(time)) r_context.animationTime = float(time->valuedouble);
  // Elements 12 to 14 are the translation of the camera matrix, so the position changes while the
  // rotation stays as it was.
  if (item("cameraPosition") && !jsonFloats(item("cameraPosition"), r_options.cameraMatrix + 12, 3))
    return kvtool::fail("ctx: cameraPosition takes three numbers") == 0;
  // Each entry points at six floats in a row. For "sceneBounds" this starts at minimum.x and runs
  // on into the rest of the bounds, so it depends on those members being adjacent.
  const struct {
    const char* key;
    float* values;
  } boxes[] = {{"bounds", r_context.bounds}, {"bounds2", r_context.bounds2}, {"sceneBounds", &r_context.sceneBounds.minimum.x}};
  for (const auto& box : boxes)
    if (item(box.key) && !jsonFloats(item(box.key), box.values, 6))
      return kvtool::fail(std::string("ctx: ") + box.key + " takes six numbers") == 0;
  const struct {
    const char* key;
    uint32_t mode;
  } stacks[] = {{"model", cpr::Mat::MODEL}, {"view", cpr::Mat::VIEW}, {"projection", cpr::Mat::PROJECTION}};
  // Pushes one matrix on each stack even without the key, then the identity. The caller's branch
  // for a run without a context does the same, so the binding finds the same stacks either way.
  for (const auto& stack : stacks) {
    float m[16];
    cpr::Mat::identity(m);
    if (item(stack.key) && !jsonFloats(item(stack.key), m, 16))
      return kvtool::fail(std::string("ctx: ") + stack.key + " takes sixteen numbers") == 0;
    cpr::Mat::setMode(stack.mode);
    cpr::Mat::pushMatrix(m);
  }
  // The loop ends with the projection stack selected; later matrix calls expect to work on the
  // model stack.
  cpr::Mat::setMode(cpr::Mat::MODEL);
  if (cJSON* sky = item("sky"); cJSON_IsString(sky)) {
    const std::string path = sky->valuestring;
    // The extension decides: ".qxsky" is opened as a sky resource, and any other file is taken as
    // an image from which a sky is built.
    r_sky = orvo::pathExtension(path.c_str()) == ".qxsky" ? orvo::getSkyBoxResource(path.c_str())
                                                          : orvo::createSkyBoxFromImage(path.c_str(), 0.0f);
    if (!r_sky) return kvtool::fail("ctx: cannot use the sky " + path) == 0;
    if (cJSON* brightness = item("skyBrightness"); cJSON_IsNumber(brightness))
      r_sky->brightness = float(brightness->valuedouble);
    // The context gets a bare pointer, so the caller's r_sky has to live as long as the context is
    // used. "skyBrightness" is read only together with "sky".
    r_context.sky = r_sky.get();
  }
  if (cJSON* lights = item("lights")) {
    if (!kvtool::readLightArray(lights, r_lights)) return false;
    // The context again gets bare pointers; r_lights keeps the ownership and must not be emptied
    // before the binding is done.
    for (const SmartReference<orvo::Light>& light : r_lights) r_context.lights.push_back(light.get());
  }
  return true;
}

// Binds one pass of the material against a small render target and prints the parameters set on
// the way. The pass, the masks and the context file are checked before the device is started.
int runBind(const kvtool::Args& p_args) {
  std::vector<uint32_t> masks;
  std::string passText, ctxPath;
  long long pass = -1;
  if (p_args.empty() || !masksOf(p_args, masks) || !kvtool::option(p_args, "--pass", passText) ||
      !kvtool::parseInt(passText, pass) || pass < 0 || pass > 14)
    return kvtool::fail("usage: mat bind FILE --pass P [--mask M] [--ctx CTX.json]");
  kvtool::option(p_args, "--ctx", ctxPath);
  orvo::JSONNode json;
  // Without "--ctx" the node stays invalid, which later selects the default size and identity
  // matrices.
  if (!ctxPath.empty()) {
    json = orvo::loadJSONFile(ctxPath.c_str());
    if (!json.isValid() || !cJSON_IsObject(json.item())) return kvtool::fail("cannot read the context " + ctxPath);
  }
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  {
    bool read = false;
    SmartReference<MaterialResource> material = loadMaterial(p_args[0], read);
    if (!material) return kvtool::fail("cannot read " + p_args[0]);
    // Masks are optional; without one nothing is compiled ahead, and the shader variant is left to
    // the call that binds it.
    for (uint32_t mask : masks) material->compileShaders(mask, false);
    orvo::SceneRenderOptions options;
    orvo::SceneRenderContext context(options);
    // The sky and the lights live in this scope because the context only points at them.
    SmartReference<orvo::SkyBoxResource> sky;
    std::vector<SmartReference<orvo::Light>> lights;
    uint32_t size[2] = {64, 64};
    if (json.isValid()) {
      // The message has already been printed, so the exit code is all that is left to give.
      // Leaving here destroys the block's objects before the session.
      if (!applyContext(json, context, options, sky, lights, size)) return 1;
    } else {
      options.width = size[0];
      options.height = size[1];
      for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
        float identity[16];
        cpr::Mat::identity(identity);
        cpr::Mat::setMode(mode);
        cpr::Mat::pushMatrix(identity);
      }
      cpr::Mat::setMode(cpr::Mat::MODEL);
    }
    // An output is made from a real texture of the context's size, so the binding has a current
    // render target. BindPrinter draws nothing into it.
    cpr::Texture target;
    cpr::TextureDesc desc;
    desc.width = uint16_t(size[0]);
    desc.height = uint16_t(size[1]);
    desc.format = cpr::BGRA8;
    desc.renderTarget = 1;
    cpr::Output output;
    if (!target.create(desc, nullptr, 0) || !output.createFromTexture(&target, nullptr))
      return kvtool::fail("cannot make the output");
    cpr::Render::setOutput(&output);
    BindPrinter printer;
    // Observed only around the binding call, so parameters set before or after it do not appear in
    // the output.
    cpr::Render::setParameterObserver(&printer);
    const bool bound = material->getShaderVariant(uint32_t(pass), context, nullptr);
    // The printer is a local, so the renderer must let go of it before the block ends.
    cpr::Render::setParameterObserver(nullptr);
    // What the binding pushed (blend states) is restored as after a draw.
    if (bound) material->afterDraw(uint32_t(pass));
    std::printf("bound=%d\n", bound ? 1 : 0);
    // The shader and the output are unset while target and output still exist; the render state
    // would otherwise keep pointing at destroyed locals.
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
    result = bound ? 0 : 1;
  }
  return session.close() ? result : 1;
}

// Takes the "--pref" pairs out of the arguments and applies them, then hands the rest to the verb.
// The verb has to come first, because the scan starts behind it.
int run(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("mat: missing verb");
  const std::string& verb = p_args[0];
  kvtool::Args rest;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] != "--pref") {
      rest.push_back(p_args[i]);
      continue;
    }
    // A "--pref" at the end of the line gives an empty setting, which the test for '=' below turns
    // into the usage message.
    const std::string setting = i + 1 < p_args.size() ? p_args[++i] : std::string();
    // Splits at the first '=', so "A=b=c" sets A to "b=c". An empty name is refused here, while an
    // empty value is left to setValue to judge.
    const size_t equals = setting.find('=');
    if (equals == std::string::npos || equals == 0) return kvtool::fail("mat: --pref takes NAME=VALUE");
    // Applied at once and in order, so the preferences are in place before the verb opens its
    // session, and a later pair for the same name is set after an earlier one.
    if (!orvo::preferences().setValue(setting.substr(0, equals), setting.substr(equals + 1)))
      return kvtool::fail("mat: unknown preference or bad value " + setting.substr(0, equals));
  }
  if (verb == "read") return runRead(rest);
  if (verb == "text") return runText(rest);
  if (verb == "fields") return runFields(rest);
  if (verb == "hash") return runHash(rest);
  if (verb == "texenable") return runTexEnable(rest);
  if (verb == "passes") return runPasses(rest);
  if (verb == "compile") return runCompile(rest);
  if (verb == "bind") return runBind(rest);
  // These verbs receive the filtered list too, so they need no handling of "--pref".
  if (verb == "coverage") return kvtool::runMatCoverage(rest);
  if (verb == "render") return kvtool::runMatRender(rest);
  if (verb == "script") return kvtool::runMatScript(rest);
  if (verb == "preview") return kvtool::runMatPreview(rest);
  return kvtool::fail("mat: unknown verb " + verb);
}

}  // namespace

// The usage text is kept apart from the dispatch in run, so a new verb needs an entry in both.
KVTOOL_AREA("mat",
            "mat read FILE...\n"
            "mat text FILE\n"
            "mat fields FILE SLOT\n"
            "mat hash FILE\n"
            "mat texenable FILE SLOT FIELD 0|1...\n"
            "mat passes FILE [--mask M]... [--defines]\n"
            "mat compile FILE [--mask M] [--spv-out DIR]\n"
            "mat bind FILE --pass P [--mask M] [--ctx CTX.json]\n"
            "mat coverage FILE --size N -o OUT.pfm\n"
            "mat render FILE --size N [--sky IMAGE] [--sky-brightness B] [--light-dir X,Y,Z] [--light-color R,G,B]\n"
            "           [--light-brightness B] [--validate] -o OUT.pfm\n"
            "mat script FILE   (create, load, text, export, template, import: one command a line)\n"
            "mat preview FILE --size N -o OUT.png [--channel C] [--mesh K] [--linear]\n"
            "every mat verb also takes --pref NAME=VALUE",
            run);
