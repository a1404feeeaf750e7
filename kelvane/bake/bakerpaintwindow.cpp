/*
 * Paints one-channel 16-bit maps on the GPU and keeps their CPU images in step. A dab changes only
 * a texture; readBackEntry later copies the pixels into the shared holder, and commitStroke,
 * clearCanvas and resizeMap then run the change callback. Strokes find their target through
 * targetOf, gpuState and dabTarget, and draw inside a PassScope that puts the render state back.
 * The output bound to the current texture is cached, so it has to be dropped before that texture
 * is rebuilt or released. A process-wide pointer lets other code find and show the editor.
 */
#include "bake/bakerpaintwindow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bake/bakerpaintsurface.h"
#include "core/actionnames.h"
#include "core/log.h"
#include "core/matrix.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "gui/button.h"
#include "gui/input.h"
#include "gui/listbox.h"
#include "gui/shell.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "image/imageops.h"
#include "image/pixelaccess.h"
#include "mesh/mesh.h"
#include "mesh/meshbuffer.h"
#include "resource/shaderresource.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

constexpr const char* kEditLabel = "Editing Baker Map";

// Advanced by 0.333 per dab call, one for each pass; the seeds of the brushes' noise (which
// no brush asks for yet, so its amplitude is 0).
float g_noise2D = 0.0f;
float g_noise3D = 0.0f;

// Not owning: the editor's window registry (or a script session) holds the window.
BakerPaintWindow* g_window = nullptr;
BakerPaintWindowHooks g_hooks;
// Kept even when no requestTool hook is installed, so that lastRequestedBakerTool can still report
// it.
uint32_t g_requestedTool = 0;

bool isSingleChannelFormat(uint32_t p_format) {
  return p_format == cpr::R8 || p_format == cpr::R16 || p_format == 17 || p_format == 19;
}

