// One tile's accumulated colour, depth, albedo and normal into the final targets (colour,
// depth, albedo, normal in attachment order), texel for texel: the tile texel is the target
// pixel less uBlitOrigin, the target pixel of the tile's top left texel (uBlitRect may cover
// only a part of the tile, the rest of it left out).
uniform float2 uBlitOrigin;
USE_TEXTURE2D(tColor);
USE_TEXTURE2D(tDepth);
USE_TEXTURE2D(tAlbedo);
USE_TEXTURE2D(tNormal);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
  OUTPUT_COLOR2(float4)
  OUTPUT_COLOR3(float4)
END_PARAMS
{
  uint width, height, mips;
  imageSize2D(tColor, width, height, mips);
  int2 origin = int2(round(uBlitOrigin));
  int2 texel = clamp(int2(IN_POSITION.xy) - origin, int2(0, 0), int2(width, height) - int2(1, 1));
  // A replacement (white) texture is 1 x 1 or of another size: read its texel under the same
  // share of the tile.
  uint w2, h2, m2;
  imageSize2D(tDepth, w2, h2, m2);
  int2 depthTexel = min(texel * int2(w2, h2) / int2(width, height), int2(w2, h2) - int2(1, 1));
  uint w3, h3, m3;
  imageSize2D(tAlbedo, w3, h3, m3);
  int2 albedoTexel = min(texel * int2(w3, h3) / int2(width, height), int2(w3, h3) - int2(1, 1));
  uint w4, h4, m4;
  imageSize2D(tNormal, w4, h4, m4);
  int2 normalTexel = min(texel * int2(w4, h4) / int2(width, height), int2(w4, h4) - int2(1, 1));
  OUT_COLOR0 = imageLoad(tColor, texel);
  OUT_COLOR1 = float4(imageLoad(tDepth, depthTexel).r, 0.0, 0.0, 1.0);
  OUT_COLOR2 = imageLoad(tAlbedo, albedoTexel);
  OUT_COLOR3 = imageLoad(tNormal, normalTexel);
}
