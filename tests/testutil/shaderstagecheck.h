// Checks every stage of a shader resource with the standalone SPIR-V validator: each stage file
// is assembled with the resource's defines, compiled through the compiled-shader cache (as the
// loader compiles it) and handed to spirv-val for Vulkan 1.1. Failures are GoogleTest failures
// naming the resource and stage.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "resource/shadercompilercache.h"
#include "resource/shaderresource.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

namespace kvtest {

inline void expectStagesPassTheValidator(orvo::ShaderResource& r_resource, const orvo::ShaderDefines& p_defines) {
  TempDir temp;
  for (uint32_t stage = 0; stage < orvo::SHADER_STAGE_COUNT; ++stage) {
    if (r_resource.stageFile(stage).empty()) continue;
    std::string text;
    ASSERT_TRUE(orvo::assembleShaderStage(r_resource.stageFile(stage), stage, p_defines, text));
    orvo::SmartReference<orvo::ShaderCompilerCache::Entry> code =
        orvo::ShaderCompilerCache::load(orvo::completeShaderStageText(stage, text).c_str());
    ASSERT_TRUE(code) << r_resource.stageFile(stage);
    const std::string spv = temp.file("stage.spv");
    std::ofstream(spv, std::ios::binary).write(reinterpret_cast<const char*>(code->data), std::streamsize(code->size));
    ToolResult val = runProgram("spirv-val", {"--target-env", "vulkan1.1", spv});
    EXPECT_EQ(val.exitCode, 0) << r_resource.name() << " stage " << stage << "\n" << val.out << val.err;
  }
}

}  // namespace kvtest
