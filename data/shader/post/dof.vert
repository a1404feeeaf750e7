// Depth of field splat, geometry-shader path: one point per 4 x 4 block of the half-resolution
// layer, numbered row by row; the geometry stage expands it into the block's 16 sprites.
uniform float4 uGridDimensions;  // blocks across, down, and their reciprocals

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outBlock)
END_PARAMS
{
  uint across = uint(uGridDimensions.x);
  outBlock = float2(float(vertexId % across), float(vertexId / across));
  OUT_POSITION = float4(0.0, 0.0, 0.5, 1.0);
}
