// Converting a value between layer storage formats: channel counts (uBackingFormat and
// uOutputFormat: 0 one channel, 1 two (value, alpha), 2 colour), emulated sRGB storage and
// left-handed normals.
uniform int uBackingFormat;
uniform int uOutputFormat;
uniform float uInputLeftHandedNormals;
uniform float uOutputLeftHandedNormals;
uniform float uInputEmulatedSRGB;
uniform float uOutputEmulatedSRGB;
uniform float2 uOutputSize;

float3 convertLinearToSrgb(float3 c)
{
  c = max(c, float3(0.0, 0.0, 0.0));
  float3 low = c * 12.92;
  float3 high = 1.055 * pow(c, float3(1.0 / 2.4, 1.0 / 2.4, 1.0 / 2.4)) - 0.055;
  return lerp(high, low, step(c, float3(0.0031308, 0.0031308, 0.0031308)));
}

float3 convertSrgbToLinear(float3 c)
{
  c = max(c, float3(0.0, 0.0, 0.0));
  float3 low = c / 12.92;
  float3 high = pow((c + 0.055) / 1.055, float3(2.4, 2.4, 2.4));
  return lerp(high, low, step(c, float3(0.04045, 0.04045, 0.04045)));
}

// A stored value of the input format as (r, g, b, a).
float4 convertExpand(float4 v)
{
  if (uBackingFormat == 0) return float4(v.xxx, 1.0);
  if (uBackingFormat == 1) return float4(v.xxx, v.y);
  if (uInputEmulatedSRGB > 0.5) v.xyz = convertSrgbToLinear(v.xyz);
  if (uInputLeftHandedNormals != uOutputLeftHandedNormals) v.y = 1.0 - v.y;
  return v;
}

// (r, g, b, a) as a stored value of the output format.
float4 convertPack(float4 v)
{
  if (uOutputFormat == 0) return float4(v.x, 0.0, 0.0, 1.0);
  if (uOutputFormat == 1) return float4(v.x, v.w, 0.0, 1.0);
  if (uOutputEmulatedSRGB > 0.5) v.xyz = convertLinearToSrgb(v.xyz);
  return v;
}

// The texel of a w x h texture at output texel p_texel.
int3 convertTexelOf(uint w, uint h, float2 p_position)
{
  float2 size = max(uOutputSize, float2(1.0, 1.0));
  int2 t = int2(p_position * float2(w, h) / size);
  return int3(clamp(t, int2(0, 0), int2(int(w) - 1, int(h) - 1)), 0);
}
