// The module functions of the dialogs, the log and plugin control (showOpenFileDialog ... quit),
// and of the shared store (setStoreItem, getStoreItem).
#include <string>
#include <vector>

#include "app/cprcallbacks.h"
#include "app/scripthost.h"
#include "core/filetype.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "gui/shell.h"
#include "python/orvomodule.h"
#include "python/pythonplugin.h"
#include "python/storeitems.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

const uint8_t kImageRows[] = {FILE_TYPE_TGA, FILE_TYPE_BMP, FILE_TYPE_DDS, FILE_TYPE_PSD, FILE_TYPE_PSB, FILE_TYPE_TIFF,
                              FILE_TYPE_PNG, FILE_TYPE_JPEG, FILE_TYPE_PFM, FILE_TYPE_HDR, FILE_TYPE_EXR, FILE_TYPE_ZPIC};
const uint8_t kModelRows[] = {FILE_TYPE_FBX, FILE_TYPE_OBJ, FILE_TYPE_DAE,  FILE_TYPE_DXF, FILE_TYPE_3DS,  FILE_TYPE_PLY,
                              FILE_TYPE_ABC, FILE_TYPE_STL, FILE_TYPE_MESH, FILE_TYPE_USD, FILE_TYPE_USDC, FILE_TYPE_USDA};
const uint8_t kMaterialRows[] = {FILE_TYPE_QXMAT, FILE_TYPE_VMT, FILE_TYPE_MTL};

template <size_t N>
void addGroup(FileTypeSet& r_set, const uint8_t (&p_rows)[N]) {
  // A group goes in whole or not at all.
  if (r_set.count + N > kFileTypeSetCapacity) return;
  for (uint8_t row : p_rows) r_set.rows[r_set.count++] = row;
}

// The file-type list from a list of names; anything but a list counts as none. False with
// TypeError for an entry that is not a text.
bool fileTypesFrom(PyObject* p_value, FileTypeSet& r_set) {
  r_set.clear();
  if (!p_value || !PyList_Check(p_value)) return true;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(p_value); ++i) {
    std::string entry;
    if (!attrToString(PyList_GET_ITEM(p_value, i), entry)) return false;
    if (entry == "images")
      addGroup(r_set, kImageRows);
    else if (entry == "models")
      addGroup(r_set, kModelRows);
    else if (entry == "materials")
      addGroup(r_set, kMaterialRows);
    else if (!entry.empty())
      addFileTypeByExtension(r_set, entry.c_str());
  }
  return true;
}

PyObject* showOpenFileDialogPy(PyObject*, PyObject* p_args, PyObject* p_keywords) {
  static const char* keywords[] = {"fileTypes", "multiple", nullptr};
  PyObject* fileTypes = nullptr;
  int multiple = 0;
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|Op", const_cast<char**>(keywords), &fileTypes, &multiple))
    return nullptr;
  FileTypeSet types;
  if (!fileTypesFrom(fileTypes, types)) return nullptr;
  std::vector<std::string> paths;
  if (!showOpenFileDialog(types, multiple != 0, paths) || paths.empty()) return pyFromString("");
  if (!multiple) return pyFromString(paths.front());
  PyObject* list = PyList_New(Py_ssize_t(paths.size()));
  if (!list) return nullptr;
  for (size_t i = 0; i < paths.size(); ++i) {
    PyObject* item = pyFromString(paths[i]);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  return list;
}

PyObject* showOpenFolderDialogPy(PyObject*, PyObject*) {
  std::string folder;
  if (!showFolderDialog(folder, "Select a folder", nullptr)) return pyFromString("");
  return pyFromString(folder);
}

PyObject* showSaveFileDialogPy(PyObject*, PyObject* p_args) {
  PyObject* fileTypes = nullptr;
  if (!PyArg_ParseTuple(p_args, "|O", &fileTypes)) return nullptr;
  FileTypeSet types;
  if (!fileTypesFrom(fileTypes, types)) return nullptr;
  std::string path;
  if (!showSaveFileDialog(path, types, nullptr, nullptr)) return pyFromString("");
  return pyFromString(path);
}

PyObject* messageBoxPy(PyObject* p_args, int p_buttons) {
  const char* title = nullptr;
  const char* prompt = nullptr;
  if (!PyArg_ParseTuple(p_args, "ss", &title, &prompt)) return nullptr;
  // Headless boxes are not shown and count as OK (the shell's box layer answers 1).
  return pyFromBool(messageBox(p_buttons, prompt, title) > 0);
}

PyObject* showOkCancelDialogPy(PyObject*, PyObject* p_args) { return messageBoxPy(p_args, MESSAGE_BOX_OK_CANCEL); }
PyObject* showOkDialogPy(PyObject*, PyObject* p_args) { return messageBoxPy(p_args, MESSAGE_BOX_OK); }

// The text of log and err as the log can hold it: every str is taken (print and tracebacks reach
// the log through them, and neither may fail), a character UTF-8 cannot carry (a lone surrogate,
// as in the name of a file that is not UTF-8) written as its backslash escape, as the
// interpreter's own standard error writes it; NUL characters are left out. False with the
// interpreter's error for an argument that is no str.
bool logText(PyObject* p_args, std::string& r_text) {
  PyObject* text = nullptr;
  if (!PyArg_ParseTuple(p_args, "U", &text)) return false;
  PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace");
  if (!bytes) return false;
  const char* data = PyBytes_AS_STRING(bytes);
  const Py_ssize_t size = PyBytes_GET_SIZE(bytes);
  r_text.clear();
  r_text.reserve(size_t(size));
  for (Py_ssize_t i = 0; i < size; ++i)
    if (data[i] != '\0') r_text.push_back(data[i]);
  Py_DECREF(bytes);
  return true;
}

PyObject* logPy(PyObject*, PyObject* p_args) {
  std::string text;
  if (!logText(p_args, text)) return nullptr;
  // Exactly as given: no format, no newline added.
  if (!text.empty()) logInfoRaw(text.c_str());
  Py_RETURN_NONE;
}

PyObject* errPy(PyObject*, PyObject* p_args) {
  std::string text;
  if (!logText(p_args, text)) return nullptr;
  if (!text.empty()) logErrorRaw(text.c_str());
  Py_RETURN_NONE;
}

PyObject* failPy(PyObject*, PyObject* p_args) {
  const char* text = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &text)) return nullptr;
  Py_RETURN_NONE;
}