float smoothstep(float p_edge0, float p_edge1, float p_x) {
  // Equal or reversed edges give a hard step at p_edge0 where the formula would divide by zero.
  // Otherwise the midpoint has t = 0.5 and a result of 0.25 * 2 = 0.5.
  if (p_edge1 <= p_edge0) return p_x < p_edge0 ? 0.0f : 1.0f;
  const float t = std::clamp((p_x - p_edge0) / (p_edge1 - p_edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Whether a cage ("BKCO") lies between the sub-mesh and the first destination ("BKDO") above it.
bool insideCage(SceneObject* p_object) {
  // The walk starts at the parent, so the object's own type does not count. The nearer of the two
  // codes decides, and reaching the root without either gives false.
  for (SceneObject* at = p_object->getParent(); at; at = at->getParent()) {
    if (at->getTypeCode() == fourCC("BKCO")) return true;
    if (at->getTypeCode() == fourCC("BKDO")) return false;
  }
  return false;
}

// Lists p_object itself and everything below it, parents before children. Cages and hidden objects
// are entered too, so a caller that does not want them filters the list, as drawWireframe does
// with insideCage. The pointers are not counted: use them only while the tree stays unchanged.
void collectSubMeshObjects(SceneObject* p_object, std::vector<SubMeshSceneObject*>& r_list) {
  if (p_object->getTypeCode() == fourCC("SMHO")) r_list.push_back(static_cast<SubMeshSceneObject*>(p_object));
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) collectSubMeshObjects(child.get(), r_list);
}

}  // namespace

// The weight is 1 in the hard core, 0 from half the size outwards and falls smoothly between. With
// size 0.2 and sharpness 0.5 the edges are 0.05 and 0.1, so a distance of 0.075 gives 0.5.
float bakerDabWeight(float p_distance, float p_size, float p_sharpness) {
  const float outer = 0.5f * p_size;
  // The negated comparisons also return 0 when the size or the distance is NaN.
  if (!(outer > 0.0f) || !(p_distance < outer)) return 0.0f;
  const float inner = std::clamp(p_sharpness, 0.0f, 1.0f) * outer;
  if (p_distance <= inner) return 1.0f;
  return 1.0f - smoothstep(inner, outer, p_distance);
}

// The programs, states and targets of the paint passes. The programs and states are made at
// the first pass and kept; the targets follow the current map.
struct BakerPaintWindow::Gpu {
  SmartReference<ShaderResource> paint, paint3d, strokeComposite, paintComposite, overlay;
  // Colour: source alpha over the map; alpha kept.
  cpr::BlendState strokeBlend;
  // Additive: the stroke mask adds up coverage.
  cpr::BlendState maskBlend;
  cpr::RasterState raster;
  cpr::DepthStencilState noDepth;
  // Bound to the current entry's texture.
  cpr::Output currentTarget;
  // Set only while currentTarget is bound to this texture. bindCurrentTarget and readBackEntry
  // compare against it to decide whether the cached output can be used.
  const cpr::Texture* currentTexture = nullptr;
  // Holds the coverage of a single 3D dab and is cleared for each one, whereas the mask gathers
  // the coverage of many.
  cpr::Texture scratch;
  cpr::Output scratchOutput;
  SmartReference<TextureResource> mask;
  cpr::Output maskOutput;
  // False marks the mask's content as stale: getStrokeMask then returns null, and the next 3D dab
  // clears the mask before adding to it.
  bool maskValid = false;
};

namespace {

// Null when there is no resource or the wait reports failure. Callers then skip the pass that
// needs the program.
ShaderResource* readyShader(SmartReference<ShaderResource>& r_shader) {
  return r_shader && r_shader->waitForShader() ? r_shader.get() : nullptr;
}

bool flipsOutput() { return cpr::Render::getPlatformInfo().flipVertical; }

// Saves what the passes change of the render state and restores it on leaving; the raster and
// depth states of the passes are in force meanwhile.
class PassScope {
 public:
  // The initialisers read the caller's state before the body pushes anything. The states are
  // passed as pointers, so they have to outlive the scope; those in Gpu do. The null blend state
  // gives the passes an entry of their own, which the destructor pops with whatever they set.
  PassScope(const cpr::RasterState* p_raster, const cpr::DepthStencilState* p_depth)
      : m_output(cpr::Render::getOutput()),
        m_layer(cpr::Render::getOutputLayer()),
        m_shader(cpr::Render::getShader()),
        m_layout(cpr::Render::getVertexLayout()),
        m_viewport(cpr::Render::getViewport()),
        m_scissor(cpr::Render::getScissor()),
        m_primitive(cpr::Render::getPrimitive()) {
    cpr::Render::pushRasterState(p_raster);
    cpr::Render::pushDepthStencilState(p_depth);
    cpr::Render::pushBlendState(nullptr);
  }
  ~PassScope() {
    cpr::Render::popBlendState();
    cpr::Render::popDepthStencilState();
    cpr::Render::popRasterState();
    cpr::Render::setShader(m_shader);
    cpr::Render::setVertexLayout(m_layout);
    cpr::Render::setPrimitive(m_primitive);
    cpr::Render::setOutput(m_output, m_layer);
    cpr::Render::setViewport(m_viewport);
    cpr::Render::setScissor(m_scissor);
  }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  cpr::Output* m_output;
  int64_t m_layer;
  cpr::Shader* m_shader;
  const cpr::VertexLayout* m_layout;
  cpr::Rect m_viewport, m_scissor;
  uint32_t m_primitive;
};

// Makes p_output current with the viewport and scissor over all of it.
void bindWhole(cpr::Output& r_output) {
  cpr::Render::setOutput(&r_output);
  const cpr::Rect rect{0, 0, int32_t(r_output.getWidth()), int32_t(r_output.getHeight())};
  cpr::Render::setViewport(rect);
  cpr::Render::setScissor(rect);
}

// An 8-bit render texture of the size with its output (kept when it already fits).
bool makeCoverageTarget(cpr::Texture& r_texture, cpr::Output& r_output, uint32_t p_width, uint32_t p_height) {
  const cpr::TextureDesc& have = r_texture.getDesc();
  // Both have to be valid: if the output could not be made last time, a texture of the right size
  // alone is not enough and both are built again.
  if (r_texture.valid() && r_output.valid() && have.width == p_width && have.height == p_height) return true;
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = cpr::R8;
  desc.renderTarget = 1;
  // The output refers to the texture, so it goes before the texture is created anew.
  r_output.destroy();
  return r_texture.create(desc, nullptr, 0) && r_output.createFromTexture(&r_texture, nullptr);
}

// The composite quad over the whole target: (2, 2, -1, -1), the y terms negated when the back
// end flips its output, so that target rows keep the input's row order.
void setCompositeScaleBias() {
  // The vector is a scale and a bias for corners from 0 to 1. Unflipped, y runs from -1 to 1;
  // flipped, it is -2 * y + 1 and runs from 1 to -1.
  const float flip = flipsOutput() ? -1.0f : 1.0f;
  const float scaleBias[4] = {2.0f, 2.0f * flip, -1.0f, -1.0f * flip};
  cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
}

}  // namespace

// Makes the programs and states on first use and returns the same object afterwards. Null without
// a device or when a state cannot be created. m_gpu is assigned only after every state was made,
// so a failed attempt leaves nothing half built and the next call tries again. Programs are not
// checked here; readyShader does that for each pass.
BakerPaintWindow::Gpu* BakerPaintWindow::gpuState() {
  if (!cpr::Render::isInitialized()) return nullptr;
  if (m_gpu) return m_gpu.get();
  auto gpu = std::make_unique<Gpu>();
  gpu->paint = getShaderResource("data/shader/editor/paint.vert", "data/shader/editor/paint.frag");
  gpu->paint3d = getShaderResource("data/shader/editor/paint3d.vert", "data/shader/editor/paint3d.frag");
  gpu->strokeComposite =
      getShaderResource("data/shader/editor/paintcomposite.vert", "data/shader/editor/strokecomposite.frag");
  gpu->paintComposite =
      getShaderResource("data/shader/editor/paintcomposite.vert", "data/shader/editor/paintcomposite.frag");
  gpu->overlay = getShaderResource("data/shader/editor/uvoverlay.vert", "data/shader/editor/uvoverlay.frag");
  cpr::BlendStateDesc stroke;
  stroke.blendEnable = 1;
  stroke.srcColor = cpr::BLEND_SRC_ALPHA;
  stroke.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  stroke.srcAlpha = cpr::BLEND_ZERO;
  stroke.dstAlpha = cpr::BLEND_ONE;
  cpr::BlendStateDesc mask;
  mask.blendEnable = 1;
  mask.srcColor = mask.dstColor = mask.srcAlpha = mask.dstAlpha = cpr::BLEND_ONE;
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 0;
  depth.depthWrite = 0;
  if (!gpu->strokeBlend.create(stroke) || !gpu->maskBlend.create(mask) || !gpu->raster.create(raster) ||
      !gpu->noDepth.create(depth))
    return nullptr;
  m_gpu = std::move(gpu);
  return m_gpu.get();
}

void BakerPaintWindow::bindCurrentTarget() {
  // Reads m_gpu directly and does nothing before gpuState has made it, so callers run gpuState
  // first.
  Gpu* gpu = m_gpu.get();
  if (!gpu) return;
  const BakerPaintEntry* entry = currentEntry();
  const cpr::Texture* texture = entry && entry->texture ? &entry->texture->texture() : nullptr;
  // A rebuilt texture keeps its object: the output is made again for its new size.
  if (gpu->currentTarget.valid() && texture == gpu->currentTexture && texture &&
      gpu->currentTarget.getWidth() == texture->getDesc().width &&
      gpu->currentTarget.getHeight() == texture->getDesc().height)
    return;
  // The old output is dropped before the new texture is tested. An entry without a usable render
  // texture therefore leaves no target at all, and painting cannot land in the map of the previous
  // entry.
  gpu->currentTarget.destroy();
  gpu->currentTexture = nullptr;
  if (!texture || !texture->valid() || !texture->getDesc().renderTarget) return;
  if (gpu->currentTarget.createFromTexture(texture, nullptr)) gpu->currentTexture = texture;
}

void BakerPaintWindow::dropCurrentTarget() {
  if (!m_gpu) return;
  m_gpu->currentTarget.destroy();
  m_gpu->currentTexture = nullptr;
}

// Destroys each output before the texture it is bound to. The programs and states stay, so
// painting can go on and makes the targets again.
void BakerPaintWindow::releaseTargets() {
  if (!m_gpu) return;
  dropCurrentTarget();
  m_gpu->scratchOutput.destroy();
  m_gpu->scratch.destroy();
  m_gpu->maskOutput.destroy();
  m_gpu->mask = nullptr;
  m_gpu->maskValid = false;
}

SmartReference<TextureResource> BakerPaintWindow::getStrokeMask() const {
  return m_gpu && m_gpu->maskValid ? m_gpu->mask : nullptr;
}

void BakerPaintWindow::resetStrokeMask() {
  if (m_gpu) m_gpu->maskValid = false;
}

// The surface receives the window before the window is fully constructed. That works because the
// surface's constructor only stores the pointer and binds callbacks, so it must not start calling
// the window.
BakerPaintWindow::BakerPaintWindow() : AutoWindow("Painter"), canvas(new BakerPaintSurface(this)) {
  setMinWidth(526.0f);
  setMinHeight(610.0f);
  setPreferredWidth(526.0f);
  setPreferredHeight(610.0f);
}

BakerPaintWindow::~BakerPaintWindow() {
  // The canvas is reference counted and may outlive the window, so it is told to forget it; its
  // handlers then do nothing.
  canvas->detach();
  // Only its own registration is removed: another window registered in the meantime stays.
  if (g_window == this) g_window = nullptr;
}

void BakerPaintWindow::setQuad(const GUIQuad& p_quad) {
  AutoWindow::setQuad(p_quad);
  placeCanvas();
}

void BakerPaintWindow::requestLayout() {
  AutoWindow::requestLayout();
  placeCanvas();
}

void BakerPaintWindow::placeCanvas() {
  // The layout keeps only the items as children: the canvas goes back in below them.
  const float top = quad.height() - contentHeight - 8.0f;
  // The canvas takes what the controls leave, with a margin of 8: a window 610 high with 150 of
  // content puts its top at 452. The lower bounds of 8 give a window that is too small an empty
  // canvas and not an inverted one.
  GUIQuad place;
  place.setRect(8.0f, 8.0f, std::max(8.0f, quad.width() - 8.0f), std::max(8.0f, top));
  canvas->setQuad(place);
  // Added only when the layout has removed it, so repeated calls do not insert it twice.
  if (canvas->parentControl() != this) {
    SmartReference<Control> child(canvas.get());
    addChild(std::move(child));
  }
}

void BakerPaintWindow::setEntries(const std::vector<BakerPaintEntry>& p_entries) {
  // The output goes before the textures it is bound to can.
  dropCurrentTarget();
  entries = p_entries;
  currentIndex = 0;
  if (!entries.empty() && entries[0].texture) singleChannel = isSingleChannelFormat(entries[0].texture->desc().format);
  // Comes before rebuildControls, which chooses its controls by singleChannel and currentIndex.
  // With an empty list it returns at once.
  setEntry(0);
  rebuildControls();
}

void BakerPaintWindow::setEntry(size_t p_index) {
  if (p_index >= entries.size()) return;
  currentIndex = p_index;
  const BakerPaintEntry& entry = entries[p_index];
  // Has to come first, since bindCurrentTarget does nothing until the GPU state exists.
  gpuState();
  bindCurrentTarget();
  if (!entry.texture) return;
  const cpr::TextureDesc& desc = entry.texture->desc();
  singleChannel = isSingleChannelFormat(desc.format);
  // A mismatch is only reported. The texture decides: the next read-back of this entry puts an
  // image of the texture's size and format into the holder.
  if (entry.map && hasLevels(entry.map->image) &&
      (entry.map->image->width() != desc.width || entry.map->image->height() != desc.height ||
       entry.map->image->format() != desc.format))
    logWarning("size/format mismatch between target texture and image in PainterWindow");
  mapWidth = desc.width;
  mapHeight = desc.height;
}

void BakerPaintWindow::clear() {
  // Before the entries are cleared, because the cached output is bound to the texture of one of
  // them.
  releaseTargets();
  entries.clear();
  currentIndex = 0;
  objectId = 0;
  mapKind = -1;
  paintCursor = nullptr;
  changeCallback = nullptr;
  resetStrokeMask();
  // The programs go too: a window left empty holds nothing of the device.
  m_gpu = nullptr;
}

// For a one-channel map green and blue follow red, so (0.3, 0.9, 0.1) is stored as 0.3 three times
// and colorOf gives the same value in each component.
void BakerPaintWindow::setBrushColor(float p_r, float p_g, float p_b) {
  brushColor[0] = p_r;
  brushColor[1] = singleChannel ? p_r : p_g;
  brushColor[2] = singleChannel ? p_r : p_b;
}

void BakerPaintWindow::setFillColor(float p_r, float p_g, float p_b, float p_a) {
  fillColor[0] = p_r;
  fillColor[1] = p_g;
  fillColor[2] = p_b;
  fillColor[3] = p_a;
}

// The pointer lies inside the entries vector, so it is not to be kept across setEntries or clear.
const BakerPaintEntry* BakerPaintWindow::currentEntry() const {
  return currentIndex < entries.size() ? &entries[currentIndex] : nullptr;
}

SmartReference<BakerPaintImageRef> BakerPaintWindow::getCurrentMap() const {
  const BakerPaintEntry* entry = currentEntry();
  return entry ? entry->map : nullptr;
}

void BakerPaintWindow::setPaintCursor(float* p_cursor) {
  // Borrowed storage for four floats: u, v, size and sharpness. The window and its canvas write to
  // it until it is replaced or cleared, so the owner has to reset it here before the storage goes
  // away.
  paintCursor = p_cursor;
  if (!paintCursor) return;
  paintCursor[2] = brushSize;
  paintCursor[3] = brushSharpness;
}

void BakerPaintWindow::updatePaintCursor(float p_u, float p_v) {
  if (!paintCursor) return;
  paintCursor[0] = p_u;
  paintCursor[1] = p_v;
  paintCursor[2] = brushSize;
  paintCursor[3] = brushSharpness;
}

void BakerPaintWindow::clearPaintCursor() {
  if (paintCursor) std::fill(paintCursor, paintCursor + 4, 0.0f);
}

// Copies one entry's texture into its map. An image of the right size, format and single level is
// written in place; otherwise a fresh one is put into the same holder, so whoever shares the
// holder finds the new pixels. False without a map, a render texture or a device, or when the copy
// fails.
bool BakerPaintWindow::readBackEntry(BakerPaintEntry& r_entry) {
  if (!r_entry.map || !r_entry.texture || !cpr::Render::isInitialized()) return false;
  cpr::Texture& texture = r_entry.texture->texture();
  const cpr::TextureDesc& desc = texture.getDesc();
  if (!texture.valid() || !desc.renderTarget) return false;
  ImageHandle& map = r_entry.map->image;
  if (!hasLevels(map) || map->width() != desc.width || map->height() != desc.height || map->format() != desc.format ||
      map->mipCount() != 1) {
    ImageDesc imageDesc;
    imageDesc.width = desc.width;
    imageDesc.height = desc.height;
    imageDesc.format = desc.format;
    ImageHandle fresh = createImage(imageDesc);
    if (!hasLevels(fresh)) return false;
    map = fresh;
  }
  Gpu* gpu = m_gpu.get();
  cpr::Output temporary;
  // The cached output serves when it is bound to this very texture. Any other entry gets a
  // temporary one that lives only for this call.
  cpr::Output* output = gpu && gpu->currentTexture == &texture && gpu->currentTarget.valid() ? &gpu->currentTarget : &temporary;
  if (output == &temporary && !temporary.createFromTexture(&texture, nullptr)) return false;
  cpr::Output* saved = cpr::Render::getOutput();
  const int64_t savedLayer = cpr::Render::getOutputLayer();
  cpr::Render::setOutput(output);
  const bool ok = cpr::Render::copyOutputToMemory(map->level(0, 0).data,
                                                  cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, 0);
  // Restored before the result is looked at, so a failed copy does not leave the map's output
  // current either.
  cpr::Render::setOutput(saved, savedLayer);
  // The copy comes bottom row first; the map keeps the texture's row order.
  if (ok) flipImageVertical(map);
  return ok;
}

bool BakerPaintWindow::readBack() {
  bool any = false;
  // With several texture sets every map is read, because strokes given an entry index can change
  // textures other than the current one. The call stands left of the || so that it always runs;
  // the other way round, the first success would skip the remaining entries.
  if (entries.size() > 1) {
    for (BakerPaintEntry& entry : entries) any = readBackEntry(entry) || any;
  } else if (currentIndex < entries.size()) {
    any = readBackEntry(entries[currentIndex]);
  }
  return any;
}

void BakerPaintWindow::commitStroke() {
  // Comes before the callback, so that whoever reacts to the change finds the new pixels in the
  // images.
  readBack();
  if (changeCallback) changeCallback();
  setPendingActionNameIfNone(kEditLabel);
}

bool BakerPaintWindow::clearCanvas() {
  // -1 selects the current entry, and targetOf refuses any texture that painting could not work
  // on.
  BakerPaintEntry* entry = targetOf(-1);
  Gpu* gpu = entry ? gpuState() : nullptr;
  if (gpu) bindCurrentTarget();
  if (!gpu || !gpu->currentTarget.valid()) return false;
  // The fill taken at its nearest 16-bit step, so that 0.5 clears to 32768 on every back end.
  float fill[4];
  for (int c = 0; c < 4; ++c) fill[c] = float(std::lround(std::clamp(fillColor[c], 0.0f, 1.0f) * 65535.0f)) / 65535.0f;
  {
    PassScope scope(&gpu->raster, &gpu->noDepth);
    bindWhole(gpu->currentTarget);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, fill[0], fill[1], fill[2], fill[3], 1.0f, 0);
  }
  // Outside the scope, so the read-back and the callback run with the caller's render state in
  // place.
  readBack();
  if (changeCallback) changeCallback();
  return true;
}

