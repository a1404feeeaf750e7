// Copies a buffer into another of another size or format (tTexture), converting channels and
// sRGB emulation. USE_TEXOFFSET reads the source at uTexCoordOffset (0..1) for a 1 x 1 target;
// COPY_OUTPUT_DITHER adds a texel-hash dither of one 8-bit step when high precision goes to low
// (with COPY_OUTPUT_SRGB, a target that encodes to sRGB, the step is one of the encoded value);
// USE_CLIPMASK multiplies by tMask; USE_SOLID_COLOR copies uColor instead of a texture.
#include "layerconvert.h"

uniform float2 uTexCoordOffset;
#ifdef USE_SOLID_COLOR
uniform float4 uColor;
#else
USE_TEXTURE2D_NOSAMPLER(tTexture);
#endif
#ifdef USE_CLIPMASK
USE_TEXTURE2D_NOSAMPLER(tMask);
#endif

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 position = IN_POSITION.xy;
#ifdef USE_SOLID_COLOR
  float4 value = uColor;
#else
  uint w, h, mips;
  tTexture.GetDimensions(0, w, h, mips);
#ifdef USE_TEXOFFSET
  float4 value = tTexture.Load(int3(clamp(int2(uTexCoordOffset * float2(w, h)), int2(0, 0), int2(int(w) - 1, int(h) - 1)), 0));
#else
  float4 value = tTexture.Load(convertTexelOf(w, h, position + uTexCoordOffset * max(uOutputSize, float2(1.0, 1.0))));
#endif
#endif
  value = convertExpand(value);
#ifdef USE_CLIPMASK
  uint mw, mh, mm;
  tMask.GetDimensions(0, mw, mh, mm);
  value *= tMask.Load(convertTexelOf(mw, mh, position)).x;
#endif
  value = convertPack(value);
#ifdef COPY_OUTPUT_DITHER
  uint2 p = uint2(position);
  uint n = p.x * 1973u + p.y * 9277u;
  n = (n << 13u) ^ n;
  n = n * (n * n * 15731u + 789221u) + 1376312589u;
  float step = (float(n & 0xFFFFu) / 65535.0 - 0.5) / 255.0;
#ifdef COPY_OUTPUT_SRGB
  value.xyz = convertSrgbToLinear(convertLinearToSrgb(value.xyz) + float3(step, step, step));
  value.w += step;
#else
  value += step;
#endif
#endif
  OUT_COLOR0 = value;
}
