// The prepass encodings, shared by the material prepass and by every reader of the prepass
// targets (occlusion, reflections, lighting, scatter):
//   normal target (RGBA16F):          xy = octahedral light-space normal, z = gloss, w = 1
//   depth target (R32F):              view distance (0 = nothing drawn)
//   vertex target:                    light-space position
//   reflectivity-gloss target (RGBA8): rgb = reflectivity (sqrt encoded), a = gloss
//   albedo target (RGBA8):            rgb = albedo (sqrt encoded), a = 1 when diffusion is on
#ifndef MAT_PREPASS_H
#define MAT_PREPASS_H

float2 prepassEncodeNormal(float3 p_normal)
{
  float3 n = p_normal / max(abs(p_normal.x) + abs(p_normal.y) + abs(p_normal.z), 1e-8);
  float2 folded = (1.0 - abs(n.yx)) * float2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
  return n.z >= 0.0 ? n.xy : folded;
}

float3 prepassDecodeNormal(float2 p_encoded)
{
  float3 n = float3(p_encoded, 1.0 - abs(p_encoded.x) - abs(p_encoded.y));
  float t = saturate(-n.z);
  n.x += n.x >= 0.0 ? -t : t;
  n.y += n.y >= 0.0 ? -t : t;
  return normalize(n);
}

float4 prepassEncodeColor(float3 p_color, float p_alpha)
{
  return float4(sqrt(saturate(p_color)), p_alpha);
}

float3 prepassDecodeColor(float4 p_encoded)
{
  return p_encoded.rgb * p_encoded.rgb;
}

#endif