bool BakerPaintWindow::resizeMap() {
  // On entry mapWidth and mapHeight hold the wanted size, while the texture still has the old one.
  // When an allocation or the new texture fails, they are set back so that the number boxes show
  // the real size.
  BakerPaintEntry* entry = targetOf(-1);
  if (!entry) return false;
  // Strokes not committed yet reach the map before it is resampled.
  readBackEntry(*entry);
  // Typed sizes are held to the spinner's range: a huge map would exhaust memory.
  mapWidth = std::clamp(mapWidth, kBakerMapSideMin, kBakerMapSideMax);
  mapHeight = std::clamp(mapHeight, kBakerMapSideMin, kBakerMapSideMax);
  const cpr::TextureDesc oldDesc = entry->texture->desc();
  ImageHandle old = entry->map ? entry->map->image : ImageHandle();
  ImageDesc desc;
  desc.width = mapWidth;
  desc.height = mapHeight;
  desc.format = uint8_t(oldDesc.format);
  ImageHandle resized = createImage(desc);
  if (!hasLevels(resized) || !hasLevels(old)) {
    logError("Not enough memory for a %u x %u baker map; the map keeps its size.", mapWidth, mapHeight);
    mapWidth = oldDesc.width;
    mapHeight = oldDesc.height;
    return false;
  }
  const ImagePixelAccessor from(old, 0, 0);
  // Writing 16-bit values relies on targetOf having accepted only R16 textures, and the index
  // below takes the rows as having no padding.
  uint16_t* texels = reinterpret_cast<uint16_t*>(resized->level(0, 0).data);
  for (uint32_t i = 0; i < mapHeight; ++i)
    for (uint32_t j = 0; j < mapWidth; ++j) {
      // Samples at the centres of the new texels. Going from 4 to 2 texels wide, j = 0 samples at
      // 0.25, halfway between the old centres 0.125 and 0.375, and so gets the mean of those two
      // texels.
      const RGBAFloat value = from.sampleBilinear((float(j) + 0.5f) / float(mapWidth), (float(i) + 0.5f) / float(mapHeight));
      // Rounded to the nearest 16-bit step, so a texel sampled at an old texel centre keeps its value.
      texels[size_t(i) * mapWidth + j] = uint16_t(std::lround(std::clamp(value[0], 0.0f, 1.0f) * 65535.0f));
    }
  // The texture is rebuilt in its own object (the destination's cache holds the same one) from a
  // copy, since building consumes the image; a texture the device refuses gets the old map back.
  cpr::TextureDesc textureDesc = oldDesc;
  textureDesc.width = uint16_t(mapWidth);
  textureDesc.height = uint16_t(mapHeight);
  // Read before the rebuild, so that the new texture and the fallback to the old map both use the
  // flags it had.
  const uint32_t flags = entry->texture->flags();
  // The cached output is bound to the texture that is rebuilt next, so it must go first; both ways
  // out below bind it again.
  dropCurrentTarget();
  if (!entry->texture->createFromImage(textureDesc, duplicateImage(resized), flags)) {
    logError("Not enough memory for a %u x %u baker map; the map keeps its size.", mapWidth, mapHeight);
    entry->texture->createFromImage(oldDesc, duplicateImage(old), flags);
    mapWidth = oldDesc.width;
    mapHeight = oldDesc.height;
    bindCurrentTarget();
    return false;
  }
  // Replaced only after the device has accepted the texture, so a refusal leaves the old pixels in
  // the holder. The map cannot be null here, since old had pixels.
  entry->map->image = resized;
  bindCurrentTarget();
  readBack();
  if (changeCallback) changeCallback();
  return true;
}

