// The module functions of scene and viewer export: exportViewer, exportSceneUSD,
// exportSceneGLTF, exportSceneFBX, exportSceneOBJ and exportSceneCOLLADA. Each builds its
// exporter's option record from its arguments (every option not passed keeps the default its
// signature gives; nothing comes from the export window), completes the path and runs the
// exporter on the current scene.
//
// Paths: a non-empty path is made absolute against the working folder and gets the function's
// extension unless it already ends in an extension of that file type, compared without case
// ("out.FBX" stays, "a.usda" stays a text layer, "a.txt" becomes "a.txt.fbx"); glTF, written
// binary only, refuses a ".gltf" path rather than renaming it. An empty path, or one ending in
// '/' (a folder), fails in the exporter. Every exporter writes through a temporary file beside
// its target, so a failed export leaves no partial file.
#include <cctype>
#include <string>

#include "app/sceneaddcommands.h"
#include "core/log.h"
#include "core/path.h"
#include "export/exportmapoptions.h"
#include "export/gltfexportsettings.h"
#include "export/sceneexportmap.h"
#include "export/usdexport.h"
#include "export/viewerexport.h"
#include "python/orvomodule.h"
#include "python/pyattrhelpers.h"
#include "python/wrappers.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr const char* kConversionFailed = "invalid argument, conversion failed";

