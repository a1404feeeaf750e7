// kvtool scene: scene files and scene-tree sessions driven by a script. Every verb takes
// --pref NAME=VALUE (a preference for the run) and --validate.
//   scene new OUT                       writes the default scene (stream mode 0)
//   scene resave IN OUT [--mode N]      reads and writes again in stream mode N (default 0)
//   scene tree FILE [--mode N]          reads and prints the tree lines, then objects=N
//     A read that returns 0, or a failed write, exits 1 with the message on standard error.
//   scene run SCRIPT
//     Runs the script line by line on one main scene (blank lines and '#' lines skipped,
//     blank-separated tokens, "..." quotes). OBJ is a path as Scene::findObjectByPath takes it,
//     or #UID. Floats print as %.9g. A line that cannot run prints "SCRIPT: line N: MESSAGE"
//     on standard error and the run exits 1; refusals of the scene itself are only logged.
//     A relative path in a line names a file in the script's folder when there is one there
//     (for a file to write: when its folder is there), else in the working folder; data names
//     ("data/...") and absolute paths are used as they are. An empty file, a folder or a file
//     that is not text is refused before anything runs.
//
//   Commands: new | add CODE NAME [PARENT] | call OP [OBJ] ARG... | set OBJ FIELD V... |
//   get OBJ FIELD | timeline TAG VALUE | key OBJ PROPERTY FRAME VALUE [MODE] |
//   pose OBJ|all SECONDS [force] | tree | world OBJ | local OBJ | xform OBJ |
//   find path|name|type|uid X | selection | scene | bounds [positions] [hidden] |
//   pick OX OY OZ DX DY DZ [skip-gizmos] [view V] [ortho] | clip persp|ortho NEAR FAR HEIGHT M16 |
//   props OBJ | events | delete OBJ |
//   save FILE | load FILE | snapshot FILE | push [NAME] | undo | redo | restore-branch |
//   camera-step DELTA | entries main|camera|view | describe | units scene|import INDEX |
//   scale VALUE | tools OBJ | lights
//   and the mesh, shadow-catcher and camera commands and fields of kvtool_scenemesh.h, and the
//   baker's of kvtool_scenebake.h, the external model's of kvtool_sceneexternal.h, the timeline's
//   (timeline print, retime ..., keys OBJ PROPERTY) of kvtool_scenetimeline.h. "add SCAO NAME
//   [PARENT]" runs the add command (the catcher with its generated plane), then names it.
//   Sessions, new and load start like the application: histories cleared, "Initial State"
//   pushed, the per-object histories reset. set/get also take the fog's and the document's
//   fields by their file tags ("dist", "uscene", "exPath I", ...), a light's by its Light
//   field names ("brightness", "lengthX", ...; setting "type" runs the panel's type rule) and a
//   sky's by its field names (setting runs the panel's change action; importanceSample also
//   switches the sky resource's importance sampling). call importImage SKY
//   PATH, loadSky SKY PATH and refreshBrightness SKY.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "app/editor.h"
#include "app/sceneaddcommands.h"
#include "layers/paintersceneobject.h"
#include "scene/history.h"
#include "scene/historyextra.h"
#include "core/actionnames.h"
#include "core/eventdispatch.h"
#include "core/eventqueue.h"
#include "core/filestream.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "core/log.h"
#include "core/missingfiles.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "core/preferences.h"
#include "import/alembic/alembicreader.h"
#include "scene/backdropsceneobject.h"
#include "scene/fogsceneobject.h"
#include "scene/lightsceneobject.h"
#include "kvtool.h"
#include "kvtool_layersproject.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_scenebake.h"
#include "kvtool_scenebakepaint.h"
#include "kvtool_sceneexternal.h"
#include "kvtool_scenemesh.h"
#include "kvtool_scenetimeline.h"
#include "kvtool_scenescript.h"
#include "material/materialresource.h"
#include "render/lightfields.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "trace/traceablescene.h"
#include "trace/tracebackendchoice.h"
#include "scene/vptool.h"
#include "scene/sceneevents.h"
#include "scene/sceneoutline.h"
#include "scene/sceneposing.h"
#include "scene/skyboxsceneobject.h"
#include "scene/turntablesceneobject.h"

namespace kvtool {

namespace {

// A tool that is only its type code, for the lists the scene's objects adjust.
class CodedTool : public orvo::VPTool {
 public:
  explicit CodedTool(uint32_t p_code) : m_code(p_code) {}
  uint32_t getTypeCode() const override { return m_code; }
  const char* getName() const override { return "Coded"; }

 private:
  uint32_t m_code;
};

using orvo::SceneObject;
using orvo::SmartReference;

struct LineError {
  std::string message;
};

std::string num(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

std::vector<std::string> tokenize(const std::string& p_line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < p_line.size()) {
    while (i < p_line.size() && (p_line[i] == ' ' || p_line[i] == '\t' || p_line[i] == '\r')) ++i;
    if (i >= p_line.size()) break;
    std::string token;
    if (p_line[i] == '"') {
      const size_t end = p_line.find('"', i + 1);
      if (end == std::string::npos) throw LineError{"unterminated quote"};
      token = p_line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < p_line.size() && p_line[i] != ' ' && p_line[i] != '\t' && p_line[i] != '\r') token.push_back(p_line[i++]);
    }
    tokens.push_back(token);
  }
  return tokens;
}

// Logs a failure of a scene file and hands the same text to the caller.
void fileError(std::string& r_error, const std::string& p_text) {
  orvo::logError("%s", p_text.c_str());
  r_error = p_text;
}

// As the editor's scene file commands do: the resource folder becomes the scene file's folder,
// against which the file's relative paths are written and read. Returns the folder before.
std::string useFolderOfSceneFile(const std::string& p_path) {
  const std::string kept = orvo::getResourceFolder();
  std::error_code error;
  std::string folder = std::filesystem::absolute(p_path, error).parent_path().lexically_normal().generic_string();
  if (error || folder.empty()) return kept;
  if (folder.back() != '/') folder.push_back('/');
  orvo::setResourceFolder(folder.c_str());
  return kept;
}

// Writes the scene to a file in a stream mode; false (logged, and the message in r_error) when
// any byte did not arrive. A scene file stays the resource folder's file afterwards, as a saved
// scene does in the editor.
bool writeSceneFile(orvo::Scene& r_scene, const std::string& p_path, uint16_t p_mode, std::string& r_error) {
  // The old file is replaced only once the new one is whole on disk.
  orvo::SafeFileWriter file(p_path.c_str());
  if (!file.isOpen()) {
    fileError(r_error, "cannot open " + p_path + " for writing");
    return false;
  }
  const std::string kept = p_mode == orvo::STREAM_SCENE_FILE ? useFolderOfSceneFile(p_path) : orvo::getResourceFolder();
  orvo::Serializer serializer(&file, p_mode);
  if (!r_scene.write(serializer) || !file.commit()) {
    orvo::setResourceFolder(kept.c_str());
    fileError(r_error, "could not write " + p_path);
    return false;
  }
  return true;
}

// Reads a scene file in a stream mode; Scene::read's result (0 also for a file that cannot
// be opened, logged). On 0 r_error holds the logged message. A scene file read becomes the
// resource folder's file, as an opened scene does in the editor.
int readSceneFile(orvo::Scene& r_scene, const std::string& p_path, uint16_t p_mode, std::string& r_error) {
  orvo::FileStream file(p_path.c_str(), orvo::FILE_MODE_READ);
  if (!file.isOpen()) {
    fileError(r_error, file.lastError() == orvo::kFileNotRegularError ? p_path + " is not a regular file" : "cannot open " + p_path);
    return 0;
  }
  const std::string kept = p_mode == orvo::STREAM_SCENE_FILE ? useFolderOfSceneFile(p_path) : orvo::getResourceFolder();
  orvo::Serializer serializer(&file, p_mode);
  const int read = r_scene.read(serializer, nullptr, &r_error);
  if (read <= 0) orvo::setResourceFolder(kept.c_str());
  return read;
}

class Session {
 public:
  Session() : Session(SmartReference<orvo::Scene>(new orvo::Scene(true))) {}
  // A session on a scene another verb already holds.
  explicit Session(SmartReference<orvo::Scene> p_scene) : m_scene(std::move(p_scene)), m_outline(*m_scene) {
    m_editor.setScene(m_scene);
    m_editor.createHistories();
    m_editor.resetHistory();
  }
  ~Session() {
    orvo::discardEvents();
    closeSceneBakePaint();
    m_scene = nullptr;
  }

