// The colour table adjustments (curves, levels) on the content below (tCurvesInput), on its
// stored values: each output component is the channel's 256-entry table read at the component's
// own input value, interpolated linearly between neighbouring entries, so an input of i / 255
// reads entry i. The entries come as shader constants (uColorLUT, entry i for the input i / 255;
// red, green, blue and opacity are the outputs for those inputs): indexing them costs far less
// than four filtered texture reads per texel on the software driver. The result is blended
// through the layer's stage.
#include "layerblend.h"
#include "effectstored.h"

USE_TEXTURE2D_NOSAMPLER(tCurvesInput);
uniform float4 uColorLUT[256];

float4 tableAt(float p_value)
{
  float t = saturate(p_value) * 255.0;
  int i = min(int(t), 254);
  return lerp(uColorLUT[i], uColorLUT[i + 1], t - float(i));
}

// CURVES_SRGB_STORAGE (effectcurvessrgb.frag) builds the variant for channels stored as 8-bit
// sRGB: a pass that holds the sRGB encoding then holds the stored values already, so there is
// no round trip through linear (the software driver spends as long on it as on the copy).
#if defined(CURVES_SRGB_STORAGE) && defined(LAYER_OUTPUT_PERCEPTUAL) && !defined(LAYER_INPUT_LINEAR)
#define CURVES_PASS_IS_STORED
#endif

float3 curvesToStored(float3 c)
{
#ifdef CURVES_PASS_IS_STORED
  return c;
#else
  return effectPassToStored(c);
#endif
}

float3 curvesToPass(float3 c)
{
#ifdef CURVES_PASS_IS_STORED
  return c;
#else
  return effectStoredToPass(c);
#endif
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 x;
  LAYER_FETCH(tCurvesInput, texel, x)
  float3 c = curvesToStored(x.xyz);
  float3 mapped = float3(tableAt(c.x).x, tableAt(c.y).y, tableAt(c.z).z);
  float alpha = tableAt(x.w).w;
  float4 value = layerComposite(float4(curvesToPass(mapped), 1.0), texel);
  value.w = alpha;
  OUT_COLOR0 = value;
}