// Works on its own copy, so the caller's string stays unchanged. Both file extensions and the
// viewer's quality word go through here before they are compared with lower-case literals.
std::string lowered(std::string p_text) {
  // tolower is undefined for negative values other than EOF, and a plain char above 127, such as a
  // byte of a UTF-8 name, can be negative. Hence the cast to unsigned char first.
  for (char& c : p_text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}

// The path made absolute, with p_extension appended unless it ends in one of p_accepted
// (lower case, with their dots). Empty (the export then fails) for a path ending in '/': it
// names a folder, and the extension alone would make a hidden file ".fbx" inside it.
std::string exportPath(const char* p_path, const char* p_extension, std::initializer_list<const char*> p_accepted) {
  // Tested before the path is made absolute, so that "no path" stays recognisable as an empty
  // string. The USD and glTF functions test for exactly that before they write.
  if (!p_path || !*p_path) return std::string();
  std::string path = absoluteFromWorkingFolder(p_path);
  // The test runs on the absolute path and before the extension is looked at. Past this point the
  // path names a file and may be given an extension.
  if (path.back() == '/') {
    logError("cannot export to \"%s\": the path names a folder, not a file", path.c_str());
    return std::string();
  }
  // Only this copy is lowered; the returned path keeps the caller's spelling. The entries of
  // p_accepted must therefore be lower case, or they would never match.
  const std::string extension = lowered(pathExtension(path.c_str()));
  for (const char* accepted : p_accepted)
    if (extension == accepted) return path;
  // The extension is added, not swapped, so a dot inside a name survives: "scene.v2" with ".fbx"
  // has the extension ".v2", which is not accepted, and becomes "scene.v2.fbx".
  return path + p_extension;
}

// Always returns null, the value a module function must return while an exception is set, so
// callers can raise and leave in one return statement.
PyObject* raiseText(PyObject* p_type, const std::string& p_text) {
  raiseLogged(p_type, p_text.c_str());
  return nullptr;
}

// The parser's own TypeError stays; the warning names the function.
PyObject* parseFailed(const char* p_function) {
  // Nothing is raised here: PyArg_ParseTupleAndKeywords has already set the exception, and the
  // null return lets the interpreter deliver it.
  logWarning("PyGlobals::%s - error parsing arguments", p_function);
  return nullptr;
}

// The current scene with its document settings; null with "Unable to export KIND file." when
// it has none.
Scene* documentScene(const char* p_kind) {
  // The order of the tests matters: the scene is checked before its members are read. On null the
  // exception is already set, so a caller has to return null at once without raising another. A
  // non-null result guarantees that document and root can be dereferenced.
  Scene* scene = pythonCurrentScene();
  if (scene && scene->document && scene->root) return scene;
  raiseText(PyExc_RuntimeError, std::string("Unable to export ") + p_kind + " file.");
  return nullptr;
}

// The material-driven displacement of the static meshes is rebuilt before a displaced export.
void prepareDisplacement(Scene& r_scene, bool p_displacement) {
  // Does nothing when displacement is off. Otherwise it works on the live scene rather than a
  // copy, so it has to run before the exporter reads the meshes.
  if (p_displacement) refreshDisplacementForExport(&r_scene);
}

// FBX, OBJ and COLLADA through the scene-export map's model-file entry.
PyObject* writeModel(Scene& r_scene, const std::string& p_path, const ExportMapOptions& p_flags, const char* p_kind) {
  // The flag is read back from the option record, so the refresh and the exporter cannot disagree
  // about displacement. p_path may be empty here; it is passed on and the failure comes back
  // through writeModelFile's result.
  prepareDisplacement(r_scene, p_flags.applyDisplacement != 0);
  if (!SceneExportMap::writeModelFile(&r_scene, p_path, p_flags.bytes()))
    return raiseText(PyExc_RuntimeError, std::string("Unable to write ") + p_kind + " file");
  Py_RETURN_NONE;
}

// Narrows a parsed int to the one-byte 0 or 1 that the option records take. Any non-zero value
// counts as on, so a plain narrowing that turned 256 into 0 cannot happen.
uint8_t flag(int p_value) { return p_value ? 1 : 0; }

// ---- Viewer ----

// A string option given as an object: text, or TypeError "invalid argument, conversion failed".
bool optionText(PyObject* p_value, std::string& r_text) {
  // Null means the argument was not passed. That is a success which leaves r_text alone, so
  // whatever default the caller put there stays in force.
  if (!p_value) return true;
  // Converted into a local first, so r_text still holds its old value if the conversion fails.
  std::string text;
  if (!attrToString(p_value, text)) {
    // Drops any error the conversion left behind, so that the TypeError raised next is the one the
    // Python caller sees.
    PyErr_Clear();
    raiseLogged(PyExc_TypeError, kConversionFailed);
    return false;
  }
  r_text = text;
  return true;
}

// Parses into plain locals seeded with the defaults, moves them into the settings, picks a camera
// and hands one request to the archive writer. Unlike the other export functions it takes its
// strings as objects and converts them through optionText, so a bad string gives that function's
// error text.
PyObject* exportViewerPy(PyObject*, PyObject* p_args, PyObject* p_keywords) {
  // 1.
  ViewerExportSettings settings;
  bool exportAnimations = false;
  // The order of the names must match both the format string and the list of addresses in the
  // parse call. The closing null ends the list for the parser.
  static const char* kKeywords[] = {"path", "title", "author", "authorURL", "textureQuality", "highResThumbnail",
                                    "html", "autoStartHTML", "fullframeHTML", "presetHTML", "width", "height",
                                    "exportAnimations", "exportModelShowcase", "autoPlayAnimations",
                                    "showPlaybackControls", nullptr};
  // The parser stores borrowed references here, so none of them may be released. Each stays null
  // when its argument is not passed, which optionText relies on.
  PyObject *pathObject = nullptr, *titleObject = nullptr, *authorObject = nullptr, *urlObject = nullptr,
           *qualityObject = nullptr;
  // The format unit p writes a C int, so the switches cannot be parsed straight into the settings.
  // Starting each int from its setting keeps the default when the argument is missing, because the
  // parser leaves such variables untouched.
  int hiRes = settings.hiResThumbnail, html = settings.writeHtml, autoStart = settings.htmlAutoPlay,
      fullFrame = settings.htmlFullFrame, preset = settings.htmlUsePreset, animations = exportAnimations,
      showcase = settings.animationShowcase, autoPlay = settings.autoPlayAnimations,
      controls = settings.showPlaybackControls;
  int32_t width = settings.htmlWidth, height = settings.htmlHeight;
  // Everything after the bar is optional. The format reads as five objects, five switches, two
  // integers and four switches, sixteen units for sixteen keywords; a new option has to be added
  // at the same position in the names, the format and the addresses.
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|OOOOOpppppiipppp", const_cast<char**>(kKeywords),
                                   &pathObject, &titleObject, &authorObject, &urlObject, &qualityObject, &hiRes,
                                   &html, &autoStart, &fullFrame, &preset, &width, &height, &animations, &showcase,
                                   &autoPlay, &controls))
    return nullptr;
  std::string path, quality = "high";
  // The chain stops at the first value that fails, so only one exception is raised. The title,
  // author and link go directly into the settings, whose defaults survive when the argument is
  // missing.
  if (!optionText(pathObject, path) || !optionText(titleObject, settings.title) ||
      !optionText(authorObject, settings.author) || !optionText(urlObject, settings.link) ||
      !optionText(qualityObject, quality))
    return nullptr;
  settings.hiResThumbnail = hiRes;
  settings.writeHtml = html;
  settings.htmlAutoPlay = autoStart;
  settings.htmlFullFrame = fullFrame;
  settings.htmlUsePreset = preset;
  settings.htmlWidth = width;
  settings.htmlHeight = height;
  settings.animationShowcase = showcase;
  settings.autoPlayAnimations = autoPlay;
  settings.showPlaybackControls = controls;
  // 2.
  quality = lowered(quality);
  // The word was lowered just above, so "MEGA" gives 2 and "Low" gives 0. Everything else gives 1,
  // which covers "high", the default, as well as any word not known here.
  settings.textureQuality = quality == "low" ? 0 : quality == "mega" ? 2 : 1;
  Scene* scene = pythonCurrentScene();
  if (!scene) return raiseText(PyExc_RuntimeError, "Unable to write Viewer file");
  // 3.
  CameraSceneObject* camera = activeViewportCamera();
  // The viewport's camera is used only if this scene holds that very object under its uid.
  // Comparing the pointers, not just finding the uid, also rejects a camera of another scene that
  // happens to share the number.
  if (!camera || scene->findObjectById(camera->uid) != camera) camera = scene->mainCamera;
  ViewerPackageRequest request;
  request.settings = settings;
  request.scene = scene;
  // The main camera can be null too, in which case the request carries 0 as its camera id.
  request.cameraId = camera ? camera->uid : 0;
  request.exportAnimations = animations != 0;
  // 4.-5.
  request.outputPath = exportPath(path.c_str(), ".qview", {".qview"});
  // Whatever makes the archive writer fail, an empty output path included, reaches Python as this
  // one RuntimeError.
  if (!writeViewerArchive(request)) return raiseText(PyExc_RuntimeError, "Unable to write Viewer file");
  Py_RETURN_NONE;
}

