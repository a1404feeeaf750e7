// cpr::Render: the library's static front door over one global render state record.
//
// The application sets the current output, shader, vertex layout, render states, rectangles
// and shader parameters one call at a time; each setter records the value and forwards it at
// once to the back end, which turns the accumulated state into a pipeline and descriptor
// bindings when a draw or dispatch is issued. The record also tells what is bound at any
// moment (save-and-restore scopes use it) and is cleaned by Render::unbind whenever an object
// is destroyed.
//
// Conventions: viewport and scissor rectangles have their origin at the bottom left of the
// output; read-back rectangles at the top left of the attachment.
//
// Render states sit on three stacks (blend, raster, depth/stencil) of 16 entries each, the
// base included; the entry on top is in force. A null state stands for the default state of
// its kind. A push onto a full stack or a pop of the base is reported and ignored.
#pragma once

#include <cstdint>

#include "cpr/devicedesc.h"
#include "cpr/platforminfo.h"

namespace cpr {

class AccelerationStructure;
class BlendState;
class Buffer;
class DepthStencilState;
class Output;
class Query;
class RasterState;
class Sampler;
class Shader;
class Texture;
class VertexLayout;

// A rectangle {x, y, width, height} in pixels.
struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool operator==(const Rect& p_other) const = default;
};

// Primitive types for Render::setPrimitive. 0-3 are the triangle class, 4-7 the line class,
// 8 the point class, 9 the patch class; a change of class changes the pipeline.
enum PrimitiveType : uint8_t {
  PRIMITIVE_TRIANGLES = 0,
  PRIMITIVE_TRIANGLES_ADJACENCY = 1,
  PRIMITIVE_TRIANGLE_STRIP = 2,
  PRIMITIVE_TRIANGLE_STRIP_ADJACENCY = 3,
  PRIMITIVE_LINES = 4,
  PRIMITIVE_LINES_ADJACENCY = 5,
  PRIMITIVE_LINE_STRIP = 6,
  PRIMITIVE_LINE_STRIP_ADJACENCY = 7,
  PRIMITIVE_POINTS = 8,
  PRIMITIVE_PATCHES = 9,  // with 1 to 32 control points
};

// What a by-name parameter setter of Render was asked to set, for tools that watch a binding
// (Render::setParameterObserver). Values point at the caller's data for the call only.
struct ParameterSetting {
  enum Kind : uint8_t {
    FLOAT,
    INT,
    FLOAT_ARRAY,
    INT_ARRAY,
    VEC2_ARRAY,
    INT2_ARRAY,
    VEC3_ARRAY,
    INT3_ARRAY,
    VEC4_ARRAY,
    INT4_ARRAY,
    MATRIX,             // 16 floats, column by column
    MATRIX_ARRAY,
    MATRIX_TRANSPOSED_ARRAY,  // 16 floats, row by row
    TEXTURE,
    SAMPLER,
    BUFFER,
  };
  const char* name = nullptr;
  Kind kind = FLOAT;
  const float* floats = nullptr;   // float kinds
  const int32_t* ints = nullptr;   // integer kinds
  uint32_t count = 1;              // array elements (1 for single values)
  const void* object = nullptr;    // the Texture, Sampler or Buffer (may be null)
  bool known = false;              // the current shader has the parameter
};

class ParameterObserver {
 public:
  virtual ~ParameterObserver() = default;
  virtual void parameterSet(const ParameterSetting& p_setting) = 0;
};

class Render {
 public:
  static constexpr int32_t kQueryStackSize = 32;
  static constexpr int32_t kStateStackSize = 16;

  // Takes over the device of p_desc and describes it in the platform record. True at once
  // when already initialised; an invalid or unusable device reports "invalid render
  // descriptor, check platform parameters" and leaves the library uninitialised.
  static bool init(const RenderDesc& p_desc);
  // Submits what was recorded, waits for the device and releases everything cpr made on it,
  // so that the application can destroy the device. Objects still alive keep empty parts.
  static bool shutdown();
  static bool isInitialized();
  static PlatformInfo& getPlatformInfo();

