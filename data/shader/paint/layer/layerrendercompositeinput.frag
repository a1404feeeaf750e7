// Composites one of the project's input maps (the single USE_INPUT_* slot of the pass) through
// a layer pass: the map's value unpacked with its scale and bias (normal maps to -1..1 and
// back to 0..1 storage), one-channel maps as grey, two-channel maps as grey and alpha. Also
// compiled as a compute shader (LAYER_COMPUTE).
#include "layerblend.h"

#ifdef USE_INPUT_AO
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_AO);
uniform float4 uInputScaleINPUT_AO;
uniform float4 uInputBiasINPUT_AO;
uniform int uInputMapFormatINPUT_AO;
#define INPUT_MAP_TEXTURE tInputMapINPUT_AO
#define INPUT_MAP_SCALE uInputScaleINPUT_AO
#define INPUT_MAP_BIAS uInputBiasINPUT_AO
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_AO
#endif
#ifdef USE_INPUT_CURVATURE
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_CURVATURE);
uniform float4 uInputScaleINPUT_CURVATURE;
uniform float4 uInputBiasINPUT_CURVATURE;
uniform int uInputMapFormatINPUT_CURVATURE;
#define INPUT_MAP_TEXTURE tInputMapINPUT_CURVATURE
#define INPUT_MAP_SCALE uInputScaleINPUT_CURVATURE
#define INPUT_MAP_BIAS uInputBiasINPUT_CURVATURE
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_CURVATURE
#endif
#ifdef USE_INPUT_NORMAL
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_NORMAL);
uniform float4 uInputScaleINPUT_NORMAL;
uniform float4 uInputBiasINPUT_NORMAL;
uniform int uInputMapFormatINPUT_NORMAL;
#define INPUT_MAP_TEXTURE tInputMapINPUT_NORMAL
#define INPUT_MAP_SCALE uInputScaleINPUT_NORMAL
#define INPUT_MAP_BIAS uInputBiasINPUT_NORMAL
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_NORMAL
#endif
#ifdef USE_INPUT_NORMAL_OBJECT
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_NORMAL_OBJECT);
uniform float4 uInputScaleINPUT_NORMAL_OBJECT;
uniform float4 uInputBiasINPUT_NORMAL_OBJECT;
uniform int uInputMapFormatINPUT_NORMAL_OBJECT;
#define INPUT_MAP_TEXTURE tInputMapINPUT_NORMAL_OBJECT
#define INPUT_MAP_SCALE uInputScaleINPUT_NORMAL_OBJECT
#define INPUT_MAP_BIAS uInputBiasINPUT_NORMAL_OBJECT
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_NORMAL_OBJECT
#endif
#ifdef USE_INPUT_THICKNESS
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_THICKNESS);
uniform float4 uInputScaleINPUT_THICKNESS;
uniform float4 uInputBiasINPUT_THICKNESS;
uniform int uInputMapFormatINPUT_THICKNESS;
#define INPUT_MAP_TEXTURE tInputMapINPUT_THICKNESS
#define INPUT_MAP_SCALE uInputScaleINPUT_THICKNESS
#define INPUT_MAP_BIAS uInputBiasINPUT_THICKNESS
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_THICKNESS
#endif
#ifdef USE_INPUT_GENERIC
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_GENERIC);
uniform float4 uInputScaleINPUT_GENERIC;
uniform float4 uInputBiasINPUT_GENERIC;
uniform int uInputMapFormatINPUT_GENERIC;
#define INPUT_MAP_TEXTURE tInputMapINPUT_GENERIC
#define INPUT_MAP_SCALE uInputScaleINPUT_GENERIC
#define INPUT_MAP_BIAS uInputBiasINPUT_GENERIC
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_GENERIC
#endif
#ifdef USE_INPUT_ALBEDO
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_ALBEDO);
uniform float4 uInputScaleINPUT_ALBEDO;
uniform float4 uInputBiasINPUT_ALBEDO;
uniform int uInputMapFormatINPUT_ALBEDO;
#define INPUT_MAP_TEXTURE tInputMapINPUT_ALBEDO
#define INPUT_MAP_SCALE uInputScaleINPUT_ALBEDO
#define INPUT_MAP_BIAS uInputBiasINPUT_ALBEDO
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_ALBEDO
#endif
#ifdef USE_INPUT_GLOSS
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_GLOSS);
uniform float4 uInputScaleINPUT_GLOSS;
uniform float4 uInputBiasINPUT_GLOSS;
uniform int uInputMapFormatINPUT_GLOSS;
#define INPUT_MAP_TEXTURE tInputMapINPUT_GLOSS
#define INPUT_MAP_SCALE uInputScaleINPUT_GLOSS
#define INPUT_MAP_BIAS uInputBiasINPUT_GLOSS
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_GLOSS
#endif
#ifdef USE_INPUT_ROUGHNESS
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_ROUGHNESS);
uniform float4 uInputScaleINPUT_ROUGHNESS;
uniform float4 uInputBiasINPUT_ROUGHNESS;
uniform int uInputMapFormatINPUT_ROUGHNESS;
#define INPUT_MAP_TEXTURE tInputMapINPUT_ROUGHNESS
#define INPUT_MAP_SCALE uInputScaleINPUT_ROUGHNESS
#define INPUT_MAP_BIAS uInputBiasINPUT_ROUGHNESS
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_ROUGHNESS
#endif
#ifdef USE_INPUT_METALNESS
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_METALNESS);
uniform float4 uInputScaleINPUT_METALNESS;
uniform float4 uInputBiasINPUT_METALNESS;
uniform int uInputMapFormatINPUT_METALNESS;
#define INPUT_MAP_TEXTURE tInputMapINPUT_METALNESS
#define INPUT_MAP_SCALE uInputScaleINPUT_METALNESS
#define INPUT_MAP_BIAS uInputBiasINPUT_METALNESS
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_METALNESS
#endif
#ifdef USE_INPUT_SPECULAR
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_SPECULAR);
uniform float4 uInputScaleINPUT_SPECULAR;
uniform float4 uInputBiasINPUT_SPECULAR;
uniform int uInputMapFormatINPUT_SPECULAR;
#define INPUT_MAP_TEXTURE tInputMapINPUT_SPECULAR
#define INPUT_MAP_SCALE uInputScaleINPUT_SPECULAR
#define INPUT_MAP_BIAS uInputBiasINPUT_SPECULAR
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_SPECULAR
#endif
#ifdef USE_INPUT_TRANSPARENCY
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_TRANSPARENCY);
uniform float4 uInputScaleINPUT_TRANSPARENCY;
uniform float4 uInputBiasINPUT_TRANSPARENCY;
uniform int uInputMapFormatINPUT_TRANSPARENCY;
#define INPUT_MAP_TEXTURE tInputMapINPUT_TRANSPARENCY
#define INPUT_MAP_SCALE uInputScaleINPUT_TRANSPARENCY
#define INPUT_MAP_BIAS uInputBiasINPUT_TRANSPARENCY
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_TRANSPARENCY
#endif
#ifdef USE_INPUT_EMISSIVE
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_EMISSIVE);
uniform float4 uInputScaleINPUT_EMISSIVE;
uniform float4 uInputBiasINPUT_EMISSIVE;
uniform int uInputMapFormatINPUT_EMISSIVE;
#define INPUT_MAP_TEXTURE tInputMapINPUT_EMISSIVE
#define INPUT_MAP_SCALE uInputScaleINPUT_EMISSIVE
#define INPUT_MAP_BIAS uInputBiasINPUT_EMISSIVE
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_EMISSIVE
#endif
#ifdef USE_INPUT_HEIGHT
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_HEIGHT);
uniform float4 uInputScaleINPUT_HEIGHT;
uniform float4 uInputBiasINPUT_HEIGHT;
uniform int uInputMapFormatINPUT_HEIGHT;
#define INPUT_MAP_TEXTURE tInputMapINPUT_HEIGHT
#define INPUT_MAP_SCALE uInputScaleINPUT_HEIGHT
#define INPUT_MAP_BIAS uInputBiasINPUT_HEIGHT
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_HEIGHT
#endif
#ifdef USE_INPUT_CAVITY
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_CAVITY);
uniform float4 uInputScaleINPUT_CAVITY;
uniform float4 uInputBiasINPUT_CAVITY;
uniform int uInputMapFormatINPUT_CAVITY;
#define INPUT_MAP_TEXTURE tInputMapINPUT_CAVITY
#define INPUT_MAP_SCALE uInputScaleINPUT_CAVITY
#define INPUT_MAP_BIAS uInputBiasINPUT_CAVITY
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_CAVITY
#endif
#ifdef USE_INPUT_MATERIAL_ID
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_MATERIAL_ID);
uniform float4 uInputScaleINPUT_MATERIAL_ID;
uniform float4 uInputBiasINPUT_MATERIAL_ID;
uniform int uInputMapFormatINPUT_MATERIAL_ID;
#define INPUT_MAP_TEXTURE tInputMapINPUT_MATERIAL_ID
#define INPUT_MAP_SCALE uInputScaleINPUT_MATERIAL_ID
#define INPUT_MAP_BIAS uInputBiasINPUT_MATERIAL_ID
#define INPUT_MAP_FORMAT uInputMapFormatINPUT_MATERIAL_ID
#endif

float4 inputMapValue(int2 p_texel)
{
#ifdef INPUT_MAP_TEXTURE
  float4 v;
  LAYER_FETCH(INPUT_MAP_TEXTURE, p_texel, v)
  if (INPUT_MAP_FORMAT == 0) v = float4(v.xxx, 1.0);
  else if (INPUT_MAP_FORMAT == 1) v = float4(v.xxx, v.y);
  v = v * INPUT_MAP_SCALE + INPUT_MAP_BIAS;
#if defined(USE_INPUT_NORMAL) || defined(USE_INPUT_NORMAL_OBJECT)
  // A texel that gives no direction (zero, infinite or not a number) reads as the flat normal.
  float len = length(v.xyz);
  v = float4((len > 1e-6 && len < 3.0e38 ? normalize(v.xyz) : float3(0.0, 0.0, 1.0)) * 0.5 + 0.5, 1.0);
#endif
  return v;
#else
  return float4(0.0, 0.0, 0.0, 1.0);
#endif
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  imageStore(oLayerTarget, texel, layerComposite(inputMapValue(texel), texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  OUT_COLOR0 = layerComposite(inputMapValue(texel), texel);
}
#endif
