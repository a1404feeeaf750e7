// kvtool gui run: the picture window, the preview button and pop-up, and the small controls.
//   picture FILE|cube:SIZE|volume:SIZE [TITLE]   showTexture on the "texturepreview" window (a
//                               2D file loaded sRGB with a full mip chain)
//   print picture               -> picture={"title", "info", "slider": {"label", "min", "max",
//                                  "hidden"}, "mask": [r, g, b, a], "alpha", "texture": bool}
//   add previewbutton NAME FILE [popup] [white] [full] [gray]   events click, double, middle,
//                               shift (gray: the picture as a one-channel texture)
//   print popup                 -> popup=null or {"x", "y", "w", "h", "alpha"} (root space)
//   add progress NAME W; transfer NAME RECEIVED TOTAL ACTIVE
//   add textured NAME W H FILE [flipped] [srgb]
//   add selectable NAME TEXT; print textselection NAME -> textselection={"start", "end"}
//   contextbox NAME X Y         a ContextTextBox named ctx opened at that point of NAME
#include <map>
#include <string>

#include "gui/pictureimagebox.h"
#include "gui/contexttextbox.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/librarydownloads.h"
#include "gui/picturewindow.h"
#include "gui/popupimagepreview.h"
#include "gui/previewbutton.h"
#include "gui/progressbar.h"
#include "gui/selectabletext.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/textureboxwindows.h"
#include "gui/texturedcontrol.h"
#include "gui/uiframe.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;
using orvo::TextureResource;

// State kept for one run, reached through r_state.ext. Its destructor is where the checkerboard
// and preview button textures are given back, so they last until this object is destroyed.
struct PicturesRun {
  // Keyed by the progress bar's NAME. Each entry is the same object that addProgress gave to the
  // bar, which is how runTransfer reaches it later.
  std::map<std::string, SmartReference<orvo::LibraryDownload>> transfers;
  SmartReference<orvo::PopupImagePreview> lastPopup;
  ~PicturesRun() {
    lastPopup = nullptr;
    orvo::releaseCheckerboardTexture();
    orvo::releasePreviewButtonTextures();
  }
};

// Only the sRGB flag of the description is set here; its other fields keep their defaults. The
// result can be null, so callers test it and report the path.
SmartReference<TextureResource> loadPicture(const std::string& p_path, bool p_srgb, bool p_mips) {
  cpr::TextureDesc desc;
  desc.sRGB = p_srgb ? 1 : 0;
  return orvo::getTextureResource(p_path.c_str(), desc, p_mips ? uint32_t(orvo::TEXTURE_FLAG_MIPS) : 0u, true);
}

std::string runPicture(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2 && p_t.size() != 3) return "picture FILE|cube:SIZE|volume:SIZE [TITLE]";
  SmartReference<TextureResource> texture;
  const std::string& what = p_t[1];
  // rfind with position 0 can match only at the start, so this is a prefix test: "cube:64" is a
  // cube, while "art/cube:64" is taken as a file path.
  const bool cube = what.rfind("cube:", 0) == 0, volume = what.rfind("volume:", 0) == 0;
  if (cube || volume) {
    int size = 0;
    // The number is what follows the first colon, "64" in "cube:64". The upper limit of 1024 also
    // lets the casts to uint16_t below keep the value unchanged.
    if (!runInt(what.substr(what.find(':') + 1), size) || size < 1 || size > 1024) return "a size of 1 to 1024: '" + what + "'";
    cpr::TextureDesc desc;
    desc.type = cube ? cpr::TEXTURE_CUBE : cpr::TEXTURE_3D;
    desc.width = desc.height = static_cast<uint16_t>(size);
    // volume:32 gives 32 x 32 x 32 texels; cube:32 gives 32 x 32 faces with a depth of 1.
    desc.depth = volume ? static_cast<uint16_t>(size) : 1;
    desc.format = cpr::BGRA8;
    texture = new TextureResource();
    // The image handle is empty, so the texture is made from the description alone, with no source
    // pixels.
    if (!texture->createFromImage(desc, orvo::ImageHandle(), 0)) return "cannot make a texture for '" + what + "'";
  } else {
    texture = loadPicture(what, true, true);
    if (!texture) return "cannot load '" + what + "'";
  }
  orvo::TextureBoxPreview* window = orvo::texturePreviewWindow();
  // Without a TITLE token the window gets a null title, not an empty string.
  window->showTexture(texture, p_t.size() == 3 ? p_t[2].c_str() : nullptr);
  (void)r_state;
  return "";
}

