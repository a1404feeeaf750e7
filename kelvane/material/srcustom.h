// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SRCustom ("Custom", slot 14): a material runs a shader written by the user.
//
// The user names a stage file of the custom shader folder, data/shader/mat/custom/ (for
// example "noise.frag"); the shader's stage files are that name with ".vert", ".hull", ".dom",
// ".geom" and ".frag". Its declarations become parameters, each a uniform set at draw time and
// one or more material fields that the panel shows and the material text stores:
//
//   uniform TYPE NAME;  // annotation          TYPE: float, float2|vec2, float3|vec3,
//   USE_TEXTURE2D(NAME);  // annotation               float4|vec4, int
//
// one declaration per line (the annotation is the rest of the line, paramannotation.h);
// comments are not recognised, so a declaration inside a comment counts too. Fields are named
// by the display name (vector components get " X", " Y", " Z", " W"). Parsing again keeps the
// value of a parameter whose uniform name and kind stay the same. Texture declarations with a
// "projectmap" key enter the project-map table (key, lower-cased -> field name), through which
// texture projects hand their maps to the shader.
//
// The shader file joins every pass as one source group (the shader path without extension).
// Every draw also sets built-in uniforms, each under a plain name and its twin ending in VP:
// uCustomTime, uCustomAnimationTime, uCustomSeed, uCustomScreenSize, uCustomCameraPosition;
// and the matrices uCustomShadingToModel and uCustomShadingToWorld of the pass's shading space.
//
// Only bare file names are used: a name holding '/', '\', "..", control characters or quotes
// (from material text or scripts) is kept and written back, but nothing is opened for it.
//
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "material/materialsubroutine.h"

namespace orvo {

class SRCustom : public MaterialSubroutine {
 public:
  // One declared parameter: its uniform name and value, set on the current shader by bind.
  class Param : public SmartReferenceObject {
   public:
    explicit Param(std::string p_name) : name(std::move(p_name)) {}
    ~Param() override = default;
    virtual void bind() const = 0;
    // Takes the value of a parameter of the same class.
    virtual void copyValue(const Param& p_other) = 0;

    std::string name;
  };
  class ParamFloat;
  class ParamFloat2;
  class ParamFloat3;
  class ParamFloat4;
  class ParamInt;
  class ParamBool;
  class ParamEnum;
  class ParamTexture;

  explicit SRCustom(const SubroutinePlacement& p_placement);
  ~SRCustom() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  // The shader list, the edit, reload and clear buttons and the parameters drawer (the GUI
  // hook's).
  void placeGUI(AutoWindow& r_window) override;

  // Rebuilds the parameters and their fields from the stage files. True when no shader is
  // chosen or a stage file was read; false when none was (or the name is not a bare file name).
  bool parseShader();
  // Reads the shader again: the cached stage texts dropped, the reload seed incremented, the
  // parameters parsed, the light pass recompiled.
  void reloadShader();
  void setShaderFile(const std::string& p_name);
  // The chosen file in the custom shader folder (the data folder's, else the working folder's).
  std::string getShaderPath() const;
  // The folder the shaders are listed and read from, with a trailing '/': the data folder's
  // "shader/mat/custom/" (the working folder's "data/shader/mat/custom/" without one), or the
  // folder set here in its place (empty: back to the default).
  static std::string customShaderFolder();
  static void setCustomFolder(const std::string& p_folder);
  // Whether the name can name a file of the custom shader folder (a bare file name).
  static bool isBareFileName(const std::string& p_name);

  const std::string& shaderFile() const { return m_shaderFile; }
  uint32_t reloadSeed() const { return uint32_t(m_reloadSeed); }
  const std::vector<SmartReference<Param>>& params() const { return m_params; }
  const std::map<std::string, std::string>& projectMaps() const { return m_projectMaps; }
  // The field a project channel (its lower-case name) links into; an empty name when the shader
  // maps none, entered so that the map lists every channel asked about.
  const std::string& projectMapField(const std::string& p_channel) { return m_projectMaps[p_channel]; }
  // The panel's list, parameters window and drawer (an object of the GUI's), or null.
  SmartReferenceObject* panelState() const { return m_panel.get(); }
  void setPanelState(SmartReference<SmartReferenceObject> p_state) { m_panel = std::move(p_state); }

 private:
  // Reads the declarations of one stage text; r_previous holds the parameters of the last
  // parse, for the values carried over.
  void parseStageText(std::string p_text, const std::vector<SmartReference<Param>>& p_previous);
  void addParam(const std::string& p_type, const std::string& p_name, std::istream& p_rest,
                const std::vector<SmartReference<Param>>& p_previous);
  void appendParam(SmartReference<Param> p_param, const std::vector<SmartReference<Param>>& p_previous);
  // The stage file of one extension; empty when the name cannot be used.
  std::string stagePath(const char* p_extension) const;

  std::map<std::string, std::string> m_projectMaps;
  std::string m_shaderFile;
  int32_t m_reloadSeed = 0;
  std::vector<SmartReference<Param>> m_params;
  SmartReference<TextureResource> m_default;
  SmartReference<SmartReferenceObject> m_panel;
};

}  // namespace orvo
