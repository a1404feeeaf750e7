// QuickDraw: the immediate-mode overlay drawer of tools, guides and editors. A caller makes a
// drawer on the stack inside its draw code, sets colours and switches, feeds vertices between
// begin and end (or calls a shape operation) and lets it go; everything is drawn on top of the
// current output, either in world space through the cpr matrix stacks or in one of four screen
// spaces.
//
//   begin(mode) -> addVertex ... -> end: buildDrawList (strips, fans, loops and quads become
//   plain point, line or triangle lists; line copies carry their neighbours' directions)
//   -> submitDrawList (states pushed, per-space matrices, one small draw per primitive whose
//   corners the shader builds from the vertex index and uniforms; no vertex buffers) -> states
//   restored.
//
// What all drawers share (three programs and the triangle permutations, the blend,
// depth-stencil and raster states, the white texture) is made once per process and kept, so a
// drawer is cheap to make. A drawer leaves the GPU state as it found it: blend, depth-stencil
// and raster states, shader and output are restored after every draw.
//
// It does not: write depth, batch primitives into buffers, or keep anything between drawers
// beyond the shared objects. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/matrix.h"
#include "core/smartreference.h"
#include "core/vector.h"
#include "image/image.h"
#include "resource/shaderresource.h"
#include "resource/textstyle.h"
#include "resource/textureresource.h"
#include "cpr/output.h"

namespace orvo {

// One batch vertex (18 floats, in this order).
struct QuickDrawVertex {
  float position[3];
  float w;  // always 0
  float color[4];
  float secondaryColor[4];
  // Position difference to the neighbouring vertex of a strip or loop (0 when added; written
  // by buildDrawList).
  float neighbourDirection[4];
  float texCoord[2];
};
static_assert(sizeof(QuickDrawVertex) == 18 * sizeof(float), "QuickDrawVertex is 18 floats");

// The unit that is drawn: a plain point, line or triangle list. Moved, never copied.
struct QuickDrawList {
  enum Type : int32_t { POINTS = 0, LINES = 1, TRIANGLES = 2, EMPTY = 3 };

  QuickDrawList() = default;
  QuickDrawList(QuickDrawList&&) = default;
  QuickDrawList& operator=(QuickDrawList&&) = default;
  QuickDrawList(const QuickDrawList&) = delete;
  QuickDrawList& operator=(const QuickDrawList&) = delete;

  std::vector<QuickDrawVertex> vertices;
  SmartReference<TextureResource> texture;  // may be null
  int32_t type = EMPTY;
  float size = 1.0f;
};

// The per-glyph transform the GUI text drawer asks for: (pen x, pen y, size, text width, text
// height) in cell units to a matrix.
using GlyphTransformer = Function<matrix(float, float, float, float, float)>;

class QuickDraw {
 public:
  enum SpaceMode : int32_t {
    World = 0,          // world units through the cpr model, view and projection
    Screen = 1,         // GUI pixels, origin bottom-left, y up
    ScreenTopDown = 2,  // GUI pixels, origin top-left, y down
    Normalized = 3,     // x from -aspect to +aspect, y from -1 to +1
    Pixels = 4,         // device pixels, origin bottom-left; never scaled
  };
  enum PrimitiveMode : int32_t {
    Points = 0,
    Lines = 1,
    LineStrip = 2,
    LineLoop = 3,
    Triangles = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
    Quads = 7,
    None = 8,
  };
  // The raster transform holds 1 to this many matrices.
  static constexpr uint32_t kTransformStackDepth = 20;

  explicit QuickDraw(int32_t p_spaceMode);
  ~QuickDraw();
  QuickDraw(const QuickDraw&) = delete;
  QuickDraw& operator=(const QuickDraw&) = delete;

  // ---- State ----
  // Both colours at once.
  void setColor(float p_r, float p_g, float p_b, float p_a = 1.0f);
  void setColor(const Vector4& p_rgba) { setColor(p_rgba.x, p_rgba.y, p_rgba.z, p_rgba.w); }
  void setColors(const Vector4& p_color, const Vector4& p_secondaryColor);
  // Preset colour pairs 0-9 with the alpha applied to both; 10 changes nothing; any other
  // index makes both (0, 0, 0, alpha).
  void setColorPreset(int32_t p_index, float p_alpha);
  // Replaces the triangle lists' program (finishing a pending compile first); null restores
  // the shared one.
  void setTriangleShader(SmartReference<ShaderResource> p_shader);
  // 1 when unscaled or annotating, else the GUI scale of the frame being drawn.
  float getPixelScale() const;

  // ---- Raster transform: the drawer's own matrix stack, acting in screen pixels ----
  void pushTransform();
  void popTransform();
  void translate(float p_x, float p_y);
  void scale(float p_x, float p_y);
  const matrix& topTransform() const { return transformStack.back(); }

