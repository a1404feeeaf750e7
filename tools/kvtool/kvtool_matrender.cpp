// kvtool mat render: the light pass of a material on a unit sphere, written as a PFM image.
//
//   mat render FILE --size N [--sky IMAGE] [--sky-brightness B] [--light-dir X,Y,Z]
//              [--light-color R,G,B] [--light-brightness B] [--validate] -o OUT.pfm
//
// The sphere (radius 1 at the origin) is seen orthographically along -Z, the image spanning
// -1..1 in x and y with its top row at y = 1; linear RGB, 0 off the sphere. The sky is black
// without --sky; --light-dir adds one directional light shining from that direction (colour
// 1 1 1 and brightness 1 unless given). Shadows are lit (no shadow map), no occlusion. The last
// line is "rendered=N", the pixels the sphere covers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpr/depthstencilstate.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_input.h"
#include "kvtool_gpusession.h"
#include "kvtool_matrender.h"
#include "kvtool_passtarget.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/mesh.h"
#include "mesh/meshbuffer.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "resource/skyboxresource.h"

namespace kvtool {

namespace {

constexpr uint32_t kLightPass = 3;

struct RenderOptions {
  std::string material;
  std::string output;
  std::string sky;
  uint32_t size = 0;
  float skyBrightness = 1.0f;
  bool light = false;
  float lightDirection[3] = {0, 0, 1};
  float lightColor[3] = {1, 1, 1};
  float lightBrightness = 1.0f;
};

bool parseFloats(const std::string& p_text, float* r_values, int p_count) {
  const char* cursor = p_text.c_str();
  for (int i = 0; i < p_count; ++i) {
    char* end = nullptr;
    r_values[i] = std::strtof(cursor, &end);
    if (end == cursor || !std::isfinite(r_values[i])) return false;
    cursor = end;
    if (i + 1 < p_count) {
      if (*cursor != ',') return false;
      ++cursor;
    }
  }
  return *cursor == 0;
}

bool parseOptions(const Args& p_args, RenderOptions& r_options) {
  if (p_args.empty() || p_args[0].rfind("--", 0) == 0) return false;
  r_options.material = p_args[0];
  std::string text;
  long long size = 0;
  if (!option(p_args, "--size", text) || !parseInt(text, size) || size < 1 || size > 4096) return false;
  r_options.size = uint32_t(size);
  if (!option(p_args, "-o", r_options.output) || r_options.output.empty()) return false;
  option(p_args, "--sky", r_options.sky);
  if (option(p_args, "--sky-brightness", text) && !parseFloats(text, &r_options.skyBrightness, 1)) return false;
  if (option(p_args, "--light-dir", text)) {
    if (!parseFloats(text, r_options.lightDirection, 3)) return false;
    const float* d = r_options.lightDirection;
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= 0.0f) return false;
    r_options.light = true;
  }
  if (option(p_args, "--light-color", text) && !parseFloats(text, r_options.lightColor, 3)) return false;
  if (option(p_args, "--light-brightness", text) && !parseFloats(text, &r_options.lightBrightness, 1)) return false;
  return true;
}

// A unit sphere of latitude bands from +Y down; tangents follow the longitude.
orvo::SmartReference<orvo::Mesh> makeSphere(uint32_t p_bands, uint32_t p_segments) {
  orvo::MeshDesc desc;
  desc.numVertices = (p_bands + 1) * (p_segments + 1);
  desc.numIndices = p_bands * p_segments * 6;
  orvo::SmartReference<orvo::Mesh> mesh = orvo::makeReference<orvo::Mesh>(desc);
  float* position = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* normal = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* tangent = mesh->setVertexAttribute(orvo::MESH_ATTR_TANGENT, 3);
  float* bitangent = mesh->setVertexAttribute(orvo::MESH_ATTR_BITANGENT, 3);
  float* texCoord = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t i = 0; i <= p_bands; ++i) {
    const double theta = M_PI * double(i) / double(p_bands);
    for (uint32_t j = 0; j <= p_segments; ++j) {
      const double phi = 2.0 * M_PI * double(j) / double(p_segments);
      const uint32_t v = i * (p_segments + 1) + j;
      const float n[3] = {float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                          float(-std::sin(theta) * std::sin(phi))};
      const float t[3] = {float(-std::sin(phi)), 0.0f, float(-std::cos(phi))};
      std::memcpy(position + 3 * v, n, sizeof(n));
      std::memcpy(normal + 3 * v, n, sizeof(n));
      std::memcpy(tangent + 3 * v, t, sizeof(t));
      // bitangent = normal x tangent
      bitangent[3 * v + 0] = n[1] * t[2] - n[2] * t[1];
      bitangent[3 * v + 1] = n[2] * t[0] - n[0] * t[2];
      bitangent[3 * v + 2] = n[0] * t[1] - n[1] * t[0];
      texCoord[2 * v + 0] = float(j) / float(p_segments);
      texCoord[2 * v + 1] = float(i) / float(p_bands);
    }
  }
  uint32_t* index = mesh->indices();
  for (uint32_t i = 0; i < p_bands; ++i)
    for (uint32_t j = 0; j < p_segments; ++j) {
      const uint32_t a = i * (p_segments + 1) + j, b = a + p_segments + 1;
      // Counter-clockwise seen from outside.
      const uint32_t quad[6] = {a, b, a + 1, a + 1, b, b + 1};
      std::memcpy(index, quad, sizeof(quad));
      index += 6;
    }
  return mesh;
}

bool readFile(const std::string& p_path, std::string& r_text) { return kvtool::readInputText(p_path, r_text); }

