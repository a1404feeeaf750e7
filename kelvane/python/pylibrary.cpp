// orvo.Library: the asset library of the running editor for plugins: files imported as user
// assets by kind, an asset removed by name, and the downloaded or the user part reset to empty.
// The object holds nothing; every method works on the editor's one library.
//
// A reset deletes a whole folder, so it runs only on a folder that is plainly a library folder
// (libraryFolderSafeToReset); names given to addAsset become folder names and must be one file
// name.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/libraryassetkinds.h"
#include "app/libraryimport.h"
#include "app/libraryload.h"
#include "core/filesystem.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/path.h"
#include "library/library.h"
#include "library/librarynode.h"
#include "python/orvotypes.h"
#include "python/pyapptypes.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

constexpr const char* kNoLibrary = "The library is not available";
constexpr const char* kUnableToImport =
    "addAsset() is unable to import this type. type must be one of the following: 'Materials', 'Skies', 'Textures', "
    "'Smart Materials', 'Smart Masks', 'Brushes'.";

std::string withoutTrailingSlashes(std::string p_path) {
  while (p_path.size() > 1 && p_path.back() == '/') p_path.pop_back();
  return p_path;
}

// The path with symbolic links resolved as far as it exists, and "." and ".." folded.
std::filesystem::path canonicalOf(const std::string& p_path) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::path(p_path), error);
  if (error) path = std::filesystem::path(p_path).lexically_normal();
  // "a/b/" and "a/b" name one folder.
  std::string text = withoutTrailingSlashes(path.string());
  return std::filesystem::path(text);
}

// True when p_inner is p_outer or lies inside it.
bool within(const std::filesystem::path& p_inner, const std::filesystem::path& p_outer) {
  auto inner = p_inner.begin();
  for (auto outer = p_outer.begin(); outer != p_outer.end(); ++outer, ++inner) {
    if (inner == p_inner.end() || *inner != *outer) return false;
  }
  return true;
}

// True when every entry directly in the folder is one the library makes there: a category
// folder, the index files or a download's temporary "{GUID}" folder. A library folder the user
// pointed at a folder of their own files (documents, a project) is not the library's to wipe.
// A folder that does not exist holds nothing to lose.
bool holdsOnlyLibraryContent(const std::filesystem::path& p_folder) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(p_folder, error))) return !error;
  std::filesystem::directory_iterator entries(p_folder, error);
  if (error) return false;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name == "index.json" || name == "index_date.txt") continue;
    const bool folder = entry.is_directory(error) && !entry.is_symlink(error);
    if (folder && name.size() == 38 && name.front() == '{' && name.back() == '}') continue;
    bool category = false;
    for (int32_t kind = kAssetScene; kind <= kAssetObject && !category; ++kind)
      category = folder && name == assetCategoryFolder(kind);
    if (!category) return false;
  }
  return true;
}

// A string value of the dictionary; missing or not a str gives the key's ValueError.
bool dictString(PyObject* p_dict, const char* p_key, std::string& r_value) {
  PyObject* value = PyDict_GetItemString(p_dict, p_key);
  if (!value || !PyUnicode_Check(value) || !attrToString(value, r_value)) {
    PyErr_Clear();
    const std::string text =
        std::string("addAsset() requires a dictionary with a key '") + p_key + "' of type str.";
    raiseLogged(PyExc_ValueError, text.c_str());
    return false;
  }
  return true;
}

