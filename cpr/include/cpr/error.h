// The GPU library's one error channel.
//
// cpr never ends the process and never throws. Every failure is one report handed to the
// application's Callback (slot `error`), followed by the operation's own failure value.
// Out-of-memory and fatal device errors are also announced on their own slots; the
// application decides what happens next (it normally ends the process there).
//
// Each report carries an ErrorId: one id per rule, so that callers and tests can tell
// failures apart without comparing texts. The message texts are part of the contract too.
//
// Threading: reports come from the main thread, except shader-stage compilation, which may
// report from job-queue workers; formatting uses a per-thread buffer.
#pragma once

#include <cstdint>

namespace cpr {

// One id per reported rule. Grouped by the part of the library that reports it; new ids go
// at the end of their group's range. Values are not stored anywhere, but keep them stable.
enum ErrorId : uint16_t {
  ERROR_NONE = 0,

  // Device, display and render descriptions.
  ERROR_DEVICE_NO_INSTANCE = 100,  // "no vulkan instance specified"
  ERROR_DEVICE_NO_ADAPTER,         // "no vulkan adapter specified"
  ERROR_DEVICE_NO_DEVICE,          // "no vulkan device specified"
  ERROR_DEVICE_NO_QUEUE,           // "no vulkan command queue specified"
  ERROR_DISPLAY_NO_COLOR_BUFFER,   // "no vulkan color buffer specified"
  ERROR_RENDER_INVALID_DESC,       // "invalid render descriptor, check platform parameters"
  ERROR_RENDER_NOT_INITIALIZED,    // "render has not been initialized"
  ERROR_RENDER_QUERY_STACK,        // "query stack overflow" / "query stack underflow"

  // Back-end initialisation, submission and the frame fence.
  ERROR_INIT_FEATURE_MISSING = 200,  // "Error checking feature - ..."
  ERROR_INIT_OBJECT_FAILED,          // a Vulkan object of the context could not be created
  ERROR_COMMIT_RESIDENCY,            // "insufficient memory to process command list, aborting execution"
  ERROR_COMMIT_ALREADY_CLOSED,       // "attempted to close an already closed command list"
  ERROR_COMMIT_CLOSE_OUT_OF_MEMORY,  // "out of memory closing the command list, aborting execution"
  ERROR_COMMIT_CLOSE_FAILED,         // "unknown error closing command list (0x%X)"
  ERROR_COMMIT_SUBMIT_FAILED,        // "error signaling the queue (0x%X)"
  ERROR_COMMIT_PRESENT_FAILED,       // "Present failed with result 0x%X"
  ERROR_COMMIT_RECORD_FAILED,        // the next command list could not be opened
  ERROR_FENCE_DEVICE_LOST,           // "device removed (fence completed value could not be read)"
  ERROR_DEVICE_LOST,                 // "Vulkan device lost, (0x%X)"

  // GPU memory.
  ERROR_ALLOC_OUT_OF_MEMORY = 300,  // "resource allocation failed (out of memory)"
  ERROR_ALLOC_DEVICE_LOST,          // "resource allocation failed (device removed/hung/reset)"
  ERROR_ALLOC_FAILED,               // "resource allocation failed (0x%X)"
  ERROR_ALLOC_NO_MEMORY_TYPE,       // "resource allocation failed (no suitable memory type)"
  ERROR_ALLOC_MAP_FAILED,           // "cannot map GPU memory (0x%X)"

  // Buffer pools and constant staging.
  ERROR_POOL_ADDRESS_NOT_FOUND = 400,  // "cannot deallocate buffer pool memory - address not found in buffer pool"
  ERROR_POOL_BLOCK_NOT_FOUND,          // "buffer cannot be released, not found in pool"
  ERROR_POOL_BARRIER_NOT_FOUND,        // "cannot place UAV barrier - address not found in buffer pool"
  ERROR_STAGING_MAP_FAILED,            // "failed to map constant buffer"
  ERROR_STAGING_TOO_LARGE,             // "constant data of %u bytes exceeds the staging buffer"

