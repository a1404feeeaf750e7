// Plain quad of the post passes (copy, bloom): attribute 0 is the corner number (0-3); clip
// position from uPositions, texture coordinate from uTexCoords, v turned over for render
// targets that store the top row first.
uniform float4 uPositions[4];
uniform float4 uTexCoords[4];

BEGIN_PARAMS
  INPUT0(float, inCorner)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  int corner = int(inCorner + 0.5);
  OUT_POSITION = uPositions[corner];
  outTexCoord = uTexCoords[corner].xy;
#ifdef RENDERTARGET_Y_DOWN
  outTexCoord.y = 1.0 - outTexCoord.y;
#endif
}