void BakerPaintWindow::pickColor(float p_u, float p_v) {
  BakerPaintEntry* entry = currentIndex < entries.size() ? &entries[currentIndex] : nullptr;
  if (!entry) return;
  // The CPU image is preferred, so the colour is the one of the last read-back and does not
  // include dabs that are not committed yet.
  ImageHandle image = entry->map && hasLevels(entry->map->image) ? entry->map->image : ImageHandle();
  if (!hasLevels(image) && entry->texture && cpr::Render::isInitialized()) {
    // No pixels in the map: read the texture into a temporary image first.
    BakerPaintEntry temporary = *entry;
    // A holder of its own keeps the pixels read here out of the entry's map.
    temporary.map = new BakerPaintImageRef();
    if (readBackEntry(temporary)) image = temporary.map->image;
  }
  if (!hasLevels(image)) return;
  const ImagePixelAccessor pixels(image, 0, 0);
  if (!pixels.reader) return;
  // For a width of 512, u = 0.5 gives floor(255.5) = 255 and u = 1 gives 511. Positions outside
  // the map are held to its border texels, which also keeps the conversion to unsigned away from
  // negative values.
  const uint32_t x = std::min(uint32_t(std::floor(std::max(0.0f, float(pixels.width) * p_u - 0.5f))), pixels.width - 1);
  const uint32_t y = std::min(uint32_t(std::floor(std::max(0.0f, float(pixels.height) * p_v - 0.5f))), pixels.height - 1);
  const RGBAFloat value = readPixelAt(pixels, x, y);
  if (singleChannel) setBrushColor(value[0], value[0], value[0]);
  else setBrushColor(value[0], value[1], value[2]);
}