  void run(const std::vector<std::string>& p_tokens);
  const SmartReference<orvo::Scene>& scene() const { return m_scene; }
  // The folder of the script the lines come from ("" for the working folder).
  void setScriptFolder(const std::string& p_folder) { m_folder = p_folder; }
  // A path of a line: relative ones name a file in the script's folder when one is there
  // (p_writing: when its folder is there), else in the working folder.
  std::string path(const std::string& p_text, bool p_writing = false) const;

 private:
  const std::string& arg(const std::vector<std::string>& p_tokens, size_t p_index) const {
    if (p_index >= p_tokens.size()) throw LineError{"missing argument " + std::to_string(p_index) + " of " + p_tokens[0]};
    return p_tokens[p_index];
  }
  double number(const std::vector<std::string>& p_tokens, size_t p_index) const {
    double value = 0.0;
    if (!parseDouble(arg(p_tokens, p_index), value)) throw LineError{"not a number: " + p_tokens[p_index]};
    return value;
  }
  bool flag(const std::vector<std::string>& p_tokens, size_t p_index) const {
    const std::string& text = arg(p_tokens, p_index);
    if (text == "0") return false;
    if (text == "1") return true;
    throw LineError{"not 0 or 1: " + text};
  }
  SceneObject* object(const std::string& p_text) const {
    SceneObject* found = nullptr;
    if (!p_text.empty() && p_text[0] == '#') {
      long long uid = 0;
      if (!parseInt(p_text.substr(1), uid) || uid < 0) throw LineError{"bad uid: " + p_text};
      found = m_scene->findObjectById(uint64_t(uid));
    } else {
      found = m_scene->findObjectByPath(p_text);
    }
    if (!found) throw LineError{"no object " + p_text};
    return found;
  }
  orvo::matrix matrixAt(const std::vector<std::string>& p_tokens, size_t p_first) const {
    orvo::matrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = float(number(p_tokens, p_first + size_t(i)));
    return m;
  }
  static void printMatrix(const orvo::matrix& p_m) {
    std::string line;
    for (int i = 0; i < 16; ++i) {
      if (i) line += ' ';
      line += num(p_m.m[i]);
    }
    std::printf("%s\n", line.c_str());
  }
  template <class T>
  T* kind(SceneObject* p_object, const char (&p_code)[5]) const {
    if (p_object->getTypeCode() != orvo::fourCC(p_code))
      throw LineError{"\"" + p_object->name + "\" is not a " + std::string(p_code) + " object"};
    return static_cast<T*>(p_object);
  }

  void add(const std::vector<std::string>& p_tokens);
  void call(const std::vector<std::string>& p_tokens);
  void set(const std::vector<std::string>& p_tokens);
  void get(const std::vector<std::string>& p_tokens);
  void timeline(const std::vector<std::string>& p_tokens);
  void key(const std::vector<std::string>& p_tokens);
  void pose(const std::vector<std::string>& p_tokens);
  void tree(SceneObject* p_object, int p_depth, size_t& r_count) const;
  void find(const std::vector<std::string>& p_tokens);
  void sceneLine() const;
  void bounds(const std::vector<std::string>& p_tokens) const;
  void pick(const std::vector<std::string>& p_tokens) const;
  void clip(const std::vector<std::string>& p_tokens) const;
  void events();
  bool history(const std::vector<std::string>& p_tokens);
  void entries(const std::string& p_which) const;
  bool setFogOrDocument(SceneObject* p_target, const std::vector<std::string>& p_tokens);
  bool getFogOrDocument(SceneObject* p_target, const std::vector<std::string>& p_tokens) const;

