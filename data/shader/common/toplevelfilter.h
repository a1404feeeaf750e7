// A texture's top level filtered bilinearly from its own texels, the same at every pixel.
// Textures that carry anisotropic samplers (a material's maps, and any image loaded as one
// first) may take the anisotropic footprint from the quad's derivatives whatever level or
// gradients the program asks for (the software driver does): where a triangle's edge, a UV
// border or a wrap cuts the quad, the neighbours' coordinates are unrelated and a sampled read
// smears the texture along a line. A load reads through the texture's view, so sRGB textures
// still come linear. p_uv is in 0..1 (the caller wraps or clamps it); p_wrap chooses whether the
// footprint's texels past an edge repeat or stop at it.
#ifndef TOP_LEVEL_FILTER_H
#define TOP_LEVEL_FILTER_H

float4 topLevelTexel(Texture2D p_texture, int2 p_texel, int2 p_size, bool p_wrap)
{
  int2 c = p_wrap ? ((p_texel % p_size) + p_size) % p_size : clamp(p_texel, int2(0, 0), p_size - int2(1, 1));
  return imageLoad(p_texture, uint2(c));
}

float4 topLevelBilinear(Texture2D p_texture, float2 p_uv, bool p_wrap)
{
  uint w, h, mips;
  imageSize2D(p_texture, w, h, mips);
  int2 size = int2(max(int(w), 1), max(int(h), 1));
  float2 t = p_uv * float2(size) - 0.5;
  float2 corner = floor(t);
  float2 f = t - corner;
  int2 i = int2(corner);
  float4 a = topLevelTexel(p_texture, i, size, p_wrap);
  float4 b = topLevelTexel(p_texture, i + int2(1, 0), size, p_wrap);
  float4 c = topLevelTexel(p_texture, i + int2(0, 1), size, p_wrap);
  float4 d = topLevelTexel(p_texture, i + int2(1, 1), size, p_wrap);
  return lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
}

#endif