// A non-negative index gets an output made for that entry in r_temporary, which the caller has to
// keep alive until its drawing is done. A negative one uses the cached output of the current
// entry. Null when the output cannot be made.
cpr::Output* BakerPaintWindow::dabTarget(BakerPaintEntry& r_entry, int p_entry, Gpu& r_gpu, cpr::Output& r_temporary) {
  if (p_entry >= 0) return r_temporary.createFromTexture(&r_entry.texture->texture(), nullptr) ? &r_temporary : nullptr;
  bindCurrentTarget();
  return r_gpu.currentTarget.valid() ? &r_gpu.currentTarget : nullptr;
}

BakerPaintEntry* BakerPaintWindow::targetOf(int p_entry) {
  const size_t index = p_entry < 0 ? currentIndex : size_t(p_entry);
  if (index >= entries.size() || !entries[index].texture || !cpr::Render::isInitialized()) return nullptr;
  BakerPaintEntry* entry = &entries[index];
  const cpr::Texture& texture = entry->texture->texture();
  // Painting works on one-channel 16-bit render textures, the form of every map.
  return texture.valid() && texture.getDesc().renderTarget && texture.getDesc().format == cpr::R16 ? entry : nullptr;
}

// Kind 1 inverts the brush colour, kind 2 takes the fill colour and any other kind the brush
// colour itself: a brush of 0.25 paints 0.25 for kind 0 and 0.75 for kind 1.
void BakerPaintWindow::colorOf(int p_colorKind, float r_color[3]) const {
  for (int c = 0; c < 3; ++c)
    r_color[c] = p_colorKind == 1 ? 1.0f - brushColor[c] : p_colorKind == 2 ? fillColor[c] : brushColor[c];
}

// Spreads dabs over a pointer movement given in UV and returns their number, or 0 without a
// target, a device or a brush size. Only the texture changes: the caller has to commit the stroke
// for the map's image to follow.
uint32_t BakerPaintWindow::paintStroke2D(float p_u, float p_v, float p_du, float p_dv, float p_startSize,
                                         float p_endSize, int p_colorKind, int p_entry) {
  setPendingActionNameIfNone(kEditLabel);
  BakerPaintEntry* entry = targetOf(p_entry);
  Gpu* gpu = entry ? gpuState() : nullptr;
  if (!gpu || !(brushSize > 0.0f)) return 0;
  cpr::Output temporary;
  cpr::Output* target = dabTarget(*entry, p_entry, *gpu, temporary);
  if (!target) return 0;
  float color[3];
  colorOf(p_colorKind, color);
  g_noise2D += 0.333f;
  float v = p_v, dv = p_dv;
  // Position and movement are mirrored together; flipping only one would lay the dabs along the
  // wrong diagonal.
  if (flipsOutput()) {
    v = 1.0f - v;
    dv = -dv;
  }
  const float length = std::sqrt(p_du * p_du + dv * dv);
  // Enough dabs for a closed line: a movement of 0.25 with a brush of 0.125 gives 8, a quarter of
  // the brush apart. The lower bound paints one dab when the pointer has not moved.
  const int n = std::max(1, int(4.0f * length / brushSize));
  if (ShaderResource* shader = readyShader(gpu->paint)) {
    PassScope scope(&gpu->raster, &gpu->noDepth);
    bindWhole(*target);
    cpr::Render::setBlendState(&gpu->strokeBlend);
    cpr::Render::setShader(&shader->shader());
    // Without a vertex layout the six vertices of each draw carry no attributes; they make up the
    // two triangles of a quad.
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    cpr::Render::setVec3Array("uColor", color, 1);
    // Flow goes in squared, which leaves finer steps at the low end: 0.5 becomes 0.25.
    const float shape[2] = {brushFlow * brushFlow, brushSharpness};
    cpr::Render::setVec2Array("uShape", shape, 1);
    cpr::Render::setFloat("uNoiseSeed", g_noise2D);
    for (int i = 1; i <= n; ++i) {
      const float t = float(i) / float(n);
      // The dab's radius: half its size, the diameter in UV units.
      const float brush[3] = {p_u - t * p_du, v - t * dv, 0.5f * ((1.0f - t) * p_startSize + t * p_endSize) * brushSize};
      cpr::Render::setVec3Array("uBrush", brush, 1);
      cpr::Render::draw(6);
    }
  }
  dabCount += uint32_t(n);
  return uint32_t(n);
}

