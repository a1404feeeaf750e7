#include "vulkan/vkshadercompiler.h"

#include <pthread.h>

#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.hpp>
#include <spirv-tools/optimizer.hpp>

#include "cpr/shadercode.h"
#include "vulkan/vkspirv.h"

namespace cpr {

namespace {

constexpr spv_target_env kTargetEnv = SPV_ENV_VULKAN_1_1;

const EShLanguage kLanguages[6] = {EShLangVertex,   EShLangTessControl, EShLangTessEvaluation,
                                   EShLangGeometry, EShLangFragment,    EShLangCompute};

// glslang's reflection names the type of each constant by its GL enumerant.
bool isGlBoolType(int p_type) { return p_type >= 0x8B56 && p_type <= 0x8B59; }  // BOOL, BOOL_VEC2..4

void initializeGlslang() {
  static std::once_flag s_once;
  std::call_once(s_once, [] { glslang::InitializeProcess(); });
}

// The settings every stage is compiled with (see the header).
void configureShader(glslang::TShader& r_shader, uint16_t p_type) {
  const EShLanguage language = kLanguages[p_type];
  // Made once and never destroyed: compiles on job workers may still be parsing while the
  // process runs its exit handlers.
  static const std::string* const s_preamble =
      new std::string("#define CPR_D3D_SM " + std::to_string(SHADER_MODEL) + "\n");
  r_shader.setPreamble(s_preamble->c_str());
  r_shader.setEntryPoint("main");
  r_shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
  r_shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
  r_shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
  r_shader.setHlslIoMapping(true);
  r_shader.setAutoMapBindings(true);
  r_shader.setShiftBinding(glslang::EResUbo, kSpirvShiftConstantBuffer);
  r_shader.setShiftBinding(glslang::EResSampler, kSpirvShiftSampler);
  r_shader.setShiftBinding(glslang::EResTexture, kSpirvShiftTexture);
  r_shader.setShiftBinding(glslang::EResUav, kSpirvShiftLoadStore);
  r_shader.setResourceSetBinding({std::to_string(p_type)});
  r_shader.setDxPositionW(true);
}

EShMessages compileMessages(bool p_debug) {
  return EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets | EShMsgHlslLegalization |
                     (p_debug ? int(EShMsgDebugInfo) : 0));
}

void appendText(std::string& r_text, const char* p_more) {
  if (p_more && *p_more) r_text += p_more;
}

// The calling thread's validator and the text SPIRV-Tools messages are collected in. An
// optimiser is made for each run: its passes keep state from one run to the next, and a
// second run of the same instance optimises less.
struct ThreadTools {
  std::string messages;
  spvtools::SpirvTools validator{kTargetEnv};

  ThreadTools() { validator.SetMessageConsumer(consumer()); }

  spvtools::MessageConsumer consumer() {
    return [this](spv_message_level_t p_level, const char*, const spv_position_t& p_position, const char* p_message) {
      const char* level = p_level <= SPV_MSG_ERROR ? "error" : "warning";
      messages += level;
      messages += ": ";
      if (p_position.index) messages += "at word " + std::to_string(p_position.index) + ": ";
      messages += p_message ? p_message : "";
      messages += '\n';
    };
  }
};

ThreadTools& threadTools() {
  thread_local ThreadTools t_tools;
  return t_tools;
}

enum class Passes { Legalize, Optimize, RemoveDuplicates };

bool runOptimizer(Passes p_passes, std::vector<uint32_t>& r_words, std::string& r_diagnostics) {
  ThreadTools& tools = threadTools();
  tools.messages.clear();
  spvtools::Optimizer optimizer(kTargetEnv);
  optimizer.SetMessageConsumer(tools.consumer());
  if (p_passes == Passes::RemoveDuplicates) {
    optimizer.RegisterPass(spvtools::CreateRemoveDuplicatesPass());
  } else {
    optimizer.RegisterLegalizationPasses();
    if (p_passes == Passes::Optimize) optimizer.RegisterPerformancePasses();
  }
  spvtools::OptimizerOptions options;
  options.set_run_validator(false);
  std::vector<uint32_t> out;
  bool ok = optimizer.Run(r_words.data(), r_words.size(), &out, options);
  if (!ok || !tools.messages.empty()) {
    r_diagnostics = tools.messages.empty() ? std::string("SPIR-V optimisation failed\n") : tools.messages;
    return false;
  }
  r_words.swap(out);
  return true;
}

}  // namespace

bool vk::validateSpirv(const uint32_t* p_words, size_t p_count, std::string& r_diagnostics) {
  ThreadTools& tools = threadTools();
  tools.messages.clear();
  spvtools::ValidatorOptions options;
  bool ok = tools.validator.Validate(p_words, p_count, options);
  if (!ok || !tools.messages.empty()) {
    r_diagnostics = tools.messages.empty() ? std::string("SPIR-V validation failed\n") : tools.messages;
    return false;
  }
  return true;
}

