// kvtool light: light parameters, colour temperature and light packing.
//   light kelvin K...
//     One line "R G B" per temperature (kelvinToRgb), floats as %.9g.
//   light pack LIGHTS.json [--space M] [--box B] [--units K] [--shadows N] [--sky-weight W]
//              [--data OUT] [--projections OUT] [--validate]
//     Binds the raster and ray-tracing light uniforms and fills the two light buffers on the
//     GPU. Prints one line per uniform in the order they are set, "NAME v...", raster first,
//     then uLightCountTotal, uLightCountPoint, uLightChoosePDF, uLightAreaMask (integers as
//     integers, floats as %.9g, arrays element after element). --data and --projections
//     receive the bytes read back from "bLightData" (n x 48) and "bLightProjections" (n x 64).
//     Last line: "lights=N".
//   light shadow-matrix LIGHTS.json [--box B] [--units K] [--validate]
//     The first light's shadow matrix, four lines of four floats, row by row: a world point p
//     maps to texture space as the row vector (p, 1) x M followed by the division by w.
//
// LIGHTS.json is an array of objects keyed by the Light field names ("transform": 16 floats
// row by row, "color": 3 floats, "gelTexture": an image file; a missing key keeps the
// default). M: 16 comma-separated floats (default identity); B: x0,y0,z0,x1,y1,z1 (default
// all 0, an empty scene); K: length-unit index (default 2); N: shadow count (default 0); W:
// sky choose weight (default 0.5).
#include <cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/safefilewriter.h"
#include "core/json.h"
#include "kvtool.h"
#include "kvtool_light.h"
#include "kvtool_gpusession.h"
#include "cpr/buffer.h"
#include "render/light.h"
#include "render/lightfields.h"
#include "render/lightpacking.h"
#include "render/scenerendercontext.h"
#include "resource/textureresource.h"