// Paints one dab with a sphere around brushCenter in three passes: coverage into scratch, scratch
// into the stroke mask, scratch into the map. A non-negative p_entry limits it to the sub-meshes
// with that entry's material; a negative one draws all of them into the current map. Like the 2D
// stroke, it leaves the read-back to the caller.
bool BakerPaintWindow::paintStroke3D(float p_sizeFactor, int p_colorKind, int p_entry) {
  setPendingActionNameIfNone(kEditLabel);
  BakerPaintEntry* entry = targetOf(p_entry);
  if (!entry || !objectId || !scene) return false;
  const float radius = brushRadius * p_sizeFactor;
  // The brush matrix scales by the radius and is inverted below, which a radius of 0 would make
  // impossible. The negated test also turns a NaN away.
  if (!(radius > 1e-5f)) return false;
  // Looked up by id for each dab, so a destination that is no longer in the scene ends the call
  // and leaves no dangling pointer.
  SceneObject* destination = scene->findObjectById(objectId);
  Gpu* gpu = destination ? gpuState() : nullptr;
  if (!gpu) return false;
  cpr::Output temporary;
  cpr::Output* target = dabTarget(*entry, p_entry, *gpu, temporary);
  if (!target) return false;
  const uint32_t width = target->getWidth(), height = target->getHeight();
  // Of the target's size, so that coverage texels and map texels correspond one to one.
  if (!makeCoverageTarget(gpu->scratch, gpu->scratchOutput, width, height)) return false;
  g_noise3D += 0.333f;
  const float shape[2] = {brushFlow * brushFlow, brushSharpness};
  PassScope scope(&gpu->raster, &gpu->noDepth);

  // 1. The brush coverage in UV layout: every matching sub-mesh drawn at its texture
  // coordinates, carrying its points into the space where the brush is the unit sphere.
  bindWhole(gpu->scratchOutput);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0.0f, 0.0f,
                     0.0f, 0.0f, 1.0f, 0);
  if (ShaderResource* shader = readyShader(gpu->paint3d)) {
    cpr::Render::setShader(&shader->shader());
    cpr::Render::setVec2Array("uShape", shape, 1);
    cpr::Render::setFloat("uNoiseSeed", g_noise3D);
    cpr::Render::setFloat("uFlip", flipsOutput() ? -1.0f : 1.0f);
    // Scales by the radius and moves to the centre; the inverse takes a world point to (point -
    // centre) / radius. With radius 2 and the centre at x = 10, a point at x = 11 lands at 0.5,
    // and the brush's surface at distance 1.
    matrix brush = matrix::identity();
    brush.m[0] = brush.m[5] = brush.m[10] = radius;
    brush.m[12] = brushCenter[0];
    brush.m[13] = brushCenter[1];
    brush.m[14] = brushCenter[2];
    if (!invertAffineMatrix(brush)) return false;
    std::vector<SubMeshSceneObject*> subMeshes;
    collectSubMeshObjects(destination, subMeshes);
    const SmartReference<MaterialResource> filter =
        p_entry >= 0 && size_t(p_entry) < entries.size() ? entries[size_t(p_entry)].material : nullptr;
    for (SubMeshSceneObject* subMesh : subMeshes) {
      // Texture sets can use the same UV area, so sub-meshes of another material would leave their
      // coverage in this entry's map.
      if (p_entry >= 0 && subMesh->getMaterial() != filter) continue;
      MeshSceneObject* meshObject = subMesh->getParentMesh();
      const MeshBuffer* buffer = meshObject ? meshObject->drawRecord.meshBuffer.get() : nullptr;
      const SubMeshRange& range = subMesh->drawItem.currentRange;
      if (!buffer || range.indexCount == 0) continue;
      // The right-hand matrix applies first: mesh space to world space, then world space to brush
      // space.
      const matrix modelBrush = multiplyMatrix(brush, meshObject->getWorldTransform());
      cpr::Render::setMatrix("uModelBrushMatrix", modelBrush.m);
      buffer->bind();
      cpr::Render::drawIndexedFrom(range.indexCount, range.indexStart);
    }
  }

  // 2. The stroke mask adds up the coverage of every 3D dab since the last reset.
  if (!gpu->mask || gpu->mask->desc().width != width || gpu->mask->desc().height != height) {
    cpr::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = cpr::R8;
    desc.renderTarget = 1;
    gpu->maskOutput.destroy();
    gpu->mask = createTextureResource(desc, ImageHandle(), 0);
    // The new texture has no meaningful content yet, so the clear below has to run before anything
    // is added.
    gpu->maskValid = false;
    if (!gpu->mask || !gpu->maskOutput.createFromTexture(&gpu->mask->texture(), nullptr)) {
      // Dropped, so that the next dab tries again and does not take a mask without an output for a
      // finished one.
      gpu->mask = nullptr;
      return false;
    }
  }
  bindWhole(gpu->maskOutput);
  if (!gpu->maskValid) {
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0.0f,
                       0.0f, 0.0f, 0.0f, 1.0f, 0);
    gpu->maskValid = true;
  }
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  if (ShaderResource* shader = readyShader(gpu->strokeComposite)) {
    // The sum stops at the format's limit: coverages of 0.6 and 0.7 add up to 1.3 and are stored
    // as 1.
    cpr::Render::setBlendState(&gpu->maskBlend);
    cpr::Render::setShader(&shader->shader());
    cpr::Render::setTexture("tInput", &gpu->scratch);
    setCompositeScaleBias();
    cpr::Render::draw(6);
  }

  // 3. The map: the colour blended by the coverage.
  bindWhole(*target);
  if (ShaderResource* shader = readyShader(gpu->paintComposite)) {
    float color[3];
    colorOf(p_colorKind, color);
    // The new value is coverage * colour + (1 - coverage) * old value: a map at 0.5 painted with 1
    // at coverage 0.25 becomes 0.625.
    cpr::Render::setBlendState(&gpu->strokeBlend);
    cpr::Render::setShader(&shader->shader());
    cpr::Render::setTexture("tInput", &gpu->scratch);
    setCompositeScaleBias();
    cpr::Render::setVec3Array("uColor", color, 1);
    const float inputRes[2] = {1.0f / float(width), 1.0f / float(height)};
    cpr::Render::setVec2Array("uInputRes", inputRes, 1);
    cpr::Render::draw(6);
  }
  // Scratch must not stay bound as an input, since the next 3D dab renders into it.
  cpr::Render::setTexture("tInput", nullptr);
  ++dabCount;
  return true;
}

float BakerPaintWindow::brushAngle() const {
  return std::min(std::pow(std::max(brushSize, 0.0f), 0.7f) * 90.0f, 90.0f);
}

void BakerPaintWindow::rebuildControls() {
  AutoWindow::clear();
  // The callbacks below keep plain pointers to the window and its fields, so the controls must not
  // be used after the window is gone.
  BakerPaintWindow* self = this;
  // 1. The map size and its spinner.
  add(SmartReference<Control>(new Text("Size:")));
  // The number boxes show the map's size; a typed side resizes the map (held to 64..8192).
  const auto sizeBox = [self](uint32_t* p_side, const char* p_key) {
    SmartReference<TextBox> box(new TextBox());
    box->trackIntLambda([p_side]() { return int32_t(std::min<uint32_t>(*p_side, INT32_MAX)); },
                        [self, p_side](int32_t p_value) {
                          // Only a changed value goes on; otherwise confirming the number already
                          // shown would resample the map and run the change callback.
                          if (p_value < 0 || uint32_t(p_value) == *p_side) return;
                          *p_side = uint32_t(p_value);
                          self->resizeMap();
                        });
    box->setTooltip(p_key, false);
    self->add(SmartReference<Control>(box.get()));
  };
  sizeBox(&mapWidth, "baker_output_width");
  add(SmartReference<Control>(new Text("x")));
  sizeBox(&mapHeight, "baker_output_height");
  SmartReference<Spinner> spinner(new Spinner());
  spinner->setStep(1.0f);
  spinner->changeCallback = [self](Control* p_control) {
    self->stepSizeSpinner(int32_t(std::lround(static_cast<Spinner*>(p_control)->getValue())));
    self->rebuildControls();
  };
  add(SmartReference<Control>(spinner.get()));
  addStretchSpace();
  // 2. The texture sets.
  if (entries.size() > 1) {
    SmartReference<ListBox> sets(new ListBox("  Texture Set"));
    for (const BakerPaintEntry& entry : entries) sets->addLabel(entry.setName.c_str());
    sets->selectIndex(int(currentIndex), false);
    sets->onSelect.set([self](int, int p_index) {
      if (p_index >= 0) self->setEntry(size_t(p_index));
    });
    add(SmartReference<Control>(sets.get()));
  }
  add(nullptr);
  // 3. The brush value, Clear and the viewport brush mode.
  if (singleChannel) {
    SmartReference<Slider> value(new Slider("Value"));
    value->setRange(0.0f, 1.0f);
    value->setValue(brushColor[0]);
    value->setTooltip("painter_brushvalue", false);
    value->onChange = [self](Control* p_control) {
      const float v = static_cast<Slider*>(p_control)->value();
      self->setBrushColor(v, v, v);
    };
    add(SmartReference<Control>(value.get()));
  }
  SmartReference<Button> clearButton(new Button("Clear..."));
  clearButton->setTooltip("painter_clear", false);
  clearButton->clickCallback = [self](Button*) {
    // messageBox answers OK without asking when the application runs headless.
    if (messageBox(MESSAGE_BOX_OK_CANCEL, "Are you sure you wish to clear the canvas?", "Clear Canvas") == 1)
      self->clearCanvas();
  };
  add(SmartReference<Control>(clearButton.get()));
  addStretchSpace();
  SmartReference<ListBox> mode(new ListBox("  Viewport Brush"));
  mode->addLabel("UV Paint");
  mode->addLabel("3D Paint");
  mode->selectIndex(viewportBrushMode, false);
  mode->setTooltip("painter_viewportbrush", false);
  mode->onSelect.set([self](int, int p_index) {
    if (p_index >= 0) self->viewportBrushMode = p_index;
  });
  add(SmartReference<Control>(mode.get()));
  addSpacer(48.0f);
  add(nullptr);
  // 4. The brush.
  struct Row {
    const char* label;
    const char* key;
    float* value;
    float maximum, exponent;
  } rows[] = {{"Size", "painter_brushsize", &brushSize, kBakerBrushSizeMax, 1.5f},
              {"Flow", "painter_brushflow", &brushFlow, 1.0f, 1.0f},
              {"Sharpness", "painter_brushsharpness", &brushSharpness, 1.0f, 1.0f}};
  for (const Row& row : rows) {
    SmartReference<Slider> slider(new Slider(row.label));
    slider->setRange(0.0f, row.maximum);
    slider->setExponent(row.exponent);
    slider->setValue(*row.value);
    slider->setTooltip(row.key, false);
    // Copied out of the row because rows is local: a callback that referred to the row would
    // dangle once this method returns.
    float* field = row.value;
    slider->onChange = [self, field](Control* p_control) {
      *field = static_cast<Slider*>(p_control)->value();
      // Hands the cursor its own position back, so that only its size and sharpness change.
      if (self->paintCursor) self->updatePaintCursor(self->paintCursor[0], self->paintCursor[1]);
    };
    add(SmartReference<Control>(slider.get()));
  }
  add(nullptr);
  // 5. The canvas, below the controls.
  layout();
  // After layout, because it reads contentHeight for the canvas's top edge and puts the canvas
  // back among the children.
  placeCanvas();
}