// ---- USD ----

PyObject* exportSceneUSDPy(PyObject*, PyObject* p_args, PyObject* p_keywords) {
  static const char* kKeywords[] = {"path", "models", "lights", "skies", "cameras", "materials", "normals", "uvmaps",
                                    "vertexcolors", "triangulate", "subdivision", "displacement",
                                    "copyfilereferences", "skiptextures", "uniquetextures", nullptr};
  // The unit s stores a pointer into the Python string's own buffer, so it must not be freed and
  // is good only while the arguments live. It also turns down None and text with embedded null
  // characters. The literal serves when no path is passed.
  const char* path = "";
  int models = 1, lights = 1, skies = 1, cameras = 1, materials = 1, normals = 1, uvmaps = 1, vertexColors = 1,
      triangulate = 0, subdivision = 0, displacement = 0, copyReferences = 0, skipTextures = 0, uniqueTextures = 0;
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|spppppppppppppp", const_cast<char**>(kKeywords), &path,
                                   &models, &lights, &skies, &cameras, &materials, &normals, &uvmaps, &vertexColors,
                                   &triangulate, &subdivision, &displacement, &copyReferences, &skipTextures,
                                   &uniqueTextures))
    return parseFailed("exportSceneUSD");
  // Looked up after parsing, so a call with wrong arguments reports its TypeError even when there
  // is no scene to export.
  Scene* scene = documentScene("USD");
  if (!scene) return nullptr;
  USDExportSettings settings;
  settings.normals = flag(normals);
  settings.uvs = flag(uvmaps);
  settings.vertexColors = flag(vertexColors);
  settings.materials = flag(materials);
  settings.models = flag(models);
  settings.cameras = flag(cameras);
  settings.lights = flag(lights);
  settings.skies = flag(skies);
  settings.triangulate = flag(triangulate);
  settings.subdivisions = flag(subdivision);
  settings.displacement = flag(displacement);
  settings.fileReferences = flag(copyReferences);
  // Two switches fold into one mode and skipping wins: skiptextures gives 1 even with
  // uniquetextures also set, uniquetextures alone gives 2, and neither gives 0.
  settings.existingTextures = skipTextures ? 1 : uniqueTextures ? 2 : 0;
  settings.scene = scene;
  // The layer's flavour follows the final path's extension.
  settings.outputPath = exportPath(path, ".usdc", {".usdc", ".usda", ".usd", ".usdz"});
  // Skies and copied files go beside the output, never to the file system's root.
  if (!settings.outputPath.empty()) settings.resourcesPath = pathFolder(settings.outputPath.c_str()) + "Resources";
  prepareDisplacement(*scene, displacement != 0);
  // An empty path short-circuits the test, so the exporter is not started without a target. Both
  // cases raise the same error; for a folder path exportPath has already logged the reason.
  if (settings.outputPath.empty() || !USDExport::write(settings))
    return raiseText(PyExc_RuntimeError, "Unable to write USD file");
  Py_RETURN_NONE;
}

