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

// The sRGB curves choose their branch per component rather than blending both: an infinite
// value stays infinite (the top of a fixed range once stored) instead of becoming NaN, which a
// fixed-range store turns into 0.
float convertLinearToSrgb1(float c)
{
  c = max(c, 0.0);
  return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

float convertSrgbToLinear1(float c)
{
  c = max(c, 0.0);
  return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

float3 convertLinearToSrgb(float3 c)
{
  return float3(convertLinearToSrgb1(c.x), convertLinearToSrgb1(c.y), convertLinearToSrgb1(c.z));
}

float3 convertSrgbToLinear(float3 c)
{
  return float3(convertSrgbToLinear1(c.x), convertSrgbToLinear1(c.y), convertSrgbToLinear1(c.z));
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
