// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguidemisc.h"

#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "gui/guiclock.h"
#include "render/light.h"
#include "renderer/quickdraw.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// Draws the shapes, icons and gizmo lines of a scene's lights, and the icons of its cameras, with
// a length unit table that turns light strengths into scene units. drawInScene draws the lights
// marked visibleShape; drawUI adds faint shapes for selected lights without that mark, then the
// icons, then the gizmos. Shapes and icons use GPU objects that lightReady makes on the first
// draw. Both entry points save and restore the matrix mode, because the helpers they call change
// it.
struct LengthUnit {
  const char* name;
  const char* abbreviation;
  double metres;
};

// A document's sceneUnits is an index into this table, so moving a row changes the meaning of
// stored values. Row 2, metres, also serves scenes without a document.
constexpr LengthUnit kUnits[kLengthUnitCount] = {
    {"Millimeters (mm)", "mm", 0.001}, {"Centimeters (cm)", "cm", 0.01}, {"Meters (m)", "m", 1.0},
    {"Kilometers (km)", "km", 1000.0}, {"Inches (in)", "in", 0.0254},    {"Feet (ft)", "ft", 0.3048},
    {"Yards (yd)", "yd", 0.9144},      {"Miles (mi)", "mi", 1609.344},
};

constexpr uint32_t kSceneViewportType = fourCC("VPSC");
constexpr double kPi = 3.14159265358979323846;
// The first three places match the light type values 0 to 2, which index the loaded textures
// directly; the fourth is the camera's.
constexpr const char* kIconFiles[4] = {"data/gui/viewport/lightdir.tga", "data/gui/viewport/lightspot.tga",
                                       "data/gui/viewport/lightpoint.tga", "data/gui/viewport/camera.tga"};

bool knownUnit(int32_t p_index) { return p_index >= 0 && p_index < kLengthUnitCount; }

double sceneMetresPerUnit(const Scene& p_scene) {
  return lengthUnitMetres(p_scene.document ? p_scene.document->sceneUnits : 2);
}

// The type code is tested before the cast because static_cast checks nothing. A true result also
// means getLight is not null, which the callers rely on when they dereference it.
bool isVisibleLight(const SceneObject* p_object) {
  return p_object && p_object->getTypeCode() == fourCC("LITO") && !p_object->isEffectivelyHidden() &&
         static_cast<const LightSceneObject*>(p_object)->getLight();
}

// The texture pointer is borrowed from the guide's own references, so an Icon is only good for the
// draw that collected it.
struct Icon {
  matrix world;
  TextureResource* texture;
  float color[4];
};

// Lights first, then cameras, each in depth-first tree order, until the array is full.
void collectIcons(SceneObject& r_object, const SceneObject* p_viewCamera, bool p_cameras, Icon* r_icons,
                  uint32_t& r_count, SmartReference<TextureResource> (&p_textures)[4]) {
  // Each call adds at most one icon after this test, so the array cannot overflow.
  if (r_count >= VPGuideMisc::kMaxIcons) return;
  // A hidden object gets no icon, but its children are still visited and tested for themselves.
  if (!r_object.isEffectivelyHidden()) {
    const uint32_t code = r_object.getTypeCode();
    if (!p_cameras && code == fourCC("LITO")) {
      if (const Light* light = static_cast<LightSceneObject&>(r_object).getLight()) {
        Icon& icon = r_icons[r_count++];
        icon.world = r_object.getWorldTransform();
        // An unknown type takes the omni icon, which keeps the index inside the texture array.
        const int32_t type = light->type >= 0 && light->type <= 2 ? light->type : LIGHT_OMNI;
        icon.texture = p_textures[type].get();
        float c[3];
        light->getColor(c);
        // Lifts dark colours so the icon stays visible: a channel of 0 becomes 0.2, and 1 stays 1.
        for (int k = 0; k < 3; ++k) icon.color[k] = 0.8f * c[k] + 0.2f;
        icon.color[3] = 1.0f;
      }
    } else if (p_cameras && code == fourCC("CAMO") && &r_object != p_viewCamera) {
      // The camera the view looks through is left out, as its icon would sit at the eye.
      Icon& icon = r_icons[r_count++];
      icon.world = r_object.getWorldTransform();
      icon.texture = p_textures[3].get();
      for (float& c : icon.color) c = 1.0f;
    }
  }
  for (const SmartReference<SceneObject>& child : r_object.getChildren())
    if (child) collectIcons(*child, p_viewCamera, p_cameras, r_icons, r_count, p_textures);
}

