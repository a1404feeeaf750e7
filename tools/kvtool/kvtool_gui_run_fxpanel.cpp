// kvtool gui run: an effect's settings panel, as the layers window builds it.
//   add fxpanel NAME PATH [channels MASK]
//       the effect of layer PATH (names from the root joined by "/") of the current texture
//       project gets its settings panel in a container NAME of the current panel: placeGUI with
//       MASK (hex or decimal; default the effect's channel bits), or the empty "<name> Settings"
//       drawer of an effect that places nothing; controls are named as object panels are
//   print fx PATH
//       fx={"tag", "uid", "channels" (hex), "hash": {CHANNEL: hex}, "params": {NAME: value} (plain
//       kinds), "fields": {NAME: value} (the class block's fields as written: bools, ints of the
//       count fields, floats; several values as a list)}
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "gui/autowindow.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

orvo::Layer* layerAt(const std::string& p_path) {
  orvo::LayerProject* project = orvo::currentProject();
  if (!project || !project->root) return nullptr;
  orvo::Layer* at = project->root.get();
  size_t start = 0;
  while (start <= p_path.size()) {
    size_t end = p_path.find('/', start);
    if (end == std::string::npos) end = p_path.size();
    const std::string name = p_path.substr(start, end - start);
    orvo::Layer* next = nullptr;
    for (const auto* list : {&at->children, &at->masks})
      for (const SmartReference<orvo::Layer>& sub : *list)
        if (!next && sub->name == name) next = sub.get();
    if (!next) return nullptr;
    at = next;
    start = end + 1;
  }
  return at;
}

std::string quoted(const std::string& p_text) {
  std::string out = "\"";
  for (char c : p_text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (uint8_t(c) < 0x20) continue;
    out.push_back(c);
  }
  return out + "\"";
}

std::string number(double p_value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", p_value);
  return text;
}

// The panel keeps its effect alive: an undo or a load that replaces the layer leaves the panel's
// controls bound into an effect that is no longer the project's, not into freed memory.
struct FxPanelWindow : orvo::AutoWindow {
  SmartReference<orvo::Effect> effect;
};

std::string addFxPanel(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add fxpanel NAME PATH [channels MASK]";
  if (p_t.size() != 4 && p_t.size() != 6) return usage;
  orvo::Layer* layer = layerAt(p_t[3]);
  if (!layer || !layer->contentEffect) return "add fxpanel: no layer with an effect at '" + p_t[3] + "' in the current project";
  orvo::Effect& effect = *layer->contentEffect;
  uint32_t mask = effect.channelBits;
  if (p_t.size() == 6) {
    if (p_t[4] != "channels") return usage;
    char* end = nullptr;
    const unsigned long value = std::strtoul(p_t[5].c_str(), &end, 0);
    if (p_t[5].empty() || !end || *end || value > 0xFFFFFFFFul) return "add fxpanel: MASK is a 32-bit number";
    mask = uint32_t(value);
  }
  SmartReference<FxPanelWindow> window(new FxPanelWindow());
  window->effect = SmartReference<orvo::Effect>(&effect);
  window->setQuad(orvo::GUIQuad::rect(0, 0, 320, 600));
  effect.placeGUI(window.get(), nullptr, mask);
  if (window->items.empty()) effect.createSettingsWindow(window.get(), mask);
  window->layout();
  const std::string problem = r_state.addToPanel(p_t[2], SmartReference<orvo::Control>(window.get()));
  if (!problem.empty()) return problem;
  namePanelControls(r_state, p_t[2], *window);
  return "";
}

