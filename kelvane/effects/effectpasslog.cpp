/*
 * Keeps an optional record of effect passes beside the GPU calls that set their uniforms. A caller
 * turns it on by assigning a log through the reference effectPassLog() returns. effectPassBegin
 * then appends a record and the other helpers add to the newest one, so it has to run before them
 * in each pass. With no log set, the uniform helpers still reach the GPU and the rest do nothing.
 */
#include "effects/effectpasslog.h"

#include <cstring>

#include "cpr/output.h"
#include "cpr/render.h"
#include "layers/layershaderlibrary.h"
#include "resource/shaderdefines.h"

namespace orvo {

namespace {

// Null while recording is off or before the first pass. The pointer holds until passes grows, as
// the vector may then move its records, so it is fetched anew for each entry.
EffectPassRecord* current() {
  EffectPassLog* log = effectPassLog();
  return log && !log->passes.empty() ? &log->passes.back() : nullptr;
}

}  // namespace

EffectPassLog*& effectPassLog() {
  static EffectPassLog* log = nullptr;
  return log;
}

void effectPassBegin(const void* p_source, const char* p_fragment, const LayerShaderPermutation& p_permutation,
                     const std::vector<std::string>& p_extraDefines) {
  EffectPassLog* log = effectPassLog();
  if (!log) return;
  EffectPassRecord record;
  record.source = p_source;
  // Keeps the part after the last slash: "effects/a.frag" is recorded as "a.frag", and a name
  // without a slash as it stands.
  const char* slash = std::strrchr(p_fragment, '/');
  record.fragment = slash ? slash + 1 : p_fragment;
  for (const std::string& extra : p_extraDefines) record.defines.push_back(extra);
  ShaderDefines defines;
  LayerShaderLibrary::permutationDefines(p_permutation, defines);
  p_permutation.addStorageDefines(defines);
  for (const ShaderDefine& define : defines.defines)
    record.defines.push_back(define.value.empty() ? define.name : define.name + "=" + define.value);
  if (const cpr::Output* output = cpr::Render::getOutput()) {
    record.width = output->getWidth();
    record.height = output->getHeight();
  }
  log->passes.push_back(std::move(record));
}

void effectPassMargin(int32_t p_margin) {
  if (EffectPassRecord* record = current()) record->margin = p_margin;
}

void effectUniformFloat(const char* p_name, float p_value) {
  cpr::Render::setFloat(p_name, p_value);
  if (EffectPassRecord* record = current()) record->uniforms.push_back({p_name, {p_value}});
}

void effectUniformInt(const char* p_name, int p_value) {
  cpr::Render::setInt(p_name, p_value);
  // The record stores floats, so an integer beyond 16777216 may be rounded there, while the GPU
  // gets the exact value.
  if (EffectPassRecord* record = current()) record->uniforms.push_back({p_name, {float(p_value)}});
}

void effectUniformVec4(const char* p_name, const float p_value[4]) {
  cpr::Render::setVec4Array(p_name, p_value, 1);
  if (EffectPassRecord* record = current())
    record->uniforms.push_back({p_name, {p_value[0], p_value[1], p_value[2], p_value[3]}});
}

void effectUniformVec2(const char* p_name, float p_x, float p_y) {
  const float value[2] = {p_x, p_y};
  cpr::Render::setVec2Array(p_name, value, 1);
  if (EffectPassRecord* record = current()) record->uniforms.push_back({p_name, {p_x, p_y}});
}

void effectUniformVec3(const char* p_name, float p_x, float p_y, float p_z) {
  const float value[3] = {p_x, p_y, p_z};
  cpr::Render::setVec3Array(p_name, value, 1);
  if (EffectPassRecord* record = current()) record->uniforms.push_back({p_name, {p_x, p_y, p_z}});
}

void effectTextureNote(const char* p_name, const std::string& p_source) {
  if (EffectPassRecord* record = current()) record->textures.push_back({p_name, p_source});
}

}  // namespace orvo
