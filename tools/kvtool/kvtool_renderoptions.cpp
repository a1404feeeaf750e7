/*
 * Turns NAME=V text into writes on a render options record by looking the name up in a field
 * table. The value is split at commas into as many parts as the field has elements, and each part
 * is parsed and stored through the field's address. The aperture bypasses the table because its
 * value is a path.
 */
#include "kvtool_renderoptions.h"

#include <cstdint>
#include <sstream>

#include "kvtool.h"
#include "render/scenerenderoptionfields.h"
#include "render/scenerenderoptions.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

// One value of the field's kind into element p_index.
bool readValue(const orvo::RecordField& p_field, void* r_value, size_t p_index, const std::string& p_text) {
  if (p_field.kind == orvo::RecordFieldKind::Float) {
    double value = 0.0;
    if (!parseDouble(p_text, value)) return false;
    static_cast<float*>(r_value)[p_index] = float(value);
    return true;
  }
  long long value = 0;
  if (!parseInt(p_text, value)) return false;
  switch (p_field.kind) {
    case orvo::RecordFieldKind::U32:
      // The parsed value is wider than the field, so the range is checked before narrowing;
      // 4294967296 would otherwise wrap to 0.
      if (value < 0 || value > 4294967295LL) return false;
      static_cast<uint32_t*>(r_value)[p_index] = uint32_t(value);
      return true;
    case orvo::RecordFieldKind::I32:
      if (value < INT32_MIN || value > INT32_MAX) return false;
      static_cast<int32_t*>(r_value)[p_index] = int32_t(value);
      return true;
    default:
      // Kinds other than Float, U32 and I32 are stored as bool, so a kind with different storage
      // needs its own case.
      if (value != 0 && value != 1) return false;
      static_cast<bool*>(r_value)[p_index] = value == 1;
      return true;
  }
}

}  // namespace

bool setRenderOption(orvo::SceneRenderOptions& r_options, const std::string& p_setting, std::string& r_error) {
  // Only the first '=' splits, so the value may contain more of them.
  const size_t equals = p_setting.find('=');
  if (equals == std::string::npos) {
    r_error = "--set takes NAME=V: " + p_setting;
    return false;
  }
  const std::string name = p_setting.substr(0, equals), text = p_setting.substr(equals + 1);
  if (name == "aperture") {
    // The current aperture again is no load, and no failure.
    if (r_options.aperture.set(text, false) || (r_options.aperture.texture && r_options.aperture.path == text))
      return true;
    r_error = "the aperture " + text + " cannot be loaded";
    return false;
  }
  for (const orvo::RecordField& field : orvo::sceneRenderOptionFields()) {
    if (field.name != name) continue;
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    // getline drops an empty last part: "1,2," would pass as two values, but counts as three with
    // this one added.
    if (!text.empty() && text.back() == ',') parts.push_back("");
    bool read = parts.size() == field.count;
    void* value = field.in(&r_options);
    // Elements are stored as they are read, so "1,x" fails with element 0 already changed.
    for (size_t i = 0; read && i < parts.size(); ++i) read = readValue(field, value, i, parts[i]);
    if (read) return true;
    r_error = "--set " + name + " takes " + std::to_string(field.count) + " value(s) of its kind: " + text;
    return false;
  }
  r_error = "--set: no render option " + name;
  return false;
}

bool setRenderOptionsFitted(orvo::Scene& r_scene, orvo::SceneRenderOptions& r_options,
                            const std::vector<std::string>& p_settings, std::string& r_error) {
  for (const std::string& setting : p_settings)
    if (!setRenderOption(r_options, setting, r_error)) return false;
  r_scene.fitCameraClipPlanes(r_options);
  for (const std::string& setting : p_settings) {
    // The first loop has refused settings without '=', so the find succeeds here.
    const std::string name = setting.substr(0, setting.find('='));
    if ((name == "nearPlane" || name == "farPlane") && !setRenderOption(r_options, setting, r_error)) return false;
  }
  return true;
}

}  // namespace kvtool
