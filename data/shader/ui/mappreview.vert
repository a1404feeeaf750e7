// Map preview on meshes: the mesh's position and first texture coordinates (decoded from the
// mesh buffer's packed form), tiled by uTexCoordScaleBias (scale in xy, offset in zw).
uniform float4x4 uModelViewProjectionMatrix;
uniform float4 uTexCoordScaleBias;
uniform float2 uMeshTexCoord0Params;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT4(float2, inTexCoord0)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 uv = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0
                                            : inTexCoord0;
  outTexCoord = uv * uTexCoordScaleBias.xy + uTexCoordScaleBias.zw;
  OUT_POSITION = mul(uModelViewProjectionMatrix, float4(inPosition, 1.0));
}