// The upper 16 bits of the next state of the sequence as a fraction of 1.
float nextRandom(uint32_t& r_state) {
  // Unsigned arithmetic wraps at 32 bits, which the sequence depends on. From state 0 the next
  // state is 2531011, whose upper half is 38, giving 38 / 65536.
  r_state = r_state * 214013u + 2531011u;
  return float(r_state >> 16) / 65536.0f;
}

void setColor(float (&r_to)[4], float p_r, float p_g, float p_b, float p_a) {
  r_to[0] = p_r;
  r_to[1] = p_g;
  r_to[2] = p_b;
  r_to[3] = p_a;
}

// Appends a closed ring of separate lines: each segment ends at the angle where the next one
// starts, and the last ends at a full turn. With 48 segments each spans 7.5 degrees. p_depth
// counts only for axis 2.
void addCircle(std::vector<VPGuideMisc::GizmoLine>& r_lines, int p_axis, float p_radius, float p_depth,
               int p_segments, const float (&p_color)[4]) {
  for (int s = 0; s < p_segments; ++s) {
    VPGuideMisc::GizmoLine line{};
    const double a0 = 2.0 * kPi * s / p_segments, a1 = 2.0 * kPi * (s + 1) / p_segments;
    float* ends[2] = {line.from, line.to};
    const double angles[2] = {a0, a1};
    for (int e = 0; e < 2; ++e) {
      const float u = float(std::cos(angles[e])) * p_radius, v = float(std::sin(angles[e])) * p_radius;
      // Circles around the axis p_axis (0 x, 1 y, 2 z; the spot rings lie at z = depth).
      if (p_axis == 0) ends[e][0] = 0.0f, ends[e][1] = u, ends[e][2] = v;
      else if (p_axis == 1) ends[e][0] = u, ends[e][1] = 0.0f, ends[e][2] = v;
      else ends[e][0] = u, ends[e][1] = v, ends[e][2] = p_depth;
    }
    std::memcpy(line.fromColor, p_color, sizeof(line.fromColor));
    std::memcpy(line.toColor, p_color, sizeof(line.toColor));
    r_lines.push_back(line);
  }
}

}  // namespace

const char* lengthUnitName(int32_t p_index) { return knownUnit(p_index) ? kUnits[p_index].name : ""; }

const char* lengthUnitAbbreviation(int32_t p_index) {
  return knownUnit(p_index) ? kUnits[p_index].abbreviation : "";
}

// An unknown index counts as one metre, so the result is never zero and lengthUnitFactor can
// divide by it.
double lengthUnitMetres(int32_t p_index) { return knownUnit(p_index) ? kUnits[p_index].metres : 1.0; }

// Matches the abbreviation exactly, including case: "mm" gives 0, "MM" gives kLengthUnitCount.
// That value also answers null, and the lookups above treat it as unknown.
int32_t parseLengthUnit(const char* p_text) {
  if (!p_text) return kLengthUnitCount;
  for (int32_t i = 0; i < kLengthUnitCount; ++i)
    if (std::strcmp(p_text, kUnits[i].abbreviation) == 0) return i;
  return kLengthUnitCount;
}

float lengthUnitFactor(int32_t p_from, int32_t p_to) {
  return float(lengthUnitMetres(p_from) / lengthUnitMetres(p_to));
}