void BakerPaintWindow::onDetach() { setPendingActionNameIfNone("Close Baker Map Editor"); }

// Takes only the brackets with Ctrl held. Plain brackets and digits arrive through onTextInput, so
// no key press is handled by both.
bool BakerPaintWindow::onKeyDown(const Input& p_input) {
  if (!p_input.key(Input::KEY_CTRL).down) return false;
  bool handled = false;
  for (int32_t k = 0; k < Input::kKeyCount; ++k) {
    if (!p_input.key(k).pressed) continue;
    const char* name = Input::keyName(k);
    if (name && (std::strcmp(name, "[") == 0 || std::strcmp(name, "]") == 0)) handled = handleKey(name[0], true) || handled;
  }
  return handled;
}

void BakerPaintWindow::onTextInput(const char* p_text) {
  // Accepts exactly one char; empty, longer and multi-byte input is ignored.
  if (p_text && p_text[0] && !p_text[1]) handleKey(p_text[0], false);
}

// Only the direction of the step counts: going from 3 to 5 doubles 512 x 512 once, to 1024 x 1024.
// Both sides change or neither does, so a map of 8192 x 1024 no longer grows. resizeMap then holds
// the result to the range, which turns 5000, doubled to 10000, into 8192.
void BakerPaintWindow::stepSizeSpinner(int32_t p_value) {
  if (p_value > lastSpinnerValue && mapWidth < kBakerMapSideMax && mapHeight < kBakerMapSideMax) {
    mapWidth *= 2;
    mapHeight *= 2;
  } else if (p_value < lastSpinnerValue && mapWidth > kBakerMapSideMin && mapHeight > kBakerMapSideMin) {
    mapWidth /= 2;
    mapHeight /= 2;
  }
  lastSpinnerValue = p_value;
  resizeMap();
}

bool BakerPaintWindow::handleKey(char p_key, bool p_ctrl) {
  if (p_ctrl) {
    if (p_key != '[' && p_key != ']') return false;
    brushSharpness = std::clamp(brushSharpness + (p_key == ']' ? 0.1f : -0.1f), 0.0f, 1.0f);
    if (paintCursor) paintCursor[3] = brushSharpness;
    return true;
  }
  if (p_key == '[' || p_key == ']') {
    // The factors are the square root of 2 and its inverse, so two presses of ] double the size
    // and a [ undoes a ], as long as neither limit is reached.
    brushSize = std::clamp(brushSize * (p_key == ']' ? 1.41421f : 0.7071086f), kBakerBrushSizeMin, kBakerBrushSizeMax);
    if (paintCursor) paintCursor[2] = brushSize;
    return true;
  }
  if (p_key >= '0' && p_key <= '9') {
    // The digit 0 gives 0.1, 4 gives 0.5 and 9 gives 1, so no digit turns the brush off.
    brushFlow = 0.1f * float(p_key - '0') + 0.1f;
    return true;
  }
  return false;
}

void BakerPaintWindow::zoomAt(float p_wheel, float p_cursorU, float p_cursorV) {
  // zoom is the fraction of the map that is visible, so smaller means closer; 1 shows the whole
  // map. A wheel value of 50 at zoom 1 gives 0.7.
  const float next = std::clamp((1.0f - p_wheel * 0.006f) * zoom, 1.0f / 32.0f, 1.0f);
  // Keeps the point under the pointer in place: from pan 0 and zoom 1 to 0.7 with the pointer at
  // 0.5, pan becomes 0.15, and (0.5 - 0.15) / 0.7 is 0.5 again. The clamp keeps the view inside
  // the map and may shift that point near a border. zoom is assigned last because both lines need
  // the old value.
  panU = std::clamp((panU - p_cursorU) * next / zoom + p_cursorU, 0.0f, 1.0f - next);
  panV = std::clamp((panV - p_cursorV) * next / zoom + p_cursorV, 0.0f, 1.0f - next);
  zoom = next;
}

void BakerPaintWindow::panBy(float p_du, float p_dv) {
  // Subtracted so that the map follows the pointer. At zoom 1 the upper bound is 0 and the view
  // cannot move.
  panU = std::clamp(panU - p_du, 0.0f, 1.0f - zoom);
  panV = std::clamp(panV - p_dv, 0.0f, 1.0f - zoom);
}