  SmartReference<orvo::Scene> m_scene;
  orvo::SceneOutline m_outline;
  // The editor's undo histories over the session's scene (the editor has no windows here).
  orvo::Editor m_editor;
  std::string m_folder;
};

std::string Session::path(const std::string& p_text, bool p_writing) const {
  if (m_folder.empty() || p_text.empty() || p_text[0] == '/' || p_text.compare(0, 5, "data/") == 0) return p_text;
  const std::filesystem::path inFolder = std::filesystem::path(m_folder) / p_text;
  std::error_code ec;
  const bool there = p_writing ? std::filesystem::is_directory(inFolder.parent_path(), ec)
                               : std::filesystem::exists(inFolder, ec);
  return there ? inFolder.string() : p_text;
}

void Session::run(const std::vector<std::string>& p_tokens) {
  const std::string& command = p_tokens[0];
  SceneMeshContext meshContext{*m_scene, [this](const std::string& p_text) { return object(p_text); },
                               [this](SceneObject* p_object) { m_outline.selectObject(p_object, false, false); },
                               [this](const std::string& p_text) { return path(p_text); },
                               [this](const std::string& p_text) { return path(p_text, true); }};
  std::string meshError;
  if (const int ran = runSceneMeshLine(meshContext, p_tokens, meshError)) {
    if (ran < 0) throw LineError{meshError};
    return;
  }
  if (const int ran = runSceneCatcherLine(meshContext, p_tokens, meshError)) {
    if (ran < 0) throw LineError{meshError};
    return;
  }
  if (const int ran = runSceneCameraLine(meshContext, p_tokens, meshError)) {
    if (ran < 0) throw LineError{meshError};
    return;
  }
  if (const int ran = runSceneBakeLine(meshContext, p_tokens, meshError)) {
    if (ran < 0) throw LineError{meshError};
    return;
  }
  if (const int ran = runSceneBakePaintLine(meshContext, p_tokens, meshError)) {
    if (ran < 0) throw LineError{meshError};
    return;
  }
  if (const int ran = runSceneExternalLine(meshContext, p_tokens, meshError)) {
    if (ran < 0) throw LineError{meshError};
    return;
  }
  if (const int ran = runSceneTimelineLine(meshContext, p_tokens, meshError)) {
    if (ran < 0) throw LineError{meshError};
    return;
  }
  if (const int ran = runSceneProjectLine(meshContext, p_tokens, meshError)) {
    if (ran < 0) throw LineError{meshError};
    return;
  }
  if (command == "new") {
    m_scene->resetToDefault();
    m_editor.resetHistory();
  } else if (history(p_tokens)) {
  } else if (command == "add") {
    add(p_tokens);
  } else if (command == "call") {
    call(p_tokens);
  } else if (command == "set") {
    set(p_tokens);
  } else if (command == "get") {
    get(p_tokens);
  } else if (command == "timeline") {
    timeline(p_tokens);
  } else if (command == "key") {
    key(p_tokens);
  } else if (command == "pose") {
    pose(p_tokens);
  } else if (command == "delete") {
    // The object leaves its parent with its subtree (a camera or light a view may be using).
    SceneObject* target = object(arg(p_tokens, 1));
    SceneObject* parent = target->getParent();
    if (!parent || target == m_scene->mainCamera || target == m_scene->render) throw LineError{"cannot delete " + target->name};
    parent->removeChild(target);
  } else if (command == "tree") {
    size_t count = 0;
    if (m_scene->root) tree(m_scene->root.get(), 0, count);
    std::printf("objects=%zu\n", count);
  } else if (command == "world") {
    printMatrix(object(arg(p_tokens, 1))->getWorldTransform());
  } else if (command == "local") {
    printMatrix(object(arg(p_tokens, 1))->getLocalTransform());
  } else if (command == "xform") {
    const orvo::XForm& x = object(arg(p_tokens, 1))->transform;
    std::string line;
    const char* labels[4] = {"t", "r", "s", "p"};
    const float* values[4] = {x.translation, x.rotation, x.scale, x.pivot};
    for (int i = 0; i < 4; ++i) {
      if (i) line += ' ';
      line += labels[i];
      for (int k = 0; k < 3; ++k) {
        line += ' ';
        line += num(values[i][k]);
      }
    }
    std::printf("%s\n", line.c_str());
  } else if (command == "find") {
    find(p_tokens);
  } else if (command == "selection") {
    std::string line = "selection";
    for (const SmartReference<SceneObject>& selected : m_scene->selection) {
      line += ' ';
      line += std::to_string(selected->uid);
    }
    std::printf("%s\n", line.c_str());
  } else if (command == "scene") {
    sceneLine();
  } else if (command == "bounds") {
    bounds(p_tokens);
  } else if (command == "pick") {
    pick(p_tokens);
  } else if (command == "clip") {
    clip(p_tokens);
  } else if (command == "props") {
    std::string line = "props ";
    if (orvo::AnimatedPropertySet* set = object(arg(p_tokens, 1))->getPropertySet())
      for (uint32_t i = 0; i < set->getAnimatedPropertyCount(); ++i)
      {
        if (i) line += '|';
        line += set->getAnimatedProperty(i)->name;
      }
    std::printf("%s\n", line.c_str());
  } else if (command == "lights") {
    // The scene's light list in order, each light named by the uid of its object.
    std::vector<SmartReference<SceneObject>> objects;
    m_scene->collectObjectsOfType(objects, orvo::fourCC("LITO"));
    std::string line = "lights";
    for (const orvo::Light* light : m_scene->lights)
      for (const SmartReference<SceneObject>& o : objects)
        if (static_cast<orvo::LightSceneObject*>(o.get())->getLight() == light) line += " " + std::to_string(o->uid);
    std::printf("%s\n", line.c_str());
  } else if (command == "events") {
    events();
  } else {
    throw LineError{"unknown command " + command};
  }
}

SmartReference<SceneObject> createObject(orvo::Scene* p_scene, const std::string& p_code) {
  if (p_code.size() != 4) return nullptr;
  const char code[5] = {p_code[0], p_code[1], p_code[2], p_code[3], 0};
  return p_scene->createObject(orvo::fourCC(code));
}

// A fog or document field by its file tag: its kind, where it is and how many values.
struct FieldRef {
  char kind = 0;  // 'f' float, 'i' int32, 'b' bool, 's' string
  void* at = nullptr;
  int count = 1;
};

// The fog's fields, the document's, and the export targets' (their tag then the format index,
// whose token *r_valueAt skips).
FieldRef fieldOf(SceneObject* p_object, const std::vector<std::string>& p_tokens, size_t& r_valueAt) {
  const std::string& tag = p_tokens.size() > 2 ? p_tokens[2] : std::string();
  r_valueAt = 3;
  if (p_object->getTypeCode() == orvo::fourCC("FOGO")) {
    orvo::Fog& f = *static_cast<orvo::FogSceneObject*>(p_object)->getFog();
    if (tag == "type") return {'i', &f.falloff, 1};
    if (tag == "color") return {'f', f.color, 3};
    if (tag == "dist") return {'f', &f.distance, 1};
    if (tag == "opac") return {'f', &f.opacity, 1};
    if (tag == "diff") return {'f', &f.dispersion, 1};
    if (tag == "skyL") return {'f', &f.skyIllumination, 1};
    if (tag == "lightL") return {'f', &f.lightIllumination, 1};
    return {};
  }
  if (p_object->getTypeCode() == orvo::fourCC("LITO")) {
    orvo::Light& l = *static_cast<orvo::LightSceneObject*>(p_object)->getLight();
    for (const orvo::RecordField& field : orvo::lightFields()) {
      if (tag != field.name) continue;
      const char kind = field.kind == orvo::RecordFieldKind::Bool ? 'b' : field.kind == orvo::RecordFieldKind::I32 ? 'i' : 'f';
      return {kind, field.in(&l), int(field.count)};
    }
    return {};
  }
  if (p_object->getTypeCode() == orvo::fourCC("BDRO")) {
    orvo::BackdropRecord& b = static_cast<orvo::BackdropSceneObject*>(p_object)->backdrop;
    if (tag == "mode") return {'i', &b.mode};
    if (tag == "alpha") return {'f', &b.alpha};
    if (tag == "alphaEnabled") return {'b', &b.alphaEnabled};
    return {};
  }
  if (p_object->getTypeCode() == orvo::fourCC("SKYO")) {
    auto& k = *static_cast<orvo::SkyBoxSceneObject*>(p_object);
    const std::pair<const char*, FieldRef> table[] = {
        {"brightness", {'f', &k.brightness}},   {"childLightBrightness", {'f', &k.childLightBrightness}},
        {"backgroundBrightness", {'f', &k.backgroundBrightness}}, {"rotation", {'f', &k.rotation}},
        {"backgroundColor", {'f', k.backgroundColor, 4}}, {"mode", {'i', &k.mode}},
        {"blur", {'f', &k.blur}},               {"imagePath", {'s', &k.imagePath}},
        {"importanceSample", {'b', &k.importanceSample}},
    };
    for (const auto& [name, ref] : table)
      if (tag == name) return ref;
    return {};
  }
  if (p_object->getTypeCode() == orvo::fourCC("RNDO")) {
    // The render object's stored settings by their file tags ("logoS", the older tag of the
    // watermark size, too); unsigned fields are set and printed as int32.
    auto& r = *static_cast<orvo::RenderSceneObject*>(p_object);
    const std::string name = tag == "logoS" ? "logoSize" : tag;
    for (const orvo::RenderSettingField& field : orvo::renderSettingFields()) {
      if (name != field.tag || field.kind == 'L') continue;
      return {field.kind == 'u' ? 'i' : field.kind, field.address(r), int(field.count)};
    }
    return {};
  }
  if (p_object->getTypeCode() != orvo::fourCC("DOCO")) return {};
  auto& d = *static_cast<orvo::DocumentSceneObject*>(p_object);
  orvo::ViewerExportSettings& v = d.viewerExport;
  const std::pair<const char*, FieldRef> table[] = {
      {"uimport", {'i', &d.importUnits}},       {"uscene", {'i', &d.sceneUnits}},
      {"uscale", {'f', &d.scale}},              {"scaleEdit", {'f', &d.scaleEdit}},
      {"ufileunt", {'b', &d.useFileUnits}},     {"exTitle", {'s', &v.title}},
      {"exAuthor", {'s', &v.author}},           {"exLink", {'s', &v.link}},
      {"exTexQ", {'i', &v.textureQuality}},     {"exHiNrm", {'b', &v.losslessNormals}},
      {"exHiThmb", {'b', &v.hiResThumbnail}},   {"exHTML", {'b', &v.writeHtml}},
      {"exBare", {'b', &v.htmlFullFrame}},      {"exStart", {'b', &v.htmlAutoPlay}},
      {"exPreset", {'b', &v.htmlUsePreset}},    {"exWidth", {'i', &v.htmlWidth}},
      {"exHeight", {'i', &v.htmlHeight}},       {"exAnimSh", {'b', &v.animationShowcase}},
      {"exPlyAnm", {'b', &v.autoPlayAnimations}}, {"exPlyCtl", {'b', &v.showPlaybackControls}},
      {"gltfQual", {'i', &d.gltfTextureQuality}}, {"gltfMet", {'f', &d.gltfMetalnessThreshold}},
      {"usdRefs", {'b', &d.usdFileReferences}}, {"usdTexCp", {'y', &d.usdTextureCopy}},
  };
  for (const auto& [name, ref] : table)
    if (tag == name) return ref;
  long long index = -1;
  if (p_tokens.size() < 4 || !parseInt(p_tokens[3], index) || index < 0 || index >= orvo::EXPORT_FORMAT_COUNT) return {};
  orvo::ExportTargetSettings& t = d.exportTargets[index];
  r_valueAt = 4;
  const std::pair<const char*, FieldRef> targets[] = {
      {"exPath", {'s', &t.path}},       {"exResPth", {'s', &t.resourcePath}}, {"exNrm", {'b', &t.normals}},
      {"exTan", {'b', &t.tangents}},    {"exUvs", {'b', &t.uvs}},             {"exVrt", {'b', &t.vertexColors}},
      {"exAni", {'b', &t.animations}},  {"exMat", {'b', &t.materials}},       {"exMod", {'b', &t.models}},
      {"exCam", {'b', &t.cameras}},     {"exLig", {'b', &t.lights}},          {"exSky", {'b', &t.skies}},
      {"exOth", {'b', &t.others}},      {"exTri", {'b', &t.triangulate}},     {"exSub", {'b', &t.subdivisions}},
      {"exDis", {'b', &t.displacement}}, {"exAst", {'b', &t.embedAssets}},    {"exWld", {'b', &t.weldVertices}},
  };
  for (const auto& [name, ref] : targets)
    if (tag == name) return ref;
  return {};
}

bool Session::setFogOrDocument(SceneObject* p_target, const std::vector<std::string>& p_tokens) {
  size_t at = 0;
  const FieldRef ref = fieldOf(p_target, p_tokens, at);
  if (!ref.kind) return false;
  for (int i = 0; i < ref.count; ++i) {
    const size_t token = at + size_t(i);
    switch (ref.kind) {
      case 'f': static_cast<float*>(ref.at)[i] = float(number(p_tokens, token)); break;
      case 'i': static_cast<int32_t*>(ref.at)[i] = int32_t(number(p_tokens, token)); break;
      case 'b': static_cast<bool*>(ref.at)[i] = flag(p_tokens, token); break;
      case 'y': static_cast<uint8_t*>(ref.at)[i] = uint8_t(number(p_tokens, token)); break;
      default: *static_cast<std::string*>(ref.at) = arg(p_tokens, token); break;
    }
  }
  return true;
}

bool Session::getFogOrDocument(SceneObject* p_target, const std::vector<std::string>& p_tokens) const {
  size_t at = 0;
  const FieldRef ref = fieldOf(p_target, p_tokens, at);
  if (!ref.kind) return false;
  std::string line;
  for (int i = 0; i < ref.count; ++i) {
    if (i) line += ' ';
    switch (ref.kind) {
      case 'f': line += num(static_cast<float*>(ref.at)[i]); break;
      case 'i': line += std::to_string(static_cast<int32_t*>(ref.at)[i]); break;
      case 'b': line += static_cast<bool*>(ref.at)[i] ? "1" : "0"; break;
      case 'y': line += std::to_string(static_cast<uint8_t*>(ref.at)[i]); break;
      default: line += *static_cast<std::string*>(ref.at); break;
    }
  }
  std::printf("%s\n", line.c_str());
  return true;
}

// The commands of files, the undo histories and the document's panel; false for others.
bool Session::history(const std::vector<std::string>& p_tokens) {
  const std::string& command = p_tokens[0];
  std::string error;
  if (command == "save") {
    if (!writeSceneFile(*m_scene, path(arg(p_tokens, 1), true), orvo::STREAM_SCENE_FILE, error)) throw LineError{error};
  } else if (command == "snapshot") {
    if (!writeSceneFile(*m_scene, path(arg(p_tokens, 1), true), orvo::STREAM_UNDO_SNAPSHOT, error))
      throw LineError{error};
  } else if (command == "load") {
    const std::string file = path(arg(p_tokens, 1));
    // As the editor opens a scene: files the scene names are also looked for beside it.
    orvo::enterSearchPathScope(file.c_str());
    const int read = readSceneFile(*m_scene, file, orvo::STREAM_SCENE_FILE, error);
    orvo::popSearchPathScope();
    m_scene->filePath = file;
    if (read == 1) m_scene->animateToCurrentFrame();
    m_editor.resetHistory();
    std::printf("read=%d\n", read);
  } else if (command == "push") {
    if (p_tokens.size() > 1) orvo::setPendingActionNameIfNone(p_tokens[1]);
    const orvo::HistoryCommit commit = m_editor.commitHistory(false, false);
    std::printf("pushed=%d camera=%d view=%d\n", commit.scene ? 1 : 0, commit.cameras ? 1 : 0, commit.objects ? 1 : 0);
  } else if (command == "undo" || command == "redo") {
    m_editor.stepHistory(command == "undo" ? -1 : 1);
    std::printf("current=%d\n", m_editor.history->currentIndex());
  } else if (command == "restore-branch") {
    const bool restored = m_editor.history->restoreDetachedBranch();
    m_editor.stepHistory(0);
    std::printf("restored=%d current=%d\n", restored ? 1 : 0, m_editor.history->currentIndex());
  } else if (command == "camera-step") {
    const double delta = number(p_tokens, 1);
    std::printf("stepped=%d\n", m_editor.cameraHistory->step(int32_t(delta)) ? 1 : 0);
  } else if (command == "entries") {
    entries(arg(p_tokens, 1));
  } else if (command == "describe") {
    std::string text = m_editor.history->describe();
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    std::printf("%send\n", text.c_str());
  } else if (command == "units") {
    if (!m_scene->document) throw LineError{"the scene has no document"};
    const std::string& which = arg(p_tokens, 1);
    const int32_t index = int32_t(number(p_tokens, 2));
    if (which == "scene") m_scene->document->changeSceneUnits(index);
    else if (which == "import") m_scene->document->changeImportUnits(index);
    else throw LineError{"units takes scene or import"};
  } else if (command == "scale") {
    if (!m_scene->document) throw LineError{"the scene has no document"};
    m_scene->document->scaleEdit = float(number(p_tokens, 1));
    m_scene->document->changeScale();
  } else if (command == "tools") {
    SceneObject* target = object(arg(p_tokens, 1));
    std::vector<SmartReference<orvo::VPTool>> tools;
    for (uint32_t code : {orvo::VPTOOL_TRANSFORM, orvo::VPTOOL_SELECTION_ONLY, orvo::VPTOOL_AREA_MARQUEE,
                          orvo::VPTOOL_AREA_ELLIPSE, orvo::VPTOOL_AREA_LASSO, orvo::VPTOOL_AREA_POLY})
      tools.emplace_back(new CodedTool(code));
    // A texture project's paint-selection tools are made as coded tools too.
    orvo::setPainterToolMaker([](uint32_t p_code) -> orvo::VPTool* { return new CodedTool(p_code); });
    target->addViewportTools(tools);
    orvo::setPainterToolMaker(nullptr);
    std::string line = "tools";
    for (const SmartReference<orvo::VPTool>& tool : tools) line += " " + orvo::fourCCText(tool->getTypeCode());
    std::printf("%s\n", line.c_str());
  } else {
    return false;
  }
  return true;
}

void Session::entries(const std::string& p_which) const {
  std::vector<orvo::HistoryEntry> rows;
  const orvo::HistoryExtra* extra = nullptr;
  if (p_which == "main") rows = m_editor.history->getEntries();
  else if (p_which == "camera") extra = m_editor.cameraHistory.get();
  else if (p_which == "view") extra = m_editor.objectHistory.get();
  else throw LineError{"entries takes main, camera or view"};
  if (extra) rows = extra->getEntries();
  for (size_t i = 0; i < rows.size(); ++i)
    std::printf("%zu\t%s\t%d\t%d\n", i, rows[i].name.c_str(), rows[i].bytes, rows[i].duplicate ? 1 : 0);
  if (extra)
    std::printf("steps=%d current=%d\n", extra->maxStepCount(), extra->maxCurrentIndex());
  else
    std::printf("steps=%d current=%d detached=%d\n", m_editor.history->stepCount(), m_editor.history->currentIndex(),
                m_editor.history->hasDetachedBranch() ? 1 : 0);
}

void Session::add(const std::vector<std::string>& p_tokens) {
  const std::string& code = arg(p_tokens, 1);
  SceneObject* parent = p_tokens.size() > 3 ? object(p_tokens[3]) : m_scene->root.get();
  if (!parent) throw LineError{"the scene has no root"};
  if (code == "SCAO") {
    // The shell's add command: the catcher with its plane under the root, selected; then the
    // script's name and parent.
    SmartReference<SceneObject> catcher = orvo::addShadowCatcherObject(*m_scene);
    catcher->name = arg(p_tokens, 2);
    if (parent != m_scene->root.get()) parent->addChild(catcher, true);
    return;
  }
  SmartReference<SceneObject> created = createObject(m_scene.get(), code);
  if (!created) throw LineError{"unknown object type " + code};
  created->name = arg(p_tokens, 2);
  parent->addChild(created, true);
  m_outline.selectObject(created.get(), false, false);
}

void Session::call(const std::vector<std::string>& p_tokens) {
  const std::string& op = arg(p_tokens, 1);
  if (op == "deleteSelection") {
    m_outline.deleteSelection();
    return;
  }
  SceneObject* target = object(arg(p_tokens, 2));
  if (op == "addChild") {
    target->addChild(object(arg(p_tokens, 3)), flag(p_tokens, 4));
  } else if (op == "insertChild") {
    target->insertChild(object(arg(p_tokens, 3)), uint32_t(number(p_tokens, 4)));
  } else if (op == "removeChild") {
    std::printf("result=%d\n", target->removeChild(object(arg(p_tokens, 3))) ? 1 : 0);
  } else if (op == "setHidden") {
    target->setHidden(flag(p_tokens, 3), flag(p_tokens, 4));
  } else if (op == "setLocalTransform") {
    target->setLocalTransform(matrixAt(p_tokens, 3));
  } else if (op == "setWorldTransform") {
    target->setWorldTransform(matrixAt(p_tokens, 3));
  } else if (op == "centerPivotOnBounds") {
    target->centerPivotOnBounds();
  } else if (op == "movePivotTo") {
    target->movePivotTo(matrixAt(p_tokens, 3));
  } else if (op == "selectObject") {
    m_outline.selectObject(target, flag(p_tokens, 3), flag(p_tokens, 4));
  } else if (op == "deselectObject") {
    m_outline.deselectObject(target);
  } else if (op == "lockObject") {
    m_outline.lockObject(target);
  } else if (op == "unlockObject") {
    m_outline.unlockObject(target);
  } else if (op == "setRowCollapsed") {
    m_outline.setRowCollapsed(target, flag(p_tokens, 3));
  } else if (op == "setRowLocked") {
    m_outline.setRowLocked(target, flag(p_tokens, 3));
  } else if (op == "setRowVisible") {
    m_outline.setRowVisible(target, flag(p_tokens, 3));
  } else if (op == "renameRow") {
    m_outline.renameRow(target, arg(p_tokens, 3).c_str());
  } else if (op == "moveRow") {
    const bool moved = m_outline.moveRow(object(arg(p_tokens, 3)), target, uint32_t(number(p_tokens, 4)));
    std::printf("result=%d\n", moved ? 1 : 0);
  } else if (op == "importImage") {
    std::printf("result=%d\n", kind<orvo::SkyBoxSceneObject>(target, "SKYO")->importImage(path(arg(p_tokens, 3))) ? 1 : 0);
  } else if (op == "loadSky") {
    std::printf("result=%d\n", kind<orvo::SkyBoxSceneObject>(target, "SKYO")->loadSky(path(arg(p_tokens, 3))) ? 1 : 0);
  } else if (op == "refreshBrightness") {
    kind<orvo::SkyBoxSceneObject>(target, "SKYO")->refreshBrightness();
  } else if (op == "syncLoopSpeed") {
    kind<orvo::TurntableSceneObject>(target, "TTBL")->syncLoopSpeed();
  } else if (op == "spinAtTime") {
    kind<orvo::TurntableSceneObject>(target, "TTBL")->spinAtTime(float(number(p_tokens, 3)));
  } else {
    throw LineError{"unknown operation " + op};
  }
}

void Session::set(const std::vector<std::string>& p_tokens) {
  SceneObject* target = object(arg(p_tokens, 1));
  const std::string& field = arg(p_tokens, 2);
  orvo::XForm& x = target->transform;
  float* values = field == "translation" ? x.translation
                  : field == "rotation"  ? x.rotation
                  : field == "scale"     ? x.scale
                  : field == "pivot"     ? x.pivot
                                         : nullptr;
  if (target->getTypeCode() == orvo::fourCC("LITO") && field == "gelTexture") {
    // The gel box: loads go to the global texture table (where the device has one) so that the
    // ray tracer can index them.
    orvo::Light& light = *static_cast<orvo::LightSceneObject*>(target)->getLight();
    const std::string path = this->path(arg(p_tokens, 3));
    if (path == "none") {
      light.gelTexture = nullptr;
      return;
    }
    cpr::TextureDesc desc;
    desc.global = cpr::Render::getPlatformInfo().globalBindingSupport ? 1 : 0;
    std::string error;
    orvo::SmartReference<orvo::TextureResource> gel = orvo::getTextureResource(path.c_str(), desc, 0, false, &error);
    if (!gel) throw LineError{"cannot load " + path + (error.empty() ? "" : ": " + error)};
    light.gelTexture = gel;
    return;
  }
  if (target->getTypeCode() == orvo::fourCC("LITO") && field == "type") {
    // The panel's type list runs its change rule.
    static_cast<orvo::LightSceneObject*>(target)->changeType(int32_t(number(p_tokens, 3)));
    return;
  }
  if (target->getTypeCode() == orvo::fourCC("BDRO") && field == "image") {
    // The panel's picture box: sRGB, clamped across; "none" clears it.
    orvo::BackdropRecord& b = static_cast<orvo::BackdropSceneObject*>(target)->backdrop;
    const std::string path = this->path(arg(p_tokens, 3));
    if (path == "none") {
      b.image = nullptr;
      return;
    }
    cpr::TextureDesc desc;
    desc.sRGB = 1;
    desc.sampler.wrap[0] = cpr::WRAP_CLAMP;
    std::string error;
    orvo::SmartReference<orvo::TextureResource> image = orvo::getTextureResource(path.c_str(), desc, 0, false, &error);
    if (!image) throw LineError{"cannot load " + path + (error.empty() ? "" : ": " + error)};
    b.image = image;
    return;
  }
  if (setFogOrDocument(target, p_tokens)) {
    // The sky panel's change actions.
    if (target->getTypeCode() == orvo::fourCC("SKYO")) {
      auto* sky = static_cast<orvo::SkyBoxSceneObject*>(target);
      if (field == "rotation") sky->setRotation(sky->rotation);
      else if (field == "brightness" || field == "childLightBrightness" || field == "backgroundBrightness")
        sky->refreshBrightness();
      else if (field == "importanceSample")
        sky->setImportanceSample(sky->importanceSample);
    }
    return;
  }
  if (values) {
    if (!(target->flags & orvo::SOF_TRANSFORMABLE)) throw LineError{"\"" + target->name + "\" has no transform panel"};
    for (int i = 0; i < 3; ++i) values[i] = float(number(p_tokens, 3 + size_t(i)));
    auto* transformObject = static_cast<orvo::TransformSceneObject*>(target);
    if (field == "pivot") transformObject->pivotEdited();
    else transformObject->transformValuesEdited();
  } else if (field == "name") {
    target->name = arg(p_tokens, 3);
  } else if (field == "enabled") {
    kind<orvo::TurntableSceneObject>(target, "TTBL")->enabled = flag(p_tokens, 3);
  } else if (field == "spinRate") {
    kind<orvo::TurntableSceneObject>(target, "TTBL")->setSpinRate(float(number(p_tokens, 3)));
  } else if (field == "safeFrame") {
    kind<orvo::CameraSceneObject>(target, "CAMO")->safeFrame = flag(p_tokens, 3);
  } else if (field == "safeFrameOpacity") {
    kind<orvo::CameraSceneObject>(target, "CAMO")->safeFrameOpacity = float(number(p_tokens, 3));
  } else if (field == "hidden") {
    target->setHidden(flag(p_tokens, 3), true);
  } else if (field == "locked") {
    if (flag(p_tokens, 3)) target->flags |= orvo::SOF_LOCKED;
    else target->flags &= ~uint32_t(orvo::SOF_LOCKED);
  } else {
    throw LineError{"unknown field " + field};
  }
}

void Session::get(const std::vector<std::string>& p_tokens) {
  SceneObject* target = object(arg(p_tokens, 1));
  const std::string& field = arg(p_tokens, 2);
  const orvo::XForm& x = target->transform;
  const float* values = field == "translation" ? x.translation
                        : field == "rotation"  ? x.rotation
                        : field == "scale"     ? x.scale
                        : field == "pivot"     ? x.pivot
                                               : nullptr;
  if (target->getTypeCode() == orvo::fourCC("BDRO") && field == "image") {
    const orvo::BackdropRecord& b = static_cast<orvo::BackdropSceneObject*>(target)->backdrop;
    std::printf("%s\n", b.image && b.image->name() ? b.image->name() : "none");
    return;
  }
  if (target->getTypeCode() == orvo::fourCC("LITO") && field == "gelTexture") {
    const orvo::Light& light = *static_cast<orvo::LightSceneObject*>(target)->getLight();
    std::printf("%s\n", light.gelTexture && light.gelTexture->name() ? light.gelTexture->name() : "none");
    return;
  }
  if (target->getTypeCode() == orvo::fourCC("SKYO") && field == "sky") {
    orvo::SkyBoxResource* sky = static_cast<orvo::SkyBoxSceneObject*>(target)->getSky();
    std::printf("%s\n", sky && sky->name() && *sky->name() ? sky->name() : "none");
    return;
  }
  if (getFogOrDocument(target, p_tokens)) return;
  if (values) {
    std::printf("%s %s %s\n", num(values[0]).c_str(), num(values[1]).c_str(), num(values[2]).c_str());
  } else if (field == "name") {
    std::printf("%s\n", target->name.c_str());
  } else if (field == "uid") {
    std::printf("%llu\n", (unsigned long long)target->uid);
  } else if (field == "flags") {
    std::printf("0x%X\n", target->flags);
  } else if (field == "hidden") {
    std::printf("%d\n", target->isEffectivelyHidden() ? 1 : 0);
  } else if (field == "enabled") {
    std::printf("%d\n", kind<orvo::TurntableSceneObject>(target, "TTBL")->enabled ? 1 : 0);
  } else if (field == "spinRate") {
    std::printf("%s\n", num(kind<orvo::TurntableSceneObject>(target, "TTBL")->spinRate).c_str());
  } else {
    throw LineError{"unknown field " + field};
  }
}

void Session::timeline(const std::vector<std::string>& p_tokens) {
  orvo::Timeline& t = m_scene->timeline;
  const std::string& tag = arg(p_tokens, 1);
  const double value = number(p_tokens, 2);
  if (tag == "loop") t.loop = value != 0.0;
  else if (tag == "sldrdmin") t.selectedStart = uint32_t(value);
  else if (tag == "sldrmax") t.selectedEnd = uint32_t(value);
  else if (tag == "fps") t.fps = float(value);
  else if (tag == "len") t.length = float(value);
  else if (tag == "speed") t.speed = float(value);
  else if (tag == "frames") t.frameCount = uint32_t(value);
  else if (tag == "time") t.time = float(value);
  else if (tag == "frame") t.setCurrentFrame(uint32_t(value));
  else throw LineError{"unknown timeline value " + tag};
}

void Session::key(const std::vector<std::string>& p_tokens) {
  SceneObject* target = object(arg(p_tokens, 1));
  const std::string& name = arg(p_tokens, 2);
  orvo::AnimatedPropertySet* set = target->getPropertySet();
  orvo::AnimatedProperty* property = set ? set->findAnimatedProperty(name.c_str(), nullptr, true) : nullptr;
  if (!property) throw LineError{"no property " + name};
  const double frame = number(p_tokens, 3);
  if (frame < 0 || frame > 4294967295.0) throw LineError{"bad frame " + p_tokens[3]};
  // An optional fifth word chooses the key's mode by its script name.
  int32_t mode = property->defaultKeyMode;
  if (p_tokens.size() > 5) {
    static const char* const kModes[] = {"linear", "spline", "step", "splineBreak"};
    mode = -1;
    for (int32_t m = 0; m < 4; ++m)
      if (p_tokens[5] == kModes[m]) mode = m;
    if (mode < 0) throw LineError{"unknown key mode " + p_tokens[5] + " (linear, spline, step or splineBreak)"};
  }
  property->keys.setKeyFrame(number(p_tokens, 4), uint32_t(frame), mode);
}

void Session::pose(const std::vector<std::string>& p_tokens) {
  const float seconds = float(number(p_tokens, 2));
  const bool force = p_tokens.size() > 3 && p_tokens[3] == "force";
  if (p_tokens.size() > 3 && !force) throw LineError{"unknown pose option " + p_tokens[3]};
  std::vector<SceneObject*> targets;
  if (arg(p_tokens, 1) == "all") {
    std::vector<SceneObject*> stack;
    if (m_scene->root) stack.push_back(m_scene->root.get());
    while (!stack.empty()) {
      SceneObject* at = stack.back();
      stack.pop_back();
      targets.push_back(at);
      for (auto it = at->getChildren().rbegin(); it != at->getChildren().rend(); ++it) stack.push_back(it->get());
    }
  } else {
    targets.push_back(object(p_tokens[1]));
  }
  for (SceneObject* target : targets) orvo::applyAtTime(*target, seconds, force);
}

void Session::tree(SceneObject* p_object, int p_depth, size_t& r_count) const {
  ++r_count;
  std::printf("%d %s %llu 0x%X %d %s\n", p_depth, orvo::fourCCText(p_object->getTypeCode()).c_str(),
              (unsigned long long)p_object->uid, p_object->flags, p_object->isEffectivelyHidden() ? 1 : 0,
              p_object->name.c_str());
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) tree(child.get(), p_depth + 1, r_count);
}