  // Submits the current command list without waiting; returns the fence value it signals.
  static uint64_t flush();
  // Submits and waits until the GPU has reached p_fenceValue; 0 means everything submitted so
  // far including this submission. Returns the value the submission signals.
  static uint64_t finish(uint64_t p_fenceValue = 0);
  // Blocks until the frame fence has reached p_fenceValue (0 returns at once).
  static void waitForFenceValue(uint64_t p_fenceValue);
  // The value the next submission will signal, and the value the GPU has completed.
  static uint64_t nextFenceValue();
  static uint64_t completedFenceValue();
  // A Vulkan result the application got from its own calls on the device it gave cpr
  // (acquiring or presenting swap-chain images): VK_ERROR_DEVICE_LOST is reported and marks
  // the device lost, as cpr's own calls do. False when the device was lost.
  static bool checkDeviceResult(int32_t p_vkResult);

  // The display: the output of the window being drawn. It becomes the current output too
  // when the current output was the display (or both were null).
  static void setDisplay(Output* p_display);
  static Output* getDisplay();
  // The output draws go to and its layer (-1: all slices of the attachments); null selects the
  // display. The output rectangle becomes the output's size and the viewport follows it; the
  // scissor is left as it was. Nothing happens when output and layer are current already.
  static void setOutput(Output* p_output, int64_t p_layer = -1);
  static Output* getOutput();
  static int64_t getOutputLayer();

  // Read-back slots: 0-7 colour attachments, 8 depth/stencil. Rectangles are given from the
  // top left of the attachment.
  static constexpr uint32_t kDepthStencilSlot = 8;
  // Copies the rectangle of a slot of the current output into p_destination, rows bottom-up
  // and tightly packed (width x bytes per texel); waits for the GPU. Depth is copied whole.
  static bool copyOutputToMemory(void* p_destination, const Rect& p_rect, uint32_t p_slot);
  // Copies the source rectangle of a slot of the current output into level 0 of a 2D
  // render-target texture of the same format at (p_x, p_y). A null texture does nothing.
  static bool copyOutputToTexture(Texture* p_destination, const Rect& p_source, int32_t p_x, int32_t p_y,
                                  uint32_t p_slot);

  // Viewport and scissor, bottom-left origin, stored and applied at once. The output
  // rectangle is {0, 0, output width, output height}.
  static void setViewport(const Rect& p_rect);
  static void setScissor(const Rect& p_rect);
  static const Rect& getViewport();
  static const Rect& getScissor();
  static const Rect& getOutputRect();

  // Render states. set replaces the top entry, push stores a new top, pop returns to the one
  // below; each applies the state now on top. Null stands for the default state.
  static void setBlendState(const BlendState* p_state);
  static void pushBlendState(const BlendState* p_state);
  static void popBlendState();
  static const BlendState* getBlendState();
  // The constant of the constant blend factors, applied with the top state.
  static void setBlendColor(float p_red, float p_green, float p_blue, float p_alpha);
  static const float* getBlendColor();
  static void setRasterState(const RasterState* p_state);
  static void pushRasterState(const RasterState* p_state);
  static void popRasterState();
  static const RasterState* getRasterState();
  static void setDepthStencilState(const DepthStencilState* p_state);
  static void pushDepthStencilState(const DepthStencilState* p_state);
  static void popDepthStencilState();
  static const DepthStencilState* getDepthStencilState();
  static void setStencilRef(uint8_t p_reference);
  static uint8_t getStencilRef();

  // The primitive type of the next draws and, for PRIMITIVE_PATCHES, the control points.
  static void setPrimitive(uint32_t p_primitive, uint32_t p_controlPoints = 0);
  static uint32_t getPrimitive();

  // The vertex layout of the next draws (null: no vertex input). Ignored when unchanged.
  static void setVertexLayout(const VertexLayout* p_layout);
  static const VertexLayout* getVertexLayout();
  // The shader of the next draws or dispatches. A shader that is not valid counts as null.
  // Making a shader current empties every stage's resource and sampler slots.
  static void setShader(Shader* p_shader);
  static Shader* getShader();
  // Top-level acceleration structures of the six stage slots (ignored when unchanged).
  static constexpr uint32_t kAccelerationSlots = 6;
  static void setAccelerationStructure(uint32_t p_slot, const AccelerationStructure* p_structure);
  static const AccelerationStructure* getAccelerationStructure(uint32_t p_slot);

