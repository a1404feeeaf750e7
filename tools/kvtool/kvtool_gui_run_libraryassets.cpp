// gui run: library folders, creating and importing assets (the Create Asset and Import Assets
// windows) on the run's editor.
//   library folders LOCAL USER [server HOST:PORT|none]
//   library create KIND NAME FROM [fail] [nothumb]   shows "createasset"
//   library drop FILE...                              drop=accepted|refused
//   library load REL [user]                           load=0|1
//   library save scene|objects                        the main menu's library saves
//   print createasset | print importasset
// Controls: createasset.name|category|author|tags, createasset/LABEL (the check boxes of the
// window's settings panel), importasset.name|type|category|author|tags|copy;
// the import list's rows are the points importasset.row:LABEL.
#include <string>
#include <vector>

#include "app/createassetwindow.h"
#include "app/editor.h"
#include "app/importassetwindow.h"
#include "app/librarycreateasset.h"
#include "app/libraryload.h"
#include "core/filesystem.h"
#include "core/path.h"
#include "core/preferences.h"
#include "app/librarywindow.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/scrollbox.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/popupdock.h"
#include "gui/windowregistry.h"
#include "image/resize.h"
#include "imagefile/imagefile.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "library/librarynode.h"

namespace kvtool {

// Declared outside the unnamed namespace on purpose: inside it, this would declare a separate
// function local to this file, and the call in runLibrary would not reach the one defined
// elsewhere.
std::string runLibraryWindowForm(RunState& r_state, const Tokens& p_t);

namespace {

using orvo::Library;
using orvo::SmartReference;

std::string quoted(const std::string& p_text) {
  std::string out = "\"";
  for (unsigned char c : p_text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
      out += buffer;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Two items a and b give ["a", "b"], and an empty vector gives [].
std::string list(const std::vector<std::string>& p_items) {
  std::string out = "[";
  for (size_t i = 0; i < p_items.size(); ++i) out += (i ? ", " : "") + quoted(p_items[i]);
  return out + "]";
}

// Used for error texts, where empty means no error: a script then sees null instead of an empty
// string.
std::string orNull(const std::string& p_text) { return p_text.empty() ? "null" : quoted(p_text); }

// Refreshes the map from the window as it stands now, so it is called again after each command
// that may open the window and before each print. Without a window it changes nothing.
void nameCreateAssetControls(RunState& r_state) {
  orvo::CreateAssetWindow* window = orvo::findCreateAssetWindow();
  if (!window) return;
  r_state.controls["createasset.name"] = SmartReference<orvo::Control>(window->nameBox());
  r_state.controls["createasset.author"] = SmartReference<orvo::Control>(window->authorBox());
  r_state.controls["createasset.tags"] = SmartReference<orvo::Control>(window->tagsBox());
  // The category list is optional. Erasing the entry when there is none keeps a name from an
  // earlier window from pointing at a control this one does not have.
  if (window->categoryList())
    r_state.controls["createasset.category"] = SmartReference<orvo::Control>(window->categoryList());
  else
    r_state.controls.erase("createasset.category");
  // The check boxes of a settings panel the caller gave (a tool preset's saved groups).
  for (const SmartReference<orvo::Control>& item : window->items) {
    auto* panel = dynamic_cast<orvo::AutoWindow*>(item.get());
    if (!panel) continue;
    // Looks only at the panel's direct items. The box's text is its key, so a box labelled Size
    // becomes "createasset/Size"; of two boxes with equal text the later one holds the name.
    for (const SmartReference<orvo::Control>& inner : panel->items)
      if (auto* box = dynamic_cast<orvo::CheckBox*>(inner.get()))
        r_state.controls["createasset/" + std::string(box->getText())] = inner;
  }
}

// Checks the type code before the static_cast, so null comes back both when nothing is registered
// under this name and when the window there is of another type.
orvo::ImportAssetWindow* importWindow() {
  orvo::Window* window = orvo::WindowRegistry::findWindow("importasset");
  return window && window->typeCode() == orvo::ImportAssetWindow::kTypeCode ? static_cast<orvo::ImportAssetWindow*>(window)
                                                                             : nullptr;
}

// Like its create counterpart, does nothing without a window, so runDrop can call it even after a
// refused drop.
void nameImportControls(RunState& r_state) {
  orvo::ImportAssetWindow* window = importWindow();
  if (!window) return;
  r_state.controls["importasset.list"] = SmartReference<orvo::Control>(window->list());
  r_state.controls["importasset.name"] = SmartReference<orvo::Control>(window->nameBox());
  r_state.controls["importasset.type"] = SmartReference<orvo::Control>(window->typeList());
  r_state.controls["importasset.category"] = SmartReference<orvo::Control>(window->categoryList());
  r_state.controls["importasset.author"] = SmartReference<orvo::Control>(window->authorBox());
  r_state.controls["importasset.tags"] = SmartReference<orvo::Control>(window->tagsBox());
  r_state.controls["importasset.copy"] = SmartReference<orvo::Control>(window->copyDependenciesBox());
}

// The counts include "library" and "folders": 4 tokens without the server part, 6 with it, and 5
// (the word server without an address) is refused. This form has to come before create, load and
// save, which refuse to run until the editor has a library.
__attribute__((noinline)) std::string runFolders(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4 && p_t.size() != 6) return "library folders LOCAL USER [server HOST:PORT|none]";
  orvo::Editor* editor = runEditor(r_state);
  if (!editor) return "no editor (no main frame)";
  // Leaving the server part out is the same as writing "server none": the word is passed to
  // setServerAddress either way.
  std::string server = "none";
  if (p_t.size() == 6) {
    if (p_t[4] != "server") return "library folders LOCAL USER [server HOST:PORT|none]";
    server = p_t[5];
  }
  // The preferences are set and the folders created before applyLibraryFolders runs at the end, so
  // it finds both in place.
  orvo::preferences().libraryLocalPath = p_t[2];
  orvo::preferences().libraryUserPath = p_t[3];
  orvo::createDirectories(p_t[2].c_str());
  orvo::createDirectories(p_t[3].c_str());
  if (!Library::setServerAddress(server)) return "bad server '" + server + "'";
  // A library that already exists is kept, so the form can be run again with other folders without
  // replacing the object.
  if (!editor->library) editor->library = std::make_unique<Library>();
  orvo::applyLibraryFolders();
  return "";
}

// Options start at token 5 and may come in either order; an unknown word stops the command before
// the editor is touched.
__attribute__((noinline)) std::string runCreate(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 5) return "library create KIND NAME FROM [fail] [nothumb]";
  int kind = 0;
  if (!runInt(p_t[2], kind)) return "bad KIND '" + p_t[2] + "'";
  bool fail = false, noThumb = false;
  for (size_t i = 5; i < p_t.size(); ++i) {
    if (p_t[i] == "fail") fail = true;
    else if (p_t[i] == "nothumb") noThumb = true;
    else return "unknown option '" + p_t[i] + "'";
  }
  orvo::Editor* editor = runEditor(r_state);
  if (!editor) return "no editor (no main frame)";
  if (!editor->library) return "no library: run 'library folders' first";
  // The callbacks below capture this and the picture by value, because they can be called after
  // this function has returned, when p_t and the locals are gone.
  const std::string from = p_t[4];
  orvo::ImageHandle picture = noThumb ? orvo::ImageHandle() : orvo::loadImageFile(from.c_str(), false);
  auto serialize = [from, fail](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                                std::vector<std::string>&) {
    // The file name comes from the details passed at save time, not from the NAME token, so an
    // edit made in the window counts. Only the extension is taken from FROM. Macros are expanded
    // last, on the whole path.
    std::string target = p_contents + p_details.name + orvo::pathExtension(from.c_str());
    orvo::pathExpandMacros(target);
    const bool copied = orvo::copyFile(from.c_str(), target.c_str());
    // With "fail" the copy is still made and only the result is reported as false, so a script can
    // drive the error path of a save.
    return copied && !fail;
  };
  auto thumbnail = [picture](uint32_t p_width, uint32_t p_height) {
    // The picture is loaded once and resized for each size asked for; an empty one, as with
    // "nothumb", gives an empty handle.
    return picture ? orvo::resizeImage(picture, p_width, p_height) : orvo::ImageHandle();
  };
  editor->library->createUserAsset(kind, p_t[3], serialize, thumbnail);
  // The pass runs before the naming, so the controls are registered from the window's state after
  // it and the script's next line can use them.
  r_state.pass();
  nameCreateAssetControls(r_state);
  return "";
}

__attribute__((noinline)) std::string runDrop(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 3) return "library drop FILE...";
  orvo::Editor* editor = runEditor(r_state);
  if (!editor) return "no editor (no main frame)";
  orvo::LibraryWindow* window = orvo::openLibraryWindow("library");
  if (!window) return "the window 'library' is no library window";
  // Tokens 0 and 1 are the command words; all later ones are files, and the check above makes sure
  // there is at least one.
  const std::vector<std::string> paths(p_t.begin() + 2, p_t.end());
  const bool accepted = window->dropFiles(paths);
  r_state.pass();
  nameImportControls(r_state);
  // A refusal is a printed result, not a returned error, so a script can test for it.
  r_state.print(std::string("drop=") + (accepted ? "accepted" : "refused"));
  return "";
}

__attribute__((noinline)) std::string runLoadEntry(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3 && !(p_t.size() == 4 && p_t[3] == "user")) return "library load REL [user]";
  orvo::Editor* editor = runEditor(r_state);
  if (!editor) return "no editor (no main frame)";
  if (!editor->library) return "no library: run 'library folders' first";
  // After the check above, four tokens can only mean "user", so the count alone picks the prefix:
  // "library load a/b user" looks up "%ORVOUSERLIBRARY%/a/b".
  const std::string path = std::string(p_t.size() == 4 ? "%ORVOUSERLIBRARY%/" : "%RUDIDIDUVEV%/") + p_t[2];
  Library::Node* entry = editor->library->findAsset(path);
  // Holds a reference to the entry for the length of the load, so the node is not released while
  // loadLibraryEntry still works with it.
  SmartReference<Library::Node> keep(entry);
  const bool loaded = orvo::loadLibraryEntry(entry);
  r_state.print(std::string("load=") + (loaded ? "1" : "0"));
  return "";
}