void Session::find(const std::vector<std::string>& p_tokens) {
  const std::string& how = arg(p_tokens, 1);
  const std::string& what = arg(p_tokens, 2);
  SceneObject* found = nullptr;
  if (how == "path") {
    found = m_scene->findObjectByPath(what);
  } else if (how == "name") {
    found = m_scene->findObjectByName(what);
  } else if (how == "type") {
    if (what.size() != 4) throw LineError{"a type code has four letters: " + what};
    const char code[5] = {what[0], what[1], what[2], what[3], 0};
    found = m_scene->findObjectOfType(orvo::fourCC(code));
  } else if (how == "uid") {
    long long uid = 0;
    if (!parseInt(what, uid) || uid < 0) throw LineError{"bad uid " + what};
    found = m_scene->findObjectById(uint64_t(uid));
  } else {
    throw LineError{"unknown search " + how};
  }
  if (found) std::printf("%llu %s\n", (unsigned long long)found->uid, found->name.c_str());
  else std::printf("none\n");
}

void Session::sceneLine() const {
  const orvo::Scene& s = *m_scene;
  auto uidOf = [](const SceneObject* p_object) { return (unsigned long long)(p_object ? p_object->uid : 0); };
  std::string resource = "none";
  if (s.currentSkyResource) resource = s.currentSkyResource->name() ? s.currentSkyResource->name() : "memory";
  std::printf(
      "uidCounter=%llu generation=%llu lights=%zu fogs=%zu drawItems=%zu planes=%zu planeless=%zu backdrops=%zu "
      "currentSky=%llu defaultSky=%llu mainCamera=%llu skyResource=%s\n",
      (unsigned long long)s.uidCounter, (unsigned long long)s.generation, s.lights.size(), s.fogs.size(),
      s.subMeshDrawList.size(), s.shadowCatcherPlanes.size(), s.planelessShadowCatchers.size(), s.backdrops.size(),
      uidOf(s.currentSky), uidOf(s.defaultSky), uidOf(s.mainCamera), resource.c_str());
}

