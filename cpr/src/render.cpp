/*
 * Keeps the current render state in one global record, g_state, and passes changes on to the
 * Vulkan back end. The state setters store a value and forward it while the back end is running;
 * draws and dispatches check the record, let the back end prepare, and then issue the command.
 * Shader parameter setters write constants into the current shader's storage or bind resources
 * stage by stage. init has to come before drawing, and an object about to be destroyed has to go
 * through unbind, since the record holds plain pointers. Nothing here takes a lock, so calls from
 * several threads must not overlap.
 */
#include "cpr/render.h"

#include <cstring>

#include "cpr/accelerationstructure.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/error.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/query.h"
#include "cpr/rasterstate.h"
#include "cpr/renderbuffer.h"
#include "cpr/sampler.h"
#include "cpr/shader.h"
#include "cpr/texture.h"
#include "cpr/vertexlayout.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkdraw.h"
#include "vulkan/vkrenderstate.h"
#include "vulkan/vkshader.h"
#include "vulkan/vkvertexlayout.h"
#include "vulkan/vkbuffer.h"
#include "vulkan/vkoutput.h"
#include "vulkan/vksampler.h"
#include "vulkan/vktexture.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/render";

namespace {

// One stack of render states: the entry at count - 1 is in force; the base is never popped.
template <typename State>
struct StateStack {
  // Stands in for a null state. Its own address is stored in entries, so a stack in use must not
  // be copied or moved.
  State defaultState;
  const State* entries[Render::kStateStackSize] = {};
  int32_t count = 0;

  // An empty stack, as before init or after shutdown, still gives a non-null pointer, so the
  // getters need no test.
  const State* top() const { return count > 0 ? entries[count - 1] : &defaultState; }
  void reset() {
    for (const State*& entry : entries) entry = nullptr;
    // This base is the entry popState refuses to remove, so count stays at 1 or more until
    // shutdown sets it to 0.
    entries[0] = &defaultState;
    count = 1;
  }
};

// The pointers are borrowed and are not deleted here. The getters answer from this record and not
// from the back end, so a stored value and its applied value have to change together.
struct RenderState {
  const VertexLayout* vertexLayout = nullptr;
  const AccelerationStructure* accelerationStructures[Render::kAccelerationSlots] = {};
  Shader* shader = nullptr;
  Output* output = nullptr;
  int64_t outputLayer = -1;
  Output* display = nullptr;
  Rect outputRect{0, 0, 1, 1};
  Rect viewport{0, 0, 1, 1};
  Rect scissor{0, 0, 1, 1};
  // An entry may be null below queryCount, either because null was pushed or because unbind took
  // the query out.
  Query* queries[Render::kQueryStackSize] = {};
  int32_t queryCount = 0;
  StateStack<BlendState> blend;
  StateStack<RasterState> raster;
  StateStack<DepthStencilState> depthStencil;
  float blendColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t stencilRef = 0;
  uint32_t primitive = PRIMITIVE_TRIANGLES;
  PlatformInfo platform;
  // Gate for the calls into the back end. While it is false, changes to the output, the
  // rectangles, the blend colour and the stencil reference are stored but not forwarded.
  bool initialized = false;
};

RenderState g_state;

// What the back end is told when a state reaches the top of its stack. Nothing reaches the
// back end before init or after shutdown.
void apply(const BlendState* p_state) {
  if (g_state.initialized) vk::applyBlendState(p_state->getDesc());
}
void apply(const RasterState* p_state) {
  if (g_state.initialized) vk::applyRasterState(p_state->getDesc());
}
void apply(const DepthStencilState* p_state) {
  if (g_state.initialized) vk::applyDepthStencilState(p_state->getDesc());
}

template <typename State>
void setState(StateStack<State>& r_stack, const State* p_state) {
  // Null selects the default state, so entries below count are non-null.
  const State* state = p_state ? p_state : &r_stack.defaultState;
  // Replaces the top without changing the depth, so a later pop still returns to the entry beneath
  // it.
  r_stack.entries[r_stack.count - 1] = state;
  apply(state);
}

template <typename State>
void pushState(StateStack<State>& r_stack, const State* p_state, const char* p_function, const char* p_message) {
  // The base takes one entry, which leaves room for kStateStackSize - 1 pushes. A refused push
  // changes nothing, so its caller must not pop for it.
  if (r_stack.count >= Render::kStateStackSize) {
    CPR_ERROR(ERROR_RENDER_STATE_STACK, p_function, p_message);
    return;
  }
  const State* state = p_state ? p_state : &r_stack.defaultState;
  r_stack.entries[r_stack.count++] = state;
  apply(state);
}

template <typename State>
void popState(StateStack<State>& r_stack, const char* p_function, const char* p_message) {
  // At count 1 just the base is left. With one pushed state, count goes from 2 to 1 and the base
  // is applied again.
  if (r_stack.count <= 1) {
    CPR_ERROR(ERROR_RENDER_STATE_STACK, p_function, p_message);
    return;
  }
  r_stack.entries[--r_stack.count] = nullptr;
  apply(r_stack.top());
}

// Replaces the first entry that is p_object by the default state (applied when on top).
template <typename State>
bool unbindState(StateStack<State>& r_stack, const void* p_object) {
  // The default state is the replacement itself, so swapping it for itself would report a removal
  // that changed nothing.
  if (p_object == &r_stack.defaultState) return false;
  for (int32_t i = 0; i < r_stack.count; ++i) {
    if (r_stack.entries[i] != p_object) continue;
    r_stack.entries[i] = &r_stack.defaultState;
    // A state further down is not in force, so the back end need not hear of it; the default is
    // applied when the pops reach it.
    if (i == r_stack.count - 1) apply(&r_stack.defaultState);
    return true;
  }
  return false;
}

// The back end's viewport and scissor follow the stored rectangles and the output height.
void applyViewport() {
  // The address of x stands for the whole rectangle, so Rect has to keep x, y, width and height
  // next to each other in that order.
  if (g_state.initialized)
    vk::setViewportRect(&g_state.viewport.x, static_cast<uint32_t>(g_state.outputRect.height));
}
void applyScissor() {
  if (g_state.initialized)
    vk::setScissorRect(&g_state.scissor.x, static_cast<uint32_t>(g_state.outputRect.height));
}

// Makes p_output (null: none) the current output with its layer; the output rectangle
// follows a non-null output.
void makeOutputCurrent(Output* p_output, int64_t p_layer) {
  g_state.output = p_output;
  g_state.outputLayer = p_layer;
  // For a null output the previous rectangle stays; a caller that wants another one sets it
  // itself, as setDisplay does.
  if (p_output) g_state.outputRect = Rect{0, 0, int32_t(p_output->getWidth()), int32_t(p_output->getHeight())};
  if (!g_state.initialized) return;
  if (p_output)
    p_output->gpu().bind(p_layer);
  else
    VulkanOutput::unbindAll();
}

// The sums are taken in 64 bits so that a large x plus a width cannot wrap to a negative number
// and pass. An empty rectangle on the far edge counts as inside: with bounds 0, 0, 800, 600, the
// rectangle 800, 600, 0, 0 passes, while 700, 0, 101, 10 fails because 801 exceeds 800.
bool rectInside(const Rect& p_rect, const Rect& p_bounds) {
  return p_rect.x >= p_bounds.x && p_rect.y >= p_bounds.y && p_rect.width >= 0 && p_rect.height >= 0 &&
         int64_t(p_rect.x) + p_rect.width <= int64_t(p_bounds.x) + p_bounds.width &&
         int64_t(p_rect.y) + p_rect.height <= int64_t(p_bounds.y) + p_bounds.height;
}

// The texture or render buffer in a render slot of an output, and its pixel format.
bool slotFormat(const Output& p_output, uint32_t p_slot, uint32_t& r_format) {
  // r_format is written just when the result is true. If an attachment has both a texture and a
  // render buffer, the texture decides.
  if (p_slot >= kRenderOutputSlots) return false;
  const RenderOutputAttachment& attachment = p_output.getDesc().render[p_slot];
  if (attachment.texture) {
    r_format = attachment.texture->getDesc().format;
    return true;
  }
  if (attachment.renderBuffer) {
    r_format = attachment.renderBuffer->getDesc().pixelFormat;
    return true;
  }
  return false;
}

// For calls that report being used too early. The state setters test the flag silently instead.
bool requireInit(const char* p_function) {
  if (g_state.initialized) return true;
  CPR_ERROR(ERROR_RENDER_NOT_INITIALIZED, p_function, "render has not been initialized");
  return false;
}

}  // namespace

