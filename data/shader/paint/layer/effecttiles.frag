// The tiles effect: rows of tiles separated by grout. Positions are in tile units: the texture
// coordinates x uScale (UV; the pattern repeats across the texture's edges when uScale, the row
// height and the tile width divide it evenly) or the surface position x uScale in the
// positional projections (Tri-Planar: the axis planes the surface normal faces, blended by the
// projector's fade; Planar: the projector's x-y plane, effectprojection.h). A row is
// uUnitHeight high, a tile uUnitWidth wide, every other row shifted by uOffset x uUnitWidth.
// Grout takes uBorderU x the tile width on each side of a tile and uBorderV x the row height
// above and below it; tile faces are rounded rectangles (uCornerRoundness of the smaller side)
// with a bevel of uBevelWidth towards the grout. A shadow falls from each tile onto the grout
// below and to its right, fading over uBorderShadowLength tile units at uBorderShadowDepth.
// Per tile, hashed from the cell and uRandomSeedValue: a depth offset (uRandomDepth), a tilt
// (uRandomRotation of the rotation maxima uBlockRollX/Y/Z, degrees) and a shrink of the face
// (uRandomScale). uBlockRotZ turns the whole pattern (degrees), uBlockRotX/Y tilt its height.
//
// Colour channels: tile faces and bevels take uTileColor (uBevelColor is the same colour), grout uGroutColor, the shadow blends
// the grout towards uShadowColor; invert swaps tile and grout. Displacement and Bump colour the
// height (grout 1 - uBorderDepth below the face, scaled about 0.5 by uContrast, inverted by
// uInvertEffect) through the channel's gradient.
#include "layerblend.h"
#include "effectprojection.h"

uniform float uContrast;
uniform float uScale;
uniform float uOffset;
uniform float uUnitWidth;
uniform float uUnitHeight;
uniform float uUnitDepthOffset;
uniform int uInvertEffect;
uniform float uBevelWidth;
uniform float uBevelDepth;
uniform float uBevelRoundness;
uniform float uCornerRoundness;
uniform float uBorderU;
uniform float uBorderV;
uniform float uBorderDepth;
uniform float uProjectionOffset;
uniform float uBorderShadowDepth;
uniform float uBorderShadowLength;
uniform float uRandomRotation;
uniform float uBlockRotX;
uniform float uBlockRotY;
uniform float uBlockRotZ;
uniform float uBlockRollX;
uniform float uBlockRollY;
uniform float uBlockRollZ;
uniform float uRandomScale;
uniform float uRandomDepth;
uniform float4 uTileColor;
uniform float4 uBevelColor;
uniform float4 uGroutColor;
uniform float4 uShadowColor;
uniform int uRandomSeedValue;
uniform int uChannel;
uniform int uInvertGradient;
USE_TEXTURE2D_NOSAMPLER(tTextureGradient);

uint tilesHash(int2 p_cell, uint p_salt)
{
  uint h = uint(uRandomSeedValue) * 0x27d4eb2du + p_salt * 0x165667b1u;
  h ^= uint(p_cell.x) * 0x85ebca6bu;
  h = (h << 13u) | (h >> 19u);
  h ^= uint(p_cell.y) * 0xc2b2ae35u;
  h ^= h >> 16u;
  h *= 0x7feb352du;
  h ^= h >> 15u;
  return h;
}

float tilesRandom(int2 p_cell, uint p_salt) { return float(tilesHash(p_cell, p_salt) & 0xFFFFu) / 65535.0; }

struct TileSample {
  float face;    // 1 on the tile (face and bevel), 0 in the grout
  float height;  // 0..1
  float shadow;  // 0..1 shadow strength in the grout
};

// Signed distance from the rounded rectangle of half size p_half and radius p_radius.
float tilesBox(float2 p_local, float2 p_half, float p_radius)
{
  float2 q = abs(p_local) - (p_half - p_radius);
  return length(max(q, float2(0.0, 0.0))) + min(max(q.x, q.y), 0.0) - p_radius;
}