void vk::prepareHlslCompiler() {
  static std::once_flag s_once;
  std::call_once(s_once, [] {
    initializeGlslang();
    // The built-in tables are keyed by the source language, version, profile and target
    // environment: an empty vertex stage parsed with the settings of every compile builds the
    // ones each compile uses.
    glslang::TShader shader(EShLangVertex);
    const char* text = "float4 main() : SV_Position { return float4(0.0, 0.0, 0.0, 1.0); }\n";
    const int length = static_cast<int>(std::strlen(text));
    const char* name = "";
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    configureShader(shader, 0);
    shader.parse(GetDefaultResources(), 100, false, compileMessages(false));
  });
}

namespace {

bool compileOnThisThread(const SpirvCompileInput& p_input, std::vector<uint32_t>& r_words,
                         std::string& r_diagnostics) {
  r_words.clear();
  r_diagnostics.clear();
  if (p_input.type >= 6 || !p_input.text) {
    r_diagnostics = "invalid shader stage";
    return false;
  }
  initializeGlslang();
  const EShLanguage language = kLanguages[p_input.type];
  const bool debug = p_input.skipOptimization || p_input.debugInfo;

  glslang::TShader shader(language);
  const char* text = p_input.text;
  const int length = static_cast<int>(p_input.length);
  const char* name = p_input.sourceName ? p_input.sourceName : "";
  shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
  configureShader(shader, p_input.type);
  const EShMessages messages = compileMessages(debug);

  bool ok = shader.parse(GetDefaultResources(), 100, false, messages);
  appendText(r_diagnostics, shader.getInfoLog());
  if (!ok || !r_diagnostics.empty()) {
    if (r_diagnostics.empty()) r_diagnostics = "shader compilation failed\n";
    return false;
  }

  glslang::TProgram program;
  program.addShader(&shader);
  ok = program.link(messages) && program.mapIO();
  appendText(r_diagnostics, program.getInfoLog());
  if (!ok || !r_diagnostics.empty()) {
    if (r_diagnostics.empty()) r_diagnostics = "shader linking failed\n";
    return false;
  }

  // Constants declared bool, which the module itself stores as uint.
  std::set<std::string> boolMembers;
  if (program.buildReflection(EShReflectionAllBlockVariables | EShReflectionSeparateBuffers)) {
    for (int i = 0; i < program.getNumUniformVariables(); ++i) {
      const glslang::TObjectReflection& uniform = program.getUniform(i);
      if (uniform.index >= 0 && isGlBoolType(uniform.glDefineType)) boolMembers.insert(uniform.name);
    }
  }

  glslang::SpvOptions options;
  options.generateDebugInfo = debug;
  options.disableOptimizer = true;  // SPIRV-Tools runs below, with our choice of passes
  options.validate = false;
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(*program.getIntermediate(language), r_words, &logger, &options);
  appendText(r_diagnostics, logger.getAllMessages().c_str());
  if (r_words.empty() || !r_diagnostics.empty()) {
    if (r_diagnostics.empty()) r_diagnostics = "SPIR-V generation failed\n";
    r_words.clear();
    return false;
  }

  // HLSL needs legalisation (opaque values passed through functions and locals); without
  // optimisation nothing else is done.
  if (!runOptimizer(p_input.skipOptimization ? Passes::Legalize : Passes::Optimize, r_words, r_diagnostics) ||
      !vk::postProcessSpirv(r_words, boolMembers, r_diagnostics) ||
      !runOptimizer(Passes::RemoveDuplicates, r_words, r_diagnostics) ||
      !vk::validateSpirv(r_words.data(), r_words.size(), r_diagnostics)) {
    r_words.clear();
    return false;
  }
  return true;
}

// The compiler's parser and the passes over its syntax tree recurse once per level of nesting,
// and per term of a long chain of operators: a few thousand levels overflow an ordinary thread's
// stack. Each compile runs on a thread of its own with a stack for some 30,000 levels (about
// 2 kB a level; only the pages it touches take memory). The stack's address space still counts
// against a process's memory limit while several compiles run at once, so it is kept at 64 MB.
constexpr size_t kCompileStackBytes = size_t(64) << 20;

struct CompileCall {
  const SpirvCompileInput* input;
  std::vector<uint32_t>* words;
  std::string* diagnostics;
  bool ok = false;
};

// A compile that runs out of memory (a large shader under a memory limit) fails as a compile
// error: the exception never leaves the compile's thread, which would end the program.
bool compileOrFail(const SpirvCompileInput& p_input, std::vector<uint32_t>& r_words, std::string& r_diagnostics) {
  try {
    return compileOnThisThread(p_input, r_words, r_diagnostics);
  } catch (const std::bad_alloc&) {
    r_words.clear();
    r_diagnostics = "not enough memory to compile the shader\n";
    return false;
  }
}

void* runCompileCall(void* p_call) {
  CompileCall& call = *static_cast<CompileCall*>(p_call);
  call.ok = compileOrFail(*call.input, *call.words, *call.diagnostics);
  return nullptr;
}

}  // namespace

bool vk::compileHlslToSpirv(const SpirvCompileInput& p_input, std::vector<uint32_t>& r_words,
                            std::string& r_diagnostics) {
  CompileCall call{&p_input, &r_words, &r_diagnostics};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, kCompileStackBytes) == 0 &&
              pthread_create(&thread, &attributes, &runCompileCall, &call) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) return compileOrFail(p_input, r_words, r_diagnostics);  // no thread to be had
  pthread_join(thread, nullptr);
  return call.ok;
}

}  // namespace cpr