VPGuideMisc::VPGuideMisc() {
  // Blending for premultiplied colours: the source is added unscaled, so whoever draws with this
  // state must already have multiplied the colour by its alpha.
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_ONE;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  m_blend.create(blend);
  // Tests depth without writing it, so nearer geometry hides the faint shapes while they leave the
  // depth buffer unchanged.
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 1;
  depth.depthTestFunc = cpr::COMPARE_LESS;
  depth.depthWrite = 0;
  m_depth.create(depth);
}

VPGuideMisc::~VPGuideMisc() {
  // The layouts go before the buffers they were built from.
  m_quadLayout.destroy();
  m_lightLayout.destroy();
  m_quad.destroy();
  m_lightMesh.destroy();
  m_blend.destroy();
  m_depth.destroy();
}

// Builds a unit sphere as plain triangles: 33 columns of 24 rows with 6 vertices each, 4752 in
// all. drawShape draws kLightMeshVertices of them, so that constant has to change along with the
// loops.
std::vector<VPGuideMisc::LightVertex> VPGuideMisc::buildLightMesh() {
  std::vector<LightVertex> vertices;
  vertices.reserve(kLightMeshVertices);
  const double step = 2.0 * kPi / 32.0;
  const auto corner = [](double p_a, double p_b, bool p_pole) {
    LightVertex v{};
    v.point[0] = float(std::cos(p_b) * std::cos(p_a));
    v.point[1] = float(std::cos(p_b) * std::sin(p_a));
    v.point[2] = float(std::sin(p_b));
    // The corner is the sign of x and y, telling which quadrant a vertex belongs to. Pole vertices
    // belong to none and keep 0, 0.
    if (!p_pole) {
      v.corner[0] = v.point[0] > 0.0f ? 1.0f : -1.0f;
      v.corner[1] = v.point[1] > 0.0f ? 1.0f : -1.0f;
    }
    return v;
  };
  for (int i = 0; i <= 32; ++i) {
    // The half-step offset of pi / 32 keeps the columns off the x and y axes, where the sign of a
    // coordinate would hang on rounding.
    const double a0 = i * step + kPi / 32.0, a1 = ((i + 1) % 33) * step + kPi / 32.0;
    for (int j = 0; j < 24; ++j) {
      const double b0 = j * kPi / 24.0 - kPi / 2.0, b1 = (j + 1) * kPi / 24.0 - kPi / 2.0;
      // The bottom corners of the first row and the top corners of the last sit on the poles.
      const bool pole0 = j == 0, pole1 = j == 23;
      const LightVertex p00 = corner(a0, b0, pole0), p10 = corner(a1, b0, pole0);
      const LightVertex p01 = corner(a0, b1, pole1), p11 = corner(a1, b1, pole1);
      vertices.insert(vertices.end(), {p00, p10, p11, p00, p11, p01});
    }
  }
  return vertices;
}