PyObject* clearTestLogPy(PyObject*, PyObject*) { Py_RETURN_NONE; }

PyObject* shutdownPluginPy(PyObject*, PyObject*) {
  // Inside the plugin's run this only marks the close; it happens when control returns.
  if (PythonPlugin* plugin = PythonPlugin::current()) plugin->close();
  Py_RETURN_NONE;
}

PyObject* quitPy(PyObject*, PyObject*) {
  // At once: no prompt, nothing saved, no clean-up. Code 0, unless the run has already failed
  // (a command-line script that raised before a callback of it quits): that is not hidden.
  quickExit(automationHasFailed() ? 1 : 0);
}

PyObject* setStoreItemPy(PyObject*, PyObject* p_args) {
  const char* key = nullptr;
  Py_ssize_t keyLength = 0;
  PyObject* value = nullptr;
  if (!PyArg_ParseTuple(p_args, "s#O", &key, &keyLength, &value)) return nullptr;
  if (value != Py_None && !StoreItems::instance().set(std::string(key, size_t(keyLength)), value)) return nullptr;
  Py_RETURN_NONE;
}

PyObject* getStoreItemPy(PyObject*, PyObject* p_args) {
  const char* key = nullptr;
  Py_ssize_t keyLength = 0;
  if (!PyArg_ParseTuple(p_args, "s#", &key, &keyLength)) return nullptr;
  return StoreItems::instance().get(std::string(key, size_t(keyLength)));
}

template <typename F>
PyCFunction cfunction(F p_function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(p_function));
}

}  // namespace

PyMethodDef kDialogFunctions[] = {
    {"showOpenFileDialog", cfunction(&showOpenFileDialogPy), METH_VARARGS | METH_KEYWORDS,
     "showOpenFileDialog(fileTypes: List[str] = [], multiple: bool = False) -> str\nShows the open-file dialog; the "
     "chosen path (a list of paths with multiple), or \"\" when cancelled."},
    {"showOpenFolderDialog", &showOpenFolderDialogPy, METH_NOARGS,
     "showOpenFolderDialog() -> str\nShows the folder picker; the chosen folder, or \"\" when cancelled."},
    {"showSaveFileDialog", &showSaveFileDialogPy, METH_VARARGS,
     "showSaveFileDialog(fileTypes: List[str] = []) -> str\nShows the save dialog; the chosen path, or \"\"."},
    {"showOkCancelDialog", &showOkCancelDialogPy, METH_VARARGS,
     "showOkCancelDialog(title: str, prompt: str) -> bool\nTrue when OK was chosen."},
    {"showOkDialog", &showOkDialogPy, METH_VARARGS, "showOkDialog(title: str, prompt: str) -> bool\nTrue when OK."},
    {"log", &logPy, METH_VARARGS, "log(msg: str)\nWrites the text to the log as it stands."},
    {"err", &errPy, METH_VARARGS, "err(msg: str)\nWrites the text to the log as an error."},
    {"fail", &failPy, METH_VARARGS, "fail(msg: str)\nDoes nothing."},
    {"clearTestLog", &clearTestLogPy, METH_NOARGS, "clearTestLog()\nDoes nothing."},
    {"shutdownPlugin", &shutdownPluginPy, METH_NOARGS,
     "shutdownPlugin()\nCloses the calling plugin once control returns to the program."},
    {"quit", &quitPy, METH_NOARGS,
     "quit()\nEnds the program at once with exit code 0 (1 when the command-line script has failed)."},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef kStoreFunctions[] = {
    {"setStoreItem", &setStoreItemPy, METH_VARARGS,
     "setStoreItem(key: str, val: Any)\nStores a copy of val under key for every plugin; None keeps an earlier value."},
    {"getStoreItem", &getStoreItemPy, METH_VARARGS,
     "getStoreItem(key: str) -> Any\nA copy of the value stored under key, or None."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace orvo