std::string fieldsJson(const orvo::Effect& p_effect) {
  // Every 4-byte integer field of the effects' own blocks; the others are floats.
  static const char* const kIntFields[] = {"chanmax", "tilecnt", "numHash",  "selchan", "ccount",  "mode",
                                           "dtype",   "selindx", "numclrs",  "grgmode", "dirmode", "crvmode",
                                           "seed",    "unitcnt", "passes",   "pad",     "sampling", "sctmode",
                                           "occmode", "maxchan", "channels", "hcount",  "chan",    "channel"};
  orvo::MemoryWriteStream out(0x10000, 0x10000);
  {
    orvo::Serializer writer(&out);
    p_effect.serialize(writer);
  }
  // The last block of the run is the class's own.
  const char* bytes = static_cast<const char*>(out.data());
  const size_t size = size_t(out.size());
  // The class's own block is "Ef" and the tag when there is one (gradients may follow it).
  const uint64_t own = orvo::serializerName(("Ef" + orvo::effectTagText(p_effect.typeTag())).c_str());
  // Some classes name their block by the tag alone ("gDIR", "gCLS").
  const uint64_t tagged = orvo::serializerName(orvo::effectTagText(p_effect.typeTag()).c_str());
  size_t at = 0, last = size, named = size;
  while (at + 16 <= size) {
    uint32_t count = 0, data = 0;
    uint64_t name = 0;
    std::memcpy(&name, bytes + at, 8);
    std::memcpy(&count, bytes + at + 8, 4);
    std::memcpy(&data, bytes + at + 12, 4);
    const size_t next = at + 16 + size_t(count) * 16 + data;
    if (next > size) break;
    if ((name == own || name == tagged) && named == size) named = at;
    last = at;
    at = next;
  }
  if (named < size) last = named;
  if (last >= size) return "{}";
  uint32_t count = 0;
  std::memcpy(&count, bytes + last + 8, 4);
  const char* headers = bytes + last + 16;
  const char* data = headers + size_t(count) * 16;
  std::string json = "{";
  for (uint32_t f = 0; f < count; ++f) {
    uint64_t name = 0;
    uint32_t offset = 0, length = 0;
    std::memcpy(&name, headers + f * 16, 8);
    std::memcpy(&offset, headers + f * 16 + 8, 4);
    std::memcpy(&length, headers + f * 16 + 12, 4);
    const std::string text = orvo::serializerNameText(name);
    bool integer = false;
    for (const char* i : kIntFields) integer = integer || text == i;
    std::string values;
    size_t n = 0;
    const bool bytewise = length % 4 != 0 || text == "invert" || text == "propwarp" || text == "openui";
    for (size_t i = 0; i < (bytewise ? length : length / 4); ++i, ++n) {
      if (!values.empty()) values += ", ";
      if (bytewise) {
        values += std::to_string(uint8_t(data[offset + i]));
      } else if (integer) {
        int32_t v = 0;
        std::memcpy(&v, data + offset + i * 4, 4);
        values += std::to_string(v);
      } else {
        float v = 0;
        std::memcpy(&v, data + offset + i * 4, 4);
        values += number(v);
      }
    }
    json += (f ? ", " : "") + quoted(text) + ": " + (n == 1 ? values : "[" + values + "]");
  }
  return json + "}";
}

std::string printFx(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print fx PATH";
  orvo::Layer* layer = layerAt(p_t[2]);
  if (!layer || !layer->contentEffect) return "print fx: no layer with an effect at '" + p_t[2] + "'";
  const orvo::Effect& effect = *layer->contentEffect;
  char head[160];
  std::snprintf(head, sizeof head, "fx={\"tag\": %s, \"uid\": %" PRIu64 ", \"channels\": \"0x%08X\", \"hash\": {",
                quoted(orvo::effectTagText(effect.typeTag())).c_str(), effect.uid, effect.channelBits);
  std::string json = head;
  for (int c = 0; c < orvo::kEffectChannels; ++c) {
    char item[48];
    std::snprintf(item, sizeof item, "%s\"%d\": \"0x%016" PRIx64 "\"", c ? ", " : "", c, effect.settingsHash(c));
    json += item;
  }
  json += "}, \"params\": {";
  bool first = true;
  for (const auto& [name, entry] : effect.parameters()) {
    std::string value;
    switch (entry.kind) {
      case orvo::EffectParameterKind::Bool: value = effect.parameterText(name) == "1" ? "true" : "false"; break;
      case orvo::EffectParameterKind::Int:
      case orvo::EffectParameterKind::Unsigned:
      case orvo::EffectParameterKind::Float:
      case orvo::EffectParameterKind::Double: value = effect.parameterText(name); break;
      case orvo::EffectParameterKind::Vect: {
        const bool list = *entry.type == typeid(orvo::vect[orvo::kEffectChannels]);
        for (int c = 0; c < (list ? orvo::kEffectChannels : 1); ++c) {
          std::string v = effect.parameterText(name, c);
          for (char& ch : v)
            if (ch == ' ') ch = ',';
          value += (c ? ", [" : "[") + v + "]";
        }
        if (list) value = "[" + value + "]";
        break;
      }
      default: continue;
    }
    json += (first ? "" : ", ") + quoted(name) + ": " + value;
    first = false;
  }
  json += "}, \"fields\": " + fieldsJson(effect) + "}";
  r_state.print(json);
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_ADD("fxpanel", addFxPanel);
KVTOOL_GUI_RUN_PRINT("fx", printFx);

}  // namespace kvtool