// Renders the editor's view off screen at the given size and returns it as a new image. The handle
// has no pixels without a device or when an allocation or the final copy fails. The sides are held
// to 16384, which also fits the 16-bit fields of the texture descriptor.
ImageHandle BakerPaintWindow::drawCanvas(uint32_t p_width, uint32_t p_height) {
  const uint32_t w = std::clamp(p_width, 1u, 16384u), h = std::clamp(p_height, 1u, 16384u);
  Gpu* gpu = gpuState();
  if (!gpu) return ImageHandle();
  ImageDesc desc;
  desc.width = w;
  desc.height = h;
  desc.format = cpr::BGRA8;
  ImageHandle out = createImage(desc);
  if (!hasLevels(out)) return out;
  // Hides the member of the same name: in this method canvas is the off-screen texture.
  cpr::Texture canvas;
  cpr::TextureDesc canvasDesc;
  canvasDesc.width = uint16_t(w);
  canvasDesc.height = uint16_t(h);
  canvasDesc.format = cpr::BGRA8;
  canvasDesc.renderTarget = 1;
  cpr::Output output;
  if (!canvas.create(canvasDesc, nullptr, 0) || !output.createFromTexture(&canvas, nullptr)) return ImageHandle();
  cpr::BlendStateDesc colourOnly;
  // Alpha is not written, so the picture keeps the alpha of 1 it was cleared to.
  colourOnly.writeMask = cpr::COLOR_WRITE_RED | cpr::COLOR_WRITE_GREEN | cpr::COLOR_WRITE_BLUE;
  cpr::BlendState opaque;
  opaque.create(colourOnly);
  bool ok = false;
  {
    PassScope scope(&gpu->raster, &gpu->noDepth);
    bindWhole(output);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
    // 1. The map in grey through the view: the quad of the whole map placed so that the view's
    // window (pan to pan + zoom) fills the canvas. Canvas rows run from v = pan upwards, the
    // order the read-back gives.
    const BakerPaintEntry* entry = currentEntry();
    ShaderResource* grey = readyShader(gpu->strokeComposite);
    if (entry && entry->texture && entry->texture->texture().valid() && grey) {
      cpr::Render::setBlendState(&opaque);
      cpr::Render::setShader(&grey->shader());
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      cpr::Render::setTexture("tInput", &entry->texture->texture());
      // A map coordinate c lands at scale * c + bias. With zoom 0.5 and pan 0.25 that is 4 * c -
      // 2, which takes 0.25 to -1 and 0.75 to 1, the canvas's edges.
      const float scaleBias[4] = {2.0f / zoom, 2.0f / zoom, -2.0f * panU / zoom - 1.0f, -2.0f * panV / zoom - 1.0f};
      cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
      cpr::Render::draw(6);
      cpr::Render::setTexture("tInput", nullptr);
    }
    // 2.-4. The UV wireframe of the destination's sub-meshes.
    drawWireframe();
    // Has to happen inside the scope, while the off-screen output is still the current one.
    ok = cpr::Render::copyOutputToMemory(out->level(0, 0).data, cpr::Rect{0, 0, int32_t(w), int32_t(h)}, 0);
  }
  return ok ? out : ImageHandle();
}

// Draws into whatever output, viewport and scissor are current, so callers set those up inside a
// PassScope first. It relies on gpuState having been called and draws nothing otherwise.
void BakerPaintWindow::drawWireframe() {
  Gpu* gpu = m_gpu.get();
  if (!gpu) return;
  const BakerPaintEntry* entry = currentEntry();
  SceneObject* destination = scene && objectId ? scene->findObjectById(objectId) : nullptr;
  ShaderResource* overlay = readyShader(gpu->overlay);
  if (destination && overlay) {
    cpr::Render::setBlendState(&gpu->strokeBlend);
    cpr::Render::setShader(&overlay->shader());
    // Unlike the map's quad this maps the view to 0..1: with zoom 0.5 and pan 0.25 it is 2 * u -
    // 0.5, which takes 0.25 to 0 and 0.75 to 1.
    const float scaleBias[4] = {1.0f / zoom, 1.0f / zoom, -panU / zoom, -panV / zoom};
    cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
    const float wire[4] = {0.9f, 0.3f, 0.0f, 0.6f};
    cpr::Render::setVec4Array("uWireframeColor", wire, 1);
    cpr::Render::setPrimitive(cpr::PRIMITIVE_LINES);
    std::vector<SubMeshSceneObject*> subMeshes;
    collectSubMeshObjects(destination, subMeshes);
    for (SubMeshSceneObject* subMesh : subMeshes) {
      // An entry without a material does not filter, so the wires of all texture sets are drawn.
      if (entry && entry->material && subMesh->getMaterial() != entry->material) continue;
      // Cages can lie below the destination too; their wires would cover those of the mesh that is
      // painted.
      if (insideCage(subMesh)) continue;
      MeshSceneObject* meshObject = subMesh->getParentMesh();
      const MeshBuffer* buffer = meshObject ? meshObject->drawRecord.meshBuffer.get() : nullptr;
      const SubMeshRange& range = subMesh->drawItem.currentRange;
      if (!buffer || range.lineCount == 0) continue;
      // The line indices have a vertex layout and an index range of their own, apart from those of
      // the triangles. The coordinate parameters belong to the buffer and are set again for each
      // mesh.
      cpr::Render::setVertexLayout(&buffer->wireframeVertexLayout());
      const float params0[2] = {buffer->texCoord0Params().offset, buffer->texCoord0Params().range};
      cpr::Render::setVec2Array("uMeshTexCoord0Params", params0, 1);
      cpr::Render::drawIndexedFrom(range.lineCount, range.lineStart);
    }
  }
}

void BakerPaintWindow::drawUVOverlay(const cpr::Rect& p_viewport) {
  if (!scene || !objectId) return;
  Gpu* gpu = gpuState();
  if (!gpu || p_viewport.width <= 0 || p_viewport.height <= 0) return;
  // Keeps the output that is current and narrows only the viewport and scissor to the canvas; the
  // GUI gets its own back when the scope ends.
  PassScope scope(&gpu->raster, &gpu->noDepth);
  cpr::Render::setViewport(p_viewport);
  cpr::Render::setScissor(p_viewport);
  drawWireframe();
}

// ---- The process-wide editor ----

BakerPaintWindow* getBakerPaintWindow() { return g_window; }

void setBakerPaintWindow(BakerPaintWindow* p_window) { g_window = p_window; }

void setBakerPaintWindowHooks(const BakerPaintWindowHooks& p_hooks) { g_hooks = p_hooks; }

bool isBakerPaintWindowVisible() {
  if (!g_window) return false;
  // An installed hook decides alone; the shown flag counts only without one. showBakerPaintWindow
  // makes the same choice, so the two agree.
  return g_hooks.isVisible ? g_hooks.isVisible() : g_window->shown;
}

void showBakerPaintWindow() {
  if (!g_window) return;
  if (g_hooks.show) g_hooks.show();
  else g_window->shown = true;
}

void requestBakerTool(uint32_t p_code) {
  // Stored before the hook runs, so a handler that calls lastRequestedBakerTool already gets the
  // new code.
  g_requestedTool = p_code;
  if (g_hooks.requestTool) g_hooks.requestTool(p_code);
}

uint32_t lastRequestedBakerTool() { return g_requestedTool; }

}  // namespace orvo
