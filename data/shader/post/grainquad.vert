// Dirt particles of the film grain: one instance per particle, four vertices as a triangle
// strip, no vertex input. "bQuadTransforms" holds a column-major matrix per particle (scale,
// rotation, position in the region's clip space; element 15 is the opacity), "bSpriteIndices"
// the sprite of each particle in the 16 x 8 sheet "tDirtSprite". uScale (region height over
// width) keeps the sprites round on wide regions.
uniform float uScale;

struct QuadTransform {
  float4 column0;
  float4 column1;
  float4 column2;
  float4 column3;
};
USE_BUFFER(QuadTransform, bQuadTransforms);
USE_BUFFER(uint, bSpriteIndices);

// Clockwise first triangle: front-facing for the dirt raster state.
static const float2 kCorners[4] = {float2(-1.0, -1.0), float2(-1.0, 1.0), float2(1.0, -1.0), float2(1.0, 1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  INPUT_INSTANCEID(instanceId)
  OUTPUT0(float2, outSpriteCoord)
  OUTPUT1(float, outOpacity)
END_PARAMS
{
  QuadTransform m = bQuadTransforms[instanceId];
  float2 corner = kCorners[vertexId % 4u];
  float2 offset = m.column0.xy * corner.x + m.column1.xy * corner.y;
  OUT_POSITION = float4(offset.x * uScale + m.column3.x, offset.y + m.column3.y, 0.5, 1.0);
  uint sprite = bSpriteIndices[instanceId] % 128u;
  float2 cell = float2(float(sprite % 16u), float(sprite / 16u));
  outSpriteCoord = (cell + corner * float2(0.5, -0.5) + 0.5) / float2(16.0, 8.0);
  outOpacity = m.column3.w;
}