// The main menu's two library saves, as their rows run them.
__attribute__((noinline)) std::string runSave(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3 || (p_t[2] != "scene" && p_t[2] != "objects")) return "library save scene|objects";
  orvo::Editor* editor = runEditor(r_state);
  if (!editor) return "no editor (no main frame)";
  if (!editor->library) return "no library: run 'library folders' first";
  if (p_t[2] == "scene")
    orvo::saveSceneToLibrary();
  else
    orvo::saveSelectedObjectsToLibrary(true);
  // Same order as in runCreate: one pass, then the names, since either save may bring up the
  // Create Asset window.
  r_state.pass();
  nameCreateAssetControls(r_state);
  return "";
}

// Each handler gets the full token list and checks its own count, so indexes there include
// "library" and the form. A word not matched here is not an error yet: the library window's
// handler decides on it.
std::string runLibrary(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 2) return "library folders|create|drop|load ...";
  if (p_t[1] == "folders") return runFolders(r_state, p_t);
  if (p_t[1] == "create") return runCreate(r_state, p_t);
  if (p_t[1] == "drop") return runDrop(r_state, p_t);
  if (p_t[1] == "load") return runLoadEntry(r_state, p_t);
  if (p_t[1] == "save") return runSave(r_state, p_t);
  // Other library forms belong to the library window's own commands.
  return runLibraryWindowForm(r_state, p_t);
}