// Gives the lines in the light's own space, with the light at the origin shining along negative z;
// drawGizmos applies the light's transform. A type outside the three handled here yields an empty
// list.
std::vector<VPGuideMisc::GizmoLine> VPGuideMisc::gizmoLines(const Light& p_light, double p_metresPerUnit,
                                                            float p_distance, double p_seconds, float& r_width) {
  std::vector<GizmoLine> lines;
  float c[3];
  p_light.getColor(c);
  const float R = c[0], G = c[1], B = c[2];
  const double metres = p_metresPerUnit > 0.0 ? p_metresPerUnit : 1.0;
  // The distance in scene units at which brightness over distance squared falls to 0.1. Brightness
  // 10 reaches 10 metres, which is 1000 units in a centimetre scene. Negative brightness counts as
  // zero.
  const float e = float(std::sqrt(std::max(0.0, double(p_light.brightness) / 0.1)) / metres);
  // Half the spot angle in radians: 90 degrees gives pi / 4.
  const double h = double(p_light.spotAngle) * kPi / 360.0;
  r_width = 1.0f;
  if (p_light.type == LIGHT_OMNI) {
    float color[4];
    setColor(color, R / 2, G / 2, B / 2, 0.5f);
    for (int axis = 0; axis < 3; ++axis) addCircle(lines, axis, e, 0.0f, 48, color);
  } else if (p_light.type == LIGHT_SPOT) {
    // The spokes have length e whatever the angle: with e = 10 and a 60 degree spot, the radius is
    // 5 and the depth about -8.66.
    const float radius = float(std::sin(h)) * e, depth = -float(std::cos(h)) * e;
    for (int k = 0; k < 8; ++k) {
      const double t = k * kPi / 4.0;
      GizmoLine line{};
      line.to[0] = float(std::cos(t)) * radius;
      line.to[1] = float(std::sin(t)) * radius;
      line.to[2] = depth;
      setColor(line.fromColor, R / 2, G / 2, B / 2, 0.5f);
      setColor(line.toColor, R / 20, G / 20, B / 20, 0.05f);
      lines.push_back(line);
    }
    for (float v : {1.0f, 0.25f, 0.0625f, 0.015625f}) {
      // Gives each ring the colour the spokes have faded to where they cross it: w is 0.1 at the
      // far end and 0.775 at a quarter of the way.
      const float w = 1.0f - 0.9f * v;
      float color[4];
      setColor(color, w * R / 2, w * G / 2, w * B / 2, w / 2);
      addCircle(lines, 2, radius * v, depth * v, 32, color);
    }
  } else if (p_light.type == LIGHT_DIRECTIONAL) {
    r_width = 2.0f;
    // Growing with the distance to the eye keeps the gizmo at about the same size on screen.
    const float d = 0.3f * p_distance;
    const float q = float(std::sin(h)) * 0.15f;
    // Starting from 0 on each call gives every ray the same random numbers in each frame, so only
    // p_seconds moves the flicker.
    uint32_t state = 0;
    for (int k = 0; k < 7; ++k) {
      const double t = k * 2.0 * kPi / 7.0;
      // r1 must be drawn before r2; as two arguments of one call their order would not be fixed.
      const float r1 = nextRandom(state), r2 = nextRandom(state);
      // Swings between 0.5 and 1.5, at a slightly different speed and phase for each ray.
      const float u = float(1.0 + 0.5 * std::sin((r2 * 2.0 * kPi + p_seconds) * (r1 * 0.2 + 2.3)));
      GizmoLine line{};
      line.from[0] = 0.7f * d * q * float(std::cos(t));
      line.from[1] = 0.7f * d * q * float(std::sin(t));
      line.to[0] = d * q * float(std::cos(t));
      line.to[1] = d * q * float(std::sin(t));
      line.to[2] = -float(std::cos(h)) * d;
      setColor(line.fromColor, 0.15f * u * R, 0.15f * u * G, 0.15f * u * B, 0.15f * u);
      setColor(line.toColor, 0, 0, 0, 0);
      lines.push_back(line);
    }
  }
  return lines;
}