bool Render::init(const RenderDesc& p_desc) {
  const char* kFunction = "cpr::Render::init";
  // A second init succeeds without looking at the new descriptor; shutdown has to come first for
  // it to take effect.
  if (g_state.initialized) return true;
  // The descriptor is tested first, so vk::init is not called with the device of a descriptor that
  // failed.
  if (!p_desc.valid(true) || !vk::init(p_desc.device)) {
    CPR_ERROR(ERROR_RENDER_INVALID_DESC, kFunction, "invalid render descriptor, check platform parameters");
    return false;
  }
  g_state.platform = PlatformInfo();
  vk::fillPlatformInfo(g_state.platform);
  g_state.queryCount = 0;
  // Has to be set before the state below is applied: apply, setBlendColor and the other setters
  // skip the back end while it is false.
  g_state.initialized = true;

  // The state record: nothing bound; default states as the stacks' bases, applied with the
  // blend colour and the stencil reference; rectangles of one pixel until an output is set.
  g_state.vertexLayout = nullptr;
  for (const AccelerationStructure*& structure : g_state.accelerationStructures) structure = nullptr;
  g_state.shader = nullptr;
  // Creation comes before apply, which reads the descriptor of the state on top.
  g_state.blend.defaultState.create(BlendStateDesc());
  g_state.blend.reset();
  apply(g_state.blend.top());
  setBlendColor(1.0f, 1.0f, 1.0f, 1.0f);
  g_state.raster.defaultState.create(RasterStateDesc());
  g_state.raster.reset();
  apply(g_state.raster.top());
  g_state.depthStencil.defaultState.create(DepthStencilStateDesc());
  g_state.depthStencil.reset();
  apply(g_state.depthStencil.top());
  setStencilRef(0);
  g_state.output = g_state.display = nullptr;
  g_state.outputLayer = -1;
  g_state.outputRect = g_state.viewport = g_state.scissor = Rect{0, 0, 1, 1};
  // Both conversions use the height of outputRect, so they follow the assignment of the
  // rectangles.
  applyScissor();
  applyViewport();
  setPrimitive(PRIMITIVE_TRIANGLES);
  return true;
}

// Returns true whether or not anything was initialised, so a repeated call is no error.
bool Render::shutdown() {
  if (!g_state.initialized) return true;
  // Queries still on the stack are ended, so that nothing is left begun.
  while (g_state.queryCount > 0) popQuery();
  // The stacks forget every state, then the defaults go.
  g_state.blend.count = g_state.raster.count = g_state.depthStencil.count = 0;
  g_state.blend.defaultState.destroy();
  g_state.raster.defaultState.destroy();
  g_state.depthStencil.defaultState.destroy();
  g_state.output = g_state.display = nullptr;
  // Comes after the queries have ended and the default states are gone, while initialized is still
  // true for the calls above.
  vk::shutdown();
  g_state.platform = PlatformInfo();
  g_state.initialized = false;
  return true;
}

bool Render::isInitialized() { return g_state.initialized; }

// Refers to the object inside g_state. init and shutdown overwrite that object, so a kept
// reference shows the new contents.
PlatformInfo& Render::getPlatformInfo() { return g_state.platform; }

bool Render::checkDeviceResult(int32_t p_vkResult) { return vk::checkLost(static_cast<VkResult>(p_vkResult)); }

uint64_t Render::flush() {
  if (!requireInit("cpr::Render::flush")) return 0;
  // The 0 is the difference from finish, which passes the fence value to wait for.
  return vk::commit(0, nullptr);
}

uint64_t Render::finish(uint64_t p_fenceValue) {
  if (!requireInit("cpr::Render::finish")) return 0;
  // A p_fenceValue of 0 selects the fence's next value, read before the commit; any other value,
  // such as 7, is passed on unchanged.
  uint64_t wait = p_fenceValue ? p_fenceValue : vk::context().fence.nextValue();
  return vk::commit(wait, nullptr);
}

void Render::waitForFenceValue(uint64_t p_fenceValue) {
  // Zero is tested first and returns without an error even before init. That suits flush, finish
  // and nextFenceValue, which give 0 when there is no back end.
  if (p_fenceValue == 0 || !requireInit("cpr::Render::waitForFenceValue")) return;
  vk::context().fence.wait(p_fenceValue);
}

// Silent before init, unlike flush and finish, so it can be asked at any time.
uint64_t Render::nextFenceValue() { return g_state.initialized ? vk::context().fence.nextValue() : 0; }

uint64_t Render::completedFenceValue() { return g_state.initialized ? vk::context().fence.completedValue() : 0; }

void Render::setDisplay(Output* p_display) {
  if (!g_state.initialized) return;
  // Compared before the display is replaced, because afterwards the old one could not be
  // recognised. Two nulls are equal as well, so the first display set also becomes the output when
  // there is none.
  const bool displayCurrent = g_state.output == g_state.display;
  g_state.display = p_display;
  if (!displayCurrent) return;
  makeOutputCurrent(p_display, -1);
  // makeOutputCurrent leaves the rectangle alone for null, so the one-pixel rectangle used by init
  // is put back here.
  if (!p_display) g_state.outputRect = Rect{0, 0, 1, 1};
  // The rectangle has to be final here. Unlike setOutput, a change of display resets the scissor
  // along with the viewport.
  g_state.viewport = g_state.scissor = g_state.outputRect;
  applyScissor();
  applyViewport();
}