// ---- glTF ----

PyObject* exportSceneGLTFPy(PyObject*, PyObject* p_args, PyObject* p_keywords) {
  static const char* kKeywords[] = {"path", "models", "lights", "cameras", "materials", "normals", "tangents",
                                    "uvmaps", "vertexcolors", "subdivision", "displacement", "texturequality",
                                    "metalnessthreshold", nullptr};
  const char* path = "";
  int models = 1, lights = 1, cameras = 1, materials = 1, normals = 1, tangents = 1, uvmaps = 1, vertexColors = 1,
      subdivision = 0, displacement = 0;
  int32_t textureQuality = 3;
  float metalness = 0.8f;
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|sppppppppppif", const_cast<char**>(kKeywords), &path,
                                   &models, &lights, &cameras, &materials, &normals, &tangents, &uvmaps,
                                   &vertexColors, &subdivision, &displacement, &textureQuality, &metalness))
    return parseFailed("exportSceneGLTF");
  Scene* scene = documentScene("GLTF");
  if (!scene) return nullptr;
  GLTFExportSettings settings;
  // Starts from the document's stored glTF target, which is why documentScene's check for a
  // document matters here. The assignments further down then replace the path and the content
  // switches with this call's arguments.
  settings.format = scene->document->exportTargets[EXPORT_GLTF];
  // Exports the whole scene, whatever the document's stored target says about the selection.
  settings.format.selectedOnly = false;
  // Worked out before the text form is refused below. For "a.gltf" it holds "a.gltf.glb", which is
  // then dropped.
  const std::string target = exportPath(path, ".glb", {".glb"});
  // The export writes binary glTF only: a path naming the text form would otherwise be
  // written as "x.gltf.glb", which is not the file the caller asked for.
  if (lowered(pathExtension(absoluteFromWorkingFolder(path).c_str())) == ".gltf")
    return raiseText(PyExc_RuntimeError, std::string("Unable to write GLTF file: \"") + path +
                                             "\" names text glTF; the export writes binary glTF (.glb)");
  // Comes after the refusal above, so a rejected path does not cost a rebuild of the displaced
  // meshes.
  prepareDisplacement(*scene, displacement != 0);
  settings.scene = scene;
  settings.metalnessThreshold = metalness;
  settings.textureQuality = textureQuality;
  settings.format.path = target;
  // These switches are assigned without flag(), since p stores only 0 or 1 and the defaults above
  // are 0 or 1 as well.
  settings.format.models = models;
  settings.format.lights = lights;
  settings.format.cameras = cameras;
  settings.format.materials = materials;
  settings.format.normals = normals;
  settings.format.tangents = tangents;
  settings.format.uvs = uvmaps;
  settings.format.vertexColors = vertexColors;
  settings.format.subdivisions = subdivision;
  settings.format.displacement = displacement;
  if (target.empty() || !settings.write()) return raiseText(PyExc_RuntimeError, "Unable to write GLTF file");
  Py_RETURN_NONE;
}