void Session::bounds(const std::vector<std::string>& p_tokens) const {
  bool positions = false, hidden = false;
  for (size_t i = 1; i < p_tokens.size(); ++i) {
    if (p_tokens[i] == "positions") positions = true;
    else if (p_tokens[i] == "hidden") hidden = true;
    else throw LineError{"unknown bounds option " + p_tokens[i]};
  }
  const float inf = std::numeric_limits<float>::infinity();
  orvo::Bounds box{{inf, inf, inf}, {-inf, -inf, -inf}};
  if (m_scene->root) m_scene->root->accumulateBounds(box, positions, hidden);
  if (box.minimum.x > box.maximum.x || box.minimum.y > box.maximum.y || box.minimum.z > box.maximum.z) {
    std::printf("empty\n");
    return;
  }
  std::printf("min %s %s %s max %s %s %s\n", num(box.minimum.x).c_str(), num(box.minimum.y).c_str(),
              num(box.minimum.z).c_str(), num(box.maximum.x).c_str(), num(box.maximum.y).c_str(),
              num(box.maximum.z).c_str());
}

void Session::pick(const std::vector<std::string>& p_tokens) const {
  const orvo::Vector3 origin{float(number(p_tokens, 1)), float(number(p_tokens, 2)), float(number(p_tokens, 3))};
  const orvo::Vector3 direction{float(number(p_tokens, 4)), float(number(p_tokens, 5)), float(number(p_tokens, 6))};
  bool skipGizmos = false, perspective = true;
  float viewScale = 45.0f;
  for (size_t i = 7; i < p_tokens.size(); ++i) {
    if (p_tokens[i] == "skip-gizmos") skipGizmos = true;
    else if (p_tokens[i] == "ortho") perspective = false;
    else if (p_tokens[i] == "view") viewScale = float(number(p_tokens, ++i));
    else throw LineError{"unknown pick option " + p_tokens[i]};
  }
  SmartReference<SceneObject> hit;
  float distance = std::numeric_limits<float>::max();
  if (m_scene->root) m_scene->root->pick(hit, origin, direction, distance, skipGizmos, viewScale, perspective);
  if (hit) std::printf("%llu %s\n", (unsigned long long)hit->uid, num(distance).c_str());
  else std::printf("none\n");
}