Output* Render::getDisplay() { return g_state.display; }

void Render::setOutput(Output* p_output, int64_t p_layer) {
  Output* output = p_output ? p_output : g_state.display;
  // This return also preserves a viewport the caller has set: choosing the same output and layer
  // again leaves it alone, while a change of layer alone resets it to the full output.
  if (output == g_state.output && p_layer == g_state.outputLayer) return;
  makeOutputCurrent(output, p_layer);
  g_state.viewport = g_state.outputRect;
  applyViewport();
  // The stored scissor stays; its conversion follows the new output's height.
  applyScissor();
}

Output* Render::getOutput() { return g_state.output; }

int64_t Render::getOutputLayer() { return g_state.outputLayer; }

// No buffer size is passed, so p_destination has to be large enough for what readBack writes for
// this rectangle and slot. The checks come before the back end is asked to copy.
bool Render::copyOutputToMemory(void* p_destination, const Rect& p_rect, uint32_t p_slot) {
  const char* kFunction = "cpr::Render::copyOutputToMemory";
  if (!g_state.output) {
    CPR_ERROR(ERROR_RENDER_NO_OUTPUT, kFunction, "no output currently active");
    return false;
  }
  if (!rectInside(p_rect, g_state.outputRect)) {
    CPR_ERROR(ERROR_RENDER_RECT_BOUNDS, kFunction, "specified rectangle exceeds output bounds");
    return false;
  }
  uint32_t format = 0;
  // The format is not needed here; the call tells whether the slot holds anything.
  if (!slotFormat(*g_state.output, p_slot, format)) {
    CPR_ERROR(ERROR_RENDER_SLOT_EMPTY, kFunction, "specified slot is empty in the current output");
    return false;
  }
  // For this slot the rectangle must equal the output's: with a 640 x 480 output, 0, 0, 640, 480
  // passes and 0, 0, 640, 479 is refused.
  if (p_slot == kDepthStencilSlot && !(p_rect == g_state.outputRect)) {
    CPR_ERROR(ERROR_RENDER_DEPTH_PARTIAL, kFunction,
              "depth/stencil buffers cannot be partially copied -specify a rectangle that matches the surface size");
    return false;
  }
  if (p_rect.width == 0 || p_rect.height == 0) return true;  // nothing to copy
  return g_state.output->gpu().readBack(p_destination, uint32_t(p_rect.x), uint32_t(p_rect.y), uint32_t(p_rect.width),
                                        uint32_t(p_rect.height), p_slot);
}

bool Render::copyOutputToTexture(Texture* p_destination, const Rect& p_source, int32_t p_x, int32_t p_y,
                                 uint32_t p_slot) {
  const char* kFunction = "cpr::Render::copyOutputToTexture";
  // A null destination gives false without a report, unlike the failures below.
  if (!p_destination) return false;
  if (!g_state.output) {
    CPR_ERROR(ERROR_RENDER_NO_OUTPUT, kFunction, "no output currently active");
    return false;
  }
  const TextureDesc& desc = p_destination->getDesc();
  if (desc.type != TEXTURE_2D) {
    CPR_ERROR(ERROR_RENDER_COPY_TEXTURE_TYPE, kFunction, "invalid texture type - destination texture must be 2D");
    return false;
  }
  if (!desc.renderTarget) {
    CPR_ERROR(ERROR_RENDER_COPY_NOT_TARGET, kFunction,
              "invalid texture - destination textures must be created as renderTargets");
    return false;
  }
  if (!rectInside(p_source, g_state.outputRect)) {
    CPR_ERROR(ERROR_RENDER_RECT_BOUNDS, kFunction, "specified rectangle exceeds output bounds");
    return false;
  }
  // Negative positions need their own test because the sums would let them through: -10 + 20 is
  // below a width of 64. The 64-bit sums keep large positions from wrapping.
  if (p_x < 0 || p_y < 0 || int64_t(p_x) + p_source.width > desc.width || int64_t(p_y) + p_source.height > desc.height) {
    CPR_ERROR(ERROR_RENDER_COPY_DESTINATION_BOUNDS, kFunction, "specified destination rectangle exceeds texture bounds");
    return false;
  }
  // For depth the source has to be the whole output and the destination the whole texture, so both
  // must have the same size and p_x and p_y must be 0.
  if (p_slot == kDepthStencilSlot &&
      (p_x != 0 || p_y != 0 || p_source.width != desc.width || p_source.height != desc.height ||
       !(p_source == g_state.outputRect))) {
    CPR_ERROR(ERROR_RENDER_DEPTH_PARTIAL, kFunction,
              "depth/stencil buffers cannot be partially copied -specify a rectangle that matches the surface size");
    return false;
  }
  uint32_t format = 0;
  if (!slotFormat(*g_state.output, p_slot, format)) {
    CPR_ERROR(ERROR_RENDER_SLOT_EMPTY, kFunction, "specified slot is empty in the current output");
    return false;
  }
  // No conversion is made, so two formats that differ are refused even if their pixels have the
  // same size.
  if (format != desc.format) {
    CPR_ERROR(ERROR_RENDER_COPY_FORMAT, kFunction, "texture format and output format do not match");
    return false;
  }
  // An empty rectangle succeeds, but just here after the checks, so wrong arguments are still
  // reported.
  if (p_source.width == 0 || p_source.height == 0) return true;
  // The casts to unsigned keep the values: outputRect starts at 0, 0, so rectInside has refused
  // negative source numbers, and the destination test has refused negative positions.
  if (!g_state.output->gpu().copyToTexture(*p_destination, uint32_t(p_x), uint32_t(p_y), uint32_t(p_source.x),
                                           uint32_t(p_source.y), uint32_t(p_source.width), uint32_t(p_source.height),
                                           p_slot)) {
    CPR_ERROR(ERROR_OUTPUT_COPY_FAILED, kFunction, "output copy to texture failed");
    return false;
  }
  return true;
}

void Render::setViewport(const Rect& p_rect) {
  // Stored as given, without clipping to the output. A change of output replaces it, whereas the
  // scissor rectangle survives setOutput.
  g_state.viewport = p_rect;
  applyViewport();
}

void Render::setScissor(const Rect& p_rect) {
  g_state.scissor = p_rect;
  applyScissor();
}

// These return references into g_state, so a kept reference follows later changes. Copy the Rect
// to hold on to a value, as RenderStateScope does.
const Rect& Render::getViewport() { return g_state.viewport; }
const Rect& Render::getScissor() { return g_state.scissor; }
const Rect& Render::getOutputRect() { return g_state.outputRect; }

// The state is kept by pointer, so it must stay alive until it is replaced, popped or passed to
// unbind.
void Render::setBlendState(const BlendState* p_state) { setState(g_state.blend, p_state); }
void Render::pushBlendState(const BlendState* p_state) {
  pushState(g_state.blend, p_state, "cpr::Render::pushBlendState", "blend state stack overflow");
}
void Render::popBlendState() { popState(g_state.blend, "cpr::Render::popBlendState", "blend state stack underflow"); }
const BlendState* Render::getBlendState() { return g_state.blend.top(); }

