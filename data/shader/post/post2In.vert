// Post pass quad: attribute 0 is the corner number (0-3) of one of the quad's six vertices.
// Each corner takes its clip position from uPositions, its output texture coordinate (0-1
// over the drawn region) from uTexCoords and its input texture coordinate from uInTexCoords
// (the centred part of the input that the region shows). Texture coordinates run from the
// bottom up like clip space; render targets store the top row first, so v is turned over.
uniform float4 uPositions[4];
uniform float4 uTexCoords[4];
uniform float4 uInTexCoords[4];

BEGIN_PARAMS
  INPUT0(float, inCorner)
  OUTPUT0(float2, outTexCoord)
  OUTPUT1(float2, outInTexCoord)
END_PARAMS
{
  int corner = int(inCorner + 0.5);
  OUT_POSITION = uPositions[corner];
  outTexCoord = uTexCoords[corner].xy;
  outInTexCoord = uInTexCoords[corner].xy;
#ifdef RENDERTARGET_Y_DOWN
  outTexCoord.y = 1.0 - outTexCoord.y;
  outInTexCoord.y = 1.0 - outInTexCoord.y;
#endif
}
