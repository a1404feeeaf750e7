// kvtool gui run: what the render panel's checks read back (the panel is built and listed with
// add objpanel and print panel).
//   print setting NAME   NAME=V      a setting of the scene's render object by its stored tag
//                                    (values comma-joined, floats "%.9g", text in quotes), or
//                                    cameras / passes (comma-joined uid:flag / code:flag)
//   echo TEXT            TEXT        the text itself
//   typeinto NAME TEXT               types TEXT into the text box named NAME, or the one labelled
//                                    NAME (its "NAME.box", else "NAME", else "NAME.box#2"; first in
//                                    name order), or
//                                    the one bound to the render setting tagged NAME, and commits it
#include <cstdio>
#include <string>

#include "gui/textbox.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

std::string numberText(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

std::string printSetting(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print setting NAME";
  orvo::RenderSceneObject* render = runScene(r_state).render;
  if (!render) return "the scene has no render object";
  const std::string& name = p_t[2];
  std::string value;
  if (name == "cameras") {
    for (const orvo::RenderCamera& camera : render->cameras) {
      if (!value.empty()) value += ',';
      value += std::to_string(camera.uid);
      value += camera.enabled ? ":1" : ":0";
    }
  } else if (name == "passes") {
    for (const orvo::RenderPass& pass : render->renderPasses) {
      if (!value.empty()) value += ',';
      value += std::to_string(pass.renderPass);
      value += pass.enabled ? ":1" : ":0";
    }
  } else {
    const orvo::RenderSettingField* found = nullptr;
    for (const orvo::RenderSettingField& field : orvo::renderSettingFields())
      if (name == field.tag && field.kind != 'L') found = &field;
    if (!found) return "no render setting '" + name + "'";
    void* at = found->address(*render);
    for (uint32_t k = 0; k < found->count; ++k) {
      if (k) value += ',';
      switch (found->kind) {
        case 'b': value += static_cast<bool*>(at)[k] ? "1" : "0"; break;
        case 'i': value += std::to_string(static_cast<int32_t*>(at)[k]); break;
        case 'u': value += std::to_string(static_cast<uint32_t*>(at)[k]); break;
        case 'f': value += numberText(static_cast<float*>(at)[k]); break;
        default:
          value += '"';
          value += *static_cast<std::string*>(at);
          value += '"';
          break;
      }
    }
  }
  r_state.print(name + '=' + value);
  return "";
}

std::string runEcho(RunState& r_state, const Tokens& p_t) {
  std::string text;
  for (size_t k = 1; k < p_t.size(); ++k) {
    if (k > 1) text += ' ';
    text += p_t[k];
  }
  r_state.print(text);
  return "";
}

// The text box showing the render setting with the tag: the setting takes a marker value for
// a moment and the box reading it back is the one bound to it.
orvo::TextBox* boxOfSetting(RunState& r_state, const std::string& p_tag) {
  orvo::RenderSceneObject* render = runScene(r_state).render;
  if (!render) return nullptr;
  for (const orvo::RenderSettingField& field : orvo::renderSettingFields()) {
    if (p_tag != field.tag || field.count != 1 || (field.kind != 'f' && field.kind != 'i' && field.kind != 'u'))
      continue;
    void* at = field.address(*render);
    constexpr float kMarker = 98765.0f;
    float savedF = 0.0f;
    int32_t savedI = 0;
    uint32_t savedU = 0;
    if (field.kind == 'f') savedF = *static_cast<float*>(at), *static_cast<float*>(at) = kMarker;
    if (field.kind == 'i') savedI = *static_cast<int32_t*>(at), *static_cast<int32_t*>(at) = int32_t(kMarker);
    if (field.kind == 'u') savedU = *static_cast<uint32_t*>(at), *static_cast<uint32_t*>(at) = uint32_t(kMarker);
    orvo::TextBox* found = nullptr;
    for (const auto& [name, control] : r_state.controls) {
      if (found || !control || control->typeCode() != orvo::TextBox::kTypeCode) continue;
      auto* box = static_cast<orvo::TextBox*>(control.get());
      std::string text;
      if (box->converter().toString(text) && box->converter().getFloat() == kMarker) found = box;
    }
    if (field.kind == 'f') *static_cast<float*>(at) = savedF;
    if (field.kind == 'i') *static_cast<int32_t*>(at) = savedI;
    if (field.kind == 'u') *static_cast<uint32_t*>(at) = savedU;
    return found;
  }
  return nullptr;
}

std::string runTypeInto(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "typeinto NAME TEXT";
  auto textBox = [](orvo::Control* p_control) -> orvo::TextBox* {
    return p_control && p_control->typeCode() == orvo::TextBox::kTypeCode ? static_cast<orvo::TextBox*>(p_control)
                                                                          : nullptr;
  };
  orvo::TextBox* box = textBox(r_state.findControl(p_t[1]));
  // A spinner's row names the spinner NAME.box and the number box after it NAME.box#2.
  for (const char* suffix : {".box", "", ".box#2"}) {
    const std::string tail = "/" + p_t[1] + suffix;
    for (const auto& [name, control] : r_state.controls) {
      if (box) break;
      if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        box = textBox(control.get());
    }
  }
  if (!box) box = boxOfSetting(r_state, p_t[1]);
  if (!box) return "no text box '" + p_t[1] + "'";
  if (!box->isEnabled()) return "text box '" + p_t[1] + "' is disabled";
  box->setText(p_t[2].c_str());
  box->commit();
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_PRINT("setting", printSetting);
KVTOOL_GUI_RUN_COMMAND("echo", runEcho);
KVTOOL_GUI_RUN_COMMAND("typeinto", runTypeInto);

}  // namespace kvtool