// Loading is tried once, even if part of it fails. The result speaks for the light mesh and its
// shader only; drawIcons has to test the icon shader and quad layout itself.
bool VPGuideMisc::lightReady() {
  if (!m_loaded) {
    // Loaded at the first draw: an editor that never draws a view makes no GPU objects.
    m_loaded = true;
    cpr::TextureDesc desc;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
    for (int i = 0; i < 4; ++i) m_icons[i] = getTextureResource(kIconFiles[i], desc, 0, true);
    m_iconShader = getShaderResource("data/shader/ui/icon.vert", "data/shader/ui/icon.frag");
    m_lightShader = getShaderResource("data/shader/ui/light.vert", "data/shader/ui/light.frag");
    const float quad[12] = {-1, -1, 1, 1, -1, 1, -1, -1, 1, -1, 1, 1};
    cpr::BufferDesc quadDesc;
    quadDesc.data = quad;
    quadDesc.size = sizeof(quad);
    // The layout is built against the shader, so the shader has to be ready first.
    if (m_quad.create(quadDesc) && m_iconShader && m_iconShader->waitForShader()) {
      cpr::VertexLayoutDesc layout;
      layout.add(0, cpr::ATTRIB_FORMAT_FLOAT2, 0);
      m_quadLayout.createFromVertexBuffer(layout, &m_iconShader->shader(), &m_quad);
    }
    const std::vector<LightVertex> mesh = buildLightMesh();
    cpr::BufferDesc meshDesc;
    meshDesc.data = mesh.data();
    meshDesc.size = mesh.size() * sizeof(LightVertex);
    if (m_lightMesh.create(meshDesc) && m_lightShader && m_lightShader->waitForShader()) {
      cpr::VertexLayoutDesc layout;
      layout.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0);
      layout.add(1, cpr::ATTRIB_FORMAT_FLOAT2, 0);
      m_lightLayout.createFromVertexBuffer(layout, &m_lightShader->shader(), &m_lightMesh);
    }
  }
  return m_lightShader && m_lightShader->waitForShader() && m_lightLayout.valid();
}

void VPGuideMisc::drawInScene(const VPDrawRecord& p_view) {
  // A final render draws the visible shapes even when guides are turned off.
  if (!p_view.scene || !(p_view.showGuides || p_view.finalRender)) return;
  const uint32_t mode = cpr::Mat::getMode();
  drawShapes(p_view, false);
  cpr::Mat::setMode(mode);
}

void VPGuideMisc::drawUI(const VPDrawRecord& p_view) {
  if (!p_view.scene || !p_view.showGuides || p_view.viewportType != kSceneViewportType) return;
  // The matrix stacks are left in the mode they were found in.
  const uint32_t mode = cpr::Mat::getMode();
  drawShapes(p_view, true);
  drawIcons(p_view);
  drawGizmos(p_view);
  cpr::Mat::setMode(mode);
}

void VPGuideMisc::drawShapes(const VPDrawRecord& p_view, bool p_uiMode) {
  Scene& scene = *p_view.scene;
  if (scene.lights.empty() || !p_view.perspectiveView) return;
  const double metres = sceneMetresPerUnit(scene);
  if (!p_uiMode) {
    if (!lightReady()) return;
    cpr::Render::setShader(&m_lightShader->shader());
    cpr::Render::setVertexLayout(&m_lightLayout);
    cpr::Mat::setMode(cpr::Mat::MODEL);
    // One push covers the whole loop, since drawShape overwrites the top matrix instead of pushing
    // its own.
    cpr::Mat::push();
    for (const Light* light : scene.lights)
      if (light && light->visibleShape) drawShape(*light, false, metres);
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::pop();
    return;
  }
  bool began = false;
  // Working on a copy keeps the loop valid if the scene's selection changes meanwhile.
  const std::vector<SmartReference<SceneObject>> selection = scene.selection;
  for (const SmartReference<SceneObject>& object : selection) {
    if (!isVisibleLight(object.get())) continue;
    const Light& light = *static_cast<LightSceneObject*>(object.get())->getLight();
    // These lights already got their shape from drawInScene.
    if (light.visibleShape) continue;
    if (!began) {
      // State is pushed only for the first light that needs it, and this return comes before any
      // push, so the pops below always match.
      if (!lightReady()) return;
      began = true;
      cpr::Render::setShader(&m_lightShader->shader());
      cpr::Render::setVertexLayout(&m_lightLayout);
      cpr::Render::pushDepthStencilState(&m_depth);
      cpr::Mat::setMode(cpr::Mat::MODEL);
      cpr::Mat::push();
    }
    drawShape(light, true, metres);
  }
  if (began) {
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::pop();
    cpr::Render::popDepthStencilState();
  }
}