  // Queries.
  ERROR_QUERY_INVALID_TYPE = 500,  // "invalid query type"
  ERROR_QUERY_CREATE_FAILED,       // "cannot create query object"
  ERROR_QUERY_UNINITIALIZED,       // "uninitialized query object"
  ERROR_QUERY_BEGIN_FAILED,        // "query delegate failed to begin"
  ERROR_QUERY_END_FAILED,          // "query delegate failed to end"
  ERROR_QUERY_NOT_CREATED,         // "query object has not been successfuly created"
  ERROR_QUERY_RESULT_FAILED,       // "query delegate failed to read the result"

  // Shader code, shaders, pipeline layouts and pipelines.
  ERROR_SHADER_CODE_INVALID_DESC = 600,  // ShaderCodeDesc::valid's messages, then "invalid ShaderCodeDesc"
  ERROR_SHADER_STAGE_UNSUPPORTED,        // "geometry shader not supported", "tesselation shaders not supported", ...
  ERROR_SHADER_CODE_NOT_CREATED,         // "shader code has not been created successfully", "cannot get assembly ..."
  ERROR_SHADER_ASSEMBLY_NOT_RETAINED,    // "assembly not available ... set retainAssembly to true ..."
  ERROR_SHADER_COMPILE_FAILED,           // the compiler's own text, or "Shader compilation failed"
  ERROR_SHADER_ASSEMBLY_INVALID,         // "shader assembly is not valid SPIR-V: ..."
  ERROR_SHADER_SOURCE_LISTING,           // a stretch of source text with line numbers
  ERROR_SHADER_NOT_CREATED,              // "shader has not been created successfully"
  ERROR_SHADER_TOO_MANY_CODES,           // "too many ShaderCode objects, maximum is %i"
  ERROR_SHADER_CREATE_FAILED,            // "cannot create shader"
  ERROR_SHADER_ATTACH_FAILED,            // "cannot attach code object"
  ERROR_SHADER_NOTHING_ATTACHED,         // "no code objects successfully attached, aborting creation"
  ERROR_SHADER_FINALIZE_FAILED,          // "cannot finalize shader, aborting creation"
  ERROR_SHADER_PARAMETER_TABLE_FULL,     // "too many shader parameters, maximum is %u"
  ERROR_SHADER_REFLECTION,               // "unknown shader parameter type", "at most ... per shader stage", ...
  ERROR_SHADER_LAYOUT_LIMIT,             // a stage's bindings exceed the device's or the slot tables' limits
  ERROR_SHADER_LAYOUT_FAILED,            // "pipeline layout creation failed (%d)"
  ERROR_SHADER_PIPELINE_FAILED,          // "Graphics pipeline state creation failed", "Compute pipeline ..."
  ERROR_SHADER_PIPELINE_SKIPPED,         // "draw skipped, the pipeline state could not be created"
  ERROR_SHADER_UNBOUND_RESOURCE,         // "drawing with an unbound shader resource (\"%s\") at index %i", ...
  ERROR_SHADER_RESOURCE_MISMATCH,        // "drawing with a %s texture for the shader resource (\"%s\") ..."

  // Global binding sets and acceleration structures.
  ERROR_GLOBAL_BINDING_INVALID_DESC = 700,  // GlobalBindingSetDesc::valid's messages, "invalid GlobalBindingSetDesc"
  ERROR_GLOBAL_BINDING_ALREADY_BOUND,       // "global binding set is already bound"
  ERROR_ACCELERATION_INVALID_DESC,          // AccelerationStructureDesc::valid's messages, "invalid acceleration ..."
  ERROR_ACCELERATION_INVALID,               // "invalid acceleration structure"
  ERROR_ACCELERATION_ALREADY_COMPACTED,     // "acceleration structure has already been compacted"
  ERROR_ACCELERATION_COPY_FAILED,           // "acceleration structure copy failed"