void Render::setBlendColor(float p_red, float p_green, float p_blue, float p_alpha) {
  g_state.blendColor[0] = p_red;
  g_state.blendColor[1] = p_green;
  g_state.blendColor[2] = p_blue;
  g_state.blendColor[3] = p_alpha;
  if (g_state.initialized) vk::applyBlendFactor(g_state.blendColor);
}
// Points at four floats in the order red, green, blue, alpha, which a later setBlendColor
// overwrites in place.
const float* Render::getBlendColor() { return g_state.blendColor; }

void Render::setRasterState(const RasterState* p_state) { setState(g_state.raster, p_state); }
void Render::pushRasterState(const RasterState* p_state) {
  pushState(g_state.raster, p_state, "cpr::Render::pushRasterState", "raster state stack overflow");
}
void Render::popRasterState() {
  popState(g_state.raster, "cpr::Render::popRasterState", "raster state stack underflow");
}
const RasterState* Render::getRasterState() { return g_state.raster.top(); }

void Render::setDepthStencilState(const DepthStencilState* p_state) { setState(g_state.depthStencil, p_state); }
void Render::pushDepthStencilState(const DepthStencilState* p_state) {
  pushState(g_state.depthStencil, p_state, "cpr::Render::pushDepthStencilState", "depth/stencil state stack overflow");
}
void Render::popDepthStencilState() {
  popState(g_state.depthStencil, "cpr::Render::popDepthStencilState", "depth/stencil state stack underflow");
}
const DepthStencilState* Render::getDepthStencilState() { return g_state.depthStencil.top(); }

void Render::setStencilRef(uint8_t p_reference) {
  g_state.stencilRef = p_reference;
  if (g_state.initialized) vk::applyStencilRef(p_reference);
}
uint8_t Render::getStencilRef() { return g_state.stencilRef; }

void Render::setPrimitive(uint32_t p_primitive, uint32_t p_controlPoints) {
  g_state.primitive = p_primitive;
  // The number of control points goes to the back end but is not stored, so getPrimitive cannot
  // give it back.
  if (g_state.initialized) vk::setPrimitiveTopology(p_primitive, p_controlPoints);
}

uint32_t Render::getPrimitive() { return g_state.primitive; }

void Render::setVertexLayout(const VertexLayout* p_layout) {
  // The comparison is by address. A layout whose contents change at the same address is therefore
  // not bound again unless unbind or another layout came in between.
  if (p_layout == g_state.vertexLayout) return;
  g_state.vertexLayout = p_layout;
  if (!g_state.initialized) return;
  if (p_layout)
    vk::bindVertexLayout(p_layout->gpu(), p_layout->getDesc());
  else
    vk::unbindVertexLayout();
}

const VertexLayout* Render::getVertexLayout() { return g_state.vertexLayout; }

void Render::setShader(Shader* p_shader) {
  // An invalid shader counts as none, so a later draw reports that no shader is active instead of
  // using it.
  if (p_shader && !p_shader->valid(false)) p_shader = nullptr;
  if (p_shader == g_state.shader) return;
  g_state.shader = p_shader;
  if (g_state.initialized) vk::bindShader(p_shader ? &p_shader->backEnd() : nullptr);
}

Shader* Render::getShader() { return g_state.shader; }

void Render::setAccelerationStructure(uint32_t p_slot, const AccelerationStructure* p_structure) {
  // A slot out of range is ignored without a report, as is a structure that is already in its
  // slot.
  if (p_slot >= kAccelerationSlots || g_state.accelerationStructures[p_slot] == p_structure) return;
  g_state.accelerationStructures[p_slot] = p_structure;
  // Devices without ray tracing hold no structures: the stage slot stays empty.
  if (g_state.initialized) vk::context().state.accelerationStructures[p_slot].reset();
}

const AccelerationStructure* Render::getAccelerationStructure(uint32_t p_slot) {
  return p_slot < kAccelerationSlots ? g_state.accelerationStructures[p_slot] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Shader parameters

namespace {

// The binding of parameter p_index of the current shader, or null.
ShaderParameterBinding* parameterAt(uint16_t p_index) {
  Shader* shader = g_state.shader;
  // An index with bit 15 set is refused before the count is looked at, which leaves 0 to 32767 as
  // possible indices. The pointer returned below belongs to the current shader, so it must not be
  // kept across setShader.
  if (!shader || (p_index & 0x8000) || p_index >= shader->getParameterCount()) return nullptr;
  return &shader->getParameter(p_index).binding;
}

uint16_t parameterIndex(const char* p_name) {
  if (!g_state.shader || !p_name) return Render::kParameterNotFound;
  return g_state.shader->findParameter(p_name);
}

// Writes p_count elements of p_elementBytes, element i at byte p_stride i of the parameter's
// storage, never past the parameter's size.
void writeConstant(uint16_t p_index, const void* p_values, uint32_t p_count, uint32_t p_elementBytes,
                   uint32_t p_stride) {
  ShaderParameterBinding* binding = parameterAt(p_index);
  // A parameter without storage is skipped silently. The size has to be above 0 here, or the cast
  // to unsigned below would turn a negative one into a huge limit.
  if (!binding || !binding->value || binding->size <= 0 || !p_values) return;
  const uint32_t size = static_cast<uint32_t>(binding->size);
  const uint8_t* source = static_cast<const uint8_t*>(p_values);
  for (uint32_t i = 0; i < p_count; ++i) {
    // Three vec3 values of 12 bytes at stride 16, written to a parameter of 40 bytes, go to
    // offsets 0, 16 and 32. The last is cut to min(12, 40 - 32) = 8 bytes, and a fourth would
    // start at 48 and end the loop. The product is 64 bits wide so that a large count cannot wrap
    // back into range.
    uint64_t offset = static_cast<uint64_t>(i) * p_stride;
    if (offset >= size) break;
    uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(p_elementBytes, size - offset));
    // The source is packed while the destination is strided: element 2 of a vec3 array is read
    // from byte 24 and written at byte 32.
    std::memcpy(binding->value + offset, source + static_cast<uint64_t>(i) * p_elementBytes, bytes);
  }
}

// The slots of a resource parameter in stage p_stage.
SlotBinding slotsOf(const ShaderParameterBinding& p_binding, uint32_t p_stage) {
  // p_stage indexes both slot arrays directly, so it has to be below VulkanShader::kStages, the
  // bound of the callers' loops.
  SlotBinding slots;
  slots.stage = p_stage;
  slots.resourceSlot = p_binding.stageResourceSlots[p_stage];
  slots.samplerSlot = p_binding.stageSamplerSlots[p_stage];
  return slots;
}

}  // namespace