void Session::clip(const std::vector<std::string>& p_tokens) const {
  const std::string& mode = arg(p_tokens, 1);
  if (mode != "persp" && mode != "ortho") throw LineError{"clip takes persp or ortho"};
  orvo::CameraView view;
  view.projection = mode == "ortho" ? orvo::PROJECTION_ORTHOGRAPHIC : orvo::PROJECTION_PERSPECTIVE;
  view.nearPlane = float(number(p_tokens, 2));
  view.farPlane = float(number(p_tokens, 3));
  view.orthoHeight = float(number(p_tokens, 4));
  const orvo::matrix camera = matrixAt(p_tokens, 5);
  std::memcpy(view.cameraMatrix, camera.m, sizeof(view.cameraMatrix));
  m_scene->fitCameraClipPlanes(view);
  std::printf("near=%s far=%s height=%s position=%s,%s,%s\n", num(view.nearPlane).c_str(), num(view.farPlane).c_str(),
              num(view.orthoHeight).c_str(), num(view.cameraMatrix[12]).c_str(), num(view.cameraMatrix[13]).c_str(),
              num(view.cameraMatrix[14]).c_str());
}

void Session::events() {
  std::vector<SmartReference<orvo::Event>> queued;
  while (SmartReference<orvo::Event> event = orvo::takeEvent()) queued.push_back(event);
  for (SmartReference<orvo::Event>& event : queued) {
    if (auto* change = dynamic_cast<orvo::EventSceneChange*>(event.get()))
      std::printf("SceneChange value=%d\n", change->loaded ? 1 : 0);
    else if (auto* rename = dynamic_cast<orvo::EventObjectRename*>(event.get()))
      std::printf("ObjectRename uid=%llu\n", (unsigned long long)(rename->object ? rename->object->uid : 0));
    else if (printSceneMeshEvent(*event)) {
    } else
      std::printf("Event\n");
    orvo::postEvent(std::move(event));
  }
  orvo::dispatchEvents(m_scene.get(), {});
}

