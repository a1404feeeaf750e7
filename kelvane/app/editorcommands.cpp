/*
 * Drives the editor from text lines: a line is split into tokens, and the first token picks the
 * branch of one long chain that calls the editor and prints its result to stdout. The outcome
 * tells two kinds of trouble apart: a refusal (bad usage, unknown object) carries an error text,
 * while the failed flag marks a well-formed command whose work did not succeed. Waiting, extra
 * passes and quitting are not done here but handed back in the outcome. Branches that edit the
 * scene end with the editor's after-input call, so that the edit becomes a history step.
 */
#include "app/editorcommands.h"

#include <cxxabi.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "app/editor.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "core/path.h"
#include "gui/guiroot.h"
#include "gui/statusbar.h"
#include "gui/window.h"
#include "gui/windowstack.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layers/projectchannels.h"
#include "paint/effectpaint.h"
#include "paintsupport/layerpaintsupport.h"
#include "scene/fourcc.h"
#include "scene/history.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "scene/sceneoutline.h"
#include "scene/transformsceneobject.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/graphcurvedata.h"
#include "editor/propertycurveeditor.h"
#include "scene/historyextra.h"
#include "tools/brusheditor.h"

#include "gui/uiframe.h"
#include "viewport/toolbar.h"
#include "viewport/vptooltransform.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "viewportcontainer/viewportcontainer.h"

