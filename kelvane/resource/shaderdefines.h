// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Shader defines and how a shader program's stage texts are put together from its stage files.
//
// A request names up to six stage files (vertex, hull, domain, geometry, fragment, compute) and
// a set of defines: plain macros for every stage, and groups, each of which pulls a subroutine
// source ("surface/normalMap" + "." + the stage's extension, beside the stage file unless the
// name is absolute) into every stage between its own define and undef lines. A stage text is,
// from the top:
//
//   #define ORVO_DEBUG_FILENAME "<stage file>"   (then an empty line)
//   the global define lines
//   the last group's defines, its code, its undefs
//   ...
//   the first group's defines, its code, its undefs
//   the stage file's code
//
// A group file that cannot be read is left out silently; its define and undef lines stay.
// A group named by an absolute path (a user's custom material shader) comes with "#line"
// marks (readCodeWithLineMarks), so that compile errors name its file and lines, followed by
// one that numbers the rest on as lines of the stage text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// Stage types, as the GPU library numbers them.
constexpr uint32_t SHADER_STAGE_COUNT = 6;

// One macro. An empty name leaves it out of the stage text (and, outside groups, of the key).
struct ShaderDefine {
  std::string name;
  std::string value;       // may be empty
  std::string parameters;  // the parameter list without parentheses; may be empty
};

// Defines that apply around one subroutine source; an empty name is ignored.
struct ShaderDefineGroup {
  std::string name;  // the subroutine's path without extension ("surface/normalMap")
  std::vector<ShaderDefine> defines;
};

struct ShaderDefines {
  std::vector<ShaderDefine> defines;      // every stage
  std::vector<ShaderDefineGroup> groups;  // in order
  bool fragmentGroupsForCompute = false;  // the compute stage takes the groups' fragment files

  void addDefine(ShaderDefine&& p_define) { defines.push_back(std::move(p_define)); }
};

// The file extension of each stage: "vert", "hull", "dom", "geom", "frag", "comp".
const char* shaderStageExtension(uint32_t p_stage);

// "#define NAME(PARAMETERS) VALUE\n" for each define with a name, in order.
std::string shaderDefineLines(const std::vector<ShaderDefine>& p_defines);

// The name a program is cached under: "ShaderResource:", each present stage file followed by
// ",", each named define as "-DNAME(PARAMETERS)=VALUE" (parts present only when not empty),
// and each named group as "|NAME" followed by all of its defines written the same way.
std::string shaderResourceKey(const std::string (&p_files)[SHADER_STAGE_COUNT], const ShaderDefines& p_defines);

// The file of group p_group for a stage, after the rules above.
std::string shaderGroupFile(const std::string& p_groupName, const std::string& p_stageFile, uint32_t p_stage,
                            bool p_fragmentGroupsForCompute);

// The stage text of stage p_stage read from p_stageFile (through the code resources, with
// reporting on); false when the stage file cannot be read.
bool assembleShaderStage(const std::string& p_stageFile, uint32_t p_stage, const ShaderDefines& p_defines,
                         std::string& r_text);

}  // namespace orvo
