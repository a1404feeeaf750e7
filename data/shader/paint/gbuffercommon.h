// The G-buffer's encodings, shared by the passes that write and read it.
//   normalTangent: world-space normal in red, green and tangent in blue, alpha, each
//                  octahedral-encoded as 0.5 + 0.5 oct(v) (16-bit unsigned normalised).
//   flags:         1 (255) on texels a triangle covers, 0.5 (128) on texels the pad and
//                  fringe passes filled, 0 elsewhere.
float2 gbufferOctWrap(float2 v)
{
  return (1.0 - abs(v.yx)) * float2(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0);
}

float2 gbufferEncodeOct(float3 n)
{
  float len = abs(n.x) + abs(n.y) + abs(n.z);
  if (!(len > 1e-20)) return float2(0.5, 0.5);
  n /= len;
  float2 e = n.z >= 0.0 ? n.xy : gbufferOctWrap(n.xy);
  return e * 0.5 + 0.5;
}

float3 gbufferDecodeOct(float2 e)
{
  float2 f = e * 2.0 - 1.0;
  float3 n = float3(f.x, f.y, 1.0 - abs(f.x) - abs(f.y));
  float t = saturate(-n.z);
  n.x += n.x >= 0.0 ? -t : t;
  n.y += n.y >= 0.0 ? -t : t;
  return normalize(n);
}

#define GBUFFER_FLAG_COVERED 1.0
#define GBUFFER_FLAG_FILLED (128.0 / 255.0)

// The UV a texel centre shows: row 0 holds v near 1.
float2 gbufferTexelUV(int2 p, int2 size)
{
  return float2((float(p.x) + 0.5) / float(size.x), 1.0 - (float(p.y) + 0.5) / float(size.y));
}