void VPGuideMisc::drawShape(const Light& p_light, bool p_uiMode, double p_metresPerUnit) {
  const bool rectangle = p_light.shape == LIGHT_SHAPE_RECTANGLE;
  // Sizes below the minimum count as zero. A rectangle is still drawn with one side left, as a
  // thin strip; other shapes need their size.
  const auto extent = [](float p_value) { return p_value < kLightMinimumSize ? 0.0f : p_value; };
  const float width = extent(p_light.lengthX), height = extent(p_light.lengthY), size = extent(p_light.size);
  if (rectangle ? !(width > 0.0f || height > 0.0f) : !(size > 0.0f)) return;
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::load(p_light.transform.m);
  // Half extents: a 2 by 1 rectangle gives (1, 0.5, 0), any other shape of size 1 gives (0, 0,
  // 0.5).
  const float uSize[3] = {rectangle ? width / 2 : 0.0f, rectangle ? height / 2 : 0.0f, rectangle ? 0.0f : size / 2};
  float k = 0.3f;
  if (!p_uiMode) {
    const double m = p_metresPerUnit;
    const double area = rectangle ? double(width) * height : kPi * (size / 2.0) * (size / 2.0);
    // With normalizeBrightness the strength is spread over the area: brightness 10 on a 2 by 1
    // rectangle in a metre scene gives 5. A rectangle with a zero side has no area to divide by
    // and takes 1.
    if (!p_light.normalizeBrightness) k = float(p_light.brightness / (m * m));
    else k = area > 0.0 ? float(p_light.brightness / (m * m * area)) : 1.0f;
  }
  float c[3];
  p_light.getColor(c);
  // In the UI pass k is both the colour factor and the alpha, which makes the colour premultiplied
  // as m_blend expects.
  const float color[4] = {c[0] * k, c[1] * k, c[2] * k, p_uiMode ? k : 1.0f};
  cpr::Render::setVec3Array("uSize", uSize, 1);
  cpr::Render::setMatrix("uModelViewMatrix", cpr::Mat::getModelView());
  cpr::Render::setMatrix("uProjectionMatrix", cpr::Mat::getTop(cpr::Mat::PROJECTION));
  cpr::Render::setVec4Array("uColor", color, 1);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  if (p_uiMode) cpr::Render::pushBlendState(&m_blend);
  cpr::Render::draw(kLightMeshVertices);
  if (p_uiMode) cpr::Render::popBlendState();
}