  // Buffers.
  ERROR_BUFFER_DESC_SIZE = 1000,               // "invalid buffer size, buffer size must be positive and nonzero"
  ERROR_BUFFER_DESC_TYPE,                     // "invalid type specified"
  ERROR_BUFFER_DESC_FORMAT,                   // "invalid buffer format specified"
  ERROR_BUFFER_DESC_SHADER_UNSUPPORTED,       // "shader buffers are not supported on this device"
  ERROR_BUFFER_DESC_STRIDE,                   // "invalid shaderStride, must be > 0 and <= buffer size"
  ERROR_BUFFER_DESC_LOAD_STORE_UNSUPPORTED,   // "read/write shader buffers are not supported on this device"
  ERROR_BUFFER_DESC_GEOMETRY_UNSUPPORTED,     // "acceleration structure geometry buffers are not supported ..."
  ERROR_BUFFER_DESC_RAW_FORMAT,               // "raw buffers don't support typed access and must have automatic format"
  ERROR_BUFFER_DESC_GLOBAL_UNSUPPORTED,       // "global resource binding is not supported on this device"
  ERROR_BUFFER_DESC_GLOBAL_TYPE,              // "only shader buffers can be global"
  ERROR_BUFFER_INVALID,                       // "invalid buffer descriptor"
  ERROR_BUFFER_CREATE_FAILED,                 // "delegate failed to create buffer"
  ERROR_BUFFER_DATA_RANGE,                    // "cannot buffer data, specified range is outside of bounds"
  ERROR_BUFFER_DATA_FAILED,                   // "delegate failed to buffer data"
  ERROR_BUFFER_SIZE_MISMATCH,                 // "buffer sizes do not match"
  ERROR_BUFFER_COPY_DESTINATION_RANGE,        // "copy size & offset exceeds destination buffer size"
  ERROR_BUFFER_COPY_SOURCE_RANGE,             // "copy size & offset exceeds source buffer size"
  ERROR_BUFFER_COPY_FAILED,                   // "buffer copy failed"
  ERROR_BUFFER_MAP_MODE,                      // "invalid BufferMapMode specified"
  ERROR_BUFFER_MAP_FAILED,                    // "delegate failed to map buffer"

  // Vertex layouts.
  ERROR_VERTEX_ATTRIB_DESIGNATOR = 1050,       // "invalid vertex attrib, max is %i"
  ERROR_VERTEX_ATTRIB_FORMAT,                 // "invalid vertex attrib format"
  ERROR_VERTEX_ATTRIB_BUFFER,                 // "invalid buffer index"
  ERROR_VERTEX_DESC_FULL,                     // "descriptor is full"
  ERROR_VERTEX_DESC_COUNT,                    // "invalid value: attribCount must be less than %i. ..."
  ERROR_VERTEX_DESC_INDEX_FORMAT,             // "invalid index format"
  ERROR_VERTEX_DESC_ATTRIB_DESIGNATOR,        // "attribute designator is invalid for attrib %i"
  ERROR_VERTEX_DESC_ATTRIB_FORMAT,            // "format is invalid for attrib %i"
  ERROR_VERTEX_DESC_ATTRIB_BUFFER,            // "buffer index is invalid for attrib %i"
  ERROR_VERTEX_LAYOUT_INVALID_DESC,           // "invalid VertexLayoutDesc"
  ERROR_VERTEX_LAYOUT_BUFFER_RANGE,           // "buffer index for attrib %i is out of range ..."
  ERROR_VERTEX_LAYOUT_NO_SHADER,              // "no shader specified for input assembler verification"
  ERROR_VERTEX_LAYOUT_TOO_MANY_BUFFERS,       // "too many vertex buffers specified (%i), max count is %i"
  ERROR_VERTEX_LAYOUT_NO_BUFFERS,             // "no index or vertex buffers specified: nothing to create"
  ERROR_VERTEX_LAYOUT_NULL_BUFFER,            // "null vertex buffer (%i)"
  ERROR_VERTEX_LAYOUT_INVALID_BUFFER,         // "invalid vertex buffer (%i)"
  ERROR_VERTEX_LAYOUT_BUFFER_TYPE,            // "buffer %i must be of type BUFFER_VERTEX"
  ERROR_VERTEX_LAYOUT_INVALID_INDEX_BUFFER,   // "invalid index buffer"
  ERROR_VERTEX_LAYOUT_INDEX_BUFFER_TYPE,      // "index buffer is of incorrect type, must be BUFFER_INDEX"
  ERROR_VERTEX_LAYOUT_INDEX_FORMAT_NONE,      // "index format is set to INDEX_FORMAT_NONE, but an index buffer is present"
  ERROR_VERTEX_LAYOUT_INDEX_FORMAT_SET,       // "index buffer not present, but index format is not INDEX_FORMAT_NONE"
  ERROR_VERTEX_LAYOUT_NOT_CREATED,            // "vertex layout has not been successfully created"

