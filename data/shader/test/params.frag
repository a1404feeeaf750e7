// Test pixel stage: reads only the second varying of params.vert; constants shared with the
// vertex stage by name, a texture with its sampler, a shader buffer and a typed buffer.
uniform float4 uTint;
uniform float uScale;
uniform int uMode;
uniform bool2 uChannels;
USE_TEXTURE2D(tAlbedo);
USE_BUFFER(float4, bColors);
USE_TYPEDBUFFER(float4, bWeights);

BEGIN_PARAMS
  INPUT1(float4, inSecond)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 albedo = texture2D(tAlbedo, inSecond.xy);
  float4 color = albedo * uTint * uScale + bColors[uMode] * bWeights[0];
  if (uChannels.x) color.r = 1.0;
  if (uChannels.y) color.g = fract(color.g);
  OUT_COLOR0 = mix(color, inSecond, 0.25);
}
