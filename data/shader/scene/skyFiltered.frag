// Blurred sky: the reflection cube averaged over 32 directions spread on a disc around the view
// ray (uSampleKernel packs two disc points per float4, radius up to the blur amount), read at
// level uSampleLod.
uniform float uSkyBrightness;
uniform float4 uSampleKernel[16];
uniform float uSampleLod;
USE_TEXTURECUBE(tSkyTexture);

BEGIN_PARAMS
  INPUT0(float3, inDirection)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float3 forward = normalize(inDirection);
  float3 helper = abs(forward.y) < 0.99 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
  float3 right = normalize(cross(helper, forward));
  float3 up = cross(forward, right);
  float3 sum = float3(0.0, 0.0, 0.0);
  HINT_UNROLL
  for (int i = 0; i < 16; ++i) {
    float4 pair = uSampleKernel[i];
    sum += textureCubeLod(tSkyTexture, forward + right * pair.x + up * pair.y, uSampleLod).rgb;
    sum += textureCubeLod(tSkyTexture, forward + right * pair.z + up * pair.w, uSampleLod).rgb;
  }
  OUT_COLOR0 = float4(sum * (uSkyBrightness / 32.0), 1.0);
}