  // Samplers.
  ERROR_SAMPLER_MINIFY_FILTER = 1100,  // "minifyFilter is invalid"
  ERROR_SAMPLER_MAGNIFY_FILTER,       // "magnifyFilter is invalid"
  ERROR_SAMPLER_MIP_FILTER,           // "mipFilter is invalid"
  ERROR_SAMPLER_WRAP,                 // "invalid wrap mode for dimension %i"
  ERROR_SAMPLER_ANISOTROPY,           // "invalid anisotropic filtering value of %i (must be between 1 and %i)"
  ERROR_SAMPLER_LOD_RANGE,            // "lodMin (%f) may not be greater than lodMax (%f)"
  ERROR_SAMPLER_INVALID_DESC,         // "invalid SamplerDesc"
  ERROR_SAMPLER_CREATE_FAILED,        // "cannot create sampler (0x%X)"

  // Textures.
  ERROR_TEXTURE_ZERO_AREA = 1120,      // "texture has zero area, dimensions must be nonzero"
  ERROR_TEXTURE_TOO_LARGE,            // "width or height too large, platform limit is %i"
  ERROR_TEXTURE_DEPTH_TOO_LARGE,      // "depth too large, platform limit is %i"
  ERROR_TEXTURE_NO_MIPS,              // "mipLevels must be at least 1"
  ERROR_TEXTURE_TOO_MANY_MIPS,        // "mipLevels is too high (maximum is %i)"
  ERROR_TEXTURE_CUBE_NOT_SQUARE,      // "cube map faces must be square"
  ERROR_TEXTURE_TYPE,                 // "type is invalid"
  ERROR_TEXTURE_FORMAT,               // "pixel format is invalid"
  ERROR_TEXTURE_FORMAT_UNSUPPORTED,   // "pixel format not supported for texture"
  ERROR_TEXTURE_SRGB_UNSUPPORTED,     // "pixel format does not support sRGB"
  ERROR_TEXTURE_TARGET_UNSUPPORTED,   // "pixel format cannot be used as a render target or for load/store access"
  ERROR_TEXTURE_SWIZZLE,              // "swizzle at [%i] is invalid"
  ERROR_TEXTURE_SWIZZLE_TARGET,       // "custom texture swizzles are not supported for render targets ..."
  ERROR_TEXTURE_COMPRESSED_SIZE,      // "compressed pixel formats must have width and height evenly divisible by 4"
  ERROR_TEXTURE_DEPTH_NOT_TARGET,     // "render-target-only pixel format chosen for non render target texture"
  ERROR_TEXTURE_MIPGEN_NOT_TARGET,    // "mip map generation requires a texture also be a render target"
  ERROR_TEXTURE_MIPGEN_FORMAT,        // "mip map generation is not compatible with this pixel format"
  ERROR_TEXTURE_DEPTH_VOLUME,         // "depth/stencil formats not supported for 3D textures"
  ERROR_TEXTURE_CPU_WRITE,            // "cpuWrite cannot be used in conjunction with render target or load/store textures"
  ERROR_TEXTURE_GLOBAL_UNSUPPORTED,   // "global resource binding is not supported on this device"
  ERROR_TEXTURE_DATA_MIP_MISSING,     // "mip map level %i not specified"
  ERROR_TEXTURE_DATA_NULL,            // "texture data for mip 0 is null; immutable textures must supply texel data ..."
  ERROR_TEXTURE_DATA_COUNT,           // "expected TextureData count of ..." (per type)
  ERROR_TEXTURE_INVALID_DESC,         // "invalid TextureDesc"
  ERROR_TEXTURE_INVALID_DATA,         // "invalid TextureData"
  ERROR_TEXTURE_ALLOCATION_FAILED,    // "texture allocation failed"
  ERROR_TEXTURE_MIP_CHAIN,            // "mipLevels of %i exceeds the %i levels of a %ix%ix%i texture"
  ERROR_TEXTURE_SAMPLER_NOT_VALID,    // "cannot create sampler, texture is not valid (call create() successfully first)"
  ERROR_TEXTURE_MAP_MODE,             // "only BUFFER_MAP_WRITE is supported for mapping texture memory"
  ERROR_TEXTURE_MAP_MIP,              // "invalid value (mipLevel)"
  ERROR_TEXTURE_MAP_SLICE,            // "invalid value (slice)"
  ERROR_TEXTURE_MAP_FAILED,           // "delegate failed to map texture"
  ERROR_TEXTURE_UNMAP_FAILED,         // "delegate failed to unmap texture"
  ERROR_TEXTURE_COPY_TYPE,            // "texture types do not match"
  ERROR_TEXTURE_COPY_FORMAT,          // "texture formats are not compatible"
  ERROR_TEXTURE_COPY_SIZE,            // "texture sizes do not match"
  ERROR_TEXTURE_COPY_MIPS,            // "texture mip counts do not match"
  ERROR_TEXTURE_COPY_FAILED,          // "texture copy failed"
  ERROR_TEXTURE_REGION_BOUNDS,        // "specified region (...) is outside of texture bounds"
  ERROR_TEXTURE_REGION_ALIGNMENT,     // "x and y offsets (%i x %i) for compressed texture formats must be multiples of 4"
  ERROR_TEXTURE_REGION_MIP,           // "mip value (%i) exceeds mipmap count for texture (%i)"
  ERROR_TEXTURE_REGION_SLICE,         // "slice value (%i) exceeds slice count for texture (%i)"
  ERROR_TEXTURE_REGION_PITCH,         // "row pitch (%i) must be 256-byte aligned"
  ERROR_TEXTURE_BUFFER_COPY_FAILED,   // "texture copy from buffer failed"
  ERROR_TEXTURE_MIPGEN_NOT_ALLOWED,   // "cannot generate mipmaps, this texture was not created with allowMipGeneration ..."
  ERROR_TEXTURE_MIPGEN_FAILED,        // "delegate failed to generate mipmaps (type/format not supported?)"
  ERROR_MIPGEN_NOT_2D,                // "mipmap generation only functions with 2D textures in Vulkan"
  ERROR_MIPGEN_INIT_FAILED,           // "cannot build the mipmap generator: ..."

