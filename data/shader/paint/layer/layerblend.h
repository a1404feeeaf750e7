// Blending a layer value over its backing, shared by the layer pass shaders.
//
// Cb is the backing, Cs the layer, per component; w = opacity x mask x layer alpha (x backing
// alpha with clip masking); result = Cb + w (B(Cb, Cs) - Cb), alpha = ab + w (1 - ab). Colour
// channels (LAYER_OUTPUT_PERCEPTUAL) blend sRGB-encoded values whatever the storage (a linear
// input, LAYER_INPUT_LINEAR, is encoded first; a linear output, LAYER_OUTPUT_LINEAR, decoded
// after); others blend the stored values. Modes (LAYER_BLEND): 0 Standard B = Cs; 1 Normal
// (Standard; on the normal channel the result is unpacked, normalised and packed again); 2 Add;
// 3 Normal Detail (reoriented normal mapping of Cs onto Cb); 4 Replace (the layer as it is,
// nothing below is read); 5 Multiply; 6 Overlay; 7 Screen; 8 Lighten; 9 Darken; 10 Color Dodge;
// 11 Color Burn; 12 Linear Burn; 13 Fade Replace (Standard over uLayerBackingColor);
// 14 Pass-Thru (Standard). Fixed-point targets clamp to 0..1.
//
// A group's own composite was built over the colour of no backing (xyz of uLayerSourceBase),
// so its colour holds its coverage: with uLayerSourceBase.w set, the layer value is brought
// back to its own colour first, (Cs - base (1 - as)) / as, before it is weighted by its alpha
// (under Replace it is only brought back, which turns such a composite into a layer's content).
//
// Two-channel buffers (grey channels and masks while compositing) hold (value, alpha): read as
// (value, value, value, alpha) and written back as (value, alpha), so that what a layer or a
// group does not cover stays uncovered. uBackingFormat and uOutputFormat are the pass's input
// and output formats as the format stage binds them (0 one channel, 1 two, 2 colour).
uniform float uLayerBlendOpacity;
uniform float uLayerMaskValue;
uniform float uLayerClipMasking;
uniform float4 uLayerBackingColor;
uniform float4 uLayerSourceBase;
uniform float uLayerBackingCovered;
uniform int uOutputIsFloat;
uniform float2 uOutputSize;
uniform int uBackingFormat;
uniform int uOutputFormat;
uniform float4 uViewportScaleBias;

#ifdef LAYER_MASK
USE_TEXTURE2D_NOSAMPLER(tLayerMask);
#endif
#if defined(LAYER_BACKING) && !defined(COMPUTE_LOAD_STORE)
USE_TEXTURE2D_NOSAMPLER(tLayerBacking);
#endif

#if defined(LAYER_COMPUTE)
// The target written through load/store attachment 0.
USE_LOADSTORE_TEXTURE2D(float, oLayerTarget, 0);
#elif defined(RASTER_IN_PLACE)
// Load/store attachment 0 of a pixel stage follows its one colour output in the registers.
USE_LOADSTORE_TEXTURE2D(float, oLayerTarget, 1);
#endif

#ifdef LAYER_COMPUTE
uniform int2 uComputeOffset;
#ifdef COMPUTE_SPARSE_RENDER
// One byte per occupied tile of the 16 x 16 grid (column + 16 x row); dispatch layer z draws
// entry z. With padding each tile grows by SPARSE_PADDING texels on every side.
USE_RAWBUFFER(bSparseIndirection);
#endif

// The target texel of a compute thread; false when it lies outside the target (or its tile).
bool layerComputeTexel(uint3 p_group, uint3 p_thread, out int2 r_texel)
{
  int2 local = int2(p_group.xy * 8u + p_thread.xy);
#ifdef COMPUTE_SPARSE_RENDER
  uint word = bSparseIndirection.Load((p_group.z / 4u) * 4u);
  uint entry = (word >> ((p_group.z % 4u) * 8u)) & 0xFFu;
  int2 sector = int2(SPARSE_SECTOR_WIDTH, SPARSE_SECTOR_HEIGHT);
  local -= int2(SPARSE_PADDING, SPARSE_PADDING);
  if (local.x >= sector.x + SPARSE_PADDING || local.y >= sector.y + SPARSE_PADDING) {
    r_texel = int2(0, 0);
    return false;
  }
  r_texel = int2(int(entry % 16u), int(entry / 16u)) * sector + local;
#else
  r_texel = local + uComputeOffset;
#endif
  return r_texel.x >= 0 && r_texel.y >= 0 && float(r_texel.x) < uOutputSize.x && float(r_texel.y) < uOutputSize.y;
}
#endif

