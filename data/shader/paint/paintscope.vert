// The compensation map's scope pass, vertex stage: a paint mesh seen from the brush. Brush
// space (uModelBrushMatrix, units of the dab radius, z along the surface normal) is carried into
// the unit footprint by uPostXform; x and y place the vertex over the 256 x 256 map and z, mapped
// to depth 0.5 - 0.25 z, keeps the surface nearest the brush (largest z).
uniform float4x4 uModelBrushMatrix;
uniform float4x4 uPostXform;
uniform float4x4 uModelMatrix;
uniform float4x4 uModelInverseTranspose;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;
uniform float uFlip;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float2, outUV)
  OUTPUT1(float3, outBrush)
END_PARAMS
{
  float2 uv = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0 : inTexCoord0;
  // The colour, tangent, normal and second coordinates only keep the layout's inputs alive.
  float keep = min(inColor.x, 0.0) + min(min(abs(inTexCoord1.x), abs(uMeshTexCoord1Params.x)), 0.0) +
               min(abs(inTangent.x), 0.0) + min(length(mul(uModelInverseTranspose, float4(inNormal.xyz, 0.0))), 0.0);
  float4 world = mul(uModelMatrix, float4(inPosition, 1.0));
  float4 brush = mul(uModelBrushMatrix, world);
  float4 q = mul(uPostXform, float4(brush.xyz, 1.0));
  outUV = uv;
  outBrush = brush.xyz;
  OUT_POSITION = float4(q.x, q.y * uFlip, 0.5 - 0.25 * q.z, 1.0 + keep);
}