// The number of tiles and rows across the texture when the pattern repeats over it (UV, not
// turned, whole numbers of both), else 0: a tile cut by the texture's edge is one tile, its
// two parts taking the same random values.
int2 tilesRepeat(float p_width, float p_height)
{
#ifdef EFFECT_POSITIONAL
  return int2(0, 0);
#else
  float2 counts = float2(uScale / p_width, uScale / p_height);
  float2 whole = floor(counts + 0.5);
  bool even = uBlockRotZ == 0.0 && all(abs(counts - whole) <= float2(1e-3, 1e-3)) && all(whole >= float2(1.0, 1.0)) &&
              all(whole <= float2(65536.0, 65536.0));
  return even ? int2(whole) : int2(0, 0);
#endif
}

TileSample tilesAt(float2 p_position)
{
  float width = max(uUnitWidth, 1e-3);
  float height = max(uUnitHeight, 1e-3);
  float rowF = floor(p_position.y / height);
  int row = int(rowF);
  float shift = (row & 1) != 0 ? uOffset * width : 0.0;
  float columnF = floor((p_position.x - shift) / width);
  int2 cell = int2(int(columnF), row);
  // Tile-local position from the tile's centre, in tile units.
  float2 local = float2(p_position.x - shift - (columnF + 0.5) * width, p_position.y - (rowF + 0.5) * height);
  int2 repeat = tilesRepeat(width, height);
  if (repeat.x > 0) cell = ((cell % repeat) + repeat) % repeat;
  float shrink = 1.0 - saturate(uRandomScale) * tilesRandom(cell, 3u) * 0.5;
  float2 halfSize = float2(width * (0.5 - uBorderU), height * (0.5 - uBorderV)) * shrink;
  halfSize = max(halfSize, float2(0.0, 0.0));
  float radius = uCornerRoundness * 2.0 * min(halfSize.x / max(1.0 - 2.0 * uBorderU, 1e-3),
                                              halfSize.y / max(1.0 - 2.0 * uBorderV, 1e-3));
  radius = min(radius, min(halfSize.x, halfSize.y));
  // Grout as wide as the tile leaves it no face: without this, texels on the tile's centre line
  // (distance exactly 0 to a box of no width) would show as tile dots in the grout.
  float d = all(halfSize > float2(0.0, 0.0)) ? tilesBox(local, halfSize, radius) : 1e30;

  TileSample s;
  s.face = d <= 0.0 ? 1.0 : 0.0;
  // The bevel: from the grout edge inwards over uBevelWidth of the smaller tile side.
  float bevel = max(uBevelWidth * min(width, height), 1e-5);
  float ramp = saturate(-d / bevel);
  ramp = lerp(ramp, sqrt(saturate(ramp * (2.0 - ramp))), saturate(uBevelRoundness));
  float faceHeight = 1.0 - saturate(uRandomDepth) * tilesRandom(cell, 1u);
  faceHeight = saturate(faceHeight + uUnitDepthOffset * 0.5);
  // The per-tile tilt.
  float angle = (tilesRandom(cell, 2u) - 0.5) * 2.0 * uRandomRotation * radians(uBlockRollZ) * 4.0;
  float2 dir = float2(cos(angle), sin(angle));
  float tiltX = (tilesRandom(cell, 4u) - 0.5) * 2.0 * uRandomRotation * tan(radians(clamp(uBlockRollX, -80.0, 80.0)));
  float tiltY = (tilesRandom(cell, 5u) - 0.5) * 2.0 * uRandomRotation * tan(radians(clamp(uBlockRollY, -80.0, 80.0)));
  float2 turned = float2(dot(local, dir), dot(local, float2(-dir.y, dir.x)));
  faceHeight += turned.x * tiltX + turned.y * tiltY + local.x * tan(radians(clamp(uBlockRotX, -80.0, 80.0))) * 0.1 +
                local.y * tan(radians(clamp(uBlockRotY, -80.0, 80.0))) * 0.1;
  float groutHeight = saturate(1.0 - uBorderDepth);
  float bevelled = lerp(groutHeight, faceHeight, lerp(1.0, ramp, saturate(uBevelDepth)));
  s.height = saturate(s.face > 0.5 ? bevelled : groutHeight);
  // The shadow: grout below and to the right of the tile above and to the left.
  s.shadow = 0.0;
  if (s.face < 0.5 && uBorderShadowLength > 0.0) {
    float2 light = float2(-1.0, 1.0) * uBorderShadowLength * 0.7071;
    float occluder = tilesBox(local - light, halfSize, radius);
    if (occluder <= 0.0) {
      float fade = saturate(1.0 - d / max(uBorderShadowLength, 1e-5));
      s.shadow = fade * saturate(uBorderShadowDepth * 10.0);
    }
  }
  return s;
}

