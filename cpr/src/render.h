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

#include "devicedesc.h"
#include "platforminfo.h"

namespace cpr {

class BlendState;
class DepthStencilState;
class Output;
class Query;
class RasterState;
class Texture;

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

  // The query stack: push stores and begins, pop ends (when not null) and removes.
  static void pushQuery(Query* p_query);
  static void popQuery();
  static Query* getQuery();

  // Removes p_object from every place of the render state that refers to it; true when found.
  // Called by every object's destroy.
  static bool unbind(const void* p_object);
};

}  // namespace cpr