namespace {
// Borrowed, and null when nobody listens. It has to be set back to null before the observer is
// destroyed.
ParameterObserver* g_parameterObserver = nullptr;

// Tells the observer of a by-name call and gives the parameter's index.
uint16_t observedIndex(const char* p_name, ParameterSetting::Kind p_kind, const float* p_floats, const int32_t* p_ints,
                       uint32_t p_count, const void* p_object) {
  // Looked up before the observer is told, because the notice says whether the name is known. The
  // observer hears of unknown names and of calls without a shader too, and it hears of them before
  // the value is written.
  const uint16_t index = parameterIndex(p_name);
  if (g_parameterObserver) {
    ParameterSetting setting;
    setting.name = p_name;
    setting.kind = p_kind;
    // These are the caller's pointers; setFloat even passes the address of its own argument. An
    // observer has to copy what it wants to keep after parameterSet returns.
    setting.floats = p_floats;
    setting.ints = p_ints;
    setting.count = p_count;
    setting.object = p_object;
    // Uses the same bit test as parameterAt, so an index refused there for bit 15 is not called
    // known.
    setting.known = index != Render::kParameterNotFound && !(index & 0x8000);
    g_parameterObserver->parameterSet(setting);
  }
  return index;
}
}  // namespace

void Render::setParameterObserver(ParameterObserver* p_observer) { g_parameterObserver = p_observer; }

// The setters by name find the index, tell the observer and then call their At version. Calling
// the At version directly saves the lookup, but the observer does not hear of it.
void Render::setFloat(const char* p_name, float p_value) {
  setFloatAt(observedIndex(p_name, ParameterSetting::FLOAT, &p_value, nullptr, 1, nullptr), p_value);
}
// With a count of 1 the offset is 0, so the stride has no effect and 4 bytes are written.
void Render::setFloatAt(uint16_t p_index, float p_value) { writeConstant(p_index, &p_value, 1, 4, 16); }
void Render::setInt(const char* p_name, int32_t p_value) {
  setIntAt(observedIndex(p_name, ParameterSetting::INT, nullptr, &p_value, 1, nullptr), p_value);
}
void Render::setIntAt(uint16_t p_index, int32_t p_value) { writeConstant(p_index, &p_value, 1, 4, 16); }

void Render::setFloatArray(const char* p_name, const float* p_values, uint32_t p_count) {
  setFloatArrayAt(observedIndex(p_name, ParameterSetting::FLOAT_ARRAY, p_values, nullptr, p_count, nullptr), p_values, p_count);
}
void Render::setFloatArrayAt(uint16_t p_index, const float* p_values, uint32_t p_count) {
  // Scalars in an array sit 16 bytes apart, as in HLSL constant buffers, so element 3 is written
  // at byte 48 although it is read from byte 12.
  writeConstant(p_index, p_values, p_count, 4, 16);
}
void Render::setIntArray(const char* p_name, const int32_t* p_values, uint32_t p_count) {
  setIntArrayAt(observedIndex(p_name, ParameterSetting::INT_ARRAY, nullptr, p_values, p_count, nullptr), p_values, p_count);
}
void Render::setIntArrayAt(uint16_t p_index, const int32_t* p_values, uint32_t p_count) {
  writeConstant(p_index, p_values, p_count, 4, 16);
}
void Render::setVec2Array(const char* p_name, const float* p_values, uint32_t p_count) {
  setVec2ArrayAt(observedIndex(p_name, ParameterSetting::VEC2_ARRAY, p_values, nullptr, p_count, nullptr), p_values, p_count);
}
void Render::setVec2ArrayAt(uint16_t p_index, const float* p_values, uint32_t p_count) {
  // Writes 8 bytes of each 16-byte step and leaves the other 8 as they were.
  writeConstant(p_index, p_values, p_count, 8, 16);
}
void Render::setInt2Array(const char* p_name, const int32_t* p_values, uint32_t p_count) {
  setInt2ArrayAt(observedIndex(p_name, ParameterSetting::INT2_ARRAY, nullptr, p_values, p_count, nullptr), p_values, p_count);
}
void Render::setInt2ArrayAt(uint16_t p_index, const int32_t* p_values, uint32_t p_count) {
  writeConstant(p_index, p_values, p_count, 8, 16);
}
void Render::setVec3Array(const char* p_name, const float* p_values, uint32_t p_count) {
  setVec3ArrayAt(observedIndex(p_name, ParameterSetting::VEC3_ARRAY, p_values, nullptr, p_count, nullptr), p_values, p_count);
}
void Render::setVec3ArrayAt(uint16_t p_index, const float* p_values, uint32_t p_count) {
  // p_values has to hold 3 * p_count packed floats, without padding after the third; the stride
  // supplies the gap in the destination.
  writeConstant(p_index, p_values, p_count, 12, 16);
}
void Render::setInt3Array(const char* p_name, const int32_t* p_values, uint32_t p_count) {
  setInt3ArrayAt(observedIndex(p_name, ParameterSetting::INT3_ARRAY, nullptr, p_values, p_count, nullptr), p_values, p_count);
}
void Render::setInt3ArrayAt(uint16_t p_index, const int32_t* p_values, uint32_t p_count) {
  writeConstant(p_index, p_values, p_count, 12, 16);
}
void Render::setVec4Array(const char* p_name, const float* p_values, uint32_t p_count) {
  setVec4ArrayAt(observedIndex(p_name, ParameterSetting::VEC4_ARRAY, p_values, nullptr, p_count, nullptr), p_values, p_count);
}
void Render::setVec4ArrayAt(uint16_t p_index, const float* p_values, uint32_t p_count) {
  // Element size and stride are equal, so the values lie in the parameter exactly as in the
  // source.
  writeConstant(p_index, p_values, p_count, 16, 16);
}
void Render::setInt4Array(const char* p_name, const int32_t* p_values, uint32_t p_count) {
  setInt4ArrayAt(observedIndex(p_name, ParameterSetting::INT4_ARRAY, nullptr, p_values, p_count, nullptr), p_values, p_count);
}
void Render::setInt4ArrayAt(uint16_t p_index, const int32_t* p_values, uint32_t p_count) {
  writeConstant(p_index, p_values, p_count, 16, 16);
}
void Render::setMatrix(const char* p_name, const float* p_matrix) {
  setMatrixAt(observedIndex(p_name, ParameterSetting::MATRIX, p_matrix, nullptr, 1, nullptr), p_matrix);
}
// The 16 floats are copied in the order given; setMatrixTransposedArrayAt is the one that swaps
// rows and columns.
void Render::setMatrixAt(uint16_t p_index, const float* p_matrix) { writeConstant(p_index, p_matrix, 1, 64, 64); }
void Render::setMatrixArray(const char* p_name, const float* p_matrices, uint32_t p_count) {
  setMatrixArrayAt(observedIndex(p_name, ParameterSetting::MATRIX_ARRAY, p_matrices, nullptr, p_count, nullptr), p_matrices, p_count);
}
void Render::setMatrixArrayAt(uint16_t p_index, const float* p_matrices, uint32_t p_count) {
  // Matrices follow each other without gaps, so a parameter of 128 bytes takes two and a third is
  // dropped.
  writeConstant(p_index, p_matrices, p_count, 64, 64);
}
void Render::setMatrixTransposedArray(const char* p_name, const float* p_matrices, uint32_t p_count) {
  setMatrixTransposedArrayAt(observedIndex(p_name, ParameterSetting::MATRIX_TRANSPOSED_ARRAY, p_matrices, nullptr, p_count, nullptr), p_matrices, p_count);
}
void Render::setMatrixTransposedArrayAt(uint16_t p_index, const float* p_matrices, uint32_t p_count) {
  if (!parameterAt(p_index) || !p_matrices) return;
  for (uint32_t i = 0; i < p_count; ++i) {
    // A local copy takes the transposed values, so the caller's matrices stay unchanged.
    float transposed[16];
    // The value at row r and column c moves to row c and column r: for r = 1 and c = 2, element 6
    // is read and element 9 is written.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) transposed[4 * c + r] = p_matrices[16 * i + 4 * r + c];
    ShaderParameterBinding* binding = parameterAt(p_index);
    if (!binding->value || static_cast<uint64_t>(i) * 64 >= static_cast<uint64_t>(binding->size)) break;
    // The last matrix may be cut. In a parameter of 112 bytes the first takes 64, the second
    // min(64, 112 - 64) = 48, and a third would begin at 128 and has ended the loop above.
    uint32_t bytes = static_cast<uint32_t>(std::min<int64_t>(64, binding->size - int64_t(i) * 64));
    std::memcpy(binding->value + static_cast<uint64_t>(i) * 64, transposed, bytes);
  }
}

