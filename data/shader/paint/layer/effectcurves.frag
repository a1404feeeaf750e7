// The colour table adjustments (curves, levels) on the content below (tCurvesInput), on the
// values the adjustments work on (effectstored.h): each output component is the channel's
// 256-entry table read at the component's own input value, interpolated linearly between
// neighbouring entries, so an input of i / 255 reads entry i. The entries come as shader
// constants (uColorLUT, entry i for the input i / 255; red, green, blue and opacity are the
// outputs for those inputs) with their colour already in the pass's space: the effect converts
// 256 entries rather than the shader every texel, and indexing constants costs far less than
// four filtered texture reads per texel on the software driver. The result is blended through
// the layer's stage (layerAdjustmentComposite).
//
// Levels on a map stored deeper than 8 bits (the variant LEVELS_BETWEEN_ENTRIES) follow their
// records between entries, where interpolation would stray: a power curve is steep near each
// input black point where the gamma is above 1, and bent at the black and white points. An input
// between two entries takes the records themselves (uLevelsInput: low point, 1 / span, 1 / gamma
// per record; uLevelsOutput: output black and output range; records master, red, green, blue,
// opacity); an input that is exactly an entry's value still reads the entry. 8-bit maps read the
// table alone.
#include "layerblend.h"
#include "effectstored.h"

USE_TEXTURE2D_NOSAMPLER(tCurvesInput);
uniform float4 uColorLUT[256];
uniform float4 uLevelsInput[5];
uniform float4 uLevelsOutput[5];

float4 tableAt(float p_value)
{
  float t = saturate(p_value) * 255.0;
  int i = min(int(t), 254);
  return lerp(uColorLUT[i], uColorLUT[i + 1], t - float(i));
}

// A pass of 8-bit components that the texture unit decodes from sRGB holds exact codes, found
// again by a cheap fit of the encoding (within a quarter of a code) rounded to the entry.
#if defined(LAYER_INPUT_LINEAR) && defined(LAYER_OUTPUT_SRGB)
#define CURVES_SRGB_CODES
#endif

float3 curvesToAdjusted(float3 c)
{
#if defined(CURVES_SRGB_CODES)
  c = saturate(c);
  float3 s1 = sqrt(c);
  float3 s2 = sqrt(s1);
  float3 s3 = sqrt(s2);
  float3 high = 0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * c;
  return lerp(high, c * 12.92, step(c, float3(0.0031308, 0.0031308, 0.0031308)));
#else
  return effectPassToAdjusted(c);
#endif
}

// The entry of an 8-bit code; other inputs interpolate between the two entries around them.
float4 curvesLookup(float p_value)
{
#ifdef CURVES_SRGB_CODES
  return uColorLUT[clamp(int(p_value * 255.0 + 0.5), 0, 255)];
#else
  return tableAt(p_value);
#endif
}

#ifdef LEVELS_BETWEEN_ENTRIES
// Levels record p_record applied to p_value.
float levelsAt(int p_record, float p_value)
{
  float4 range = uLevelsInput[p_record];
  float t = saturate((p_value - range.x) * range.y);
  return uLevelsOutput[p_record].x + pow(t, range.z) * uLevelsOutput[p_record].y;
}

// 1 where an input lies between two entries, 0 where it is an entry's value.
float4 levelsBetween(float4 p_value)
{
  float4 t = saturate(p_value) * 255.0;
  return step(float4(0.001, 0.001, 0.001, 0.001), abs(t - round(t)));
}
#endif

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 x;
  LAYER_FETCH(tCurvesInput, texel, x)
  float4 below = layerAdjustmentInput(x);
  float3 c = curvesToAdjusted(below.xyz);
  float4 mapped = float4(curvesLookup(c.x).x, curvesLookup(c.y).y, curvesLookup(c.z).z, curvesLookup(below.w).w);
#ifdef LEVELS_BETWEEN_ENTRIES
  float3 m = float3(levelsAt(0, c.x), levelsAt(0, c.y), levelsAt(0, c.z));
  float3 levels = effectAdjustedToPass(float3(levelsAt(1, m.x), levelsAt(2, m.y), levelsAt(3, m.z)));
  mapped = lerp(mapped, float4(levels, levelsAt(4, below.w)), levelsBetween(float4(c, below.w)));
#endif
  OUT_COLOR0 = layerAdjustmentComposite(below, mapped, texel);
}
