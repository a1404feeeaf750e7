// kvtool gui run: texture boxes and the texture windows.
//   add texturebox NAME [cube|volume] [flags N] [nosampler]
//                         a TextureBox labelled NAME, bound to a slot of its own (a 2D, cube
//                         or volume descriptor; flags 0 unless given; showSamplerOptions off
//                         with nosampler); events change, set, clear, toggle, options,
//                         viewport; its children are NAME.thumb, NAME.check, NAME.options,
//                         NAME.preview, NAME.viewport, NAME.edit, NAME.reload, NAME.clear
//   dialog FILE|cancel    the answer of the next open-file dialog
//   choose NAME LABEL     a list-box entry picked by the pointer: a press on the box, the
//                         pointer to the row, the release
//   print texture NAME    texture={"slot", "stash" (paths or null), "object" (the resource in
//                         the slot or the stash, numbered in order of first sight), "label",
//                         "tag", "enabled", "checkbox", "buttons": [6 bools], "desc": {"srgb",
//                         "wrap", "aniso", "mag", "mips"}, "flags"}; desc and flags are the
//                         shown texture's, else the box's own for the next file it loads
//   shellapps on|off      whether the desktop has an application for the files handed to it
//                         (on at the start)
//   print shell           shell=[paths handed to the shell since the last print]
//   print options         options={"shown", "controls": [labels]} of the options window
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/imagebox.h"
#include "gui/listbox.h"
#include "gui/menubutton.h"
#include "gui/popupdock.h"
#include "gui/text.h"
#include "gui/texturebox.h"
#include "gui/textureboxwindows.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;
using orvo::TextureBox;
using orvo::TextureResource;

struct TextureRun {
  // The owners' slots, by box name; they outlive the boxes' controls within a run.
  std::map<std::string, std::unique_ptr<SmartReference<TextureResource>>> slots;
  // Resource objects in order of first sight.
  std::map<const TextureResource*, int> objects;
};

TextureBox* findTextureBox(RunState& r_state, const std::string& p_name) {
  Control* control = r_state.findControl(p_name);
  if (!control || control->typeCode() != TextureBox::kTypeCode) return nullptr;
  return static_cast<TextureBox*>(control);
}

std::string addTextureBox(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add texturebox NAME [cube|volume] [flags N] [nosampler]";
  if (p_t.size() < 3) return usage;
  cpr::TextureDesc desc;
  int flags = 0;
  bool sampler = true;
  for (size_t i = 3; i < p_t.size(); ++i) {
    if (p_t[i] == "cube") {
      desc.type = cpr::TEXTURE_CUBE;
    } else if (p_t[i] == "volume") {
      desc.type = cpr::TEXTURE_3D;
    } else if (p_t[i] == "nosampler") {
      sampler = false;
    } else if (p_t[i] == "flags" && i + 1 < p_t.size() && runInt(p_t[i + 1], flags)) {
      ++i;
    } else {
      return usage;
    }
  }
  const std::string name = p_t[2];
  if (r_state.findControl(name)) return "a control named '" + name + "' exists";
  TextureRun& run = r_state.ext<TextureRun>();
  auto& slot = run.slots[name];
  slot = std::make_unique<SmartReference<TextureResource>>();
  SmartReference<TextureBox> box(new TextureBox(name.c_str()));
  box->showSamplerOptions = sampler;
  box->bindTexture(slot.get(), desc, flags);
  RunState* state = &r_state;
  box->onChange = [state, name]() { state->logEvent(name, "change"); };
  box->onTextureSet = [state, name]() { state->logEvent(name, "set"); };
  box->onClear = [state, name]() { state->logEvent(name, "clear"); };
  box->onEnableToggle = [state, name]() { state->logEvent(name, "toggle"); };
  box->onOptionsOpened = [state, name]() { state->logEvent(name, "options"); };
  box->onViewportPreview = [state, name]() { state->logEvent(name, "viewport"); };
  static const char* const kButtonNames[TextureBox::BUTTON_COUNT] = {"options", "preview", "viewport",
                                                                      "edit",    "reload",  "clear"};
  r_state.controls[name + ".thumb"] = SmartReference<Control>(box->getThumbnail());
  r_state.controls[name + ".check"] = SmartReference<Control>(box->getEnableCheckBox());
  for (int i = 0; i < TextureBox::BUTTON_COUNT; ++i)
    r_state.controls[name + "." + kButtonNames[i]] = SmartReference<Control>(box->getButton(i));
  return r_state.addToPanel(name, SmartReference<Control>(box.get()));
}

std::string runDialog(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  if (p_t.size() != 2) return "dialog FILE|cancel";
  r_state.desktop->queueDialogAnswer(p_t[1] == "cancel" ? std::string() : p_t[1]);
  return "";
}