// Options shared by every verb: --pref NAME=VALUE (applied at once), --validate and, where
// allowed, --mode N. The other arguments go to r_rest. False (with the message printed) for a
// bad option.
bool parseOptions(const Args& p_args, bool p_modeAllowed, uint16_t& r_mode, std::vector<std::string>& r_rest) {
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--validate") continue;
    if (p_args[i] == "--pref") {
      const std::string setting = i + 1 < p_args.size() ? p_args[i + 1] : std::string();
      const size_t equals = setting.find('=');
      if (equals == std::string::npos || equals == 0) return fail("--pref takes NAME=VALUE") == 0;
      if (!orvo::preferences().setValue(setting.substr(0, equals), setting.substr(equals + 1)))
        return fail("unknown preference " + setting.substr(0, equals)) == 0;
      ++i;
      continue;
    }
    if (p_modeAllowed && p_args[i] == "--mode") {
      long long mode = -1;
      if (i + 1 >= p_args.size() || !parseInt(p_args[i + 1], mode) || mode < 0 || mode > 4)
        return fail("--mode takes a stream mode from 0 to 4") == 0;
      r_mode = uint16_t(mode);
      ++i;
      continue;
    }
    r_rest.push_back(p_args[i]);
  }
  return true;
}

void printTree(const SceneObject* p_object, int p_depth, size_t& r_count) {
  ++r_count;
  std::printf("%d %s %llu 0x%X %d %s\n", p_depth, orvo::fourCCText(p_object->getTypeCode()).c_str(),
              (unsigned long long)p_object->uid, p_object->flags, p_object->isEffectivelyHidden() ? 1 : 0,
              p_object->name.c_str());
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) printTree(child.get(), p_depth + 1, r_count);
}

// scene new / resave / tree.
int runFileVerb(const std::string& p_verb, const Args& p_args) {
  uint16_t mode = 0;
  std::vector<std::string> rest;
  if (!parseOptions(p_args, p_verb != "new", mode, rest)) return 1;
  const size_t wanted = p_verb == "resave" ? 2 : 1;
  if (rest.size() != wanted) return fail("usage: scene new OUT | scene resave IN OUT [--mode N] | scene tree FILE [--mode N]");
  std::string inputError;
  if (p_verb != "new" && !checkInputFile(rest[0], inputError)) return fail("scene " + p_verb + ": " + inputError);
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    SmartReference<orvo::Scene> scene(new orvo::Scene(true));
    // The reader's and the writer's logged errors are reported once, with the file's name.
    HeldLogErrors held;
    if (p_verb != "new") {
      std::string error;
      if (readSceneFile(*scene, rest[0], mode, error) != 1) {
        if (!scene->readDamage.empty())
          fail("scene " + p_verb + ": '" + rest[0] + "' is damaged: " + scene->readDamage);
        else
          fail("scene " + p_verb + ": cannot read " + rest[0] + ": " + error);
        result = 1;
      }
    }
    // A damaged file's tree shows what was recovered; nothing of it is written back.
    if (p_verb == "tree" && (result == 0 || !scene->readDamage.empty())) {
      size_t count = 0;
      if (scene->root) printTree(scene->root.get(), 0, count);
      std::printf("objects=%zu\n", count);
    } else if (result == 0) {
      std::string error;
      if (!writeSceneFile(*scene, rest.back(), mode, error)) {
        fail("scene " + p_verb + ": " + error);
        result = 1;
      }
    }
    std::fflush(stdout);
    orvo::discardEvents();
  }
  if (!gpu.close()) result = 1;
  return result;
}