float4 tilesDecode(float4 p_color)
{
  float4 color = p_color;
  // Colours are stored (perceptual) values. The blend stage takes the layer perceptual, except
  // that it encodes it first when its input is linear, and the Replace mode writes it as it is.
#if defined(LAYER_OUTPUT_PERCEPTUAL)
#if LAYER_BLEND == 4
#ifdef LAYER_OUTPUT_LINEAR
  color.xyz = layerSrgbToLinear(color.xyz);
#endif
#elif defined(LAYER_INPUT_LINEAR)
  color.xyz = layerSrgbToLinear(color.xyz);
#endif
#endif
  return color;
}

float4 tilesGradient(float p_value)
{
  float x = saturate(p_value);
  if (uInvertGradient != 0) x = 1.0 - x;
  uint w, h, mips;
  tTextureGradient.GetDimensions(0, w, h, mips);
  float at = x * float(max(w, 1u) - 1u);
  int i = int(floor(at));
  int j = min(i + 1, int(w) - 1);
  return lerp(tTextureGradient.Load(int3(i, 0, 0)), tTextureGradient.Load(int3(j, 0, 0)), at - float(i));
}

// The pattern at a position of its plane (UV: the texture coordinates).
float4 tilesAtPlane(float2 p_plane)
{
#ifdef EFFECT_POSITIONAL
  float2 p = p_plane * uScale + uProjectionOffset;
#else
  float2 p = p_plane * uScale;
#endif
  if (uBlockRotZ != 0.0) {
    float a = radians(uBlockRotZ);
    p = float2(p.x * cos(a) - p.y * sin(a), p.x * sin(a) + p.y * cos(a));
  }
  TileSample s = tilesAt(p);
  if (uChannel == 10 || uChannel == 12) {
    float h = saturate(0.5 + (s.height - 0.5) * uContrast);
    if (uInvertEffect != 0) h = 1.0 - h;
    return tilesDecode(tilesGradient(h));
  }
  float4 tile = uInvertEffect != 0 ? uGroutColor : uTileColor;
  float4 grout = uInvertEffect != 0 ? uTileColor : uGroutColor;
  float4 color = s.face > 0.5 ? tile : lerp(grout, uShadowColor, s.shadow);
  return tilesDecode(color);
}

float4 tilesValue(float2 p_uv, float3 p_position, float3 p_normal)
{
#if defined(EFFECT_TRIPLANAR)
  float3 w = tripWeights(p_normal);
  float4 value = float4(0.0, 0.0, 0.0, 0.0);
  if (w.x > 0.0) value += w.x * tilesAtPlane(tripPlane(p_position, 0));
  if (w.y > 0.0) value += w.y * tilesAtPlane(tripPlane(p_position, 1));
  if (w.z > 0.0) value += w.z * tilesAtPlane(tripPlane(p_position, 2));
  return value;
#elif defined(EFFECT_PLANAR)
  return tilesAtPlane(planarCoords(p_position));
#elif defined(EFFECT_POSITIONAL)
  // 3D (no drawer offers it): the axis plane the surface faces most.
  float3 n = abs(p_normal);
  return tilesAtPlane(n.z >= n.x && n.z >= n.y ? p_position.xy : (n.x >= n.y ? p_position.zy : p_position.xz));
#else
  return tilesAtPlane(p_uv);
#endif
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  float2 uv = (float2(texel) + 0.5) / uOutputSize;
  uv.y = 1.0 - uv.y;
  imageStore(oLayerTarget, texel, layerComposite(tilesValue(uv, float3(uv, 0.0), float3(0.0, 0.0, 1.0)), texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  INPUT2(float3, inWorldNormal)
  INPUT3(float4, inWorldTangent)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float2 uv = float2(inTexCoord.x, 1.0 - inTexCoord.y);
#if defined(EFFECT_TRIPLANAR)
  float3 normal = tripFragmentNormal(inWorldNormal, inWorldTangent, texel);
#else
  float3 normal = inWorldNormal;
#endif
  float4 value = layerComposite(tilesValue(uv, inWorldPosition, normal), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