void Render::setTexture(const char* p_name, const Texture* p_texture) {
  setTextureAt(observedIndex(p_name, ParameterSetting::TEXTURE, nullptr, nullptr, 1, p_texture), p_texture);
}
void Render::setTextureAt(uint16_t p_index, const Texture* p_texture) {
  ShaderParameterBinding* binding = parameterAt(p_index);
  // Resources go to the back end's slots and not into the shader's storage, so there is nothing to
  // do without a running back end.
  if (!binding || !g_state.initialized) return;
  for (uint32_t stage = 0; stage < VulkanShader::kStages; ++stage) {
    // Bit n of the mask stands for stage n, and each stage has slots of its own: a mask of 3
    // selects stages 0 and 1, which may use different slot numbers.
    if (!(binding->stageMask & (1u << stage))) continue;
    SlotBinding slots = slotsOf(*binding, stage);
    // A null or invalid texture clears the slots, so the previous texture does not stay bound.
    if (p_texture && p_texture->valid())
      p_texture->gpu().bind(slots);
    else
      VulkanTexture::unbind(slots);
  }
}

void Render::setSampler(const char* p_name, const Sampler* p_sampler) {
  setSamplerAt(observedIndex(p_name, ParameterSetting::SAMPLER, nullptr, nullptr, 1, p_sampler), p_sampler);
}
void Render::setSamplerAt(uint16_t p_index, const Sampler* p_sampler) {
  ShaderParameterBinding* binding = parameterAt(p_index);
  if (!binding || !g_state.initialized) return;
  for (uint32_t stage = 0; stage < VulkanShader::kStages; ++stage) {
    if (!(binding->stageMask & (1u << stage))) continue;
    SlotBinding slots = slotsOf(*binding, stage);
    slots.resourceSlot = 0;  // the sampler alone
    // The sampler slot is cleared for a null or invalid sampler, as setTextureAt does for
    // textures.
    if (p_sampler && p_sampler->valid())
      p_sampler->gpu().bind(slots);
    else
      VulkanSampler::unbind(slots);
  }
}

void Render::setBuffer(const char* p_name, const Buffer* p_buffer) {
  setBufferAt(observedIndex(p_name, ParameterSetting::BUFFER, nullptr, nullptr, 1, p_buffer), p_buffer);
}
void Render::setBufferAt(uint16_t p_index, const Buffer* p_buffer) {
  ShaderParameterBinding* binding = parameterAt(p_index);
  if (!binding || !g_state.initialized) return;
  for (uint32_t stage = 0; stage < VulkanShader::kStages; ++stage) {
    if (!(binding->stageMask & (1u << stage))) continue;
    SlotBinding slots = slotsOf(*binding, stage);
    // The resource alone: this 0 leaves out the sampler half, as the 0 in setSamplerAt leaves out
    // the resource half.
    slots.samplerSlot = 0;
    if (p_buffer && p_buffer->valid())
      p_buffer->gpu().bind(slots);
    else
      VulkanBuffer::unbind(slots);
  }
}

// ---------------------------------------------------------------------------------------
// Draws and dispatches