// Runs the script's lines on the session; false after a line that cannot run ("SCRIPT: line
// N: MESSAGE" on standard error, bytes that are not printable shown as \xNN).
bool runScript(const std::string& p_name, const std::string& p_text, Session& r_session) {
  std::istringstream in(p_text);
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Errors the line logs are reported once: in its message when it fails on them.
    HeldLogErrors held;
    try {
      const std::vector<std::string> tokens = tokenize(line);
      if (tokens.empty() || tokens[0][0] == '#') continue;
      r_session.run(tokens);
    } catch (const LineError& error) {
      std::fflush(stdout);
      held.reported();
      printErrorLine(printable(p_name, 4096) + ": line " + std::to_string(number) + ": " +
                     printable(error.message, 4096));
      return false;
    }
  }
  return true;
}

// The text of a scene script; false with the message printed when the file is missing, a
// folder, empty or not text (p_notText says what it is then).
bool readScriptText(const std::string& p_path, const std::string& p_notText, std::string& r_text) {
  std::string error;
  if (!checkInputFile(p_path, error)) return fail(error) == 0;
  std::ifstream in(p_path, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) return fail("cannot read " + p_path) == 0;
  r_text = text.str();
  if (r_text.empty()) return fail(p_path + " is empty") == 0;
  for (const char c : r_text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') return fail(p_path + " " + p_notText) == 0;
  }
  return true;
}

// The folder relative paths of a script's lines start from.
std::string scriptFolder(const std::string& p_path) { return std::filesystem::path(p_path).parent_path().string(); }

int runScene(const Args& p_args) {
  const std::string usage =
      "usage: scene new OUT | scene resave IN OUT [--mode N] | scene tree FILE [--mode N] | scene run SCRIPT "
      "(each with [--pref NAME=VALUE]... [--validate])";
  if (p_args.empty()) return fail(usage);
  if (p_args[0] == "new" || p_args[0] == "resave" || p_args[0] == "tree") return runFileVerb(p_args[0], p_args);
  if (p_args[0] != "run") return fail(usage);
  uint16_t mode = 0;
  std::vector<std::string> rest;
  if (!parseOptions(p_args, false, mode, rest)) return 1;
  if (rest.size() != 1) return fail("usage: scene run SCRIPT [--pref NAME=VALUE]... [--validate]");
  const std::string& script = rest[0];
  std::string text;
  if (!readScriptText(script, "is not a scene script (it is not text)", text)) return 1;
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    // As the program and bake run do: every scene of the run owns a traceable scene on the
    // compute trace backend, so that the bakes and the cage estimate a script calls trace rays.
    const SmartReference<orvo::TraceBackend> backend = orvo::createTraceBackend(orvo::TRACE_BACKEND_GENERIC);
    orvo::installTraceableScenes(backend);
    {
      Session session;
      session.setScriptFolder(scriptFolder(script));
      if (!runScript(script, text, session)) result = 1;
      std::fflush(stdout);
    }
    orvo::installTraceableScenes(nullptr);
  }
  // The Alembic archives the script's models opened hold materials of the resource cache:
  // they are closed before the device goes.
  orvo::AlembicReader::releaseAllResources();
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace

namespace {

// Reads FILE's material text into the scene's material NAME (the shared material of that name
// its sub-meshes hold). False with the message printed when the setting, the file, the name or
// the text is refused.
bool applyMaterialSetting(const std::string& p_setting) {
  const size_t equals = p_setting.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == p_setting.size())
    return fail("--material takes NAME=FILE: " + p_setting) == 0;
  const std::string name = p_setting.substr(0, equals), path = p_setting.substr(equals + 1);
  // A library material is named as the program names it, under its folder's macro.
  std::string onDisk = path;
  orvo::pathExpandMacros(onDisk);
  std::ifstream in(onDisk, std::ios::binary);
  if (!in) return fail("cannot open " + path) == 0;
  std::stringstream text;
  text << in.rdbuf();
  orvo::Resource* cached = orvo::findResource(name.c_str());
  if (!cached || cached->typeCode() != orvo::RESOURCE_MATERIAL) return fail("the scene has no material " + name) == 0;
  if (!static_cast<orvo::MaterialResource*>(cached)->fromString(text.str().c_str()))
    return fail("the material text of " + path + " is refused") == 0;
  return true;
}

SmartReference<orvo::Scene> loadSceneOrScript(const std::string& p_path) {
  const std::string extension = ".qxscene";
  if (p_path.size() >= extension.size() && p_path.compare(p_path.size() - extension.size(), extension.size(), extension) == 0) {
    std::string error;
    if (!checkInputFile(p_path, error)) {
      fail(error);
      return nullptr;
    }
    SmartReference<orvo::Scene> scene(new orvo::Scene(true));
    HeldLogErrors held;
    if (readSceneFile(*scene, p_path, 0, error) != 1) {
      fail("cannot read scene " + p_path + ": " + error);
      return nullptr;
    }
    // As an opened scene: posed at its timeline's time, imported animation included.
    scene->animateToCurrentFrame();
    return scene;
  }
  std::string text;
  if (!readScriptText(p_path, "is neither a scene file nor a scene script", text)) return nullptr;
  SmartReference<orvo::Scene> scene;
  {
    Session session;
    session.setScriptFolder(scriptFolder(p_path));
    if (runScript(p_path, text, session)) scene = session.scene();
    std::fflush(stdout);
  }
  return scene;
}

}  // namespace

bool runSceneScript(const SmartReference<orvo::Scene>& p_scene, const std::string& p_path) {
  std::string text;
  if (!readScriptText(p_path, "is not a scene script", text)) return false;
  bool ok = false;
  {
    Session session(p_scene);
    session.setScriptFolder(scriptFolder(p_path));
    ok = runScript(p_path, text, session);
    std::fflush(stdout);
  }
  return ok;
}

SmartReference<orvo::Scene> loadRenderScene(const std::string& p_path, const std::vector<std::string>& p_materials) {
  SmartReference<orvo::Scene> scene = loadSceneOrScript(p_path);
  if (!scene) return nullptr;
  for (const std::string& setting : p_materials)
    if (!applyMaterialSetting(setting)) return nullptr;
  return scene;
}

bool saveSceneFile(orvo::Scene& r_scene, const std::string& p_path, std::string& r_error) {
  return writeSceneFile(r_scene, p_path, orvo::STREAM_SCENE_FILE, r_error);
}

bool runSceneLineOn(SmartReference<orvo::Scene> p_scene, const std::vector<std::string>& p_tokens,
                    std::string& r_error) {
  if (!p_scene || p_tokens.empty()) {
    r_error = "no scene command";
    return false;
  }
  Session session(p_scene);
  HeldLogErrors held;
  try {
    session.run(p_tokens);
  } catch (const LineError& error) {
    held.reported();
    r_error = error.message;
    return false;
  }
  std::fflush(stdout);
  return true;
}

KVTOOL_AREA("scene",
            "scene new OUT\n"
            "scene resave IN OUT [--mode N]\n"
            "scene tree FILE [--mode N]\n"
            "scene run SCRIPT        (relative paths in its lines: the script's folder, else the working folder)\n"
            "every scene verb also takes [--pref NAME=VALUE]... [--validate]",
            runScene);

}  // namespace kvtool