// One file name: the asset's folder is named after it.
bool usableAsFileName(const std::string& p_name) {
  return p_name != "." && p_name != ".." && p_name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

Library* libraryOrRaise() {
  Library* library = editorLibrary();
  if (!library) raiseLogged(PyExc_RuntimeError, kNoLibrary);
  return library;
}

PyObject* addAssetPy(PyObject*, PyObject* p_args) {
  PyObject* desc = nullptr;
  if (!PyArg_ParseTuple(p_args, "O", &desc)) return nullptr;
  if (!PyDict_CheckExact(desc)) {
    raiseLogged(PyExc_ValueError, "orvo.Library.addAsset requires an argument of type dict.");
    return nullptr;
  }
  std::string type, name, author, tags, path, category;
  if (!dictString(desc, "type", type) || !dictString(desc, "name", name) || !dictString(desc, "author", author) ||
      !dictString(desc, "tags", tags) || !dictString(desc, "path", path))
    return nullptr;
  if (PyObject* value = PyDict_GetItemString(desc, "category")) {
    if (!attrToString(value, category)) {
      raiseLogged(PyExc_TypeError, "The attribute value must be a string");
      return nullptr;
    }
  }
  const AssetKind kind = assetKindFromCategoryName(type);
  if (kind < kAssetMaterial || kind > kAssetBrush) {
    raiseLogged(PyExc_ValueError, kUnableToImport);
    return nullptr;
  }
  if (!usableAsFileName(name)) {
    raiseLogged(PyExc_ValueError, "addAsset() requires a name usable as a file name.");
    return nullptr;
  }
  if (!libraryOrRaise()) return nullptr;
  ImportAssetData data;
  data.path = path;
  data.label = pathFileName(path.c_str());
  data.type = importCategoryName(kind);
  data.copyDependencies = true;
  data.details.name = name;
  data.details.author = author;
  data.details.tags = tags;
  data.details.subfolder = category;
  // The import operations log their own failures; the call still succeeds then.
  switch (kind) {
    case kAssetMaterial: importMaterialAsset(data); break;
    case kAssetSky: importSkyAsset(data); break;
    case kAssetTexture: importTextureAsset(data); break;
    case kAssetSmartMaterial:
    case kAssetSmartMask: importSmartLayerAsset(data); break;
    default: importBrushAsset(data); break;
  }
  refreshLibraryWindows();
  Py_RETURN_NONE;
}

// The first asset of the tree, depth first in order, with exactly this name.
Library::Node* findAssetNamed(Library::Node* p_node, const std::string& p_name) {
  if (!p_node) return nullptr;
  if (!p_node->isFolder() && p_node->name == p_name) return p_node;
  for (const SmartReference<Library::Node>& child : p_node->children)
    if (Library::Node* found = findAssetNamed(child.get(), p_name)) return found;
  return nullptr;
}

PyObject* removeAssetPy(PyObject*, PyObject* p_args) {
  PyObject* argument = nullptr;
  std::string name;
  if (!PyArg_ParseTuple(p_args, "O", &argument)) return nullptr;
  if (!attrToString(argument, name)) {
    PyErr_Clear();
    raiseLogged(PyExc_TypeError, "invalid argument, conversion failed");
    return nullptr;
  }
  Library* library = libraryOrRaise();
  if (!library) return nullptr;
  // The walk holds the tree: removing an entry must not free the list it walks.
  SmartReference<Library::Node> root = library->rootReference();
  if (Library::Node* entry = findAssetNamed(root.get(), name)) {
    library->remove(entry, 255);
    refreshLibraryWindows();
  }
  Py_RETURN_NONE;
}

PyObject* resetFolder(const char* p_macro, bool p_user) {
  Library* library = libraryOrRaise();
  if (!library) return nullptr;
  std::string folder;
  if (!libraryFolderSafeToReset(p_macro, p_user, folder)) {
    const std::string text = "library folder '" + folder + "' was not reset: not a library folder";
    raiseLogged(PyExc_RuntimeError, text.c_str());
    return nullptr;
  }
  library->reset();
  // Symbolic links inside are removed as links; what they point to stays.
  if (!deleteTree(folder.c_str())) logWarning("library folder '%s' was not deleted completely", folder.c_str());
  library->refreshIndex();
  refreshLibraryWindows();
  Py_RETURN_NONE;
}

PyObject* resetContentsPy(PyObject*, PyObject*) { return resetFolder("RUDIDIDUVEV", false); }
PyObject* resetUserContentsPy(PyObject*, PyObject*) { return resetFolder("ORVOUSERLIBRARY", true); }

PyMethodDef kMethods[] = {
    {"addAsset", &addAssetPy, METH_VARARGS,
     "addAsset(desc: Dict)\nAdds a file to the library as a user asset. desc holds the keys name, author, link, tags "
     "(comma-separated), type (one of 'Materials', 'Skies', 'Textures', 'Smart Materials', 'Smart Masks', "
     "'Brushes') and path, and optionally category."},
    {"removeAsset", &removeAssetPy, METH_VARARGS, "removeAsset(name: str)\nRemoves the library entry with this name."},
    {"resetContents", &resetContentsPy, METH_NOARGS,
     "resetContents()\nDeletes the downloaded library content and reads the library again."},
    {"resetUserContents", &resetUserContentsPy, METH_NOARGS,
     "resetUserContents()\nDeletes the user library content and reads the library again."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kAttributes[] = {{nullptr, nullptr, nullptr, nullptr, nullptr}};

PyObject* libraryNew(PyTypeObject*, PyObject*, PyObject*) {
  raiseLogged(PyExc_TypeError, "The Library cannot be instantiated.");
  return nullptr;
}

}  // namespace

bool libraryFolderSafeToReset(const char* p_macro, bool p_user, std::string& r_folder) {
  std::string expanded = std::string("%") + p_macro + "%/";
  pathExpandMacros(expanded);
  const std::string folder = withoutTrailingSlashes(expanded);
  r_folder = folder;
  if (folder.empty() || folder[0] != '/') return false;
  const std::string configured = withoutTrailingSlashes(p_user ? Library::userRoot() : Library::localRoot());
  if (configured.empty() || configured[0] != '/') return false;
  const std::filesystem::path target = canonicalOf(folder);
  if (target != canonicalOf(configured)) return false;
  if (target == std::filesystem::path("/")) return false;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/' && target == canonicalOf(home)) return false;
  const std::string data = userDataFolder();
  if (!data.empty() && within(canonicalOf(data), target)) return false;
  // The other library's folder is not this one's to delete: with both set to one folder (or one
  // inside the other) the downloaded content's reset took the user's own assets with it.
  const std::string other = withoutTrailingSlashes(p_user ? Library::localRoot() : Library::userRoot());
  if (!other.empty() && within(canonicalOf(other), target)) return false;
  return holdsOnlyLibraryContent(target);
}

bool isSameFolder(const std::string& p_first, const std::string& p_second) {
  if (p_first.empty() || p_second.empty()) return false;
  return canonicalOf(p_first) == canonicalOf(p_second);
}

void fillLibraryType(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyObject);
  r_type.tp_methods = kMethods;
  r_type.tp_getset = kAttributes;
  r_type.tp_new = &libraryNew;
}

}  // namespace orvo