std::string runChoose(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  if (p_t.size() != 3) return "choose NAME LABEL";
  Control* control = r_state.findControl(p_t[1]);
  const bool menuButton = control && control->typeCode() == orvo::MenuButton::kTypeCode;
  if (!control || (control->typeCode() != orvo::ListBox::kTypeCode && !menuButton))
    return "no list box or menu button '" + p_t[1] + "'";
  orvo::UIFrame* frame = orvo::frameOfControl(control);
  if (!frame) return "'" + p_t[1] + "' is in no frame";
  // A list box is pressed near its right end, on the box that opens the list rather than its
  // caption; a menu button in its middle.
  const orvo::GUIQuad& q = control->getQuad();
  float x = menuButton ? (q.left() + q.right()) * 0.5f : q.right() - 6.0f, y = q.centreY();
  if (Control* parent = control->parentControl()) Control::toRoot(parent, x, y);
  int32_t sx = 0, sy = 0;
  screenPixel(frame, x, y, sx, sy);
  r_state.desktop->queueMouseMove(sx, sy);
  r_state.pass();
  // The press opens the list in a frame of its own, which takes the release over its row.
  for (const Tokens& step : {Tokens{"click"}, Tokens{"pass"}, Tokens{"move", "menu:" + p_t[2]}, Tokens{"click"},
                             Tokens{"pass"}}) {
    const std::string problem = runGuiRunCommand(r_state, step);
    if (!problem.empty()) return problem;
  }
  return "";
}

std::string pathOrNull(const SmartReference<TextureResource>& p_texture) {
  if (!p_texture) return "null";
  return guiJsonString(p_texture->name() ? p_texture->name() : "");
}

std::string printTexture(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print texture NAME";
  TextureBox* box = findTextureBox(r_state, p_t[2]);
  if (!box) return "no texture box '" + p_t[2] + "'";
  TextureRun& run = r_state.ext<TextureRun>();
  const SmartReference<TextureResource> slot = box->getSlot() ? *box->getSlot() : nullptr;
  const SmartReference<TextureResource>& stash = box->getStashedTexture();
  const SmartReference<TextureResource> shown = box->getTexture();
  std::string object = "null";
  if (shown) {
    auto found = run.objects.find(shown.get());
    if (found == run.objects.end())
      found = run.objects.emplace(shown.get(), static_cast<int>(run.objects.size()) + 1).first;
    object = std::to_string(found->second);
  }
  const cpr::TextureDesc& desc = shown ? shown->desc() : box->getTextureDesc();
  const int flags = shown ? static_cast<int>(shown->flags()) : box->getTextureFlags();
  std::string buttons;
  for (int i = 0; i < TextureBox::BUTTON_COUNT; ++i)
    buttons += (i ? ", " : "") + runBool(box->getButton(i)->isEnabled());
  const orvo::Text* tag = box->getTypeTag();
  std::string line = "texture={\"slot\": " + pathOrNull(slot) + ", \"stash\": " + pathOrNull(stash) +
                     ", \"object\": " + object + ", \"label\": " + guiJsonString(box->getNameText()->getText()) +
                     ", \"tag\": " + (tag ? guiJsonString(tag->getText()) : std::string("null")) +
                     ", \"enabled\": " + runBool(box->enabled) +
                     ", \"checkbox\": " + runBool(box->getEnableCheckBox()->isEnabled()) + ", \"buttons\": [" +
                     buttons + "], \"desc\": {\"srgb\": " + runBool(desc.sRGB != 0) +
                     ", \"wrap\": " + std::to_string(desc.sampler.wrap[0]) +
                     ", \"aniso\": " + std::to_string(desc.sampler.anisotropy) +
                     ", \"mag\": " + std::to_string(desc.sampler.magnifyFilter) +
                     ", \"mips\": " + std::to_string(desc.mipLevels) + "}, \"flags\": " + std::to_string(flags) + "}";
  r_state.print(line);
  return "";
}

std::string printShell(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly("print " + p_t[1]);
  if (p_t.size() != 2) return "print shell";
  std::string list;
  for (const std::string& path : r_state.desktop->takeShellOpened()) list += (list.empty() ? "" : ", ") + guiJsonString(path);
  r_state.print("shell=[" + list + "]");
  return "";
}

std::string printOptions(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print options";
  std::string labels;
  orvo::AutoWindow* window = orvo::textureOptionsWindow();
  for (const SmartReference<Control>& item : window->items)
    if (item) labels += (labels.empty() ? "" : ", ") + guiJsonString(item->getText());
  r_state.print("options={\"shown\": " + runBool(orvo::UIFrame::isWindowVisible(orvo::kTextureOptionsWindowName)) +
                ", \"controls\": [" + labels + "]}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_ADD("texturebox", addTextureBox);
KVTOOL_GUI_RUN_COMMAND("dialog", runDialog);
KVTOOL_GUI_RUN_COMMAND("choose", runChoose);
KVTOOL_GUI_RUN_PRINT("texture", printTexture);
std::string runShellApps(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  if (p_t.size() != 2 || (p_t[1] != "on" && p_t[1] != "off")) return "shellapps on|off";
  r_state.desktop->setShellApplications(p_t[1] == "on");
  return "";
}

KVTOOL_GUI_RUN_PRINT("shell", printShell);
KVTOOL_GUI_RUN_COMMAND("shellapps", runShellApps);
KVTOOL_GUI_RUN_PRINT("options", printOptions);

}  // namespace kvtool