// ---- FBX, OBJ, COLLADA ----

PyObject* exportSceneFBXPy(PyObject*, PyObject* p_args, PyObject* p_keywords) {
  // embedassets stands before uvmaps here, and the addresses in the parse call follow that order.
  // Swapping one list without the other would silently exchange the two options.
  static const char* kKeywords[] = {"path", "models", "lights", "cameras", "materials", "embedassets", "uvmaps",
                                    "triangulate", "subdivision", "displacement", nullptr};
  const char* path = "";
  int models = 1, lights = 1, cameras = 1, materials = 1, embed = 0, uvmaps = 1, triangulate = 0, subdivision = 0,
      displacement = 0;
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|sppppppppp", const_cast<char**>(kKeywords), &path, &models,
                                   &lights, &cameras, &materials, &embed, &uvmaps, &triangulate, &subdivision,
                                   &displacement))
    return parseFailed("exportSceneFBX");
  Scene* scene = documentScene("FBX");
  if (!scene) return nullptr;
  // The FBX, OBJ and COLLADA functions all assign the same nine switches, as arguments or as
  // constants, so none of these rests on the record's own defaults.
  ExportMapOptions flags;
  flags.models = flag(models);
  flags.lights = flag(lights);
  flags.cameras = flag(cameras);
  flags.materials = flag(materials);
  flags.uvmaps = flag(uvmaps);
  flags.embedassets = flag(embed);
  flags.triangulate = flag(triangulate);
  flags.applySubdivision = flag(subdivision);
  flags.applyDisplacement = flag(displacement);
  return writeModel(*scene, exportPath(path, ".fbx", {".fbx"}), flags, "FBX");
}

PyObject* exportSceneOBJPy(PyObject*, PyObject* p_args, PyObject* p_keywords) {
  static const char* kKeywords[] = {"path", "models", "materials", "uvmaps", "subdivision", "displacement", nullptr};
  const char* path = "";
  int models = 1, materials = 1, uvmaps = 1, subdivision = 0, displacement = 0;
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|sppppp", const_cast<char**>(kKeywords), &path, &models,
                                   &materials, &uvmaps, &subdivision, &displacement))
    return parseFailed("exportSceneOBJ");
  Scene* scene = documentScene("OBJ");
  if (!scene) return nullptr;
  ExportMapOptions flags;
  flags.models = flag(models);
  // Lights, cameras and asset embedding have no keyword in this function, so they are switched off
  // here explicitly.
  flags.lights = 0;
  flags.cameras = 0;
  flags.materials = flag(materials);
  flags.uvmaps = flag(uvmaps);
  flags.embedassets = 0;
  // Fixed on, with no keyword to change it; the function's help text promises triangulated output.
  flags.triangulate = 1;
  flags.applySubdivision = flag(subdivision);
  flags.applyDisplacement = flag(displacement);
  return writeModel(*scene, exportPath(path, ".obj", {".obj"}), flags, "OBJ");
}

PyObject* exportSceneCOLLADAPy(PyObject*, PyObject* p_args, PyObject* p_keywords) {
  static const char* kKeywords[] = {"path", "models", "lights", "materials", "embedassets", "uvmaps", "subdivision",
                                    "displacement", nullptr};
  const char* path = "";
  int models = 1, lights = 1, materials = 1, embed = 0, uvmaps = 1, subdivision = 0, displacement = 0;
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|sppppppp", const_cast<char**>(kKeywords), &path, &models,
                                   &lights, &materials, &embed, &uvmaps, &subdivision, &displacement))
    return parseFailed("exportSceneCOLLADA");
  Scene* scene = documentScene("COLLADA");
  if (!scene) return nullptr;
  ExportMapOptions flags;
  flags.models = flag(models);
  flags.lights = flag(lights);
  // Cameras are part of every COLLADA export: the signature has no keyword to leave them out,
  // unlike the one for FBX.
  flags.cameras = 1;
  flags.materials = flag(materials);
  flags.uvmaps = flag(uvmaps);
  flags.embedassets = flag(embed);
  // Also fixed, so a caller cannot ask for untriangulated COLLADA; of the three model formats only
  // FBX offers that choice.
  flags.triangulate = 1;
  flags.applySubdivision = flag(subdivision);
  flags.applyDisplacement = flag(displacement);
  return writeModel(*scene, exportPath(path, ".dae", {".dae"}), flags, "COLLADA");
}