  // Outputs and read-back.
  ERROR_OUTPUT_INVALID_TEXTURE = 1200,     // "invalid texture"
  ERROR_OUTPUT_NOT_RENDER_TARGET,         // "texture must be created as a render target"
  ERROR_OUTPUT_MIP_LEVEL,                 // "mipLevel of %i exceeds texture's mipmap count of %i"
  ERROR_OUTPUT_CUBE_SLICE,                // "cube map slice index of %i is invalid, must be from 0 to 5"
  ERROR_OUTPUT_SLICE,                     // "3D/array slice of %i is invalid, texture depth is %i"
  ERROR_OUTPUT_INVALID_RENDER_BUFFER,     // "invalid render buffer"
  ERROR_OUTPUT_COMPRESSED,                // "compressed formats cannot be attached to outputs"
  ERROR_OUTPUT_NOT_LOAD_STORE_TEXTURE,    // "texture was not created for load/store shader output"
  ERROR_OUTPUT_INVALID_BUFFER,            // "invalid buffer"
  ERROR_OUTPUT_NOT_LOAD_STORE_BUFFER,     // "buffer was not created with BUFFER_LOAD_STORE or BUFFER_LOAD_STORE_RAW"
  ERROR_OUTPUT_INVALID_RENDER_ATTACHMENT, // "invalid render attachment"
  ERROR_OUTPUT_INVALID_LOAD_STORE,        // "invalid load/store attachment"
  ERROR_OUTPUT_LOAD_STORE_LIMIT,          // "load/store attachment count exceeds device limit of %i"
  ERROR_OUTPUT_COMBINED_LIMIT,            // "render and load/store attachment count exceeds combined limit of %i"
  ERROR_OUTPUT_EMPTY,                     // "empty attachments; output must have at least one attachment to be valid"
  ERROR_OUTPUT_DIMENSIONS,                // "attachment dimensions do not match, ..."
  ERROR_OUTPUT_SAMPLE_COUNTS,             // "attachment multisample counts do not match, ..."
  ERROR_OUTPUT_COLOR_LIMIT,               // "too many color attachments, %i found, %i supported on this device"
  ERROR_OUTPUT_COLOR_GAP,                 // "RENDER_OUTPUT_COLOR%i is empty but RENDER_OUTPUT_COLOR%i is in use. ..."
  ERROR_OUTPUT_INVALID_DESC,              // "invalid descriptor"
  ERROR_OUTPUT_DELEGATE_FAILED,           // "Output delegate creation failed"
  ERROR_OUTPUT_ATTACH_TEXTURE,            // "delegate failed to attach texture at slot %i"
  ERROR_OUTPUT_ATTACH_RENDER_BUFFER,      // "delegate failed to attach render buffer at slot %i"
  ERROR_OUTPUT_ATTACH_LOAD_STORE_IMAGE,   // "delegate failed to attach load/store image at slot %i"
  ERROR_OUTPUT_ATTACH_LOAD_STORE_BUFFER,  // "delegate failed to attach load/store buffer at slot %i"
  ERROR_OUTPUT_READBACK_MAP,              // "cannot map staging buffer for readback (0x%X)"
  ERROR_OUTPUT_READBACK_FAILED,           // "cannot read back the attachment (0x%X)", "... exceeds the attached level"
  ERROR_OUTPUT_COPY_FAILED,               // "output copy to texture failed"
  ERROR_RENDER_NO_OUTPUT,                 // "no output currently active"
  ERROR_RENDER_RECT_BOUNDS,               // "specified rectangle exceeds output bounds"
  ERROR_RENDER_SLOT_EMPTY,                // "specified slot is empty in the current output"
  ERROR_RENDER_DEPTH_PARTIAL,             // "depth/stencil buffers cannot be partially copied -specify a rectangle ..."
  ERROR_RENDER_COPY_TEXTURE_TYPE,         // "invalid texture type - destination texture must be 2D"
  ERROR_RENDER_COPY_NOT_TARGET,           // "invalid texture - destination textures must be created as renderTargets"
  ERROR_RENDER_COPY_DESTINATION_BOUNDS,   // "specified destination rectangle exceeds texture bounds"
  ERROR_RENDER_COPY_FORMAT,               // "texture format and output format do not match"

