// Dirt particle: darkens what lies below by the sprite's coverage times the particle's
// opacity. With the dirt blend state (source + destination x source alpha on colour) the
// colour written is 0 and the alpha is what remains of the destination.
USE_TEXTURE2D(tDirtSprite);

BEGIN_PARAMS
  INPUT0(float2, inSpriteCoord)
  INPUT1(float, inOpacity)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float coverage = texture2DLod(tDirtSprite, inSpriteCoord, 0.0).a;
  OUT_COLOR0 = float4(0.0, 0.0, 0.0, 1.0 - saturate(coverage * inOpacity));
}