float3 layerLinearToSrgb(float3 c)
{
  c = max(c, float3(0.0, 0.0, 0.0));
  float3 low = c * 12.92;
  float3 high = 1.055 * pow(c, float3(1.0 / 2.4, 1.0 / 2.4, 1.0 / 2.4)) - 0.055;
  return lerp(high, low, step(c, float3(0.0031308, 0.0031308, 0.0031308)));
}

float3 layerSrgbToLinear(float3 c)
{
  c = max(c, float3(0.0, 0.0, 0.0));
  float3 low = c / 12.92;
  float3 high = pow((c + 0.055) / 1.055, float3(2.4, 2.4, 2.4));
  return lerp(high, low, step(c, float3(0.04045, 0.04045, 0.04045)));
}

// The map position (0..1, v down the rows) that target texel p_texel shows. The pass's aim
// (uViewportScaleBias, as the quad vertices take it: scale x, y and bias x, y on the target's
// -1..1 square) is (1, 1, 0, 0) for a target that is the map, or puts one map position at the
// centre of the target (the colour sampler's 1 x 1 target); a pass that binds none is unaimed.
float2 layerMapPosition(int2 p_texel)
{
  float2 size = max(uOutputSize, float2(1.0, 1.0));
  float2 position = (float2(p_texel) + 0.5) / size;
  if (uViewportScaleBias.x == 0.0 || uViewportScaleBias.y == 0.0) return position;
  return ((position * 2.0 - 1.0 - uViewportScaleBias.zw) / uViewportScaleBias.xy + 1.0) * 0.5;
}

// The texel of a w x h texture at the position of target texel p_texel: a texture of the
// target's size is another buffer of the render and is read at the target texel; any other (a
// smaller one, an input map of the whole map under an aimed target) at the map position shown.
int3 layerTexelOf(uint w, uint h, int2 p_texel)
{
  float2 size = max(uOutputSize, float2(1.0, 1.0));
  if (float(w) == size.x && float(h) == size.y) return int3(p_texel, 0);
  int2 t = int2(floor(layerMapPosition(p_texel) * float2(w, h)));
  return int3(clamp(t, int2(0, 0), int2(int(w) - 1, int(h) - 1)), 0);
}

// A texel of texture p_texture at target texel p_texel (r_value gets it).
#define LAYER_FETCH(p_texture, p_texel, r_value) \
  { \
    uint fetchW, fetchH, fetchMips; \
    p_texture.GetDimensions(0, fetchW, fetchH, fetchMips); \
    r_value = p_texture.Load(layerTexelOf(fetchW, fetchH, p_texel)); \
  }

float layerDodge(float cb, float cs)
{
  if (cb == 0.0) return 0.0;
  if (cs >= 1.0) return 1.0;
  return min(1.0, cb / (1.0 - cs));
}

float layerBurn(float cb, float cs)
{
  if (cb >= 1.0) return 1.0;
  if (cs <= 0.0) return 0.0;
  return 1.0 - min(1.0, (1.0 - cb) / cs);
}

float layerHardLight(float cb, float cs)
{
  if (cs <= 0.5) return cb * 2.0 * cs;
  float s = 2.0 * cs - 1.0;
  return cb + s - cb * s;
}