void VPGuideMisc::drawIcons(const VPDrawRecord& p_view) {
  Scene& scene = *p_view.scene;
  SceneObject* root = scene.getRoot();
  if (!root) return;
  // Called for its loading; the result concerns the light mesh, which icons do not use.
  lightReady();
  const SceneObject* viewCamera = scene.mainCamera;
  if (auto* viewport = dynamic_cast<ViewportScene*>(p_view.viewport)) viewCamera = viewport->getCamera();
  Icon icons[kMaxIcons];
  uint32_t count = 0;
  // Lights are collected first, so when there are more than kMaxIcons candidates the cameras lose
  // their places.
  collectIcons(*root, viewCamera, false, icons, count, m_icons);
  collectIcons(*root, viewCamera, true, icons, count, m_icons);
  if (count == 0 || !m_iconShader || !m_iconShader->waitForShader() || !m_quadLayout.valid()) return;

  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  float projection[16];
  std::memcpy(projection, cpr::Mat::getTop(cpr::Mat::PROJECTION), sizeof(projection));
  // Removes the x and y shift from a copy of the projection; the pop at the end brings the old one
  // back.
  projection[12] = projection[13] = 0.0f;
  cpr::Mat::pushMatrix(projection);
  cpr::Render::pushBlendState(&m_blend);
  cpr::Render::setShader(&m_iconShader->shader());
  cpr::Render::setMatrix("uProjectionMatrix", projection);
  cpr::Render::setVertexLayout(&m_quadLayout);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  const float* view = cpr::Mat::getTop(cpr::Mat::VIEW);
  // A zero size is replaced by 1 so the divisions below stay defined.
  const float width = float(p_view.camera.width ? p_view.camera.width : 1);
  const float height = float(p_view.camera.height ? p_view.camera.height : 1);
  for (uint32_t i = 0; i < count; ++i) {
    const Icon& icon = icons[i];
    if (!icon.texture) continue;
    const float* t = icon.world.m + 12;
    float position[4];
    for (int r = 0; r < 4; ++r)
      position[r] = view[r] * t[0] + view[4 + r] * t[1] + view[8 + r] * t[2] + view[12 + r] * t[3];
    // Keeps the icon at its texture's pixel height at any distance. A 64 pixel texture at scale 1
    // in a 1600 by 800 view gives s = 0.08 and a horizontal 0.04, so it is square on screen: 0.04
    // * 1600 = 0.08 * 800.
    const float s = float(icon.texture->desc().height) * p_view.pixelScale / height;
    const float basisX[2] = {s * height / width, 0.0f}, basisY[2] = {0.0f, s};
    cpr::Render::setVec4Array("uPosition", position, 1);
    cpr::Render::setVec4Array("uColor", icon.color, 1);
    cpr::Render::setVec2Array("uBasisX", basisX, 1);
    cpr::Render::setVec2Array("uBasisY", basisY, 1);
    cpr::Render::setTexture("tImage", &icon.texture->texture());
    cpr::Render::draw(6);
  }
  cpr::Render::popBlendState();
  // The pop acts on the stack of the current mode, so the mode is set again first.
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pop();
}

void VPGuideMisc::drawGizmos(const VPDrawRecord& p_view) {
  Scene& scene = *p_view.scene;
  const double metres = sceneMetresPerUnit(scene);
  const std::vector<SmartReference<SceneObject>> selection = scene.selection;
  for (const SmartReference<SceneObject>& object : selection) {
    if (!isVisibleLight(object.get())) continue;
    const Light& light = *static_cast<LightSceneObject*>(object.get())->getLight();
    // An orthographic view has no meaningful eye distance, so its height sets the gizmo's size
    // instead.
    float distance = p_view.camera.orthoHeight;
    if (p_view.camera.projection != PROJECTION_ORTHOGRAPHIC) {
      const float* eye = p_view.camera.cameraMatrix + 12;
      const float* at = light.transform.m + 12;
      distance = std::sqrt((eye[0] - at[0]) * (eye[0] - at[0]) + (eye[1] - at[1]) * (eye[1] - at[1]) +
                           (eye[2] - at[2]) * (eye[2] - at[2]));
    }
    float width = 1.0f;
    const std::vector<GizmoLine> lines = gizmoLines(light, metres, distance, guiCurrentTime(), width);
    if (lines.empty()) continue;
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::pushMatrix(light.transform.m);
    cpr::Render::pushBlendState(&m_blend);
    {
      QuickDraw draw(QuickDraw::World);
      draw.size = width;
      // gizmoLines returns colours already multiplied by their alpha.
      draw.premultipliedAlpha = true;
      draw.begin(QuickDraw::Lines);
      for (const GizmoLine& line : lines) {
        // The colour is set before each vertex, so a line fades from one end to the other.
        draw.setColor(line.fromColor[0], line.fromColor[1], line.fromColor[2], line.fromColor[3]);
        draw.addVertex(line.from[0], line.from[1], line.from[2]);
        draw.setColor(line.toColor[0], line.toColor[1], line.toColor[2], line.toColor[3]);
        draw.addVertex(line.to[0], line.to[1], line.to[2]);
      }
      draw.end();
    }
    cpr::Render::popBlendState();
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::pop();
  }
}

}  // namespace orvo
