// Folds the Bump channel into the Normal channel as detail normals. The height h is the bump
// map's first component; per texel the detail normal is normalize(-dh/du, -dh/dv, uBumpWeight)
// from central differences (so a bump weight w gives normalize(-k dh/du, -k dh/dv, 1) with
// k = 1 / w), and it is reoriented onto the composited normal (tNormalMap) as the Normal Detail
// blend does. CLIP_TEST keeps the composited normal where tClipMask is 0; USE_DITHER adds a
// texel-hash dither of one 8-bit step.
#include "layerconvert.h"

USE_TEXTURE2D_NOSAMPLER(tNormalMap);
USE_TEXTURE2D_NOSAMPLER(tBumpMap);
USE_TEXTURE2D_NOSAMPLER(tClipMask);
uniform float2 uPixelSize;
uniform float uBumpWeight;

float bumpHeight(int2 p_texel, int2 p_size)
{
  int2 t = clamp(p_texel, int2(0, 0), p_size - int2(1, 1));
  return tBumpMap.Load(int3(t, 0)).x;
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 position = IN_POSITION.xy;
  uint nw, nh, nm;
  tNormalMap.GetDimensions(0, nw, nh, nm);
  float4 base = convertExpand(tNormalMap.Load(convertTexelOf(nw, nh, position)));
  uint bw, bh, bm;
  tBumpMap.GetDimensions(0, bw, bh, bm);
  int2 bsize = int2(int(bw), int(bh));
  int2 bt = convertTexelOf(bw, bh, position).xy;
  // Central differences per bump texel; v grows with the row.
  float du = 0.5 * (bumpHeight(bt + int2(1, 0), bsize) - bumpHeight(bt - int2(1, 0), bsize));
  float dv = 0.5 * (bumpHeight(bt + int2(0, 1), bsize) - bumpHeight(bt - int2(0, 1), bsize));
  float3 detail = normalize(float3(-du, -dv, max(uBumpWeight, 1e-6)));
  float3 t = base.xyz * float3(2.0, 2.0, 2.0) + float3(-1.0, -1.0, 0.0);
  float3 u = detail * float3(-1.0, -1.0, 1.0);
  float3 r = t * dot(t, u) / max(t.z, 1e-6) - u;
  float4 value = float4(normalize(r) * 0.5 + 0.5, base.w);
#ifdef CLIP_TEST
  uint cw, ch, cm;
  tClipMask.GetDimensions(0, cw, ch, cm);
  float clip = tClipMask.Load(convertTexelOf(cw, ch, position)).x;
  value = lerp(base, value, clip);
#endif
  value = convertPack(value);
#ifdef USE_DITHER
  uint2 p = uint2(position);
  uint n = p.x * 1973u + p.y * 9277u;
  n = (n << 13u) ^ n;
  n = n * (n * n * 15731u + 789221u) + 1376312589u;
  value.xyz += (float(n & 0xFFFFu) / 65535.0 - 0.5) / 255.0;
#endif
  OUT_COLOR0 = value;
}