// No window is a normal answer, printed as null with an empty return, so a script can check that
// the window has closed.
std::string printCreateAsset(RunState& r_state, const Tokens&) {
  orvo::CreateAssetWindow* window = orvo::findCreateAssetWindow();
  if (!window) {
    r_state.controls.erase("createasset.name");
    r_state.print("createasset=null");
    return "";
  }
  nameCreateAssetControls(r_state);
  const Library::UserAssetDetails& d = window->details();
  orvo::UIFrame* frame = orvo::UIFrame::findFrameOfWindow("createasset");
  // The test of frame matters: without it, a window in no frame while nothing is modal would
  // compare null with null and count as modal.
  const bool modal = frame && orvo::UIFrame::getModalFrame() == frame;
  r_state.print("createasset={\"title\": " + quoted(window->getText()) + ", \"name\": " + quoted(d.name) +
                ", \"subfolder\": " + quoted(d.subfolder) + ", \"author\": " + quoted(d.author) + ", \"tags\": " +
                quoted(d.tags) + ", \"categories\": " + list(window->categories()) + ", \"error\": " +
                orNull(window->errorText()) + ", \"modal\": " + runBool(modal) + "}");
  return "";
}

std::string printImportAsset(RunState& r_state, const Tokens&) {
  orvo::ImportAssetWindow* window = importWindow();
  if (!window) {
    r_state.print("importasset=null");
    return "";
  }
  nameImportControls(r_state);
  std::string entries = "[";
  for (size_t i = 0; i < window->entries().size(); ++i) {
    const orvo::ImportAssetData& e = window->entries()[i];
    entries += std::string(i ? ", " : "") + "{\"label\": " + quoted(e.label) + ", \"name\": " + quoted(e.details.name) +
               ", \"type\": " + quoted(e.type) + ", \"subfolder\": " + quoted(e.details.subfolder) +
               ", \"copy\": " + runBool(e.copyDependencies) + "}";
  }
  entries += "]";
  // True only if the box exists and is not hidden. It tells whether the choice is offered, while
  // each entry's "copy" tells its setting.
  const bool copyShown = window->copyDependenciesBox() && !window->copyDependenciesBox()->isHidden();
  r_state.print("importasset={\"entries\": " + entries + ", \"current\": " +
                (window->current() ? quoted(window->current()->label) : std::string("null")) +
                ", \"types\": " + list(window->typeItems()) + ", \"categories\": " + list(window->categoryItems()) +
                ", \"copyShown\": " + runBool(copyShown) + ", \"error\": " + orNull(window->errorText()) + "}");
  return "";
}