namespace orvo {

namespace {

// The whole text must be one finite number: "12abc" stops at the "a" and is refused, "1e999" sets
// errno, and "inf" or "nan" parse but fail the finite test. r_value may be overwritten even when
// the result is false.
bool parseNumber(const std::string& p_text, double& r_value) {
  // Needed because strtod converts nothing from an empty text and leaves end on the terminator,
  // which the test below would accept as 0.
  if (p_text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  r_value = std::strtod(p_text.c_str(), &end);
  return errno == 0 && end && *end == '\0' && std::isfinite(r_value);
}

// Accepts whole numbers from 0 to 1e9 in any spelling strtod reads, so "1e3" gives 1000 and "2.5"
// is refused. On failure r_value keeps its value, which lets callers preset a default.
bool parseCount(const std::string& p_text, int64_t& r_value) {
  double value = 0.0;
  if (!parseNumber(p_text, value) || value < 0.0 || value > 1e9 || value != std::floor(value)) return false;
  r_value = int64_t(value);
  return true;
}

// The class name of a window without the namespace ("Window" for the plain stand-ins).
std::string className(const Window& p_window) {
  // typeid on a reference to a polymorphic object gives the class of the actual window, not
  // Window.
  const char* mangled = typeid(p_window).name();
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter. If it fails, the
  // mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Cutting after the last "::" turns "orvo::ConsoleWindow" into "ConsoleWindow".
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Counts the object itself with everything below it: a root with two childless children gives 3,
// and null gives 0.
size_t countObjects(const SceneObject* p_object) {
  if (!p_object) return 0;
  size_t count = 1;
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) count += countObjects(child.get());
  return count;
}

// Prints parents before their children, one line per object: depth, type, uid, flags, hidden
// state, name. The name comes last because it may contain spaces. r_count is added to, so the
// caller must start it at 0.
void printTree(const SceneObject* p_object, int p_depth, size_t& r_count) {
  ++r_count;
  std::printf("%d %s %llu 0x%X %d %s\n", p_depth, fourCCText(p_object->getTypeCode()).c_str(),
              (unsigned long long)p_object->uid, p_object->flags, p_object->isEffectivelyHidden() ? 1 : 0,
              p_object->name.c_str());
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) printTree(child.get(), p_depth + 1, r_count);
}

// "A,B,C", or "none" for no object.
std::string joinNames(const std::vector<SmartReference<SceneObject>>& p_objects) {
  if (p_objects.empty()) return "none";
  std::string text;
  for (size_t i = 0; i < p_objects.size(); ++i) text += (i ? "," : "") + p_objects[i]->name;
  return text;
}

// The selected paint layer's channel texture (or the current project's composite or selection mask)
// into a file.
bool saveLayerMap(const std::string& p_channel, const std::string& p_path, std::string& r_error) {
  // Lower-cased here and compared with lower-cased channel names, so case does not matter.
  // p_channel keeps the caller's spelling for the error text.
  std::string name = p_channel;
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Tested before the channel names, so this word means the mask whatever the channels are called.
  if (name == "selection") {
    LayerProject* project = currentProject();
    if (!project || !project->selectionTexture) {
      r_error = "the project has no selection mask";
      return false;
    }
    return LayerPaintSupport::saveTexture(p_path, project->selectionTexture.get(), &r_error);
  }
  // rfind with position 0 is a starts-with test. The prefix is 10 characters long, so
  // "composite:x" leaves "x" to be looked up as a channel.
  const bool composite = name.rfind("composite:", 0) == 0;
  if (composite) name = name.substr(10);
  int channel = -1;
  // The loop condition ends the search at the first match, so the lowest index wins if two
  // channels share a name.
  for (int c = 0; c < 24 && channel < 0; ++c) {
    std::string display = projectChannelName(c) ? projectChannelName(c) : "";
    for (char& ch : display) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (display == name) channel = c;
  }
  if (channel < 0) {
    r_error = "no channel " + p_channel;
    return false;
  }
  LayerProject* project = currentProject();
  SmartReference<TextureResource> texture;
  if (composite) {
    // A project without this channel's buffer leaves texture null, which is reported below
    // together with a paint layer that has no such texture.
    if (project && project->channelBuffers[channel]) texture = project->channelBuffers[channel]->texture;
  } else {
    // The tag test is what justifies the static_cast to EffectPaint; an effect of another type
    // takes the error branch.
    Effect* effect = currentProjectEffect();
    if (effect && effect->typeTag() == effectTag("PINT")) {
      auto* paint = static_cast<EffectPaint*>(effect);
      paint->syncImages();
      texture = paint->getChannelTexture(channel);
    } else {
      r_error = "no paint layer is selected";
      return false;
    }
  }
  if (!texture) {
    r_error = "the channel has no texture";
    return false;
  }
  return LayerPaintSupport::saveTexture(p_path, texture.get(), &r_error);
}

// The current project's selection mask as an 8-bit grey image, its top row at v = 1 as the
// canvas shows it. r_none without a mask (nothing written).
bool saveSelectionMask(const std::string& p_path, bool& r_none, std::string& r_error) {
  // Cleared first, so it is true on return only when a project exists but has no mask.
  r_none = false;
  LayerProject* project = currentProject();
  if (!project) {
    r_error = "no texture project is edited";
    return false;
  }
  // No mask counts as success here, unlike in saveLayerMap, where asking for a missing selection
  // is an error.
  if (!project->selectionTexture) {
    r_none = true;
    return true;
  }
  ImageHandle image = LayerPaintSupport::textureToImageRows(project->selectionTexture.get(), true);
  // An image without levels skips the conversion, and one that lost its levels in the conversion
  // is caught by the next test, so both end in the same error.
  if (hasLevels(image) && image->format() != cpr::R8) image = convertImageFormat(image, cpr::R8);
  // Row 0 is v = 0; the file's first row is the top.
  if (!hasLevels(image) || !flipImageVertical(image)) {
    r_error = "the selection could not be read back";
    return false;
  }
  return saveImageFile(image, p_path.c_str(), &r_error);
}

}  // namespace

// Splits on blanks, tabs and carriage returns, so a line ending in CR LF leaves no stray character
// on its last token. An empty or comment line succeeds with no tokens. On failure r_tokens still
// holds the tokens read before the open quote.
bool EditorCommands::tokenize(const std::string& p_line, std::vector<std::string>& r_tokens, std::string& r_error) {
  r_tokens.clear();
  size_t i = 0;
  while (i < p_line.size()) {
    while (i < p_line.size() && (p_line[i] == ' ' || p_line[i] == '\t' || p_line[i] == '\r')) ++i;
    if (i >= p_line.size()) break;
    // "#" starts a comment only as the first thing on a line. Later it belongs to a token, which
    // keeps "select #12" usable for picking an object by uid.
    if (r_tokens.empty() && p_line[i] == '#') break;
    std::string token;
    // A quote counts only at the start of a token, and there is no escape for a quote inside one.
    // Quotes keep blanks together and can give an empty token: set X name "" passes an empty name.
    if (p_line[i] == '"') {
      const size_t end = p_line.find('"', i + 1);
      if (end == std::string::npos) {
        r_error = "unterminated quote";
        return false;
      }
      token = p_line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < p_line.size() && p_line[i] != ' ' && p_line[i] != '\t' && p_line[i] != '\r') token.push_back(p_line[i++]);
    }
    r_tokens.push_back(token);
  }
  return true;
}