std::string printPicture(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print picture";
  orvo::PictureWindow* w = orvo::findTexturePreviewWindow();
  // The window can be missing here, unlike in runPicture, which uses its window without a test. A
  // script therefore runs picture before print picture.
  if (!w) return "no picture window yet (picture)";
  const orvo::Slider* s = w->getSlider();
  const float* mask = w->getCanvas()->getChannelMask();
  r_state.print("picture={\"title\": " + guiJsonString(w->getText()) + ", \"info\": " +
                guiJsonString(w->getInfoText()->getText()) + ", \"slider\": {\"label\": " + guiJsonString(s->getText()) +
                ", \"min\": " + runNum(s->minimum()) + ", \"max\": " + runNum(s->maximum()) +
                ", \"hidden\": " + runBool(s->isHidden()) + "}, \"mask\": [" + runNum(mask[0]) + ", " + runNum(mask[1]) +
                ", " + runNum(mask[2]) + ", " + runNum(mask[3]) + "], \"alpha\": " +
                runBool(w->getCanvas()->getAlphaDisplay()) + ", \"texture\": " + runBool(bool(w->currentTexture())) + "}");
  return "";
}

std::string addPreviewButton(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add previewbutton NAME FILE [popup] [white] [full] [gray]";
  if (p_t.size() < 4) return usage;
  bool popup = false, white = false, full = false, gray = false;
  // Options may come in any order and may repeat. An unknown word returns the usage text before a
  // file is read or a button made.
  for (size_t i = 4; i < p_t.size(); ++i) {
    if (p_t[i] == "popup") popup = true;
    else if (p_t[i] == "white") white = true;
    else if (p_t[i] == "full") full = true;
    else if (p_t[i] == "gray") gray = true;
    else return usage;
  }
  SmartReference<TextureResource> picture;
  // The one-channel path loads, converts to R8 and then makes the texture, each step only if the
  // one before succeeded. A failure at any of them leaves picture null and ends in the shared
  // message below.
  if (gray) {
    orvo::ImageHandle image = orvo::loadImageFile(p_t[3].c_str(), true);
    if (image) image = orvo::convertImageFormat(image, cpr::R8);
    if (image) picture = orvo::createTextureResource(cpr::TextureDesc(), image, 0);
  } else {
    picture = loadPicture(p_t[3], true, false);
  }
  if (!picture) return "cannot load '" + p_t[3] + "'";
  SmartReference<orvo::PreviewButton> button(new orvo::PreviewButton());
  button->setIcon(picture);
  button->popupEnabled = popup;
  button->whiteBackground = white;
  button->fullImage = full;
  // The handlers run long after this call, so they hold their own copy of the name; a reference
  // into p_t could dangle by then.
  const std::string name = p_t[2];
  // Captured as a plain pointer, so the RunState must outlive the button's handlers.
  RunState* state = &r_state;
  button->onClick = [state, name](orvo::Button*) { state->logEvent(name, "click"); };
  button->onDoubleClick = [state, name](orvo::Button*) { state->logEvent(name, "double"); };
  button->onMiddleClick = [state, name](orvo::Button*) { state->logEvent(name, "middle"); };
  button->onShiftClick = [state, name](orvo::Button*) { state->logEvent(name, "shift"); };
  return r_state.addToPanel(name, SmartReference<Control>(button.get()));
}

// The newest pop-up in any open frame's root.
orvo::PopupImagePreview* findPopup() {
  // The search doesn't stop at a match: a later one replaces an earlier one. With a pop-up in each
  // of two open frames, the one in the frame listed last is returned.
  orvo::PopupImagePreview* found = nullptr;
  for (orvo::UIFrame* f : orvo::UIFrame::getOpenFrames()) {
    Control* root = f->getRoot();
    if (!root) continue;
    // Only direct children of the root are examined; a pop-up nested deeper would not be found.
    for (const SmartReference<Control>& child : root->getChildren())
      if (auto* p = dynamic_cast<orvo::PopupImagePreview*>(child.get())) found = p;
  }
  return found;
}

std::string printPopup(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print popup";
  orvo::PopupImagePreview* p = findPopup();
  if (!p) {
    // Having no pop-up is a valid answer, not an error: null is printed and the empty return
    // reports success, so a script can check that a pop-up has gone.
    r_state.print("popup=null");
    return "";
  }
  const orvo::GUIQuad& q = p->getQuad();
  r_state.print("popup={\"x\": " + runNum(q.left()) + ", \"y\": " + runNum(q.bottom()) + ", \"w\": " + runNum(q.width()) +
                ", \"h\": " + runNum(q.height()) + ", \"alpha\": " + runNum(p->currentAlpha()) + "}");
  return "";
}

std::string addProgress(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f;
  if (p_t.size() != 4 || !runFloat(p_t[3], w) || w <= 0.0f) return "add progress NAME W";
  SmartReference<orvo::ProgressBar> bar(new orvo::ProgressBar());
  bar->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, w, 20.0f));
  SmartReference<orvo::LibraryDownload> transfer(new orvo::LibraryDownload());
  bar->setTransfer(transfer);
  // Adding a second bar under the same name replaces this entry, so transfer then drives the newer
  // bar's object.
  r_state.ext<PicturesRun>().transfers[p_t[2]] = transfer;
  return r_state.addToPanel(p_t[2], SmartReference<Control>(bar.get()));
}

