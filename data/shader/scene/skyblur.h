// The blurred sky's average around a direction: the sky texture (tSkyTexture) read at level
// uSampleLod at 32 directions spread on a disc around it (uSampleKernel packs two disc points
// per float4, radius up to the blur amount); the includer declares the three.
float3 skyBlurAverage(float3 p_forward)
{
  float3 helper = abs(p_forward.y) < 0.99 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
  float3 right = normalize(cross(helper, p_forward));
  float3 up = cross(p_forward, right);
  float3 sum = float3(0.0, 0.0, 0.0);
  HINT_UNROLL
  for (int i = 0; i < 16; ++i) {
    float4 pair = uSampleKernel[i];
    sum += textureCubeLod(tSkyTexture, p_forward + right * pair.x + up * pair.y, uSampleLod).rgb;
    sum += textureCubeLod(tSkyTexture, p_forward + right * pair.z + up * pair.w, uSampleLod).rgb;
  }
  return sum / 32.0;
}
