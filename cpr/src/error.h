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

  // Global binding sets and acceleration structures.
  ERROR_GLOBAL_BINDING_INVALID_DESC = 700,  // GlobalBindingSetDesc::valid's messages, "invalid GlobalBindingSetDesc"
  ERROR_GLOBAL_BINDING_ALREADY_BOUND,       // "global binding set is already bound"
  ERROR_ACCELERATION_INVALID_DESC,          // AccelerationStructureDesc::valid's messages, "invalid acceleration ..."
  ERROR_ACCELERATION_INVALID,               // "invalid acceleration structure"
  ERROR_ACCELERATION_ALREADY_COMPACTED,     // "acceleration structure has already been compacted"
  ERROR_ACCELERATION_COPY_FAILED,           // "acceleration structure copy failed"

  // Device creation by the application's platform layer (reported through this channel).
  ERROR_SETUP_INSTANCE = 900,  // "cannot create the Vulkan instance (%d)"
  ERROR_SETUP_NO_ADAPTER,      // "no Vulkan 1.3 device with a graphics and compute queue found"
  ERROR_SETUP_SURFACE,         // "cannot create the window surface"
  ERROR_SETUP_DEVICE,          // "cannot create the Vulkan device (%d)"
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