// The middle of the list row of that label.
std::string pointOfImportRow(RunState&, const std::string& p_rest, orvo::UIFrame*& r_frame, float& r_x, float& r_y) {
  orvo::ImportAssetWindow* window = importWindow();
  if (!window || !window->list()) return "no import window";
  orvo::ImportAssetOutline& outline = *window->list();
  // index counts every visited row, also those without a label, so it stays equal to the row's
  // place on screen. The row < 0 test keeps the first match when two rows share a label.
  int row = -1, index = 0;
  outline.visitRows([&](const orvo::Outline::Item& p_item, int) {
    if (row < 0 && p_item.label && p_rest == p_item.label) row = index;
    ++index;
  });
  if (row < 0) return "no import row '" + p_rest + "'";
  const float rh = outline.rowHeight;
  float x = outline.getQuad().left() + outline.getQuad().width() * 0.5f;
  // y grows upwards and rows are counted from the top edge, hence the subtraction; the half row
  // aims at the middle. With bottom 100, height 200 and row height 20, row 2 lies at 300 - 2.5 *
  // 20 = 250.
  float y = outline.getQuad().bottom() + outline.getQuad().height() - (float(row) + 0.5f) * rh;
  // The quad is in the parent's coordinates, so the point is converted to the root's; an outline
  // without a parent needs no conversion.
  if (orvo::Control* parent = outline.parentControl()) orvo::Control::toRoot(parent, x, y);
  r_frame = orvo::frameOfControl(&outline);
  r_x = x;
  r_y = y;
  return r_frame ? "" : "the import list is in no frame";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("library", runLibrary);
KVTOOL_GUI_RUN_PRINT("createasset", printCreateAsset);
KVTOOL_GUI_RUN_PRINT("importasset", printImportAsset);
KVTOOL_GUI_RUN_POINT("importasset.row", pointOfImportRow);

}  // namespace kvtool