  // Render buffers.
  ERROR_RENDERBUFFER_ZERO_SIZE = 1260,     // "zero-sized dimensions"
  ERROR_RENDERBUFFER_TOO_LARGE,           // "dimensions %ix%i exceed %i"
  ERROR_RENDERBUFFER_SAMPLE_COUNT,        // "sample count of %i is invalid, must be > 1 and < %i"
  ERROR_RENDERBUFFER_SAMPLE_UNSUPPORTED,  // "sample count of %i is not supported by this device for %s"
  ERROR_RENDERBUFFER_FORMAT,              // "invalid pixel format"
  ERROR_RENDERBUFFER_FORMAT_UNSUPPORTED,  // "invalid pixel format for render buffer"
  ERROR_RENDERBUFFER_INVALID_DESC,        // "invalid RenderBufferDesc"
  ERROR_RENDERBUFFER_ALLOCATION_FAILED,   // "texture allocation failed"
  ERROR_RENDERBUFFER_NOT_CREATED,         // "render buffer has not been successfully created"
  ERROR_RENDERBUFFER_COPY_NOT_CREATED,    // "render buffer cannot copy, source or destination is not created"
  ERROR_RENDERBUFFER_COPY_SIZE,           // "render buffer cannot copy - sizes do not match"
  ERROR_RENDERBUFFER_COPY_FORMAT,         // "render buffer cannot copy - formats do not match"

  // Matrix stacks.
  ERROR_MAT = 1500,           // Mat::error's message
  ERROR_MAT_STACK_OVERFLOW,   // "matrix stack overflow"
  ERROR_MAT_STACK_UNDERFLOW,  // "matrix stack underflow"

  // Render states.
  ERROR_RASTER_STATE_VALUE = 1520,  // "invalid value (polyWinding)", "(fillMode)", "(depthOffset)", "(depthSlopeOffset)"
  ERROR_RASTER_STATE_INVALID_DESC,  // "invalid descriptor"
  ERROR_RASTER_STATE_NOT_CREATED,   // "raster state has not been successfully created"
  ERROR_DEPTH_STENCIL_STATE_VALUE,  // "invalid value (depthTestFunc)" (every comparison and stencil operation)
  ERROR_DEPTH_STENCIL_STATE_INVALID_DESC,  // "invalid descriptor"
  ERROR_DEPTH_STENCIL_STATE_NOT_CREATED,   // "depth/stencil state has not been successfully created"
  ERROR_BLEND_STATE_VALUE,          // "invalid value (srcColor)", "(srcAlpha)", "(dstColor)", "(dstAlpha)", ...
  ERROR_BLEND_STATE_INVALID_DESC,   // "invalid descriptor"
  ERROR_BLEND_STATE_NOT_CREATED,    // "blend state has not been successfully created"
  ERROR_RENDER_STATE_STACK,         // "blend state stack overflow", "... underflow" (and raster, depth/stencil)