// Relative paths are taken from m_base. Absolute paths, empty ones, and any path while m_base is
// empty come back unchanged.
std::string EditorCommands::path(const std::string& p_text) const {
  if (p_text.empty() || p_text[0] == '/' || m_base.empty()) return p_text;
  return pathMakeAbsolute(p_text.c_str(), m_base.c_str());
}

// Expects tokens as tokenize() makes them, with the command first; an empty list returns the
// untouched outcome.
EditorCommands::Outcome EditorCommands::run(const std::vector<std::string>& p_tokens) {
  Outcome out;
  if (p_tokens.empty()) return out;
  const std::string& command = p_tokens[0];
  const size_t count = p_tokens.size();
  // Fills the shared outcome and returns a copy of it, so that a branch can refuse and leave run()
  // in one statement.
  auto refuse = [&out](const std::string& p_error) {
    out.ok = false;
    out.error = p_error;
    return out;
  };
  // Fetched anew on each call, so a scene replaced by an earlier command is not held over. It may
  // be null, and the branches that need a scene check for that.
  Scene* scene = m_editor.getScene();
  auto object = [&](const std::string& p_text) -> SceneObject* {
    if (!scene) return nullptr;
    if (!p_text.empty() && p_text[0] == '#') {
      int64_t uid = 0;
      // "#12" looks up uid 12. A malformed number such as "#x" gives no object and does not fall
      // back to the path lookup.
      return parseCount(p_text.substr(1), uid) ? scene->findObjectById(uint64_t(uid)) : nullptr;
    }
    return scene->findObjectByPath(p_text);
  };
  if (command == "open") {
    if (count < 2 || count > 3) return refuse("usage: open PATH [MODE]");
    int64_t mode = SCENE_OPEN_NORMAL;
    // parseCount already rules out negatives and fractions, so only the upper end is tested.
    // Without the argument the preset normal mode stands.
    if (count == 3 && (!parseCount(p_tokens[2], mode) || mode > SCENE_OPEN_AUTOSAVE)) return refuse("open: MODE is 0, 1 or 2");
    const bool loaded = m_editor.loadScene(path(p_tokens[1]), int32_t(mode), true, false);
    std::printf("loaded=%d\n", loaded ? 1 : 0);
    out.failed = !loaded;
  } else if (command == "save") {
    if (count < 2 || count > 3) return refuse("usage: save PATH [KIND]");
    int64_t kind = SCENE_SAVE_NORMAL;
    if (count == 3 && (!parseCount(p_tokens[2], kind) || kind > SCENE_SAVE_AUTOSAVE)) return refuse("save: KIND is 0, 1 or 2");
    const std::string file = path(p_tokens[1]);
    const bool saved = m_editor.saveScene(file, int32_t(kind), false);
    if (!saved) logError("cannot write to scene file '%s'", file.c_str());
    std::printf("saved=%d\n", saved ? 1 : 0);
    out.failed = !saved;
  } else if (command == "new") {
    if (count != 1) return refuse("usage: new");
    m_editor.newScene(false);
  } else if (command == "set" || command == "rename") {
    const bool rename = command == "rename";
    // rename has a fixed length, while set only needs its minimum here; the exact count depends on
    // the field and is checked in each branch below.
    if (rename ? count != 3 : count < 4) return refuse(rename ? "usage: rename OBJ NAME" : "usage: set OBJ FIELD V...");
    SceneObject* target = object(p_tokens[1]);
    if (!target) return refuse("no object " + p_tokens[1]);
    const std::string field = rename ? "name" : p_tokens[2];
    if (field == "name") {
      if (!rename && count != 4) return refuse("usage: set OBJ name TEXT");
      setPendingActionNameIfNone("Rename");
      // The name is token 2 in "rename OBJ NAME" and token 3 in "set OBJ name TEXT". It is one
      // token, so a name with blanks must be quoted.
      target->name = p_tokens[rename ? 2 : 3];
      postEvent(SmartReference<Event>(new EventObjectRename(target)));
    } else if (field == "translation" || field == "rotation" || field == "scale" || field == "pivot") {
      if (count != 6) return refuse("usage: set OBJ " + field + " X Y Z");
      // This flag guards both the use of the transform and the cast to TransformSceneObject
      // further down.
      if (!(target->flags & SOF_TRANSFORMABLE)) return refuse("\"" + target->name + "\" has no transform");
      // All three numbers are read and checked before the transform is touched, so "set X scale 1
      // 2 oops" leaves the scale as it was.
      float values[3];
      for (int i = 0; i < 3; ++i) {
        double v = 0.0;
        if (!parseNumber(p_tokens[3 + size_t(i)], v)) return refuse("not a number: " + p_tokens[3 + size_t(i)]);
        // A finite double past the float range would be stored as an infinity.
        values[i] = float(v);
        if (!std::isfinite(values[i])) return refuse("out of range: " + p_tokens[3 + size_t(i)]);
      }
      XForm& x = target->transform;
      float* into = field == "translation" ? x.translation : field == "rotation" ? x.rotation : field == "scale" ? x.scale : x.pivot;
      setPendingActionNameIfNone("Transform");
      for (int i = 0; i < 3; ++i) into[i] = values[i];
      // Called after the values are stored, and by kind: a moved pivot is reported differently
      // from a changed translation, rotation or scale.
      auto* transformObject = static_cast<TransformSceneObject*>(target);
      if (field == "pivot") transformObject->pivotEdited();
      else transformObject->transformValuesEdited();
    } else {
      return refuse("unknown field " + field);
    }
    // Reached only after a successful edit. The target was found through scene, so scene cannot be
    // null here.
    ++scene->generation;
    // The control let go: the edit becomes a step.
    m_editor.afterInput(false, false, false, true);
  } else if (command == "commit") {
    if (count != 1) return refuse("usage: commit");
    m_editor.commitHistory(false, false);
  } else if (command == "undo" || command == "redo") {
    if (count != 1) return refuse("usage: " + command);
    m_editor.stepHistory(command == "undo" ? -1 : 1);
  } else if (command == "print") {
    if (count != 1) return refuse("usage: print");
    const History* history = m_editor.history.get();
    // Works without a scene or a history: the path is then empty and the counts are 0. The object
    // count includes the root.
    std::printf("scene path=%s title=%s changeCount=%u dirty=%d objects=%zu step=%d/%d\n",
                scene ? scene->filePath.c_str() : "", m_editor.getWindowTitle().c_str(), m_editor.changeCount,
                m_editor.isSceneDirty() ? 1 : 0, scene ? countObjects(scene->getRoot()) : size_t(0),
                history ? history->currentIndex() : 0, history ? history->stepCount() : 0);
  } else if (command == "history") {
    if (count != 1) return refuse("usage: history");
    if (m_editor.history) {
      const std::vector<HistoryEntry> entries = m_editor.history->getEntries();
      for (size_t i = 0; i < entries.size(); ++i) std::printf("step %zu %s\n", i, entries[i].name.c_str());
    }
  } else if (command == "windows") {
    if (count != 1) return refuse("usage: windows");
    for (const auto& entry : m_editor.getWindows())
      std::printf("window %s %s\n", entry.first.c_str(), entry.second ? className(*entry.second).c_str() : "none");
  } else if (command == "statusbar") {
    if (count != 1) return refuse("usage: statusbar");
    const auto found = m_editor.getWindows().find("statusbar");
    // Covers both a missing entry and a window of another class under this name; either one is
    // refused below.
    auto* bar = found == m_editor.getWindows().end() ? nullptr : dynamic_cast<StatusBar*>(found->second.get());
    if (!bar) return refuse("no status bar");
    std::string line;
    // Puts a bar between the texts but not before the first: "a" and "b" print as "a|b".
    for (const StatusBar::DrawnText& text : bar->currentTexts()) line += (line.empty() ? "" : "|") + text.text;
    std::printf("statusbar=%s\n", line.c_str());
  } else if (command == "titlebar") {
    if (count != 1) return refuse("usage: titlebar");
    UIFrame* frame = m_editor.getMainFrame();
    GUIRoot* root = frame ? frame->getRoot() : nullptr;
    Control* bar = root ? root->getTitleBar() : nullptr;
    if (!bar) return refuse("no title bar");
    std::printf("titlebar=%s\n", bar->getText());
  } else if (command == "import") {
    if (count != 2) return refuse("usage: import PATH");
    const SmartReference<SceneObject> made = m_editor.importModel(path(p_tokens[1]));
    std::printf("imported=%s\n", made ? made->name.c_str() : "none");
    out.failed = !made;
    m_editor.afterInput(false, false, false, true);
  } else if (command == "drop") {
    if (count < 2) return refuse("usage: drop PATH...");
    // 1: the file was taken and opened (or a question about it was answered no); 0: refused,
    // or taken but it did not open, which fails the line as a failed import or open does.
    for (size_t i = 1; i < count; ++i) {
      // Reset for each file, while out.failed stays set once raised. With two paths of which the
      // first fails, the second is still dropped, but the command counts as failed.
      bool failed = false;
      const bool taken = m_editor.dropFileOnMainFrame(path(p_tokens[i]), &failed);
      std::printf("dropped=%d\n", taken && !failed ? 1 : 0);
      std::fflush(stdout);
      if (failed) out.failed = true;
    }
    m_editor.afterInput(false, false, false, true);
  } else if (command == "select") {
    if (!scene) return refuse("no scene");
    // Every name is resolved before the selection changes, so one unknown object refuses the
    // command and leaves the selection alone.
    std::vector<SceneObject*> chosen;
    for (size_t i = 1; i < count; ++i) {
      SceneObject* found = object(p_tokens[i]);
      if (!found) return refuse("no object " + p_tokens[i]);
      chosen.push_back(found);
    }
    SceneOutline outline(*scene);
    if (chosen.empty()) outline.selectObject(nullptr, false, false);
    for (size_t i = 0; i < chosen.size(); ++i) outline.selectObject(chosen[i], i > 0, false);
  } else if (command == "copy") {
    if (count != 1) return refuse("usage: copy");
    // Counts what was really taken: with three objects selected, one of them the root or flagged
    // as not copyable, this prints 2.
    std::printf("copied=%u\n", m_editor.copySelectedObjects());
  } else if (command == "paste") {
    if (count > 2) return refuse("usage: paste [TARGET]");
    SceneObject* target = nullptr;
    // The assignment inside the condition is intended: a target that was named but not found is
    // refused, while no target at all passes null on.
    if (count == 2 && !(target = object(p_tokens[1]))) return refuse("no object " + p_tokens[1]);
    std::printf("pasted=%s\n", joinNames(m_editor.pasteObjects(target)).c_str());
    m_editor.afterInput(false, false, false, true);
  } else if (command == "duplicate") {
    if (count != 1) return refuse("usage: duplicate");
    std::printf("duplicated=%s\n", joinNames(m_editor.duplicateSelectedObjects()).c_str());
    m_editor.afterInput(false, false, false, true);
  } else if (command == "copy-props") {
    if (count != 1) return refuse("usage: copy-props");
    // Only the first selected object gives its settings. With nothing selected the command does
    // nothing and is not refused.
    if (scene && !scene->selection.empty()) m_editor.copySelectedObjectProperties(scene->selection.front().get());
  } else if (command == "paste-props") {
    if (count != 1) return refuse("usage: paste-props");
    // Counts only the selected objects whose type matches the copied one; the others are skipped.
    std::printf("changed=%u\n", m_editor.pasteObjectProperties());
    m_editor.afterInput(false, false, false, true);
  } else if (command == "focus") {
    if (count != 1) return refuse("usage: focus");
    // lastReload keeps the counts of an earlier reload, so they are reset when the call returns
    // false; otherwise old numbers would be printed as new.
    if (!m_editor.mainFrameFocusGained()) m_editor.lastReload = Editor::ReloadCounts();
    std::printf("reloaded textures=%u models=%u\n", m_editor.lastReload.textures, m_editor.lastReload.models);
  } else if (command == "tree") {
    if (count != 1) return refuse("usage: tree");
    size_t objects = 0;
    if (scene && scene->getRoot()) printTree(scene->getRoot(), 0, objects);
    std::printf("objects=%zu\n", objects);
  } else if (command == "label") {
    if (count != 1) return refuse("usage: label");
    // A pending name wins, since it belongs to an edit that is not a step yet. Failing that, the
    // current history step gives its name, and the label stays empty if there is none.
    std::string label = pendingActionName();
    if (label.empty() && m_editor.history) {
      const std::vector<HistoryEntry> entries = m_editor.history->getEntries();
      const int32_t current = m_editor.history->currentIndex();
      if (current >= 0 && size_t(current) < entries.size()) label = entries[size_t(current)].name;
    }
    std::printf("label=%s\n", label.c_str());
  } else if (command == "tool") {
    if (count > 2) return refuse("usage: tool [CODE|none]");
    ToolBar* toolbar = dynamic_cast<ToolBar*>(m_editor.findWindow("toolbar"));
    if (!toolbar || !scene) return refuse("tool: no tool bar");
    if (count == 1) {
      const SmartReference<VPTool> current = toolbar->currentTool();
      std::printf("tool=%s\n", current ? fourCCText(current->getTypeCode()).c_str() : "none");
    } else if (p_tokens[1] == "none") {
      toolbar->selectTool(0);
      std::printf("tool=none\n");
    } else {
      if (p_tokens[1].size() != 4) return refuse("tool: a tool code has four letters: " + p_tokens[1]);
      const std::string& text = p_tokens[1];
      // Packs the letters with the first in the highest byte, so "ABCD" becomes 0x41424344. The
      // uint8_t casts keep a character above 0x7F from being sign-extended over the other bytes.
      const uint32_t code = (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
                            (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
      // A selection made by the line before rebuilds the bar on the next pass; apply it now.
      if (!toolbar->hasTool(code)) {
        toolbar->scene = scene;
        ToolBar::toolsChanged = true;
        toolbar->update();
      }
      // Asked again because the rebuild may not have brought the tool in; a tool that is present
      // but declines selection gets the same refusal.
      if (!toolbar->hasTool(code) || !toolbar->selectTool(code))
        return refuse("tool: no tool " + p_tokens[1] + " in the tool bar");
      std::printf("tool=%s\n", p_tokens[1].c_str());
    }
  } else if (command == "savemap") {
    if (count != 3) return refuse("usage: savemap CHANNEL FILE.png");
    std::string error;
    // A map that cannot be saved fails the command but does not refuse it, and the reason goes to
    // stdout. Success prints the file as typed, not as resolved.
    if (!saveLayerMap(p_tokens[1], path(p_tokens[2]), error)) {
      std::printf("savedmap=none (%s)\n", error.c_str());
      out.failed = true;
    } else {
      std::printf("savedmap=%s\n", p_tokens[2].c_str());
    }
  } else if (command == "savemask") {
    if (count != 2) return refuse("usage: savemask FILE.png");
    std::string error;
    bool none = false;
    if (!saveSelectionMask(path(p_tokens[1]), none, error)) {
      std::printf("savedmask=none (%s)\n", error.c_str());
      out.failed = true;
    } else {
      // A project without a mask prints "none" here without failing, and no file is written.
      std::printf("savedmask=%s\n", none ? "none" : p_tokens[1].c_str());
    }
  } else if (command == "pass") {
    if (count > 2) return refuse("usage: pass [N]");
    // Set before the argument is read, so "pass" alone asks for one. "pass 0" is accepted.
    out.passes = 1;
    if (count == 2 && !parseCount(p_tokens[1], out.passes)) return refuse("pass: N is a count");
  } else if (command == "wait") {
    double seconds = 0.0;
    if (count != 2 || !parseNumber(p_tokens[1], seconds) || seconds < 0.0 || seconds > 86400.0)
      return refuse("usage: wait SECONDS");
    // Nothing sleeps here; the duration only travels back in the outcome.
    out.seconds = seconds;
  } else if (command == "waitfile") {
    double seconds = 120.0;
    // An empty file name is refused here because path() would hand it back still empty.
    if (count < 2 || count > 3 || p_tokens[1].empty() ||
        (count == 3 && (!parseNumber(p_tokens[2], seconds) || seconds < 0.0 || seconds > 86400.0)))
      return refuse("usage: waitfile FILE [SECONDS]");
    out.file = path(p_tokens[1]);
    out.seconds = seconds;
  } else if (command == "brush") {
    if (count != 1) return refuse("usage: brush");
    BrushEditor* editor = BrushEditor::find();
    if (!editor) return refuse("brush: no brush editor");
    const BrushSettings& b = editor->brush;
    const BrushSymmetrySettings& sym = b.symmetry;
    // The enabled switch is tested before the mode, so a disabled symmetry prints "off" whatever
    // its mode. The axis is printed even then.
    const char* symmetry = !sym.enabled ? "off" : sym.mode == SYMMETRY_RADIAL ? "radial" : "mirror";
    std::printf("brush size=%g hardness=%g opacity=%g angle=%g culling=%g symmetry=%s axis=%d\n",
                b.tip.param(BRUSH_SIZE).value, b.tip.param(BRUSH_HARDNESS).value, b.tip.param(BRUSH_OPACITY).value,
                b.tip.param(BRUSH_ANGLE).value, b.projection.maxAngle, symmetry,
                sym.mode == SYMMETRY_RADIAL ? sym.radialAxis : sym.mirrorAxis);
  } else if (command == "view") {
    if (count != 1) return refuse("usage: view");
    Viewport* viewport = getActiveViewport();
    if (!viewport) {
      std::printf("view=none\n");
    } else {
      std::string mode;
      bool guides = false;
      // Only a scene viewport reports guides. A canvas gives just its mode, and any other kind
      // prints an empty mode and guides=0.
      if (ViewportScene* sceneView = dynamic_cast<ViewportScene*>(viewport)) {
        mode = sceneView->viewModeLabel();
        guides = sceneView->showGuides;
      } else if (ViewportCanvas* canvas = dynamic_cast<ViewportCanvas*>(viewport)) {
        mode = canvas->viewModeLabel();
      }
      bool maximized = false;
      // Walks up through all parents without stopping at the first container, so with nested
      // containers the outermost one decides.
      for (SmartReference<Control> c = viewport->getParent(); c; c = c->getParent())
        if (ViewportContainer* container = dynamic_cast<ViewportContainer*>(c.get())) maximized = container->isMaximized();
      const UIFrame* main = UIFrame::getMainFrame();
      std::printf("view=%s mode=%s maximized=%d guides=%d fullscreen=%d\n",
                  fourCCText(viewport->typeCode()).c_str(), mode.c_str(), maximized ? 1 : 0, guides ? 1 : 0,
                  main && main->isFullscreen() ? 1 : 0);
    }
  } else if (command == "timeline") {
    if (count != 1 || !scene) return refuse("usage: timeline (with a scene)");
    const Timeline& t = scene->timeline;
    std::printf("timeline frame=%u playing=%d start=%u end=%u\n", t.frame, t.playing ? 1 : 0, t.selectedStart,
                t.selectedEnd);
  } else if (command == "curves") {
    if (count != 1) return refuse("usage: curves");
    AnimatedPropertyEditor* window = dynamic_cast<AnimatedPropertyEditor*>(m_editor.findWindow("animprops"));
    const PropertyCurveEditor* editor = window ? window->getCurveEditor() : nullptr;
    if (!editor) return refuse("curves: no curve editor");
    uint32_t keys = 0, selected = 0;
    for (const std::unique_ptr<GraphCurveData>& curve : editor->curves) {
      // A curve without a property adds no keys but still counts among the shown curves and may
      // add selected points.
      if (curve->property) keys += curve->property->keys.getKeyFrameCount();
      selected += curve->selectionCount();
    }
    std::printf("curves shown=%zu keys=%u selected=%u\n", editor->curves.size(), keys, selected);
  } else if (command == "tab") {
    if (count != 2) return refuse("usage: tab WINDOW");
    Window* window = m_editor.findWindow(p_tokens[1]);
    if (!window) return refuse("tab: no window " + p_tokens[1]);
    // shown=1 means that the window sits directly in a window stack, not that its tab is in front.
    // Outside a stack the label is empty.
    const WindowStack* stack = dynamic_cast<const WindowStack*>(window->getParent().get());
    std::printf("tab window=%s shown=%d title=%s label=%s\n", p_tokens[1].c_str(), stack ? 1 : 0,
                window->getText(), stack ? stack->tabLabel(p_tokens[1]).c_str() : "");
  } else if (command == "selection") {
    if (count != 1 || !scene) return refuse("usage: selection (with a scene)");
    std::printf("selection=%s\n", joinNames(scene->selection).c_str());
  } else if (command == "transform") {
    if (count != 1 || !scene) return refuse("usage: transform (with a scene)");
    const SmartReference<VPTool> current = scene->toolSlot.currentTool();
    // Having no tool and having a tool of another kind both make the cast null and print
    // "transform none".
    if (auto* tool = dynamic_cast<VPToolTransform*>(current.get()))
      std::printf("transform world=%d pivot=%d\n", tool->settings().worldSpace ? 1 : 0,
                  VPToolTransform::pivotEditing ? 1 : 0);
    else
      std::printf("transform none\n");
  } else if (command == "camera") {
    if (count != 1) return refuse("usage: camera");
    // The camera has a history of its own, apart from the scene steps that "print" reports.
    // Without one this prints 0/0.
    const HistoryExtra* cameras = m_editor.cameraHistory.get();
    std::printf("camera step=%d/%d\n", cameras ? cameras->maxCurrentIndex() : 0, cameras ? cameras->maxStepCount() : 0);
  } else if (command == "quit") {
    if (count != 1) return refuse("usage: quit");
    // Only raises the flag; the caller is left to end the session.
    out.quit = true;
  } else {
    return refuse("unknown command " + command);
  }
  // A piped stdout is buffered in blocks, so without this a program reading along would see the
  // answer late. Refusals return earlier and do not pass here.
  std::fflush(stdout);
  return out;
}

}  // namespace orvo
