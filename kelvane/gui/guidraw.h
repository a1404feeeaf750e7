// GUIDraw: the GUI's immediate drawing layer. Controls select one of seven fixed programs with
// a texture, append GUIQuads to a batch of 16 and flush; the quads travel as shader constants
// (eight registers each) and a static buffer of vertex numbers expands them, one draw per
// flush. The layer also keeps the GUI scale, a scissor stack of 16 entries and the GUI's
// render states (premultiplied alpha by default).
//
// One state per process, main thread only, between init and shutdown; a frame draws between
// begin and end. Each drawing operation binds, adds and flushes before it returns.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "gui/guiquad.h"
#include "resource/textureresource.h"

namespace cpr {
class Texture;
}

namespace orvo {

class GUIDraw {
 public:
  static constexpr uint32_t kBatchQuads = 16;
  static constexpr uint32_t kScissorDepth = 16;
  static constexpr int kProgramCount = 7;

  // What one flush sent to the GPU library (for tools and tests).
  struct Flush {
    int program;
    const cpr::Texture* texture;
    uint32_t quads;
  };

  // Builds the programs, the vertex-number buffer and layout, the white texture and the
  // states, then sets the scale; later calls only set nothing. False when the GPU objects
  // cannot be made.
  static bool init(float p_scale);
  // Starts compiling the programs' stages on the default job queue (the ones the
  // compiled-shader cache lacks), each stage its own job, so that init only waits for them
  // and links. Needs the GPU library and the compiled-shader cache; init starts them itself
  // when nobody did. Later calls do nothing.
  static void startCompiling();
  static void shutdown();
  static bool isInitialized();
  static void setScale(float p_scale);
  static float getScale();
  // z coordinate and mip level program 6 samples a 3D texture at.
  static float* texture3DParams();

  // Pushes the GUI states and layout and a scissor of the current viewport (intersected with
  // the current scissor when p_clip).
  static void begin(bool p_clip);
  static void end();
  // 1 premultiplied alpha, 2 straight alpha, anything else the library's default blending.
  static void setBlendMode(int p_mode);

  // Program p_index (0-6) with the texture, or the white texture for null. Does not flush.
  static void bindProgram(const cpr::Texture* p_texture, int p_index);
  static void addQuad(const GUIQuad& p_quad);
  static GUIQuad* allocQuad();
  static void flush();
  static void addLine(float p_x0, float p_y0, float p_x1, float p_y1, float p_width, float p_r, float p_g,
                      float p_b, float p_a);
  static void addRectOutline(const GUIQuad& p_quad, float p_width, float p_r, float p_g, float p_b, float p_a);
  // The bound skin cut at its centre: corners unscaled, edges and centre stretched.
  // A skin image drawn nine-sliced over the quad at its own size, then flushed; nothing without
  // an image.
  static void drawSkin(TextureResource* p_image, const GUIQuad& p_quad);
  static void drawNineSlice(const GUIQuad& p_quad, int p_imageWidth, int p_imageHeight, bool p_withCentre);
  // False when the projected quad lies wholly below or above the scissor.
  static bool isQuadVisible(const GUIQuad& p_quad);

  // Rectangles in GUI units; the stack holds pixels. A 17th nested push logs
  // "GUIDraw::pushScissor overflow", applies its rectangle and saves nothing.
  static void pushScissor(const GUIRect& p_rect, bool p_clip);
  static void pushScissor();
  static void popScissor();
  static GUIRect getScissor();

  // Every flush is appended to the list while one is set (null stops recording).
  static void setRecorder(std::vector<Flush>* p_flushes);
};

// Skin images: a plain name is taken from "data/gui/control/"; names starting with '/', '%'
// or a drive letter and ':' are used as given. A failed load is tried once more; null when
// that fails too.
SmartReference<TextureResource> loadControlImage(const char* p_name, const cpr::TextureDesc& p_desc);
// sRGB, nearest-neighbour minification (frames, backgrounds, title bars).
SmartReference<TextureResource> loadControlImageSRGB(const char* p_name);
// sRGB, clamped in u and v (buttons, icons).
SmartReference<TextureResource> loadControlImageClamped(const char* p_name);

// Re-skins the GUI: every cached texture whose name contains the current skin folder (at
// first "data/gui/control") is loaded again from the same file under p_folder (the name's
// part after the folder put behind the new one) and renamed to that path; textures whose new
// file cannot be loaded keep their picture and name. The new folder becomes current. Logs
// "re-skinning GUI to %s..." and "re-skin complete". False, changing nothing, for a null,
// empty or over-255-character folder (logged).
bool reskinGUI(const char* p_folder);
// The current skin folder.
const char* currentSkinFolder();

}  // namespace orvo
