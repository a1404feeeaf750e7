// The 16 x 16 blocks one edge-padding step draws: an instance per record of bPadBlocks (the
// block's column | row << 16, then its first | last draw << 16), six vertices over the block.
// Blocks whose draws leave out uPadDraw collapse to a point and draw nothing. uTargetSize is
// the map's size in texels; texel row 0 is the top of clip space.
uniform int uPadDraw;
uniform float2 uTargetSize;
USE_BUFFER(uint2, bPadBlocks);

static const float2 kCorners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                                   float2(1.0, 0.0), float2(1.0, 1.0), float2(0.0, 1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  INPUT_INSTANCEID(instanceId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  uint2 record = bPadBlocks[instanceId];
  uint first = record.y & 0xFFFFu, last = record.y >> 16;
  float2 texel = (float2(float(record.x & 0xFFFFu), float(record.x >> 16)) + kCorners[vertexId % 6u]) * 16.0;
  float2 uv = texel / uTargetSize;
  outTexCoord = uv;
  bool drawn = uint(uPadDraw) >= first && uint(uPadDraw) <= last;
  OUT_POSITION = drawn ? float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.5, 1.0) : float4(-2.0, -2.0, 0.5, 1.0);
}
