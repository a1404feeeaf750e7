// The viewer's sky image: eight bands of 256 x 256 texels stacked along v, band 0 at the bottom.
// Each band is an octahedral map of directions in the sky's own space; band k is the sky seen
// through a GGX lobe of roughness k / 7 (band 0 is the sharp sky), filtered over the importance
// samples uRands (x: the first sample coordinate, y: the radical inverse, z, w: cos and sin of
// 2 pi y). The colour is the sky times its brightness, clamped to 1 and sRGB encoded; alpha 1.
#ifndef IMPORTANCE_SAMPLES
#define IMPORTANCE_SAMPLES 128
#endif

uniform float uBrightness;
uniform float4 uRands[IMPORTANCE_SAMPLES];
USE_TEXTURECUBE(tSky);

float3 octahedralDirection(float2 p_uv)
{
  float2 f = p_uv * 2.0 - 1.0;
  float3 n = float3(f.x, 1.0 - abs(f.x) - abs(f.y), f.y);
  if (n.y < 0.0)
  {
    float2 folded = (1.0 - abs(n.zx)) * float2(n.x >= 0.0 ? 1.0 : -1.0, n.z >= 0.0 ? 1.0 : -1.0);
    n.x = folded.x;
    n.z = folded.y;
  }
  return normalize(n);
}

float3 encodeSRGB(float3 p_linear)
{
  float3 c = saturate(p_linear);
  float3 low = c * 12.92;
  float3 high = 1.055 * pow(max(c, float3(0.0031308, 0.0031308, 0.0031308)), float3(1.0 / 2.4, 1.0 / 2.4, 1.0 / 2.4)) - 0.055;
  return float3(c.x <= 0.0031308 ? low.x : high.x, c.y <= 0.0031308 ? low.y : high.y, c.z <= 0.0031308 ? low.z : high.z);
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float bands = inTexCoord.y * 8.0;
  float band = min(floor(bands), 7.0);
  float2 uv = float2(inTexCoord.x, bands - band);
  float3 N = octahedralDirection(uv);
  float3 color = float3(0.0, 0.0, 0.0);
  if (band < 0.5)
  {
    color = textureCubeLod(tSky, N, 0.0).rgb;
  }
  else
  {
    float roughness = band / 7.0;
    float a = roughness * roughness;
    float3 up = abs(N.y) < 0.999 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    float3 T = normalize(cross(up, N));
    float3 B = cross(N, T);
    float weight = 0.0;
    for (int i = 0; i < IMPORTANCE_SAMPLES; ++i)
    {
      float4 r = uRands[i];
      float cosTheta = sqrt(max(0.0, (1.0 - r.x) / (1.0 + (a * a - 1.0) * r.x)));
      float sinTheta = sqrt(max(0.0, 1.0 - cosTheta * cosTheta));
      float3 H = T * (sinTheta * r.z) + B * (sinTheta * r.w) + N * cosTheta;
      float3 L = 2.0 * dot(N, H) * H - N;
      float NdotL = dot(N, L);
      if (NdotL > 0.0)
      {
        color += textureCubeLod(tSky, L, roughness * 5.0).rgb * NdotL;
        weight += NdotL;
      }
    }
    color = weight > 0.0 ? color / weight : textureCubeLod(tSky, N, 5.0).rgb;
  }
  OUT_COLOR0 = float4(encodeSRGB(color * uBrightness), 1.0);
}