  // Draws, dispatches and descriptor staging.
  ERROR_RENDER_NO_SHADER = 1540,  // "no shader currently active"
  ERROR_DRAW_WRONG_SHADER,        // "cannot draw with a compute shader", "cannot dispatch with a shader that ..."
  ERROR_DESCRIPTOR_POOL_FAILED,   // "staging descriptor pool creation failed (0x%X)", "descriptor set allocation ..."
  ERROR_DRAW_NO_INDEX_BUFFER,     // "indexed draw without an index buffer in the vertex layout"
  ERROR_DRAW_INDIRECT_BUFFER,     // "invalid indirect argument buffer"
  ERROR_DRAW_INDIRECT_RANGE,      // "indirect argument buffer must be of type BUFFER_INDIRECT", "indirect argument offset ..."
  ERROR_DISPATCH_GROUP_COUNT,     // "dispatch of %u x %u x %u groups exceeds the device limit of %u x %u x %u"
  ERROR_DRAW_INDEX_RANGE,         // "indexed draw of %u indices from index %u exceeds the %llu indices of the index buffer"

  // Device creation by the application's platform layer (reported through this channel).
  ERROR_SETUP_INSTANCE = 900,  // "cannot create the Vulkan instance (%d)"
  ERROR_SETUP_NO_ADAPTER,      // "no Vulkan 1.3 device with a graphics and compute queue found"
  ERROR_SETUP_SURFACE,         // "cannot create the window surface"
  ERROR_SETUP_DEVICE,          // "cannot create the Vulkan device (%d)"
  ERROR_SETUP_SWAPCHAIN,       // "cannot create the swap chain: %s (%d)", "cannot acquire a swap-chain image (%d)"
};

// The record passed to Callback::error.
struct ErrorReport {
  const char* message = nullptr;   // zero-terminated, UTF-8
  const char* file = nullptr;      // reporting source from the cpr/ root without extension ("cpr/src/query")
  const char* function = nullptr;  // qualified name ("cpr::Query::begin")
  int32_t line = 0;                // source line of the report
  uint8_t plain = 0;               // set for diagnostic lines to be shown as they stand
  ErrorId id = ERROR_NONE;         // which rule failed
};

// Vulkan images and buffers are named in resource notifications by their handle value.
using ResourceHandle = uint64_t;

// The application's interface. Every operation does nothing by default.
class Callback {
 public:
  // When this is the current callback, the built-in default becomes current again.
  virtual ~Callback();
  virtual void error(const ErrorReport& p_report);
  // A draw or dispatch found a declared shader slot with nothing bound (reported first).
  virtual void onUnboundResource();
  // Closing or submitting the command list failed for lack of memory.
  virtual void onOutOfMemory();
  // The device was lost, or closing a command list failed for another reason.
  virtual void onFatalError();
  // The back end allocated a device-local resource (image or buffer) of p_size bytes.
  virtual void onResourceCreated(ResourceHandle p_resource, uint64_t p_size);
  // The back end is about to destroy a device-local resource.
  virtual void onResourceReleased(ResourceHandle p_resource);
};

// Installs p_callback as the current callback; null restores the built-in default.
// The library does not own the callback object.
void setCallback(Callback* p_callback);
Callback& currentCallback();

void reportError(ErrorId p_id, const char* p_message, const char* p_file, const char* p_function, int32_t p_line,
                 bool p_plain = false);
// Formats into a 65,536-byte buffer (longer texts are cut) and reports that text.
void reportErrorf(ErrorId p_id, const char* p_file, const char* p_function, int32_t p_line, bool p_plain,
                  const char* p_format, ...) __attribute__((format(printf, 6, 7)));

}  // namespace cpr

// Shorthands for sources that define `static constexpr const char* kSource` (their path from
// the cpr/ root without extension).
#define CPR_ERROR(p_id, p_function, p_message) ::cpr::reportError(p_id, p_message, kSource, p_function, __LINE__)
#define CPR_ERRORF(p_id, p_function, ...) ::cpr::reportErrorf(p_id, kSource, p_function, __LINE__, false, __VA_ARGS__)
