// Depth of field splat, vertex path (devices without geometry shaders): six vertices per
// half-resolution texel, two triangles of an aperture-shaped sprite of its circle of
// confusion, in this layer only (uBokehSize is negated for the far layer). The uniforms and
// the weight are those of the geometry path (dof.geom); a texel of the other layer or too
// sharp to blur collapses its sprite to nothing.
uniform float4 uTextureDimensions;
uniform float4 uGridDimensions;
uniform float4 uBokehRotation;
uniform float2 uBokehSize;
uniform float uApertureArea;
uniform float4 cQuadCorners[4];
uniform float4 cOffsets[16];
USE_TEXTURE2D_NOSAMPLER(tInput);

static const int kCornerOrder[6] = {0, 1, 2, 2, 1, 3};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float4, outColorWeight)
  OUTPUT1(float2, outApertureCoord)
END_PARAMS
{
  uint sprite = vertexId / 6u;
  uint across = uint(uGridDimensions.x);
  int2 texel = int2(int(sprite % across), int(sprite / across));
  float flip = cOffsets[0].w * 2.0;
  float4 t = tInput.Load(int3(texel, 0));
  float2 size = t.a * uBokehSize;
  float texels = size.y * uTextureDimensions.y * 0.5;
  float blur = saturate(texels * 2.0 - 1.0);
  float2 radius = max(size, uTextureDimensions.zw);
  float2 radiusTexels = radius * uTextureDimensions.xy * 0.5;
  float4 corner = cQuadCorners[kCornerOrder[vertexId % 6u]];
  float2 turned = float2(corner.x * uBokehRotation.x + corner.y * uBokehRotation.z,
                         corner.x * uBokehRotation.y + corner.y * uBokehRotation.w);
  float2 centre = (float2(texel) + 0.5) * 2.0 * uTextureDimensions.zw - 1.0;
  centre.y *= flip;
  outColorWeight = float4(t.rgb, 1.0) * (blur / (uApertureArea * radiusTexels.x * radiusTexels.y));
  outApertureCoord = float2(corner.z, 1.0 - corner.w);
  OUT_POSITION = blur > 0.0 ? float4(centre + turned * radius, 0.5, 1.0) : float4(-2.0, -2.0, 0.5, 1.0);
}