  // Shader parameters of the current shader, by name or by the index findParameter gave (the
  // "At" forms). Unknown names, indices with the top bit set and calls without a current
  // shader do nothing. Constants are written into the shader's constant storage with 16 bytes
  // per register (element i of an array starts at byte 16 i) and never beyond the parameter.
  static constexpr uint16_t kParameterNotFound = 0xFFFF;
  static void setFloat(const char* p_name, float p_value);
  static void setFloatAt(uint16_t p_index, float p_value);
  static void setInt(const char* p_name, int32_t p_value);
  static void setIntAt(uint16_t p_index, int32_t p_value);
  static void setFloatArray(const char* p_name, const float* p_values, uint32_t p_count);
  static void setFloatArrayAt(uint16_t p_index, const float* p_values, uint32_t p_count);
  static void setIntArray(const char* p_name, const int32_t* p_values, uint32_t p_count);
  static void setIntArrayAt(uint16_t p_index, const int32_t* p_values, uint32_t p_count);
  static void setVec2Array(const char* p_name, const float* p_values, uint32_t p_count);
  static void setVec2ArrayAt(uint16_t p_index, const float* p_values, uint32_t p_count);
  static void setInt2Array(const char* p_name, const int32_t* p_values, uint32_t p_count);
  static void setInt2ArrayAt(uint16_t p_index, const int32_t* p_values, uint32_t p_count);
  static void setVec3Array(const char* p_name, const float* p_values, uint32_t p_count);
  static void setVec3ArrayAt(uint16_t p_index, const float* p_values, uint32_t p_count);
  static void setInt3Array(const char* p_name, const int32_t* p_values, uint32_t p_count);
  static void setInt3ArrayAt(uint16_t p_index, const int32_t* p_values, uint32_t p_count);
  static void setVec4Array(const char* p_name, const float* p_values, uint32_t p_count);
  static void setVec4ArrayAt(uint16_t p_index, const float* p_values, uint32_t p_count);
  static void setInt4Array(const char* p_name, const int32_t* p_values, uint32_t p_count);
  static void setInt4ArrayAt(uint16_t p_index, const int32_t* p_values, uint32_t p_count);
  // Matrices are 16 floats column by column (cpr::Mat's storage order).
  static void setMatrix(const char* p_name, const float* p_matrix);
  static void setMatrixAt(uint16_t p_index, const float* p_matrix);
  static void setMatrixArray(const char* p_name, const float* p_matrices, uint32_t p_count);
  static void setMatrixArrayAt(uint16_t p_index, const float* p_matrices, uint32_t p_count);
  static void setMatrixTransposedArray(const char* p_name, const float* p_matrices, uint32_t p_count);
  static void setMatrixTransposedArrayAt(uint16_t p_index, const float* p_matrices, uint32_t p_count);
  // Resources: bound in every stage that declares the parameter, or unbound for null (or an
  // object that holds nothing). A texture also binds its own sampler where the shader pairs
  // one with it ("name__samp").
  static void setTexture(const char* p_name, const Texture* p_texture);
  static void setTextureAt(uint16_t p_index, const Texture* p_texture);
  static void setSampler(const char* p_name, const Sampler* p_sampler);
  static void setSamplerAt(uint16_t p_index, const Sampler* p_sampler);
  static void setBuffer(const char* p_name, const Buffer* p_buffer);
  static void setBufferAt(uint16_t p_index, const Buffer* p_buffer);
  // A watcher told of every call of the by-name setters above, before the value is applied,
  // whether or not the current shader has the parameter (null: none). Main thread only.
  static void setParameterObserver(ParameterObserver* p_observer);

