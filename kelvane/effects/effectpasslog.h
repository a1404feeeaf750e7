// A record of the passes effects draw: per pass its fragment shader, defines, uniforms and
// textures. Tools and tests switch it on around a composite to see what an effect bound; the
// effects set their uniforms through these helpers, which also make the GPU calls.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

class LayerShaderPermutation;

struct EffectPassRecord {
  const void* source = nullptr;  // the effect that drew the pass
  std::string fragment;
  std::vector<std::string> defines;
  std::vector<std::pair<std::string, std::vector<float>>> uniforms;
  std::vector<std::pair<std::string, std::string>> textures;
  uint32_t width = 0, height = 0;  // of the output current when the pass began (0 without one)
  int32_t margin = 0;              // texels the pass reads beyond each texel (effectPassMargin)
};

struct EffectPassLog {
  std::vector<EffectPassRecord> passes;
};

// The log being recorded into, or null (the default).
EffectPassLog*& effectPassLog();

// Opens a record for a pass of the effect p_source with the fragment shader and the
// permutation's defines (and the extra ones given).
void effectPassBegin(const void* p_source, const char* p_fragment, const LayerShaderPermutation& p_permutation,
                     const std::vector<std::string>& p_extraDefines = {});
void effectUniformFloat(const char* p_name, float p_value);
void effectUniformInt(const char* p_name, int p_value);
void effectUniformVec4(const char* p_name, const float p_value[4]);
// Records how far the current pass reads around each texel (neighbourhood filters).
void effectPassMargin(int32_t p_margin);
void effectUniformVec2(const char* p_name, float p_x, float p_y);
void effectUniformVec3(const char* p_name, float p_x, float p_y, float p_z);
// Records a texture binding made elsewhere (the name of what is bound).
void effectTextureNote(const char* p_name, const std::string& p_source);

}  // namespace orvo
