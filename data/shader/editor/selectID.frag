// Area selection: a fragment on a set pixel of the selection mask marks entry uID of the
// identifier buffer. uMarking 0 draws depth only (the shadowing prepass); the depth test runs
// before this program, so fragments hidden behind the prepass's meshes never mark. The colour
// target takes the object's colour.
USE_TEXTURE2D(tSelection);
uniform int uID;
uniform int uMarking;
uniform int uClipSphere;
uniform float4 uColor;
// Register u1: the colour output takes u0 (the output's first load/store slot is u1).
USE_LOADSTORE_BUFFER(uint, bMeshID, 1);

HINT_EARLYDEPTHSTENCIL
BEGIN_PARAMS
  INPUT0(float2, inCorner)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  if (uClipSphere != 0 && dot(inCorner, inCorner) > 1.0)
    discard;
  OUT_COLOR0 = uColor;
  if (uMarking != 0 && imageLoad(tSelection, int2(IN_POSITION.xy)).r > 0.5)
    bMeshID[uint(uID)] = 1u;
}
