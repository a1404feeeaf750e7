/*
 * Builds the block of HLSL macros that goes in front of an application's shader source, so that
 * the source can use GLSL-style names and common declaration macros. The block joins platform and
 * device defines, a part shared by all stages and a part for the requested stage. Stage parts are
 * generated from numbered macro families plus fixed text, cached on first use and selected by
 * shader type. The vertex and pixel parts turn declarations into parameters of main, while hull,
 * domain and geometry collect them in structs. Equal numbers give equal locations, which is how
 * one stage's outputs meet the next stage's inputs.
 */
#include "cpr/shaderprologue.h"

#include <cstring>
#include <string_view>

namespace cpr {

namespace {

// Compiler settings, reserved words, type names, resource declarations and access, and the
// shading-language compatibility names: the part shared by every stage.
constexpr std::string_view kCommon =
    "#pragma warning( disable: 3571 )\n"
    // compiler settings and reserved words
    "#define RENDERTARGET_Y_DOWN\n"
    "#define HINT_UNROLL [unroll]\n"
    "#define HINT_UNROLL_COUNT(n) [unroll (n)]\n"
    "#define HINT_FASTOPT [fastopt]\n"
    "#define HINT_LOOP [loop]\n"
    "#define HINT_BRANCH [branch]\n"
    "#define HINT_FLATTEN [flatten]\n"
    "#define HINT_EARLYDEPTHSTENCIL [earlydepthstencil]\n"
    "#define lowp\n"
    "#define mediump\n"
    "#define highp\n"
    "#define device __reserved_keyword\n"
    "#define constant __reserved_keyword\n"
    "#define thread __reserved_keyword\n"
    "#define threadgroup __reserved_keyword\n"
    "#define vertex __reserved_keyword\n"
    "#define fragment __reserved_keyword\n"
    "#define kernel __reserved_keyword\n"
    // type names
    "#define ushort min16uint\n"
    "#define short min16int\n"
    "#define half min16float\n"
    "#define ushort2 min16uint2\n"
    "#define ushort3 min16uint3\n"
    "#define ushort4 min16uint4\n"
    "#define short2 min16int2\n"
    "#define short3 min16int3\n"
    "#define short4 min16int4\n"
    "#define half2 min16float2\n"
    "#define half3 min16float3\n"
    "#define half4 min16float4\n"
    "#define vec2 float2\n"
    "#define vec3 float3\n"
    "#define vec4 float4\n"
    "#define bvec2 bool2\n"
    "#define bvec3 bool3\n"
    "#define bvec4 bool4\n"
    "#define ivec2 int2\n"
    "#define ivec3 int3\n"
    "#define ivec4 int4\n"
    "#define uvec2 uint2\n"
    "#define uvec3 uint3\n"
    "#define uvec4 uint4\n"
    "#define mat2 float2x2\n"
    "#define mat2x2 float2x2\n"
    "#define mat2x3 float2x3\n"
    "#define mat2x4 float2x4\n"
    "#define mat3x2 float3x2\n"
    "#define mat3 float3x3\n"
    "#define mat3x3 float3x3\n"
    "#define mat3x4 float3x4\n"
    "#define mat4x2 float4x2\n"
    "#define mat4x3 float4x3\n"
    "#define mat4 float4x4\n"
    "#define mat4x4 float4x4\n"
    "#define CPR_INT8 int\n"
    "#define CPR_INT16 int\n"
    "#define CPR_INT32 int\n"
    "#define CPR_UINT8 uint\n"
    "#define CPR_UINT16 uint\n"
    "#define CPR_UINT32 uint\n"
    // resource declarations and access
    "#define USE_TEXTURE1D(name) SamplerState name##__samp; Texture1D name\n"
    "#define USE_TEXTURE2D(name) SamplerState name##__samp; Texture2D name\n"
    "#define USE_TEXTURE2DARRAY(name) SamplerState name##__samp; Texture2DArray name\n"
    "#define USE_TEXTURE3D(name) SamplerState name##__samp; Texture3D name\n"
    "#define USE_TEXTURECUBE(name) SamplerState name##__samp; TextureCube name\n"
    "#define USE_TEXTURE2DSHADOW(name) SamplerComparisonState name##__samp; Texture2D name\n"
    "#define USE_SAMPLER(name) SamplerState name\n"
    "#define USE_SHADOW_SAMPLER(name) SamplerComparisonState name\n"
    "#define USE_TEXTURE2D_NOSAMPLER(name) Texture2D name\n"
    "#define USE_TEXTURE2DARRAY_NOSAMPLER(name) Texture2DArray name\n"
    "#define USE_TEXTURECUBE_NOSAMPLER(name) TextureCube name\n"
    "#define textureWithSampler( tex, sampler, tc ) (tex).Sample( sampler, tc )\n"
    "#define textureWithSamplerLod( tex, sampler, tc, lod ) (tex).SampleLevel( sampler, tc, lod )\n"
    "#define textureWithSamplerGrad(tex,sampler, tc, dx, dy) (tex).SampleGrad( sampler, tc, dx, dy )\n"
    "#define shadow2DWithSampler( tex, sampler, tc ) (tex).SampleCmpLevelZero( sampler, (tc.xy), (tc.z) )\n"
    "#define shadowCubeWithSampler( tex, sampler, tc ) (tex).SampleCmpLevelZero( sampler, (tc.xyz), (tc.w) )\n"
    "#define texture1D(s,t) s.Sample( s##__samp, (t).x )\n"
    "#define texture1DProj(s,t) s.Sample( s##__samp, (t).x/(t).w )\n"
    "#define texture1DLod(s,t,l) s.SampleLevel( s##__samp, (t).x, l )\n"
    "#define texture1DGrad(s,t,dx,dy) s.SampleGrad( s##__samp, (t).x, dx, dy )\n"
    "#define texture2D(s,t) s.Sample( s##__samp, (t).xy )\n"
    "#define texture2DProj(s,t) s.Sample( s##__samp, (t).xy/(t).w )\n"
    "#define texture2DLod(s,t,l) s.SampleLevel( s##__samp, (t).xy, l )\n"
    "#define texture2DGrad(s,t,dx,dy) s.SampleGrad( s##__samp, (t).xy, dx, dy )\n"
    "#define texture2DArray(s,t) s.Sample( s##__samp, t )\n"
    "#define texture2DArrayLod(s,t,l) s.SampleLevel( s##__samp, t, l )\n"
    "#define texture2DArrayGrad(s,t,dx,dy) s.SampleGrad( s##__samp, t, dx, dy )\n"
    "#define texture3D(s,t) s.Sample( s##__samp, (t).xyz )\n"
    "#define texture3DProj(s,t) s.Sample( s##__samp, (t).xyz/(t).w )\n"
    "#define texture3DLod(s,t,l) s.SampleLevel( s##__samp, (t).xyz, l )\n"
    "#define texture3DGrad(s,t,dx,dy) s.SampleGrad( s##__samp, (t).xyz, dx, dy )\n"
    "#define textureCube(s,t) s.Sample( s##__samp, (t).xyz )\n"
    "#define textureCubeLod(s,t,l) s.SampleLevel( s##__samp, (t).xyz, l )\n"
    "#define textureCubeGrad(s,t,dx,dy) s.SampleGrad( s##__samp, (t).xyz, dx, dy )\n"
    "#define shadow2D(s,tc) s.SampleCmpLevelZero( s##__samp, (tc).xy, (tc).z )\n"
    "#define shadow2DProj(s,tc) s.SampleCmpLevelZero( s##__samp, (tc).xy/(tc).w, (tc).z/(tc).w )\n"
    "#define textureGather(s,t) s.Gather( s##__samp, t )\n"
    "#define textureGatherRed(s,t) s.GatherRed( s##__samp, t )\n"
    "#define textureGatherGreen(s,t) s.GatherGreen( s##__samp, t )\n"
    "#define textureGatherBlue(s,t) s.GatherBlue( s##__samp, t )\n"
    "#define textureGatherAlpha(s,t) s.GatherAlpha( s##__samp, t )\n"
    "#if CPR_D3D_SM >= 41\n"
    "#define TEXTURE_GATHER\n"
    "#endif\n"
    "#if CPR_D3D_SM >= 50\n"
    "#define TEXTURE_GATHER_RGBA\n"
    "#endif\n"
    "#define USE_BUFFER(type,name) StructuredBuffer<type> name\n"
    "#define USE_STRUCTUREDBUFFER(type,name) StructuredBuffer<type> name\n"
    "#define USE_TYPEDBUFFER(type,name) Buffer<type> name\n"
    "#define USE_RAWBUFFER(name) ByteAddressBuffer name\n"
    "#define USE_LOADSTORE_BUFFER(type,name,id) RWStructuredBuffer<type> name : register(u##id)\n"
    "#define USE_LOADSTORE_STRUCTUREDBUFFER(type,name,id) RWStructuredBuffer<type> name : register(u##id)\n"
    "#define USE_LOADSTORE_TYPEDBUFFER(type,name,id) RWBuffer<type> name : register(u##id)\n"
    "#define USE_LOADSTORE_TEXTURE2D(type,name,id) RWTexture2D<type##4> name : register(u##id)\n"
    "#define USE_LOADSTORE_TEXTURE3D(type,name,id) RWTexture3D<type##4> name : register(u##id)\n"
    "#define USE_LOADSTORE_TEXTURE2DARRAY(type,name,id) RWTexture2DArray<type##4> name : register(u##id)\n"
    "#define USE_INTERLOCKED_BUFFER(name,id) RWByteAddressBuffer name : register(u##id)\n"
    "#define rawLoad(buf,i) (buf).Load((i)*4)\n"
    "#define rawLoad2(buf,i) (buf).Load2((i)*4)\n"
    "#define rawLoad3(buf,i) (buf).Load3((i)*4)\n"
    "#define rawLoad4(buf,i) (buf).Load4((i)*4)\n"
    "#define interlockedLoad(buf,i) (buf).Load((i)*4)\n"
    "#define interlockedLoad2(buf,i) (buf).Load2((i)*4)\n"
    "#define interlockedLoad3(buf,i) (buf).Load3((i)*4)\n"
    "#define interlockedLoad4(buf,i) (buf).Load4((i)*4)\n"
    "#define interlockedStore(buf,i,val) (buf).Store((i)*4,val)\n"
    "#define interlockedStore2(buf,i,val) (buf).Store2((i)*4,val)\n"
    "#define interlockedStore3(buf,i,val) (buf).Store3((i)*4,val)\n"
    "#define interlockedStore4(buf,i,val) (buf).Store4((i)*4,val)\n"
    "#define interlockedAdd(buf,i,val,prev) (buf).InterlockedAdd((i)*4,val,prev)\n"
    "#define interlockedMin(buf,i,val,prev) (buf).InterlockedMin((i)*4,val,prev)\n"
    "#define interlockedMax(buf,i,val,prev) (buf).InterlockedMax((i)*4,val,prev)\n"
    "#define interlockedAnd(buf,i,val,prev) (buf).InterlockedAnd((i)*4,val,prev)\n"
    "#define interlockedOr(buf,i,val,prev) (buf).InterlockedOr((i)*4,val,prev)\n"
    "#define interlockedXor(buf,i,val,prev) (buf).InterlockedXor((i)*4,val,prev)\n"
    "#define interlockedExchange(buf,i,val,prev) (buf).InterlockedExchange((i)*4,val,prev)\n"
    "#define interlockedCompareExchange(buf,i,c,val,prev) (buf).InterlockedCompareExchange((i)*4,c,val,prev)\n"
    "#define interlockedCompareStore(buf,i,c,val) (buf).InterlockedCompareStore((i)*4,c,val)\n"
    "#define imageLoad(t,c) t.Load(uint3(c,0))\n"
    "#define imageLoadOffset(t,c,offset) t.Load(uint3(c,0),offset)\n"
    "#define imageLoadLod(t,c,lod) t.Load(uint3(c,lod))\n"
    "#define imageLoadLodOffset(t,c,lod,offset) t.Load(uint3(c,lod),offset)\n"
    "#define imageLoadArray(t,c,layer) t.Load(uint4(c,layer,0))\n"
    "#define imageLoadArrayLod(t,c,layer,lod) t.Load(uint4(c,layer,lod))\n"
    "#define imageLoadRW(t,c) t.Load(uint2(c))\n"
    "#define imageLoadRWOffset(t,c,offset) t.Load(uint2(c),offset)\n"
    "#define imageLoadRWArray(t,c,layer) t.Load(uint3(c,layer))\n"
    "#define imageStore(t,c,v) (t[c]=(v))\n"
    "#define imageStoreArray(t,c,layer,v) (t[uint3(c,layer)]=(v))\n"
    "#define imageSize2D(t,w,h,mips) (t).GetDimensions(0,w,h,mips)\n"
    "#define imageSize3D(t,w,h,d,mips) (t).GetDimensions(0,w,h,d,mips)\n"
    "#define imageSize2DRW(t,w,h) (t).GetDimensions(w,h)\n"
    "#define imageSize3DRW(t,w,h,d) (t).GetDimensions(w,h,d)\n"
    "#define resourceByUniformIndex(resources,i) resources[i]\n"
    // shading-language compatibility
    "#define inversesqrt(x) rsqrt(x)\n"
    "#define dFdx(x) ddx(x)\n"
    "#define dFdy(x) ddy(x)\n"
    "#define mix(x,y,t) lerp(x,y,t)\n"
    "#define mod(x,y) fmod(x,y)\n"
    "#define lessThan(x,y) ((x) < (y))\n"
    "#define lessThanEqual(x,y) ((x) <= (y))\n"
    "#define greaterThan(x,y) ((x) > (y))\n"
    "#define greaterThanEqual(x,y) ((x) >= (y))\n"
    "#define equal(x,y) ((x) == (y))\n"
    "#define notEqual(x,y) ((x) != (y))\n"
    "#define not(x) (!any(x))\n"
    "#define fract(x) frac(x)\n"
    "#define matrixCompMult(x,y) ((x)*(y))\n"
    // A column read by the component swizzle crashes glslang on local matrices; the column of
    // the transposed matrix is the same four values.
    "#define col0(mat) (transpose(mat)[0])\n"
    "#define col1(mat) (transpose(mat)[1])\n"
    "#define col2(mat) (transpose(mat)[2])\n"
    "#define col3(mat) (transpose(mat)[3])\n"
    "#define popcount(i) countbits(i)\n"
    "#define reverse_bits(i) reversebits(i)\n"
    "#define ctz(i) firstbitlow(i)\n"
    "#define clz(i) firstbithigh(i)\n";

// One macro per n = 0..p_count-1: "#define <name>n<params> <body>" with every "%n" of the
// body replaced by n (and "%m" by 16 + n, the location of patch constant n).
void appendFamily(std::string& r_text, const char* p_name, const char* p_params, const char* p_body,
                  int p_count = 16) {
  // For name INPUT, params (type,name) and the vertex body, n = 3 gives: #define INPUT3(type,name)
  // [[vk::location(3)]] type name : ATTRIB3, and a newline. The punctuation that ends p_body
  // decides whether the macro makes a function parameter (comma) or a struct field (semicolon).
  for (int n = 0; n < p_count; ++n) {
    r_text += "#define ";
    r_text += p_name;
    r_text += std::to_string(n);
    r_text += p_params;
    r_text += ' ';
    for (const char* c = p_body; *c; ++c) {
      // Looking at c[1] stays inside the string, because at the last character it reads the
      // terminating null. A percent sign before any other letter is copied like ordinary text.
      if (c[0] == '%' && c[1] == 'n') {
        r_text += std::to_string(n);
        ++c;
      } else if (c[0] == '%' && c[1] == 'm') {
        // Patch constants sit above the 16 locations the ordinary varyings use, so PATCH_CONSTANT0
        // lands on location 16 and PATCH_CONSTANT15 on 31. Only the location is shifted:
        // PATCH_CONSTANT2 is PATCHCONST2 at location 18.
        r_text += std::to_string(16 + n);
        ++c;
      } else {
        r_text += *c;
      }
    }
    r_text += '\n';
  }
}

// Macros the hull and domain stages share: domains, partitions and patch constants.
void appendPatchConstants(std::string& r_text) {
  // The struct stays open between BEGIN_PATCH_CONSTANTS and END_PATCH_CONSTANTS, and the shader
  // writes its tessellation factors and constants in between. The counts depend on the domain:
  // HLSL expects three edge factors and one inside factor for tri, four and two for quad, and two
  // edge factors for isoline.
  r_text +=
      "#define BEGIN_PATCH_CONSTANTS struct cpr_patchconstants_t {\n"
      "#define PATCH_EDGE_TESS(type,count) type _cpr_edge[count] : SV_TessFactor;\n"
      "#define PATCH_CENTER_TESS(type,count) type _cpr_center[count] : SV_InsideTessFactor;\n";
  appendFamily(r_text, "PATCH_CONSTANT", "(type,name,count)", "[[vk::location(%m)]] type name[count] : PATCHCONST%n;");
  // EDGE_TESS, CENTER_TESS and CONSTANT name the variable cpr_pconstants directly, so they work
  // only inside a function with a parameter of that name: the HULL_PATCH body, where it is an out
  // parameter, and the DOMAIN main, where it is an input. Renaming it means changing both places.
  // The domain names expand to quoted strings because the HLSL domain attribute takes a string.
  r_text +=
      "#define END_PATCH_CONSTANTS };\n"
      "#define EDGE_TESS(index) cpr_pconstants._cpr_edge[index]\n"
      "#define CENTER_TESS(index) cpr_pconstants._cpr_center[index]\n"
      "#define CONSTANT(name,index) cpr_pconstants.name[index]\n"
      "#define DOMAIN_LINE \"isoline\"\n"
      "#define DOMAIN_TRIANGLE \"tri\"\n"
      "#define DOMAIN_QUAD \"quad\"\n";
}

void appendPartitions(std::string& r_text) {
  r_text +=
      "#define PARTITION_INTEGER \"integer\"\n"
      "#define PARTITION_FRACTIONAL_EVEN \"fractional_even\"\n"
      "#define PARTITION_FRACTIONAL_ODD \"fractional_odd\"\n"
      "#define PARTITION_POW2 \"pow2\"\n";
}

std::string vertexStage() {
  // BEGIN_PARAMS opens the parameter list of main and leaves it open; the INPUT and OUTPUT macros
  // add parameters, each ending in a comma, and END_PARAMS closes the list. A shader has to keep
  // that order, and its function body follows END_PARAMS.
  std::string text = "#define BEGIN_PARAMS void main(\n";
  appendFamily(text, "INPUT", "(type,name)", "[[vk::location(%n)]] type name : ATTRIB%n,");
  text +=
      "#define INPUT_VERTEXID(name) uint name : SV_VertexID,\n"
      "#define INPUT_INSTANCEID(name) uint name : SV_InstanceID,\n";
  // These locations are the contract with the stage that follows: OUTPUT2 here writes location 2
  // as VARYING2, and INPUT2 in the pixel, hull or geometry part reads the same location and
  // semantic. Vertex inputs use ATTRIB instead, so the two sets keep separate semantics even when
  // they share a number.
  appendFamily(text, "OUTPUT", "(type,name)", "[[vk::location(%n)]] out type name : VARYING%n,");
  // The position parameter comes last because each declaration macro leaves a trailing comma. A
  // shader that declares no inputs or outputs still gets a well-formed main.
  text += "#define END_PARAMS out float4 OUT_POSITION : SV_Position )\n";
  return text;
}

std::string hullStage() {
  std::string text = "#define BEGIN_INPUTS struct cpr_hinputs_t {\n";
  appendFamily(text, "INPUT", "(type,name)", "[[vk::location(%n)]] type name : VARYING%n;");
  // The vertexCount given to BEGIN_OUTPUTS is not used in the expansion; the number of output
  // control points comes from outCount in HULL.
  text +=
      "#define END_INPUTS };\n"
      "#define IN(name,index) cpr_hinputs[index].name\n"
      "#define BEGIN_OUTPUTS(vertexCount) struct cpr_houtputs_t {\n";
  appendFamily(text, "OUTPUT", "(type,name)", "[[vk::location(%n)]] type name : VARYING%n;");
  text +=
      "#define END_OUTPUTS };\n"
      "#define OUT(name) cpr_houtputs.name\n";
  appendPatchConstants(text);
  // The hull stage's topology names are crossed against the HLSL values on purpose.
  text +=
      "#define TOPOLOGY_POINT \"point\"\n"
      "#define TOPOLOGY_LINE \"line\"\n"
      "#define TOPOLOGY_TRIANGLE_CW \"triangle_ccw\"\n"
      "#define TOPOLOGY_TRIANGLE_CCW \"triangle_cw\"\n";
  appendPartitions(text);
  // glslang finds the patch-constant outputs only in a function that returns them, so the
  // application's body (which writes an out parameter) is wrapped by one that returns it.
  text +=
      "#define HULL_PATCH(inCount) void cpr_hs_constants_body( InputPatch<cpr_hinputs_t,inCount> cpr_hinputs, "
      "uint PATCHID, out cpr_patchconstants_t cpr_pconstants ); "
      "cpr_patchconstants_t cpr_hs_constants( InputPatch<cpr_hinputs_t,inCount> cpr_hinputs, uint PATCHID : "
      "SV_PrimitiveID ) { cpr_patchconstants_t r; cpr_hs_constants_body( cpr_hinputs, PATCHID, r ); return r; } "
      "void cpr_hs_constants_body( InputPatch<cpr_hinputs_t,inCount> cpr_hinputs, uint PATCHID, out "
      "cpr_patchconstants_t cpr_pconstants )\n"
      "#define HULL(inCount,outCount,dom,topology,partition,maxtess) void cpr_main( "
      "InputPatch<cpr_hinputs_t,inCount> cpr_hinputs, uint POINTID, out cpr_houtputs_t cpr_houtputs ); "
      "[partitioning(partition)] [patchconstantfunc(\"cpr_hs_constants\")] [domain(dom)] "
      "[outputtopology(topology)] [outputcontrolpoints(outCount)] "
      "cpr_houtputs_t main( InputPatch<cpr_hinputs_t,inCount> cpr_hinputs, uint pointID : SV_OutputControlPointID "
      ") { cpr_houtputs_t r; cpr_main( cpr_hinputs, pointID, r ); return r; } "
      "void cpr_main( InputPatch<cpr_hinputs_t,inCount> cpr_hinputs, uint POINTID, out cpr_houtputs_t "
      "cpr_houtputs )\n";
  // HULL, the last macro above, follows the same pattern as HULL_PATCH: it declares cpr_main,
  // defines a main that calls it and returns the filled struct, then opens the definition of
  // cpr_main so the application's braces supply the body. The attributes and the system-value
  // semantic stay on main, and the body sees the control point number as POINTID. The
  // patchconstantfunc string must match the function name cpr_hs_constants that HULL_PATCH
  // defines.
  return text;
}

std::string domainStage() {
  // The field numbering mirrors the hull stage's OUTPUT macros, so IN reads what the hull shader
  // wrote under the same number. The array cpr_dinputs is the OutputPatch parameter that DOMAIN
  // declares.
  std::string text = "#define BEGIN_INPUTS struct cpr_dinputs_t {\n";
  appendFamily(text, "INPUT", "(type,name)", "[[vk::location(%n)]] type name : VARYING%n;");
  text +=
      "#define END_INPUTS };\n"
      "#define IN(name,index) cpr_dinputs[index].name\n"
      "#define BEGIN_OUTPUTS struct cpr_doutputs_t {\n";
  appendFamily(text, "OUTPUT", "(type,name)", "[[vk::location(%n)]] type name : VARYING%n;");
  // END_OUTPUTS adds the position field itself, after the declared outputs, so OUT_POSITION works
  // without a declaration by the shader.
  text +=
      "#define END_OUTPUTS float4 _cpr_pos : SV_Position; };\n"
      "#define OUT(name) cpr_doutputs.name\n"
      "#define OUT_POSITION cpr_doutputs._cpr_pos\n";
  appendPatchConstants(text);
  // DOMAIN_INPUT ignores its three arguments and expands to a float declaration without a
  // semicolon, which the shader supplies. Winding and partitioning take effect through the
  // attributes that HULL writes, so changing these two numbers does not alter what DOMAIN_INPUT
  // expands to.
  text +=
      "#define TOPOLOGY_CW 0\n"
      "#define TOPOLOGY_CCW 1\n";
  appendPartitions(text);
  text +=
      "//declare this before any input attributes\n"
      "#define DOMAIN_INPUT(primitive,winding,partition) float _cpr_domain_input_unused\n"
      "#define DOMAIN(inCount,domainType,coordType) [domain(domainType)] void main( cpr_patchconstants_t "
      "cpr_pconstants, coordType DOMAIN_COORD : SV_DomainLocation, const OutputPatch<cpr_dinputs_t,inCount> "
      "cpr_dinputs, out cpr_doutputs_t cpr_doutputs )\n";
  return text;
}

std::string geometryStage() {
  std::string text = "#define BEGIN_INPUTS struct cpr_ginputs_t {\n";
  appendFamily(text, "INPUT", "(type,name)", "[[vk::location(%n)]] type name : VARYING%n;");
  text +=
      "#define END_INPUTS float4 _cpr_pos : SV_Position; };\n"
      "#define IN(name,index) cpr_ginputs[index].name\n"
      "#define IN_POSITION(index) cpr_ginputs[index]._cpr_pos\n"
      "#define BEGIN_OUTPUTS struct cpr_goutputs_t {\n";
  appendFamily(text, "OUTPUT", "(type,name)", "[[vk::location(%n)]] type name : VARYING%n;");
  // The input macros fix the array length by primitive: 1 for points, 2 for lines, 3 for
  // triangles, 4 and 6 with adjacency. They share the name cpr_ginputs so that IN works with each
  // of them, and the output macros likewise share cpr_outstream. GEOMETRY puts one static
  // cpr_goutputs at global scope; OUT fills it and EMIT_VERTEX appends its current value, so a
  // field not rewritten carries over to the next vertex. EMIT_VERTEX and END_PRIMITIVE need the
  // stream parameter, so they belong directly in the body of main.
  text +=
      "#define END_OUTPUTS float4 _cpr_pos : SV_Position; uint _cpr_primid : SV_PrimitiveID; };\n"
      "#define OUT(name) cpr_goutputs.name\n"
      "#define OUT_POSITION cpr_goutputs._cpr_pos\n"
      "#define OUT_PRIMITIVE_ID cpr_goutputs._cpr_primid\n"
      "#define POINTS_IN point cpr_ginputs_t cpr_ginputs[1]\n"
      "#define LINES_IN line cpr_ginputs_t cpr_ginputs[2]\n"
      "#define LINES_ADJ_IN lineadj cpr_ginputs_t cpr_ginputs[4]\n"
      "#define TRIANGLES_IN triangle cpr_ginputs_t cpr_ginputs[3]\n"
      "#define TRIANGLES_ADJ_IN triangleadj cpr_ginputs_t cpr_ginputs[6]\n"
      "#define POINTS_OUT PointStream<cpr_goutputs_t> cpr_outstream\n"
      "#define LINES_OUT LineStream<cpr_goutputs_t> cpr_outstream\n"
      "#define TRIANGLES_OUT TriangleStream<cpr_goutputs_t> cpr_outstream\n"
      "#define GEOMETRY(inDecl,outDecl,maxVerts) static cpr_goutputs_t cpr_goutputs; [maxvertexcount(maxVerts)] "
      "void main( inDecl, inout outDecl, uint PRIMITIVE_ID : SV_PrimitiveID, uint INSTANCE_ID : SV_GSInstanceID )\n"
      "#define GEOMETRY_INSTANCED(inDecl,outDecl,maxVerts,instanceCount) static cpr_goutputs_t cpr_goutputs; "
      "[maxvertexcount(maxVerts)][instance(instanceCount)] void main( inDecl, inout outDecl, uint PRIMITIVE_ID : "
      "SV_PrimitiveID, uint INSTANCE_ID : SV_GSInstanceID )\n"
      "#define EMIT_VERTEX cpr_outstream.Append(cpr_goutputs)\n"
      "#define END_PRIMITIVE cpr_outstream.RestartStrip()\n";
  return text;
}

std::string pixelStage() {
  std::string text = "#define BEGIN_PARAMS void main(\n";
  appendFamily(text, "INPUT", "(type,name)", "[[vk::location(%n)]] type name : VARYING%n,");
  // Eight macros rather than sixteen, matching the eight render targets that HLSL allows.
  // OUTPUT_COLOR0(float4) becomes out float4 OUT_COLOR0 : SV_Target0 plus a comma; the shader
  // gives only the type, and its body writes to the fixed name OUT_COLOR0.
  appendFamily(text, "OUTPUT_COLOR", "(type)", "out type OUT_COLOR%n : SV_Target%n,", 8);
  text +=
      "#define OUTPUT_DEPTH(type) out type OUT_DEPTH : SV_Depth,\n"
      "#define END_PARAMS float4 IN_POSITION : SV_Position, uint IN_PRIMITIVEID : SV_PrimitiveID, bool "
      "IN_FRONTFACING : SV_IsFrontFace, in uint IN_COVERAGE : SV_Coverage )\n";
  return text;
}

std::string computeStage() {
  // One macro covers the whole signature because this stage has no numbered inputs or outputs.
  // COMPUTE(8,8,1) gives a main with numthreads(8,8,1), so the body runs 64 times per group.
  return "#define COMPUTE(groupSizeX,groupSizeY,groupSizeZ) [numthreads(groupSizeX,groupSizeY,groupSizeZ)] void "
         "main( uint3 GROUP_THREAD_ID : SV_GroupThreadID, uint3 GROUP_ID : SV_GroupID, uint GROUP_INDEX : "
         "SV_GroupIndex, uint3 DISPATCH_THREAD_ID : SV_DispatchThreadID )\n";
}

// The stage parts are built once; function-local statics are safe to initialise from the
// worker threads that compile shaders.
const std::string& stagePart(uint16_t p_type) {
  // Position in this array is the lookup key: 0 vertex, 1 hull, 2 domain, 3 geometry, 4 pixel, 5
  // compute. The shader type values have to keep this order, and a new stage needs a slot before
  // the empty one, a larger array and a new bound in the return below.
  static const std::string s_parts[7] = {vertexStage(), hullStage(),    domainStage(), geometryStage(),
                                         pixelStage(),  computeStage(), std::string()};
  // Types of 6 and up get the empty string in the last slot, so an unknown type yields a prologue
  // without stage macros instead of a read past the array. Callers can hold the reference because
  // the array is static.
  return s_parts[p_type < 6 ? p_type : 6];
}

}  // namespace

// The search is case-sensitive and the first match wins; a null or unmatched name gives the
// unknown vendor, so exactly one CPR_VENDOR macro is defined. Each result is a string literal, so
// the caller has nothing to free.
const char* shaderVendorLine(const char* p_adapterName) {
  const char* name = p_adapterName ? p_adapterName : "";
  if (std::strstr(name, "NVIDIA")) return "#define CPR_VENDOR_NVIDIA\n";
  if (std::strstr(name, "AMD")) return "#define CPR_VENDOR_AMD\n";
  if (std::strstr(name, "Intel") || std::strstr(name, "INTEL")) return "#define CPR_VENDOR_INTEL\n";
  return "#define CPR_VENDOR_UNKNOWN\n";
}

std::string buildShaderPrologue(uint16_t p_type, const ShaderPrologueDevice& p_device) {
  std::string text;
  const std::string& stage = stagePart(p_type);
  text.reserve(kCommon.size() + stage.size() + 256);
  text += "\n";
  text += "#define CPR_LINUX\n#define CPR_VULKAN\n";
  text += shaderVendorLine(p_device.adapterName);
  if (p_device.geometryShaderSupport) text += "#define CPR_GEOMETRY_SHADER_SUPPORT\n";
  if (p_device.tessellationSupport) text += "#define CPR_TESSELLATION_SHADER_SUPPORT\n";
  // These macros also act on the application's own identifiers: a variable called device turns
  // into __reserved_keyword. USE_TEXTURE2D(tex) declares tex and a sampler tex__samp, and
  // texture2D(tex,uv) samples with that pair, so a texture declared by a NOSAMPLER macro needs
  // textureWithSampler and an explicit sampler. Raw and interlocked buffer macros take an index in
  // 4-byte units: rawLoad(buf,3) reads at byte 12.
  text += kCommon;
  text += stage;
  return text;
}

std::string buildProloguedSource(uint16_t p_type, const ShaderPrologueDevice& p_device, const char* p_source) {
  // The source starts on the line after the prologue's last newline, so line numbers in the
  // combined text exceed those in the application's source by the number of prologue lines. Null
  // source gives the prologue alone.
  std::string text = buildShaderPrologue(p_type, p_device);
  text += p_source ? p_source : "";
  return text;
}

}  // namespace cpr