// The camera: orthographic along -Z over -1..1, the matrix stacks and the render options.
void setCamera(orvo::SceneRenderOptions& r_options, uint32_t p_size) {
  r_options.width = r_options.height = p_size;
  r_options.projection = 1;
  r_options.orthoHeight = 2.0f;
  r_options.nearPlane = 1.0f;
  r_options.farPlane = 9.0f;
  float identity[16];
  cpr::Mat::identity(identity);
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pushMatrix(identity);
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pushMatrix(identity);
  cpr::Mat::translate(0.0f, 0.0f, -5.0f);
  r_options.cameraMatrix[14] = 5.0f;
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pushMatrix(identity);
  cpr::Mat::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 9.0f, 0.0f);
  cpr::Mat::setMode(cpr::Mat::MODEL);
}

// A directional light shining from p_direction: its Z axis.
orvo::SmartReference<orvo::Light> makeLight(const RenderOptions& p_options) {
  orvo::SmartReference<orvo::Light> light = orvo::makeReference<orvo::Light>();
  light->type = orvo::LIGHT_DIRECTIONAL;
  const float* d = p_options.lightDirection;
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float z[3] = {d[0] / length, d[1] / length, d[2] / length};
  const float up[3] = {std::fabs(z[1]) < 0.9f ? 0.0f : 1.0f, std::fabs(z[1]) < 0.9f ? 1.0f : 0.0f, 0.0f};
  float x[3] = {up[1] * z[2] - up[2] * z[1], up[2] * z[0] - up[0] * z[2], up[0] * z[1] - up[1] * z[0]};
  const float xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  for (float& c : x) c /= xl;
  const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  orvo::matrix& m = light->transform;
  m = orvo::matrix::identity();
  for (int r = 0; r < 3; ++r) {
    m.m[0 + r] = x[r];
    m.m[4 + r] = y[r];
    m.m[8 + r] = z[r];
  }
  std::memcpy(light->color, p_options.lightColor, sizeof(light->color));
  light->brightness = p_options.lightBrightness;
  light->useTemperature = false;
  return light;
}

// Draws the light pass into r_pixels (RGBA floats, rows bottom-up); false (reported) when a
// step fails.
bool drawSphere(const RenderOptions& p_options, orvo::MaterialResource& p_material, orvo::SceneRenderContext& p_context,
                std::vector<float>& r_pixels) {
  const uint32_t n = p_options.size;
  orvo::SmartReference<orvo::Mesh> mesh = makeSphere(128, 256);
  orvo::SmartReference<orvo::MaterialResource> material(&p_material);
  orvo::SmartReference<orvo::MeshBuffer> buffer = orvo::createMeshBuffer(mesh, material);
  if (!buffer) return fail("mat render: cannot upload the sphere") == 0;
  PassTarget target;
  std::string error;
  if (!target.create(n, p_context, error)) return fail("mat render: " + error) == 0;
  target.begin(0.0f);
  cpr::Render::setRasterState(target.twoSided());
  bool drawn = p_material.getShaderVariant(kLightPass, p_context, nullptr);
  if (drawn) {
    buffer->bind();
    cpr::Render::drawIndexed(buffer->numIndices());
    p_material.afterDraw(kLightPass);
    drawn = target.read(r_pixels);
  } else {
    fail("mat render: the material has no usable light pass");
  }
  return drawn;
}

bool writePixels(const std::string& p_path, const std::vector<float>& p_pixels, uint32_t p_size) {
  orvo::ImageDesc desc;
  desc.width = desc.height = p_size;
  desc.format = cpr::RGBA_FLOAT32;
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!image) return false;
  std::memcpy(image->level(0, 0).data, p_pixels.data(), p_pixels.size() * sizeof(float));
  return orvo::saveImageFile(image, p_path.c_str());
}

}  // namespace

int runMatRender(const Args& p_args) {
  RenderOptions options;
  if (!parseOptions(p_args, options))
    return fail("usage: mat render FILE --size N [--sky IMAGE] [--sky-brightness B] [--light-dir X,Y,Z] "
                "[--light-color R,G,B] [--light-brightness B] [--validate] -o OUT.pfm");
  std::string text;
  if (!readFile(options.material, text)) return fail("cannot read " + options.material);
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  std::vector<float> pixels;
  bool drawn = false;
  {
    orvo::SmartReference<orvo::MaterialResource> material = orvo::makeReference<orvo::MaterialResource>();
    if (!material->fromString(text.c_str())) return fail("mat render: " + options.material + " is no material");
    material->compileShaders(1u << kLightPass, false);
    orvo::SceneRenderOptions renderOptions;
    orvo::SceneRenderContext context(renderOptions);
    setCamera(renderOptions, options.size);
    orvo::SmartReference<orvo::SkyBoxResource> sky;
    if (!options.sky.empty()) {
      sky = orvo::createSkyBoxFromImage(options.sky.c_str(), 0.0f);
      if (!sky) return fail("mat render: cannot use the sky " + options.sky);
      sky->brightness = options.skyBrightness;
      context.sky = sky.get();
    }
    orvo::SmartReference<orvo::Light> light;
    if (options.light) {
      light = makeLight(options);
      context.lights.push_back(light.get());
    }
    drawn = drawSphere(options, *material, context, pixels);
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pop();
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
  }
  const bool clean = session.close();
  if (!drawn) return 1;
  uint32_t covered = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    if (pixels[i + 3] > 0.5f) ++covered;
    pixels[i + 3] = 1.0f;
  }
  if (!writePixels(options.output, pixels, options.size)) return fail("mat render: cannot write " + options.output);
  std::printf("rendered=%u\n", covered);
  return clean ? 0 : 1;
}

}  // namespace kvtool