namespace {

// Borrows the pointer from the buffer's allocation, so it must not outlive the buffer. Null covers
// a missing buffer, an invalid one and one without an allocation, which lets a caller test one
// value.
VulkanAllocation* indirectRecord(const Buffer* p_buffer) {
  return p_buffer && p_buffer->valid() ? p_buffer->gpu().allocation().get() : nullptr;
}

// Bytes of one command's arguments, laid out as Direct3D 12's draw, indexed draw and dispatch
// arguments.
constexpr uint32_t kDrawArgumentBytes = 16;
// Five 32-bit values, 5 * 4 = 20 bytes, against four for a plain draw and three for a dispatch.
constexpr uint32_t kIndexedDrawArgumentBytes = 20;
constexpr uint32_t kDispatchArgumentBytes = 12;

// Whether the GPU can read p_bytes of arguments at p_offset of an indirect buffer: the buffer
// must be made for it, and the arguments aligned and inside it (the device would read past
// its end otherwise).
bool indirectArgumentsFit(const char* p_function, const Buffer* p_buffer, uint64_t p_offset, uint32_t p_bytes) {
  if (!indirectRecord(p_buffer)) {
    CPR_ERROR(ERROR_DRAW_INDIRECT_BUFFER, p_function, "invalid indirect argument buffer");
    return false;
  }
  const BufferDesc& desc = p_buffer->getDesc();
  if (!(desc.type & BUFFER_INDIRECT)) {
    CPR_ERROR(ERROR_DRAW_INDIRECT_RANGE, p_function, "indirect argument buffer must be of type BUFFER_INDIRECT");
    return false;
  }
  // Vulkan demands this alignment for indirect arguments: offset 8 is accepted and 6 is refused.
  if (p_offset % 4 != 0) {
    CPR_ERRORF(ERROR_DRAW_INDIRECT_RANGE, p_function, "indirect argument offset (%llu) must be a multiple of 4",
               static_cast<unsigned long long>(p_offset));
    return false;
  }
  // The offset is compared first so that the subtraction cannot wrap. In a buffer of 64 bytes an
  // indexed draw's 20 bytes fit at offset 44, while offset 48 leaves 16 and is refused.
  if (p_offset > desc.size || desc.size - p_offset < p_bytes) {
    CPR_ERRORF(ERROR_DRAW_INDIRECT_RANGE, p_function,
               "indirect arguments at offset %llu (%u bytes) exceed the buffer size (%llu bytes)",
               static_cast<unsigned long long>(p_offset), p_bytes, static_cast<unsigned long long>(desc.size));
    return false;
  }
  return true;
}

// The common gate of the draws: a false result means the draw must not be issued. The shader test
// has to come before vk::prepareDraw, which takes the shader by reference.
bool prepareDraw(const char* p_function, const Buffer* p_indirect, bool p_indexed, uint64_t p_offset = 0) {
  if (!requireInit(p_function)) return false;
  if (!g_state.shader) {
    CPR_ERROR(ERROR_RENDER_NO_SHADER, p_function, "no shader currently active");
    return false;
  }
  // Reads the back end's own state, so requireInit has to come before it.
  if (p_indexed && !vk::context().state.indexBuffer) {
    CPR_ERROR(ERROR_DRAW_NO_INDEX_BUFFER, p_function, "indexed draw without an index buffer in the vertex layout");
    return false;
  }
  if (p_indirect && !indirectArgumentsFit(p_function, p_indirect, p_offset,
                                          p_indexed ? kIndexedDrawArgumentBytes : kDrawArgumentBytes))
    return false;
  return vk::prepareDraw(*g_state.shader, g_state.vertexLayout ? &g_state.vertexLayout->gpu() : nullptr,
                             indirectRecord(p_indirect), p_function);
}

// Whether an indexed draw reads only indices the current layout's index buffer holds: the
// device would read past its end otherwise.
bool indexRangeFits(const char* p_function, uint32_t p_count, uint32_t p_first) {
  const VulkanVertexLayout* layout = g_state.vertexLayout ? &g_state.vertexLayout->gpu() : nullptr;
  if (!layout || !layout->indexBuffer) return true;  // the draw's own checks report it
  // Any type but VK_INDEX_TYPE_UINT32 is counted as 2 bytes per index. The division rounds down,
  // so a partial index at the end does not count.
  const uint64_t indexBytes = layout->indexType == VK_INDEX_TYPE_UINT32 ? 4 : 2;
  const uint64_t available = layout->indexBufferSize / indexBytes;
  // A buffer of 1200 bytes with 2-byte indices holds 600, so 6 indices from 594 pass and 6 from
  // 595 do not. The sum is 64 bits wide because 4294967295 + 2 would wrap to 1 in 32 bits.
  if (uint64_t(p_first) + p_count <= available) return true;
  CPR_ERRORF(ERROR_DRAW_INDEX_RANGE, p_function,
             "indexed draw of %u indices from index %u exceeds the %llu indices of the index buffer", p_count, p_first,
             static_cast<unsigned long long>(available));
  return false;
}

// The counterpart of prepareDraw for compute work. It needs neither an index buffer nor a vertex
// layout.
bool prepareDispatch(const char* p_function, const Buffer* p_indirect, uint64_t p_offset = 0) {
  if (!requireInit(p_function)) return false;
  if (!g_state.shader) {
    CPR_ERROR(ERROR_RENDER_NO_SHADER, p_function, "no shader currently active");
    return false;
  }
  if (p_indirect && !indirectArgumentsFit(p_function, p_indirect, p_offset, kDispatchArgumentBytes)) return false;
  return vk::prepareDispatch(*g_state.shader, indirectRecord(p_indirect), p_function);
}

}  // namespace

void Render::clear(uint32_t p_mask, float p_red, float p_green, float p_blue, float p_alpha, float p_depth,
                   uint8_t p_stencil) {
  // Having no output is not reported; the call then does nothing.
  if (!requireInit("cpr::Render::clear") || !g_state.output) return;
  const float color[4] = {p_red, p_green, p_blue, p_alpha};
  g_state.output->gpu().clear(p_mask, color, p_depth, p_stencil);
}

void Render::present(DisplayDesc& p_display) {
  // The display is presented and not the current output, so another output may be set at this
  // point.
  if (!g_state.initialized || !g_state.display) return;
  g_state.display->gpu().preparePresent(&p_display);
}

