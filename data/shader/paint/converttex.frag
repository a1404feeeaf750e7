// tTex drawn into a target of another pixel format (or size). Filtering, sRGB decoding of the
// source and encoding into an sRGB target are the sampler's and the target's; this pass
//   - expands a one- or two-channel source into a colour target as grey (red into R, G and B,
//     alpha 1),
//   - hands a colour source's red and green to a one- or two-channel target as they are,
//   - with uGrayAlpha (paint content), reads a two-channel texture as grey and alpha instead: a
//     colour source gives its red and alpha to such a target, such a source gives its grey to R,
//     G and B and its second channel to alpha (paint layers keep grey channels so); a 2D source
//     is then filtered with each texel's colour weighted by its coverage,
//   - dithers by one 8-bit step when a 16-bit source goes into an 8-bit target, with a texel
//     hash offset by uDitherSeed (in the encoded values when the target is sRGB).
// CUBE_SOURCE reads the first face (+X) of a cube map, ARRAY_SOURCE the first layer of an array,
// VOLUME_SOURCE the first slice of a volume.
uniform int uSRGBOutput;
uniform int uMultiChannelIn;
uniform int uMultiChannelOut;
uniform int u16In;
uniform int u16Out;
uniform int uGrayAlpha;
uniform float2 uDitherSeed;
#if defined(CUBE_SOURCE)
TextureCube tTex;
#elif defined(ARRAY_SOURCE)
Texture2DArray tTex;
#elif defined(VOLUME_SOURCE)
Texture3D tTex;
#else
USE_TEXTURE2D_NOSAMPLER(tTex);
#endif
USE_SAMPLER(uBufferSampler);

float3 linearToSrgb(float3 c)
{
  c = saturate(c);
  return lerp(c * 12.92, 1.055 * pow(c, float3(1.0 / 2.4, 1.0 / 2.4, 1.0 / 2.4)) - 0.055, step(float3(0.0031308, 0.0031308, 0.0031308), c));
}

float3 srgbToLinear(float3 c)
{
  c = saturate(c);
  return lerp(c / 12.92, pow((c + 0.055) / 1.055, float3(2.4, 2.4, 2.4)), step(float3(0.04045, 0.04045, 0.04045), c));
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
#if defined(CUBE_SOURCE)
  float4 value = tTex.SampleLevel(uBufferSampler, float3(1.0, 1.0 - 2.0 * inTexCoord.y, 1.0 - 2.0 * inTexCoord.x), 0.0);
#elif defined(ARRAY_SOURCE)
  float4 value = tTex.SampleLevel(uBufferSampler, float3(inTexCoord, 0.0), 0.0);
#elif defined(VOLUME_SOURCE)
  uint vw, vh, vd, vm;
  tTex.GetDimensions(0, vw, vh, vd, vm);
  float4 value = tTex.SampleLevel(uBufferSampler, float3(inTexCoord, 0.5 / float(vd)), 0.0);
#else
  float4 value = tTex.SampleLevel(uBufferSampler, inTexCoord, 0.0);
  // Paint content keeps straight colour beside its coverage, and an unpainted texel holds no
  // colour: filtered as it stands, a soft edge would mix that emptiness into the paint and
  // darken it. The four texels the sampler would blend are weighted by their coverage here
  // (alpha of a colour source, the second channel of a grey one), repeating as the sampler does.
  uint tw, th, tm;
  tTex.GetDimensions(0, tw, th, tm);
  const float2 at = inTexCoord * float2(float(tw), float(th)) - 0.5;
  const float2 base = floor(at);
  const float2 f = at - base;
  const int2 size = int2(int(tw), int(th));
  float4 weighted = float4(0.0, 0.0, 0.0, 0.0);
  for (int k = 0; k < 4; ++k)
  {
    const int2 offset = int2(k & 1, k >> 1);
    const int2 texel = ((int2(base) + offset) % size + size) % size;
    const float4 t = tTex.Load(int3(texel, 0));
    const float w = (offset.x == 1 ? f.x : 1.0 - f.x) * (offset.y == 1 ? f.y : 1.0 - f.y);
    const float coverage = uMultiChannelIn != 0 ? t.a : t.g;
    weighted += float4(t.rgb * coverage, coverage) * w;
  }
  const float covered = weighted.w;
  const float3 straight = covered > 0.0 ? weighted.rgb / covered : value.rgb;
  const float4 colourWeighted = float4(straight, covered);
  const float4 greyWeighted = float4(straight.r, covered, value.b, value.a);
  const float4 coverageWeighted = uMultiChannelIn != 0 ? colourWeighted : greyWeighted;
  value = uGrayAlpha != 0 ? coverageWeighted : value;
#endif
  // Every case is computed and the result chosen by selects: branches on the switches alone make
  // the software driver build this program again, and keep every build, at each conversion.
  const bool expandGrey = all(bool2(uMultiChannelIn == 0, uMultiChannelOut != 0));
  const bool packGreyAlpha = all(bool3(uMultiChannelIn != 0, uMultiChannelOut == 0, uGrayAlpha != 0));
  const float4 grey = float4(value.rrr, uGrayAlpha != 0 ? value.g : 1.0);
  const float4 greyAlpha = float4(value.r, value.a, 0.0, 1.0);
  value = expandGrey ? grey : (packGreyAlpha ? greyAlpha : value);
  uint2 p = uint2(IN_POSITION.xy) + uint2(uDitherSeed * 65536.0);
  uint n = p.x * 1973u + p.y * 9277u;
  n = (n << 13u) ^ n;
  n = n * (n * n * 15731u + 789221u) + 1376312589u;
  float offset = (float(n & 0xFFFFu) / 65535.0 - 0.5) / 255.0;
  const float3 encodedDither = srgbToLinear(linearToSrgb(value.xyz) + float3(offset, offset, offset));
  const float3 linearDither = value.xyz + float3(offset, offset, offset);
  const float4 dithered = float4(uSRGBOutput != 0 ? encodedDither : linearDither, value.w + offset);
  value = all(bool2(u16In != 0, u16Out == 0)) ? dithered : value;
  OUT_COLOR0 = value;
}
