// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/shaderdefines.h"

#include <algorithm>

#include "core/path.h"
#include "resource/coderesource.h"

namespace orvo {

namespace {

void appendKeyDefine(std::string& r_key, const ShaderDefine& p_define) {
  r_key += "-D";
  r_key += p_define.name;
  if (!p_define.parameters.empty()) r_key += "(" + p_define.parameters + ")";
  if (!p_define.value.empty()) r_key += "=" + p_define.value;
}

}  // namespace

const char* shaderStageExtension(uint32_t p_stage) {
  static const char* const kExtensions[SHADER_STAGE_COUNT] = {"vert", "hull", "dom", "geom", "frag", "comp"};
  return p_stage < SHADER_STAGE_COUNT ? kExtensions[p_stage] : "";
}

std::string shaderDefineLines(const std::vector<ShaderDefine>& p_defines) {
  std::string lines;
  for (const ShaderDefine& define : p_defines) {
    if (define.name.empty()) continue;
    lines += "#define " + define.name;
    if (!define.parameters.empty()) lines += "(" + define.parameters + ")";
    if (!define.value.empty()) lines += " " + define.value;
    lines += "\n";
  }
  return lines;
}

std::string shaderResourceKey(const std::string (&p_files)[SHADER_STAGE_COUNT], const ShaderDefines& p_defines) {
  std::string key = "ShaderResource:";
  for (const std::string& file : p_files)
    if (!file.empty()) key += file + ",";
  for (const ShaderDefine& define : p_defines.defines)
    if (!define.name.empty()) appendKeyDefine(key, define);
  for (const ShaderDefineGroup& group : p_defines.groups) {
    if (group.name.empty()) continue;
    key += "|" + group.name;
    for (const ShaderDefine& define : group.defines) appendKeyDefine(key, define);
  }
  return key;
}

std::string shaderGroupFile(const std::string& p_groupName, const std::string& p_stageFile, uint32_t p_stage,
                            bool p_fragmentGroupsForCompute) {
  const uint32_t stage = (p_stage == 5 && p_fragmentGroupsForCompute) ? 4 : p_stage;
  std::string file = p_groupName + "." + shaderStageExtension(stage);
  if (isAbsolutePath(p_groupName.c_str())) return file;
  return pathFolder(p_stageFile.c_str()) + file;
}

bool assembleShaderStage(const std::string& p_stageFile, uint32_t p_stage, const ShaderDefines& p_defines,
                         std::string& r_text) {
  SmartReference<CodeResource> code = getCodeResource(p_stageFile.c_str(), true);
  if (!code) return false;
  // Each group goes in front of what is there, so the last group ends up first. The pieces are
  // collected in order and joined once.
  // A group named by an absolute path is a user's file (a custom material shader): its text
  // carries line marks, so the compiler's messages name that file and its lines, and the text
  // after it numbers on as the stage text (the empty piece flagged to restore it).
  struct Piece {
    std::string text;
    bool restoreLines = false;
  };
  std::vector<Piece> pieces;
  pieces.push_back({code->text()});
  for (const ShaderDefineGroup& group : p_defines.groups) {
    if (group.name.empty()) continue;
    std::string undefs;
    for (const ShaderDefine& define : group.defines)
      if (!define.name.empty()) undefs += "#undef " + define.name + "\n";
    pieces.push_back({std::move(undefs)});
    const std::string file = shaderGroupFile(group.name, p_stageFile, p_stage, p_defines.fragmentGroupsForCompute);
    std::string marked;
    if (isAbsolutePath(group.name.c_str())) {
      if (readCodeWithLineMarks(file.c_str(), marked)) {
        pieces.push_back({std::string(), true});
        pieces.push_back({marked + "\n"});
      }
    } else if (SmartReference<CodeResource> groupCode = getCodeResource(file.c_str(), false)) {
      pieces.push_back({groupCode->text() + "\n"});
    }
    pieces.push_back({shaderDefineLines(group.defines)});
  }
  pieces.push_back({shaderDefineLines(p_defines.defines)});
  pieces.push_back({"#define ORVO_DEBUG_FILENAME \"" + p_stageFile + "\"\n\n"});
  r_text.clear();
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (it->restoreLines) {
      const size_t lines = size_t(std::count(r_text.begin(), r_text.end(), '\n'));
      r_text += "#line " + std::to_string(lines + 2) + " \"" + p_stageFile + "\"\n";
    }
    r_text += it->text;
  }
  return true;
}

}  // namespace orvo