std::string runTransfer(RunState& r_state, const Tokens& p_t) {
  long long received = 0, total = 0;
  // The token count is tested first because the later tests index p_t. Negative numbers are
  // refused before the casts to uint64_t, where -1 would become 18446744073709551615.
  if (p_t.size() != 5 || !parseInt(p_t[2], received) || !parseInt(p_t[3], total) || received < 0 || total < 0 ||
      (p_t[4] != "0" && p_t[4] != "1"))
    return "transfer NAME RECEIVED TOTAL ACTIVE";
  auto& transfers = r_state.ext<PicturesRun>().transfers;
  // find is used because operator[] would insert a null reference for an unknown name, and the
  // writes below would go through it.
  auto it = transfers.find(p_t[1]);
  if (it == transfers.end()) return "no progress bar '" + p_t[1] + "'";
  it->second->received = static_cast<uint64_t>(received);
  it->second->total = static_cast<uint64_t>(total);
  it->second->active = p_t[4] == "1";
  return "";
}

std::string addTextured(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add textured NAME W H FILE [flipped] [srgb]";
  float w = 0.0f, h = 0.0f;
  if (p_t.size() < 6 || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || w <= 0.0f || h <= 0.0f) return usage;
  bool flipped = false, srgb = false;
  for (size_t i = 6; i < p_t.size(); ++i) {
    if (p_t[i] == "flipped") flipped = true;
    else if (p_t[i] == "srgb") srgb = true;
    else return usage;
  }
  // With srgb the texels stay encoded and the sRGB fill program decodes them; otherwise the
  // texture itself is sampled as sRGB.
  SmartReference<TextureResource> texture = loadPicture(p_t[5], !srgb, false);
  if (!texture) return "cannot load '" + p_t[5] + "'";
  SmartReference<orvo::TexturedControl> control(new orvo::TexturedControl());
  control->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, w, h));
  control->setTexture(texture);
  if (flipped) control->setFlipped();
  // This is the opposite of the sRGB flag given to loadPicture, so exactly one of the two decodes.
  // With both on, the texels would be decoded twice and come out too dark.
  control->srgbTexture = srgb;
  return r_state.addToPanel(p_t[2], SmartReference<Control>(control.get()));
}

std::string addSelectable(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "add selectable NAME TEXT";
  SmartReference<orvo::SelectableText> text(new orvo::SelectableText(p_t[3].c_str()));
  return r_state.addToPanel(p_t[2], SmartReference<Control>(text.get()));
}

std::string printTextSelection(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print textselection NAME";
  // The cast yields null both for an unknown name and for a control of another type, so the two
  // cases share one message.
  auto* text = dynamic_cast<orvo::SelectableText*>(r_state.findControl(p_t[2]));
  if (!text) return "no selectable text '" + p_t[2] + "'";
  r_state.print("textselection={\"start\": " + std::to_string(text->selStart) + ", \"end\": " +
                std::to_string(text->selEnd) + "}");
  return "";
}

std::string runContextBox(RunState& r_state, const Tokens& p_t) {
  float x = 0.0f, y = 0.0f;
  if (p_t.size() != 4 || !runFloat(p_t[2], x) || !runFloat(p_t[3], y)) return "contextbox NAME X Y";
  // NAME is resolved before the box is made, so a wrong name leaves no "ctx" entry behind.
  Control* node = r_state.findControl(p_t[1]);
  if (!node) return "unknown control '" + p_t[1] + "'";
  SmartReference<orvo::ContextTextBox> box;
  auto it = r_state.controls.find("ctx");
  // One box serves the whole run: the first call creates it and later calls find it here and open
  // it again. If "ctx" names some other kind of control, the cast leaves box null.
  if (it != r_state.controls.end()) box = SmartReference<orvo::ContextTextBox>(dynamic_cast<orvo::ContextTextBox*>(it->second.get()));
  if (!box) {
    // box is null although the entry exists, so the name belongs to something else. The call fails
    // and does not overwrite that control.
    if (it != r_state.controls.end()) return "the name 'ctx' is taken";
    box = new orvo::ContextTextBox("");
    r_state.controls["ctx"] = SmartReference<Control>(box.get());
  }
  // X and Y are passed on unconverted, together with the control they relate to.
  box->openAt(x, y, node);
  return "";
}

}  // namespace

// Commands, prints and adds are registered separately, so "picture" can be both a command and a
// print. Handlers receive the whole line as tokens: a command's first argument is p_t[1], while
// for print and add it is p_t[2].
KVTOOL_GUI_RUN_COMMAND("picture", runPicture);
KVTOOL_GUI_RUN_PRINT("picture", printPicture);
KVTOOL_GUI_RUN_ADD("previewbutton", addPreviewButton);
KVTOOL_GUI_RUN_PRINT("popup", printPopup);
KVTOOL_GUI_RUN_ADD("progress", addProgress);
KVTOOL_GUI_RUN_COMMAND("transfer", runTransfer);
KVTOOL_GUI_RUN_ADD("textured", addTextured);
KVTOOL_GUI_RUN_ADD("selectable", addSelectable);
KVTOOL_GUI_RUN_PRINT("textselection", printTextSelection);
KVTOOL_GUI_RUN_COMMAND("contextbox", runContextBox);

}  // namespace kvtool