namespace {

using orvo::Light;
using orvo::SmartReference;

void printFloats(const char* p_name, const float* p_values, size_t p_count) {
  std::printf("%s", p_name);
  for (size_t i = 0; i < p_count; ++i) std::printf(" %.9g", double(p_values[i]));
  std::printf("\n");
}

// Comma-separated numbers, exactly p_count of them.
bool parseFloatList(const std::string& p_text, size_t p_count, float* r_values) {
  size_t start = 0;
  for (size_t i = 0; i < p_count; ++i) {
    const size_t comma = p_text.find(',', start);
    if ((comma == std::string::npos) != (i + 1 == p_count)) return false;
    double value = 0;
    if (!kvtool::parseDouble(p_text.substr(start, comma - start), value)) return false;
    r_values[i] = float(value);
    start = comma + 1;
  }
  return true;
}

bool numberList(const cJSON* p_item, size_t p_count, float* r_values) {
  if (!cJSON_IsArray(p_item) || cJSON_GetArraySize(p_item) != int(p_count)) return false;
  for (size_t i = 0; i < p_count; ++i) {
    const cJSON* element = cJSON_GetArrayItem(p_item, int(i));
    if (!cJSON_IsNumber(element)) return false;
    r_values[i] = float(element->valuedouble);
  }
  return true;
}

// One member of a light object into the record; false with a message for an unknown key or a
// value of the wrong kind.
bool readLightMember(const cJSON* p_member, Light& r_light) {
  const std::string key = p_member->string ? p_member->string : "";
  const std::string wrong = "light: '" + key + "' has a value of the wrong kind";
  for (const orvo::RecordField& field : orvo::lightFields()) {
    if (key != field.name) continue;
    void* value = field.in(&r_light);
    if (field.count > 1) {
      if (!numberList(p_member, field.count, static_cast<float*>(value)))
        return kvtool::fail("light: '" + key + "' takes " + std::to_string(field.count) + " numbers"), false;
      return true;
    }
    switch (field.kind) {
      case orvo::RecordFieldKind::Bool:
        if (!cJSON_IsBool(p_member)) return kvtool::fail(wrong), false;
        *static_cast<bool*>(value) = cJSON_IsTrue(p_member);
        return true;
      case orvo::RecordFieldKind::I32:
        if (!cJSON_IsNumber(p_member) || p_member->valuedouble != double(int32_t(p_member->valuedouble)))
          return kvtool::fail(wrong), false;
        *static_cast<int32_t*>(value) = int32_t(p_member->valuedouble);
        return true;
      default:
        if (!cJSON_IsNumber(p_member)) return kvtool::fail(wrong), false;
        *static_cast<float*>(value) = float(p_member->valuedouble);
        return true;
    }
  }
  if (key == "gelTexture") {
    if (!cJSON_IsString(p_member)) return kvtool::fail(wrong), false;
    r_light.gelTexture = orvo::getTextureResource(p_member->valuestring, cpr::TextureDesc(), 0, true);
    if (!r_light.gelTexture) return kvtool::fail(std::string("light: cannot load the gel ") + p_member->valuestring), false;
    return true;
  }
  return kvtool::fail("light: unknown key '" + key + "'"), false;
}

// The lights of the file, in order. Gel textures need the GPU session to be open.
bool readLights(const std::string& p_path, std::vector<SmartReference<Light>>& r_lights) {
  orvo::JSONNode root = orvo::loadJSONFile(p_path.c_str());
  if (!root.isValid() || !root.isArray()) return kvtool::fail("light: " + p_path + " is not a JSON array"), false;
  return kvtool::readLightArray(root.item(), r_lights);
}

struct PackOptions {
  std::string lightsPath, dataPath, projectionsPath;
  orvo::matrix space = orvo::matrix::identity();
  orvo::Bounds box = {{0, 0, 0}, {0, 0, 0}};
  int32_t units = 2;
  uint32_t shadows = 0;
  float skyWeight = 0.5f;
};

bool parseOptions(const kvtool::Args& p_args, const char* p_verb, PackOptions& r_options) {
  const std::string verb = std::string("light ") + p_verb + ": ";
  for (size_t i = 0; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--validate") continue;
    if (a.rfind("--", 0) != 0) {
      if (!r_options.lightsPath.empty()) return kvtool::fail(verb + "one LIGHTS.json file"), false;
      r_options.lightsPath = a;
      continue;
    }
    if (i + 1 >= p_args.size()) return kvtool::fail(verb + a + " needs a value"), false;
    const std::string& value = p_args[++i];
    long long whole = 0;
    double number = 0;
    if (a == "--space") {
      if (!parseFloatList(value, 16, r_options.space.m)) return kvtool::fail(verb + "--space takes 16 numbers"), false;
    } else if (a == "--box") {
      float corners[6];
      if (!parseFloatList(value, 6, corners)) return kvtool::fail(verb + "--box takes x0,y0,z0,x1,y1,z1"), false;
      r_options.box = {{corners[0], corners[1], corners[2]}, {corners[3], corners[4], corners[5]}};
    } else if (a == "--units") {
      if (!kvtool::parseInt(value, whole) || whole < 0 || whole > 1000)
        return kvtool::fail(verb + "--units takes a unit index"), false;
      r_options.units = int32_t(whole);
    } else if (a == "--shadows") {
      if (!kvtool::parseInt(value, whole) || whole < 0 || whole > 1000000)
        return kvtool::fail(verb + "--shadows takes a count"), false;
      r_options.shadows = uint32_t(whole);
    } else if (a == "--sky-weight") {
      if (!kvtool::parseDouble(value, number)) return kvtool::fail(verb + "--sky-weight takes a number"), false;
      r_options.skyWeight = float(number);
    } else if (a == "--data") {
      r_options.dataPath = value;
    } else if (a == "--projections") {
      r_options.projectionsPath = value;
    } else {
      return kvtool::fail(verb + "unknown option " + a), false;
    }
  }
  if (r_options.lightsPath.empty()) return kvtool::fail(verb + "give a LIGHTS.json file"), false;
  return true;
}

int runKelvin(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("usage: light kelvin K...");
  std::vector<float> kelvins;
  for (const std::string& a : p_args) {
    double value = 0;
    if (!kvtool::parseDouble(a, value)) return kvtool::fail("light kelvin: '" + a + "' is not a temperature");
    kelvins.push_back(float(value));
  }
  for (float kelvin : kelvins) {
    float rgb[3];
    orvo::kelvinToRgb(kelvin, rgb);
    std::printf("%.9g %.9g %.9g\n", double(rgb[0]), double(rgb[1]), double(rgb[2]));
  }
  return 0;
}

// The first p_bytes of the buffer as the GPU holds them, into a file (empty for 0 bytes).
bool writeReadBack(cpr::Buffer& p_buffer, uint64_t p_bytes, const std::string& p_path) {
  if (p_path.empty()) return true;
  std::vector<uint8_t> bytes(p_bytes);
  if (p_bytes > 0) {
    const void* mapped = p_buffer.map(cpr::BUFFER_MAP_READ);
    if (!mapped) return false;
    std::memcpy(bytes.data(), mapped, p_bytes);
    p_buffer.unmap();
  }
  return orvo::writeFileSafely(p_path.c_str(), bytes.data(), int64_t(bytes.size()), orvo::FILE_OPEN_NO_MACROS);
}

void printUniforms(const orvo::LightUniforms& p_raster, const orvo::TraceLightUniforms& p_trace) {
  const size_t n = size_t(p_raster.lightCount);
  std::printf("uLightCount %d\n", p_raster.lightCount);
  std::printf("uLightShadowCount %d\n", p_raster.shadowCount);
  printFloats("uLightPosition", &p_raster.position[0][0], 4 * n);
  printFloats("uLightX", &p_raster.axisX[0][0], 4 * n);
  printFloats("uLightY", &p_raster.axisY[0][0], 4 * n);
  printFloats("uLightColor", &p_raster.color[0][0], 3 * n);
  printFloats("uLightSize", &p_raster.size[0][0], 4 * n);
  std::printf("uLightCountTotal %d\n", p_trace.countTotal);
  std::printf("uLightCountPoint %d\n", p_trace.countPoint);
  printFloats("uLightChoosePDF", p_trace.choosePDF, 2);
  std::printf("uLightAreaMask %d %d\n", p_trace.areaMask[0], p_trace.areaMask[1]);
}

int runPack(const kvtool::Args& p_args) {
  PackOptions options;
  if (!parseOptions(p_args, "pack", options)) return 1;
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  {
    std::vector<SmartReference<Light>> lights;
    // The frame's render context carries what the packers read; the renderer keeps the two
    // light buffers between frames, here the verb does.
    orvo::SceneRenderOptions renderOptions;
    orvo::SceneRenderContext view(renderOptions);
    cpr::Buffer lightBuffers[2];
    if (!readLights(options.lightsPath, lights)) {
      result = 1;
    } else {
      const size_t count = std::min<size_t>(lights.size(), orvo::kMaxLights);
      for (size_t i = 0; i < count; ++i) view.lights.push_back(lights[i].get());
      view.shadowMaskLightCount = options.shadows;
      view.sceneBounds = options.box;
      view.sceneUnit = options.units;
      view.lightBuffers = lightBuffers;
      const Light* const* list = view.lights.data();
      const uint32_t n = uint32_t(view.lights.size());

      orvo::LightUniforms raster;
      orvo::computeLightUniforms(list, n, view.shadowMaskLightCount, options.space, view.sceneUnit, raster);
      orvo::setLightUniforms(raster);
      orvo::TraceLightUniforms trace;
      orvo::computeTraceLightUniforms(list, n, options.skyWeight, trace);
      if (!orvo::packTraceLights(list, n, options.space, view.sceneBounds, view.sceneUnit, lightBuffers)) {
        result = kvtool::fail("light pack: the light buffers cannot be made or filled");
      } else {
        orvo::setTraceLightUniforms(trace, view.lightBuffers);
        printUniforms(raster, trace);
        const uint64_t total = uint64_t(trace.countTotal);
        if (!writeReadBack(lightBuffers[0], total * orvo::kTraceLightDataStride, options.dataPath) ||
            !writeReadBack(lightBuffers[1], total * orvo::kTraceLightProjectionStride, options.projectionsPath))
          result = kvtool::fail("light pack: cannot write the buffer contents");
        else
          std::printf("lights=%d\n", trace.countTotal);
      }
    }
    orvo::releaseLightGelSampler();
  }
  if (!session.close()) result = 1;
  return result;
}

int runShadowMatrix(const kvtool::Args& p_args) {
  PackOptions options;
  if (!parseOptions(p_args, "shadow-matrix", options)) return 1;
  // The GPU library's platform information (its vertical flip) comes with the device.
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  {
    std::vector<SmartReference<Light>> lights;
    if (!readLights(options.lightsPath, lights)) {
      result = 1;
    } else if (lights.empty()) {
      result = kvtool::fail("light shadow-matrix: the file holds no light");
    } else {
      const orvo::matrix m = lights[0]->computeShadowMatrix(options.box, options.units);
      for (int row = 0; row < 4; ++row)
        std::printf("%.9g %.9g %.9g %.9g\n", double(m.m[4 * row]), double(m.m[4 * row + 1]), double(m.m[4 * row + 2]),
                    double(m.m[4 * row + 3]));
    }
  }
  if (!session.close()) result = 1;
  return result;
}

int run(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("light: give a verb (kelvin, pack, shadow-matrix)");
  const std::string& verb = p_args[0];
  const kvtool::Args rest(p_args.begin() + 1, p_args.end());
  if (verb == "kelvin") return runKelvin(rest);
  if (verb == "pack") return runPack(rest);
  if (verb == "shadow-matrix") return runShadowMatrix(rest);
  return kvtool::fail("light: unknown verb " + verb);
}

}  // namespace

namespace kvtool {

bool readLightArray(const cJSON* p_array, std::vector<SmartReference<Light>>& r_lights) {
  if (!cJSON_IsArray(p_array)) return fail("light: the lights are not a JSON array"), false;
  int index = 0;
  for (const cJSON* object = p_array->child; object; object = object->next, ++index) {
    if (!cJSON_IsObject(object)) return fail("light: entry " + std::to_string(index) + " is not an object"), false;
    SmartReference<Light> light = new Light;
    for (const cJSON* member = object->child; member; member = member->next)
      if (!readLightMember(member, *light)) return false;
    r_lights.push_back(light);
  }
  return true;
}

}  // namespace kvtool

KVTOOL_AREA("light",
            "light kelvin K...\n"
            "light pack LIGHTS.json [--space M] [--box B] [--units K] [--shadows N] [--sky-weight W] "
            "[--data OUT] [--projections OUT] [--validate]\n"
            "light shadow-matrix LIGHTS.json [--box B] [--units K] [--validate]",
            run);