float3 layerBlendFunction(float3 cb, float3 cs)
{
#if LAYER_BLEND == 2
  return cb + cs;
#elif LAYER_BLEND == 3
  float3 t = cb * float3(2.0, 2.0, 2.0) + float3(-1.0, -1.0, 0.0);
  float3 u = cs * float3(-2.0, -2.0, 2.0) + float3(1.0, 1.0, -1.0);
  float3 r = t * dot(t, u) / max(t.z, 1e-6) - u;
  return normalize(r) * 0.5 + 0.5;
#elif LAYER_BLEND == 5
  return cb * cs;
#elif LAYER_BLEND == 6
  return float3(layerHardLight(cs.x, cb.x), layerHardLight(cs.y, cb.y), layerHardLight(cs.z, cb.z));
#elif LAYER_BLEND == 7
  return cb + cs - cb * cs;
#elif LAYER_BLEND == 8
  return max(cb, cs);
#elif LAYER_BLEND == 9
  return min(cb, cs);
#elif LAYER_BLEND == 10
  return float3(layerDodge(cb.x, cs.x), layerDodge(cb.y, cs.y), layerDodge(cb.z, cs.z));
#elif LAYER_BLEND == 11
  return float3(layerBurn(cb.x, cs.x), layerBurn(cb.y, cs.y), layerBurn(cb.z, cs.z));
#elif LAYER_BLEND == 12
  return max(float3(0.0, 0.0, 0.0), cb + cs - 1.0);
#else
  return cs;
#endif
}

// A stored (value, alpha) of a two-channel buffer as (r, g, b, a).
float4 layerExpandValueAlpha(float4 p_value)
{
  return float4(p_value.xxx, p_value.y);
}

// A layer value read from a texture or colour of the pass's input format as (r, g, b, a).
float4 layerSourceValue(float4 p_value)
{
  return uBackingFormat == 1 ? layerExpandValueAlpha(p_value) : p_value;
}

// The layer's backing at a target texel as stored: the backing texture (or, when the pass
// writes its backing itself, the target), else the backing colour.
float4 layerBackingStored(int2 p_texel)
{
#if defined(LAYER_BACKING) && defined(COMPUTE_LOAD_STORE) && (defined(LAYER_COMPUTE) || defined(RASTER_IN_PLACE))
  return imageLoadRW(oLayerTarget, p_texel);
#elif defined(LAYER_BACKING) && !defined(COMPUTE_LOAD_STORE)
  float4 backing;
  LAYER_FETCH(tLayerBacking, p_texel, backing)
  return backing;
#else
  return uLayerBackingColor;
#endif
}

// The backing as (r, g, b, a); it has the pass's output format.
float4 layerBacking(int2 p_texel)
{
  float4 backing = layerBackingStored(p_texel);
  return uOutputFormat == 1 ? layerExpandValueAlpha(backing) : backing;
}

float layerMask(int2 p_texel)
{
#ifdef LAYER_MASK
  float4 mask;
  LAYER_FETCH(tLayerMask, p_texel, mask)
  return mask.x * uLayerMaskValue;
#else
  return uLayerMaskValue;
#endif
}

// The colour of no backing, which a group's children are composited over with alpha 0: the flat
// normal on Normal, black elsewhere.
float3 layerNoBackingColor()
{
#if LAYER_OUTPUT == 1
  return float3(0.5, 0.5, 1.0);
#else
  return float3(0.0, 0.0, 0.0);
#endif
}

// A colour of the pass's input as it blends (colour channels stored linear blend encoded), and back.
float3 layerInputToBlend(float3 c)
{
#if defined(LAYER_OUTPUT_PERCEPTUAL) && defined(LAYER_INPUT_LINEAR)
  return layerLinearToSrgb(c);
#else
  return c;
#endif
}

float3 layerBlendToInput(float3 c)
{
#if defined(LAYER_OUTPUT_PERCEPTUAL) && defined(LAYER_INPUT_LINEAR)
  return layerSrgbToLinear(c);
#else
  return c;
#endif
}