  // Draws with the current state. Indexed draws read the current vertex layout's index buffer;
  // base vertex and first instance are 0. Indirect draws read one command of Vulkan's (and
  // Direct3D 12's) draw-argument layout from the buffer at the byte offset. Without a current
  // shader (or an index buffer for indexed draws) the draw is reported and skipped.
  static void draw(uint32_t p_vertexCount);
  static void drawFrom(uint32_t p_vertexCount, uint32_t p_firstVertex);
  static void drawInstanced(uint32_t p_vertexCount, uint32_t p_firstVertex, uint32_t p_instanceCount);
  static void drawIndexed(uint32_t p_indexCount);
  static void drawIndexedFrom(uint32_t p_indexCount, uint32_t p_firstIndex);
  static void drawIndexedInstanced(uint32_t p_indexCount, uint32_t p_firstIndex, uint32_t p_instanceCount);
  static void drawIndirect(const Buffer* p_buffer, uint64_t p_offset);
  static void drawIndexedIndirect(const Buffer* p_buffer, uint64_t p_offset);
  // Compute work with the current (compute) shader.
  static void dispatch(uint32_t p_x, uint32_t p_y, uint32_t p_z);
  static void dispatchIndirect(const Buffer* p_buffer, uint64_t p_offset);

  // Clear mask bits: colour attachments 0-7, depth, stencil, load/store attachments 0-7.
  enum ClearBits : uint32_t {
    CLEAR_COLOR0 = 0x1,
    CLEAR_COLOR_ALL = 0xFF,
    CLEAR_DEPTH = 0x100,
    CLEAR_STENCIL = 0x200,
    CLEAR_LOAD_STORE0 = 0x1000,
    CLEAR_LOAD_STORE_ALL = 0xFF000,
  };
  // Clears the attachments of the current output that the mask selects: colour slots that
  // exist to the colour, depth and stencil (when the output has them) to the values, occupied
  // load/store slots to zero.
  static void clear(uint32_t p_mask, float p_red, float p_green, float p_blue, float p_alpha, float p_depth,
                    uint8_t p_stencil);
  // With a display set: hands its colour buffer to the window's swap chain through p_display
  // (submitting the frame's work) and moves to the next frame. Without a display nothing
  // happens.
  static void present(DisplayDesc& p_display);
  // p_display's window has just acquired the image it presents next: the next submission (a
  // flush, a finish or the present's own) waits for the acquire before its commands run, since
  // the work recorded from now on may draw into that image. The acquire semaphore moves out of
  // p_display, so the present's submission does not wait for it a second time.
  static void waitForAcquiredImage(DisplayDesc& p_display);

  // Markers for debugging tools; they do nothing.
  static void beginDebugEvent(const char*) {}
  static void endDebugEvent() {}

  // The query stack: push stores and begins, pop ends (when not null) and removes.
  static void pushQuery(Query* p_query);
  static void popQuery();
  static Query* getQuery();

  // Removes p_object from every place of the render state that refers to it; true when found.
  // Called by every object's destroy.
  static bool unbind(const void* p_object);
};

// Saves the render state on entry to a piece of drawing and restores it at the end: always the
// output (restored with layer -1); for a full scope also the current matrix stack, the shader,
// the vertex layout, the viewport and the scissor, restored in that order through their
// setters. Render states, parameters and the stacks' contents are not part of it. An object
// destroyed while a scope holds it is forgotten by the scope (restored as null).
class RenderStateScope {
 public:
  explicit RenderStateScope(bool p_full = true);
  ~RenderStateScope();
  RenderStateScope(const RenderStateScope&) = delete;
  RenderStateScope& operator=(const RenderStateScope&) = delete;

  // Forgets p_object in every open scope (Render::unbind calls it).
  static void forget(const void* p_object);

 private:
  Output* m_output = nullptr;
  uint32_t m_matrixMode = 0;
  Shader* m_shader = nullptr;
  const VertexLayout* m_vertexLayout = nullptr;
  Rect m_viewport;
  Rect m_scissor;
  bool m_full = false;
  RenderStateScope* m_outer = nullptr;  // the scope open before this one
};

}  // namespace cpr