// Gives a three-argument handler the two-argument PyCFunction type that the method table stores.
// Its entry must carry METH_KEYWORDS, which makes the interpreter call it with three arguments
// again; without the flag it would be called through the wrong signature.
template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
PyCFunction keywords() {
  // The step through void (*)() is the usual way to keep compilers from warning about a cast
  // between unlike function types.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

}  // namespace

// Defined outside the unnamed namespace, so other source files can refer to it. The signatures in
// the help texts are plain text that nothing checks against the code: a changed default or keyword
// has to be updated in the handler and here. The all-null entry marks the end and must stay last,
// as entries after it would not be seen.
PyMethodDef kExportFunctions[] = {
    {"exportViewer", keywords<&exportViewerPy>(), METH_VARARGS | METH_KEYWORDS,
     "exportViewer(path: str = '', title: str  = '', author: str  = '', authorURL: str  = '', textureQuality: str  = "
     "'high', highResThumbnail: bool = False, html: bool = False, autoStartHTML: bool = False, fullframeHTML = False, "
     "presetHTML: bool = False, width: int = -1, height: int = -1, exportAnimations: bool = False, "
     "exportModelShowcase: bool = False, autoPlayAnimations: bool = False, showPlaybackControls: bool = False)\n"
     "Exports the scene as a web-viewer package (.qview)."},
    {"exportSceneUSD", keywords<&exportSceneUSDPy>(), METH_VARARGS | METH_KEYWORDS,
     "exportSceneUSD(path: str = '', models: bool = True, lights: bool = True, skies: bool = True, cameras: bool = "
     "True, materials: bool = True, normals: bool = True, uvmaps: bool = True, vertexcolors: bool = True, "
     "triangulate: bool = False, subdivision: bool = False, displacement: bool = False, copyfilereferences: bool = "
     "False, skiptextures: bool = False, uniquetextures: bool = False)\n"
     "Exports the scene as USD (.usdc, .usda or .usdz by the extension)."},
    {"exportSceneGLTF", keywords<&exportSceneGLTFPy>(), METH_VARARGS | METH_KEYWORDS,
     "exportSceneGLTF(path: str = '', models: bool = True, lights: bool = True, cameras: bool = True, materials: bool "
     "= True, normals: bool = True, tangents: bool = True, uvmaps: bool = True, vertexcolors: bool = True, "
     "subdivision: bool = False, displacement: bool = False, texturequality: int = 3, metalnessthreshold: float = "
     "0.8)\nExports the scene as binary glTF (.glb)."},
    {"exportSceneFBX", keywords<&exportSceneFBXPy>(), METH_VARARGS | METH_KEYWORDS,
     "exportSceneFBX(path: str = '', models: bool = True, lights: bool = True, cameras: bool = True, materials: bool "
     "= True, embedassets: bool = False, uvmaps: bool = True, triangulate: bool = False, subdivision: bool = False, "
     "displacement: bool = False)\nExports the scene as FBX (.fbx)."},
    {"exportSceneOBJ", keywords<&exportSceneOBJPy>(), METH_VARARGS | METH_KEYWORDS,
     "exportSceneOBJ(path: str = '', models: bool = True, materials: bool = True, uvmaps: bool = True, subdivision: "
     "bool = False, displacement: bool = False)\nExports the scene's models as triangulated OBJ (.obj)."},
    {"exportSceneCOLLADA", keywords<&exportSceneCOLLADAPy>(), METH_VARARGS | METH_KEYWORDS,
     "exportSceneCOLLADA(path: str = '', models: bool = True, lights: bool = True, materials: bool = True, "
     "embedassets: bool = False, uvmaps: bool = True, subdivision: bool = False, displacement: bool = False)\n"
     "Exports the scene as COLLADA (.dae)."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace orvo