// The composited value of layer value p_source at a target texel.
float4 layerComposite(float4 p_source, int2 p_texel)
{
  float4 result;
#if LAYER_BLEND == 4
  float4 cs = p_source;
  if (uLayerSourceBase.w > 0.5 && cs.w > 0.0) {
    // Undone where the coverage was mixed in: in encoded values on colour channels.
#if defined(LAYER_OUTPUT_PERCEPTUAL) && defined(LAYER_INPUT_LINEAR)
    cs.xyz = layerSrgbToLinear((layerLinearToSrgb(cs.xyz) - uLayerSourceBase.xyz * (1.0 - cs.w)) / cs.w);
#else
    cs.xyz = (cs.xyz - uLayerSourceBase.xyz * (1.0 - cs.w)) / cs.w;
#endif
  }
  result = float4(cs.xyz, cs.w * uLayerBlendOpacity);
#else
  float4 cs = p_source;
  float4 cb = layerBacking(p_texel);
#ifdef LAYER_OUTPUT_PERCEPTUAL
#ifdef LAYER_INPUT_LINEAR
  cs.xyz = layerLinearToSrgb(cs.xyz);
  cb.xyz = layerLinearToSrgb(cb.xyz);
#endif
#endif
  if (uLayerSourceBase.w > 0.5 && cs.w > 0.0) cs.xyz = (cs.xyz - uLayerSourceBase.xyz * (1.0 - cs.w)) / cs.w;
  float w = uLayerBlendOpacity * layerMask(p_texel) * cs.w;
  if (uLayerClipMasking > 0.5) w *= cb.w;
  result.xyz = cb.xyz + w * (layerBlendFunction(cb.xyz, cs.xyz) - cb.xyz);
  result.w = uLayerClipMasking > 0.5 ? cb.w : cb.w + w * (1.0 - cb.w);
#if LAYER_BLEND == 1 && LAYER_OUTPUT == 1
  float3 n = result.xyz * 2.0 - 1.0;
  float len = length(n);
  result.xyz = (len > 0.0 ? n / len : float3(0.0, 0.0, 1.0)) * 0.5 + 0.5;
#endif
#ifdef LAYER_OUTPUT_PERCEPTUAL
#ifdef LAYER_OUTPUT_LINEAR
  result.xyz = layerSrgbToLinear(result.xyz);
#endif
#endif
#endif
  if (uOutputIsFloat == 0) result = saturate(result);
  if (uOutputFormat == 1) result = float4(result.x, result.w, result.x, result.w);
  return result;
}

// The content below an adjustment (a texel of its input as read) as (r, g, b, a) in the
// content's own colour: a two-channel value is expanded, and where content that was built over
// no backing (uLayerBackingCovered: inside a group or a mask stack, whose colour holds the
// coverage) only partly covers the texel, the colour of no backing is taken out of it again.
float4 layerAdjustmentInput(float4 p_value)
{
  float4 v = layerSourceValue(p_value);
  if (uLayerBackingCovered > 0.5 && v.w > 0.0 && v.w < 1.0)
    v.xyz = layerBlendToInput((layerInputToBlend(v.xyz) - layerNoBackingColor() * (1.0 - v.w)) / v.w);
  return v;
}

// A composited value (layerComposite) with its alpha replaced by p_alpha, where the output
// format keeps it.
float4 layerStoreAlpha(float4 p_result, float p_alpha)
{
  if (uOutputIsFloat == 0) p_alpha = saturate(p_alpha);
  if (uOutputFormat == 1) p_result.y = p_alpha;
  p_result.w = p_alpha;
  return p_result;
}

// An adjustment's result at a target texel: p_adjusted is the adjusted colour and alpha of
// p_below (both as layerAdjustmentInput gives them), p_weight its own weight (1 for most). The
// colour is mixed with its coverage where the content below was and blended through the layer's
// stage; the alpha moves from the content's towards the adjusted one by the layer's weight
// (opacity, mask and, with clip masking, the backing's alpha), so that a layer at half opacity
// or outside its mask changes the coverage as little as it changes the colour.
float4 layerAdjustmentComposite(float4 p_below, float4 p_adjusted, float p_weight, int2 p_texel)
{
  float alpha = saturate(p_adjusted.w);
  float3 source = p_adjusted.xyz;
  if (uLayerBackingCovered > 0.5 && alpha < 1.0)
    source = layerBlendToInput(layerInputToBlend(source) * alpha + layerNoBackingColor() * (1.0 - alpha));
  float4 result = layerComposite(float4(source, p_weight), p_texel);
#if LAYER_BLEND != 4
  float w = uLayerBlendOpacity * layerMask(p_texel) * p_weight;
  if (uLayerClipMasking > 0.5) w *= layerBacking(p_texel).w;
  alpha = p_below.w + w * (alpha - p_below.w);
#endif
  return layerStoreAlpha(result, alpha);
}

float4 layerAdjustmentComposite(float4 p_below, float4 p_adjusted, int2 p_texel)
{
  return layerAdjustmentComposite(p_below, p_adjusted, 1.0, p_texel);
}
