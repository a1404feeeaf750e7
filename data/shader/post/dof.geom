// Depth of field splat, geometry-shader path: the 16 half-resolution texels of a block become
// aperture-shaped sprites of their circle of confusion, in this layer only (uBokehSize is
// negated for the far layer, so a texel belongs to the layer where circle x size is positive).
//   uTextureDimensions = (lw, lh, 1 / lw, 1 / lh)     half-resolution layer size
//   cQuadCorners[i]    = corner x, y and its aperture texture coordinate u, v
//   cOffsets[i]        = (x, y) of texel i from the block centre in half texels up the frame,
//                        then its texel offset (x / 2, c y / 2), c = -1 for top-down rows
//   uBokehRotation     = 2 x 2 rotation of the aperture
//   uApertureArea      = the aperture shape's area in units of the sprite's half size squared
//                        (4 x the texture's covered share; pi for the inscribed disc)
// Each sprite carries (colour, 1) x weight: the weight spreads one texel's worth over the
// sprite's shape, times how far the circle exceeds a texel, so sharp texels stay out of the
// layers and the composite keeps the sharp frame there.
uniform float4 uTextureDimensions;
uniform float4 uBokehRotation;
uniform float2 uBokehSize;
uniform float uApertureArea;
uniform float4 cQuadCorners[4];
uniform float4 cOffsets[16];
USE_TEXTURE2D_NOSAMPLER(tInput);

BEGIN_INPUTS
  INPUT0(float2, block)
END_INPUTS

BEGIN_OUTPUTS
  OUTPUT0(float4, colorWeight)
  OUTPUT1(float2, apertureCoord)
END_OUTPUTS

GEOMETRY(POINTS_IN, TRIANGLES_OUT, 64)
{
  float flip = cOffsets[0].w * 2.0;
  float2 centre = IN(block, 0) * 4.0 + 2.0;
  float2 centreNdc = float2(centre.x * 2.0 * uTextureDimensions.z - 1.0,
                            flip * (centre.y * 2.0 * uTextureDimensions.w - 1.0));
  int2 last = int2(uTextureDimensions.xy) - 1;
  HINT_LOOP
  for (int i = 0; i < 16; ++i)
  {
    float4 offset = cOffsets[i];
    int2 texel = clamp(int2(floor(centre + offset.zw)), int2(0, 0), last);
    float4 t = tInput.Load(int3(texel, 0));
    float2 size = t.a * uBokehSize;
    // Radius of the circle in texels; the sprite covers at least its own texel.
    float texels = size.y * uTextureDimensions.y * 0.5;
    float blur = saturate(texels * 2.0 - 1.0);
    if (!(blur > 0.0)) continue;
    float2 radius = max(size, uTextureDimensions.zw);
    float2 radiusTexels = radius * uTextureDimensions.xy * 0.5;
    float weight = blur / (uApertureArea * radiusTexels.x * radiusTexels.y);
    float2 spriteNdc = centreNdc + offset.xy * uTextureDimensions.zw;
    HINT_UNROLL
    for (int k = 0; k < 4; ++k)
    {
      float4 corner = cQuadCorners[k];
      float2 turned = float2(corner.x * uBokehRotation.x + corner.y * uBokehRotation.z,
                             corner.x * uBokehRotation.y + corner.y * uBokehRotation.w);
      OUT(colorWeight) = float4(t.rgb, 1.0) * weight;
      OUT(apertureCoord) = float2(corner.z, 1.0 - corner.w);
      OUT_POSITION = float4(spriteNdc + turned * radius, 0.5, 1.0);
      OUT_PRIMITIVE_ID = PRIMITIVE_ID;
      EMIT_VERTEX;
    }
    END_PRIMITIVE;
  }
}