void Render::waitForAcquiredImage(DisplayDesc& p_display) {
  if (!g_state.initialized || !p_display.acquireSemaphore) return;
  // The stage mask holds back all commands of the next submission until the image is acquired, not
  // just its colour writes.
  vk::waitBeforeNextSubmit(p_display.acquireSemaphore, 0, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
  // Forgotten once handed over. Waiting on a binary semaphore unsignals it, so a second wait
  // without a new signal would not end.
  p_display.acquireSemaphore = nullptr;
}

void Render::draw(uint32_t p_vertexCount) {
  if (prepareDraw("cpr::Render::draw", nullptr, false)) vk::draw(p_vertexCount, 1, 0);
}

void Render::drawFrom(uint32_t p_vertexCount, uint32_t p_firstVertex) {
  if (prepareDraw("cpr::Render::drawFrom", nullptr, false)) vk::draw(p_vertexCount, 1, p_firstVertex);
}

void Render::drawInstanced(uint32_t p_vertexCount, uint32_t p_firstVertex, uint32_t p_instanceCount) {
  // The back end takes the instance count before the first vertex, the reverse of this method's
  // own parameters.
  if (prepareDraw("cpr::Render::drawInstanced", nullptr, false))
    vk::draw(p_vertexCount, p_instanceCount, p_firstVertex);
}

void Render::drawIndexed(uint32_t p_indexCount) {
  const char* kFunction = "cpr::Render::drawIndexed";
  // The range test passes when there is no layout or no index buffer, so that prepareDraw reports
  // those cases with its own messages.
  if (indexRangeFits(kFunction, p_indexCount, 0) && prepareDraw(kFunction, nullptr, true))
    vk::drawIndexed(p_indexCount, 1, 0);
}

void Render::drawIndexedFrom(uint32_t p_indexCount, uint32_t p_firstIndex) {
  const char* kFunction = "cpr::Render::drawIndexedFrom";
  if (indexRangeFits(kFunction, p_indexCount, p_firstIndex) && prepareDraw(kFunction, nullptr, true))
    vk::drawIndexed(p_indexCount, 1, p_firstIndex);
}

void Render::drawIndexedInstanced(uint32_t p_indexCount, uint32_t p_firstIndex, uint32_t p_instanceCount) {
  const char* kFunction = "cpr::Render::drawIndexedInstanced";
  if (indexRangeFits(kFunction, p_indexCount, p_firstIndex) && prepareDraw(kFunction, nullptr, true))
    vk::drawIndexed(p_indexCount, p_instanceCount, p_firstIndex);
}

void Render::drawIndirect(const Buffer* p_buffer, uint64_t p_offset) {
  if (prepareDraw("cpr::Render::drawIndirect", p_buffer, false, p_offset))
    vk::drawIndirect(indirectRecord(p_buffer), p_offset, false);
}

// The index count and first index are read from the buffer by the GPU, so indexRangeFits has no
// numbers to test here.
void Render::drawIndexedIndirect(const Buffer* p_buffer, uint64_t p_offset) {
  if (prepareDraw("cpr::Render::drawIndexedIndirect", p_buffer, true, p_offset))
    vk::drawIndirect(indirectRecord(p_buffer), p_offset, true);
}

void Render::dispatch(uint32_t p_x, uint32_t p_y, uint32_t p_z) {
  const char* kFunction = "cpr::Render::dispatch";
  // Has to come before the limits are read, since they belong to the back end's context.
  if (!prepareDispatch(kFunction, nullptr)) return;
  // More groups than the device dispatches at once are refused rather than handed to it.
  const uint32_t* limit = vk::context().properties.limits.maxComputeWorkGroupCount;
  // Each axis is compared by itself and a count equal to the limit is allowed: with a limit of
  // 65535, 65535 passes and 65536 is refused.
  if (p_x > limit[0] || p_y > limit[1] || p_z > limit[2]) {
    CPR_ERRORF(ERROR_DISPATCH_GROUP_COUNT, kFunction, "dispatch of %u x %u x %u groups exceeds the device limit of %u x %u x %u",
               p_x, p_y, p_z, limit[0], limit[1], limit[2]);
    return;
  }
  vk::dispatch(p_x, p_y, p_z);
}

void Render::dispatchIndirect(const Buffer* p_buffer, uint64_t p_offset) {
  if (prepareDispatch("cpr::Render::dispatchIndirect", p_buffer, p_offset)) vk::dispatchIndirect(indirectRecord(p_buffer), p_offset);
}

void Render::pushQuery(Query* p_query) {
  if (g_state.queryCount >= kQueryStackSize) {
    CPR_ERROR(ERROR_RENDER_QUERY_STACK, "cpr::Render::pushQuery", "query stack overflow");
    return;
  }
  // Null may be pushed and takes up an entry like any query, so pushes and pops still pair up.
  g_state.queries[g_state.queryCount++] = p_query;
  if (p_query) p_query->begin();
}

void Render::popQuery() {
  if (g_state.queryCount <= 0) {
    CPR_ERROR(ERROR_RENDER_QUERY_STACK, "cpr::Render::popQuery", "query stack underflow");
    return;
  }
  // The entry is removed before end is called, so getQuery no longer gives the query that is
  // ending.
  Query* query = g_state.queries[--g_state.queryCount];
  g_state.queries[g_state.queryCount] = nullptr;
  // An entry emptied by unbind is popped without a call, because unbind has already ended that
  // query.
  if (query) query->end();
}

// Null can mean an empty stack or a null entry on top.
Query* Render::getQuery() { return g_state.queryCount > 0 ? g_state.queries[g_state.queryCount - 1] : nullptr; }

// Finds p_object by address and returns whether the current state held it. The first kind that
// matches ends the search. The object has to be still alive, because end is called on a query
// found here.
bool Render::unbind(const void* p_object) {
  if (!p_object) return false;
  // Comes before the searches, since they return at the first match. What the scopes held does not
  // count towards the result.
  RenderStateScope::forget(p_object);
  if (p_object == g_state.vertexLayout) {
    g_state.vertexLayout = nullptr;
    if (g_state.initialized) vk::unbindVertexLayout();
    return true;
  }
  // One structure may sit in several slots, so the loop clears them all before returning.
  bool structure = false;
  for (uint32_t slot = 0; slot < kAccelerationSlots; ++slot) {
    if (g_state.accelerationStructures[slot] != p_object) continue;
    g_state.accelerationStructures[slot] = nullptr;
    if (g_state.initialized) vk::context().state.accelerationStructures[slot].reset();
    structure = true;
  }
  if (structure) return true;
  if (p_object == g_state.shader) {
    g_state.shader = nullptr;
    if (g_state.initialized) vk::bindShader(nullptr);
    return true;
  }
  // Display and output: a destroyed current output hands over to the display.
  if (p_object == g_state.display || p_object == g_state.output) {
    // Cleared before the hand-over below, so that an object that is both display and output is not
    // made current again; null follows it instead.
    if (p_object == g_state.display) g_state.display = nullptr;
    if (p_object == g_state.output) {
      makeOutputCurrent(g_state.display, -1);
      g_state.viewport = g_state.outputRect;
      applyViewport();
    }
    return true;
  }
  if (unbindState(g_state.blend, p_object) || unbindState(g_state.raster, p_object) ||
      unbindState(g_state.depthStencil, p_object))
    return true;
  for (int32_t i = 0; i < g_state.queryCount; ++i) {
    if (g_state.queries[i] != p_object) continue;
    Query* query = g_state.queries[i];
    g_state.queries[i] = nullptr;
    query->end();
    // An entry below the top stays in place as null, so the entries above it keep their positions.
    if (i == g_state.queryCount - 1) --g_state.queryCount;
    return true;
  }
  return false;
}

namespace {
// Head of the chain of live scopes, linked outwards through m_outer, which forget walks.
RenderStateScope* g_innermostScope = nullptr;
}  // namespace

// Scopes have to end in the reverse order of their creation, as local objects do, because the
// destructor makes its outer scope the head again. Without p_full the output alone is saved.
RenderStateScope::RenderStateScope(bool p_full) : m_full(p_full), m_outer(g_innermostScope) {
  m_output = Render::getOutput();
  if (m_full) {
    m_matrixMode = Mat::getMode();
    m_shader = Render::getShader();
    m_vertexLayout = Render::getVertexLayout();
    m_viewport = Render::getViewport();
    m_scissor = Render::getScissor();
  }
  g_innermostScope = this;
}

RenderStateScope::~RenderStateScope() {
  g_innermostScope = m_outer;
  // An output that was forgotten in the meantime is null here, and setOutput takes null as the
  // display.
  Render::setOutput(m_output, -1);
  if (!m_full) return;
  Mat::setMode(m_matrixMode);
  Render::setShader(m_shader);
  Render::setVertexLayout(m_vertexLayout);
  // Viewport and scissor have to come after setOutput, which overwrites the viewport with the full
  // output rectangle when the output changes.
  Render::setViewport(m_viewport);
  Render::setScissor(m_scissor);
}

// Goes through the nested scopes as well as the innermost, so that no destructor restores a
// destroyed object. The output then falls back to the display, and the shader or layout to none.
void RenderStateScope::forget(const void* p_object) {
  for (RenderStateScope* scope = g_innermostScope; scope; scope = scope->m_outer) {
    if (scope->m_output == p_object) scope->m_output = nullptr;
    if (scope->m_shader == p_object) scope->m_shader = nullptr;
    if (scope->m_vertexLayout == p_object) scope->m_vertexLayout = nullptr;
  }
}

GpuMemoryStatistics PlatformInfo::queryVideoMemory() {
  // Without a running back end the figures already stored in this object are returned unchanged.
  if (g_state.initialized) {
    VulkanContext& ctx = vk::context();
    memory.usage = ctx.allocator.usage();
    memory.budget = ctx.allocator.heapSize();
  }
  return memory;
}

}  // namespace cpr