  // ---- Batch ----
  void begin(int32_t p_mode);
  void addVertex(float p_x, float p_y, float p_z);
  // Builds, draws and releases the batch's list. The batch stays (a second end draws it again).
  void end();
  QuickDrawList buildDrawList() const;
  void submitDrawList(QuickDrawList& p_list);

  // ---- Geometry ----
  // A point of the drawer's space in GUI pixels, bottom-left origin.
  Vector4 toScreen(Vector4 p_point) const;
  // A world point in the drawer's space.
  Vector4 worldToDrawer(const Vector4& p_point) const;
  // The point p_pixels screen pixels away from p_origin along p_direction.
  Vector4 offsetByPixels(const Vector4& p_origin, const Vector4& p_direction, float p_pixels) const;
  // The origin and the point p_pixels screen pixels along the direction, as two vertices.
  void addPixelLine(const Vector4& p_origin, const Vector4& p_direction, float p_pixels);

  // ---- Shapes, images, text (quickdrawshapes.cpp) ----
  // Circle or ellipse centre + cos t axisU + sin t axisV; filled as a fan, else a loop.
  void drawCircle(const Vector3& p_centre, const Vector3& p_axisU, const Vector3& p_axisV, int32_t p_segments,
                  bool p_filled);
  // A 32-segment outline at z = 0.
  void drawCircle2D(float p_x, float p_y, float p_radius);
  void drawRect(float p_x, float p_y, float p_width, float p_height, bool p_filled);
  // The image's texel size times p_scale, centred on the screen position of p_position and
  // turned counter-clockwise by p_angleDegrees. Nothing for a null image.
  void drawImage(const Vector4& p_position, SmartReference<TextureResource> p_image, bool p_premultiplied,
                 float p_angleDegrees, float p_scale);
  // The text drawn literally (no formatting directives are read) in the drawer's colour, one
  // line per newline.
  void drawText(const Vector4& p_position, const std::string& p_text, const GlyphTransformer* p_transformer,
                float p_xOffset, float p_yOffset);
  void drawText(const Vector4& p_position, const std::string& p_text, float p_xOffset, float p_yOffset) {
    drawText(p_position, p_text, nullptr, p_xOffset, p_yOffset);
  }
  // Font size p_size with letter spacing -1 / p_size.
  void setTextSize(float p_size);
  // Binds the image as the target of all following drawing of this drawer (pixel scale 1); a
  // null image unbinds.
  void annotateImage(ImageHandle p_image, bool p_srgb);
  // Copies what was drawn back into the bound image and unbinds it; nothing without one.
  void finishAnnotation();
  bool isAnnotating() const { return static_cast<bool>(annotationTexture); }

  // ---- Shared objects ----
  // Kind 0 the point program, 1 the line program, any other the triangle program of that
  // colour-processor name.
  static SmartReference<ShaderResource> getShader(int32_t p_kind, const std::string& p_colorProcessor);
  static SmartReference<TextureResource> getWhiteTexture();
  // Lets go of the shared objects (before the GPU device goes away); the next drawer makes
  // them again.
  static void releaseSharedObjects();

  // ---- Fields, in order; callers write texCoord, size, texture, premultipliedAlpha,
  // textAlignment, depthMode, scissorTest, cullBackFaces and unscaled directly ----
  int32_t spaceMode;
  float color[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  float secondaryColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float texCoord[2] = {0.0f, 0.0f};
  // Point size of point lists and line width of line lists, in GUI pixels.
  float size = 2.0f;
  std::vector<QuickDrawVertex> vertices;
  int32_t primitiveMode = None;
  SmartReference<TextureResource> texture;
  bool premultipliedAlpha = false;
  // 0 left, 1 centred, 2 right-aligned.
  int32_t textAlignment = 0;
  std::vector<matrix> transformStack;
  // 0 no depth test, 1 less, 2 less-or-equal; depth is never written.
  int32_t depthMode = 1;
  bool scissorTest = false;
  bool cullBackFaces = false;
  std::string colorProcessor;
  // Replacement programs for point, line and triangle lists (only the triangle one has a setter).
  SmartReference<ShaderResource> shaderOverrides[3];
  ImageHandle annotationImage;
  SmartReference<TextureResource> annotationTexture;
  cpr::Output annotationOutput;
  bool unscaled = false;
  TextStyle textStyle{24.0f};

 private:
  // Pixel scale for projecting: 1 in space Pixels, else getPixelScale.
  float spaceScale() const;
  void drawTextLine(const Vector4& p_position, const char* p_text, size_t p_length,
                    const GlyphTransformer* p_transformer, float p_xOffset, float p_yOffset);
};

// Copies the 16 floats into the top of the current cpr matrix stack.
void loadMatrix(const matrix& p_matrix);

}  // namespace orvo
