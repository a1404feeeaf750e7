// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool mat script FILE: material files, the template and the foreign material readers, one
// command a line, all in one process on one resource cache and one GPU device. Each command
// prints one line (import one per material and a total); the last line is "script=ok". A line
// that cannot run prints "SCRIPT: line N: MESSAGE" on standard error and the run exits 1.
//
//   create NAME|- TEXTFILE|- shared|own  "created name=NAME id=N" | "created none"
//   load NAME|- PATH shared|own          "loaded name=NAME id=N base=BASE" | "loaded none base=BASE"
//   text NAME OUT                        "wrote OUT" (the material's text)
//   export NAME OUT.qxmat                "exported=0|1"
//   template set NAME|clear|show         "template=PATH exists=0|1 default=0|1"
//   import FILE [unique|plain]           "imported name=NAME id=N" per material, "imported=N"
//
// "-" stands for no name or no text. N numbers the material objects of the run: equal numbers
// are the same object. BASE is the resource folder after the call ("-" when empty). NAME in
// text and export is the latest material of the run of that name, else a cached one. import
// picks the reader by file kind: Wavefront libraries, Valve material files, images (as texture
// sets), FBX files (every surface material), anything else as a material file. Blank lines and
// lines starting with '#' are skipped.
//
// The run takes the user's locale (LC_NUMERIC included), as the program does: numbers in the
// material text must not follow it.
#include <clocale>
#include <cstdio>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "import/fbx/fbxdocument.h"
#include "import/fbx/fbxmaterialconverter.h"
#include "import/fbx/fbxscene.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_matverbs.h"
#include "material/materialcreate.h"
#include "material/materialfile.h"
#include "material/materialimport.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "resource/resourcefolderscope.h"

namespace kvtool {

namespace {

using orvo::MaterialResource;
using orvo::SmartReference;

class ScriptRun {
 public:
  // False with r_error set when the line cannot run.
  bool runLine(const std::vector<std::string>& p_words, std::string& r_error);

 private:
  int idOf(const SmartReference<MaterialResource>& p_material) {
    auto found = m_ids.find(p_material.get());
    if (found != m_ids.end()) return found->second;
    m_kept.push_back(p_material);
    const int id = int(m_kept.size());
    m_ids[p_material.get()] = id;
    return id;
  }
  MaterialResource* named(const std::string& p_name) {
    for (size_t i = m_kept.size(); i-- > 0;)
      if (m_kept[i]->name() && p_name == m_kept[i]->name()) return m_kept[i].get();
    orvo::Resource* cached = orvo::findResource(p_name.c_str());
    return cached && cached->typeCode() == orvo::RESOURCE_MATERIAL ? static_cast<MaterialResource*>(cached) : nullptr;
  }
  std::string nameOf(const MaterialResource& p_material) { return p_material.name() ? p_material.name() : ""; }
  static std::string base() {
    const std::string& folder = orvo::getResourceFolder();
    return folder.empty() ? "-" : folder;
  }
  void printImported(const SmartReference<MaterialResource>& p_material) {
    std::printf("imported name=%s id=%d\n", nameOf(*p_material).c_str(), idOf(p_material));
  }
  bool importFile(const std::string& p_path, bool p_unique, std::string& r_error);
  bool importFBX(const std::string& p_path, std::vector<SmartReference<MaterialResource>>& r_materials,
                 std::string& r_error);

  std::vector<SmartReference<MaterialResource>> m_kept;
  std::map<const MaterialResource*, int> m_ids;
};

bool sharedWord(const std::string& p_word, bool& r_shared) {
  if (p_word == "shared") return r_shared = true, true;
  if (p_word == "own") return r_shared = false, true;
  return false;
}

bool ScriptRun::importFBX(const std::string& p_path, std::vector<SmartReference<MaterialResource>>& r_materials,
                          std::string& r_error) {
  std::string bytes;
  if (!readInputText(p_path, bytes)) return r_error = "cannot open " + p_path, false;
  orvo::FBXDocument document;
  if (document.parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) != orvo::FBXDocument::Status::Ok)
    return r_error = "cannot read FBX file " + p_path + ": " + document.error(), false;
  orvo::FBXScene scene;
  if (!scene.build(document)) return r_error = "cannot read FBX file " + p_path + ": " + scene.error(), false;
  orvo::ResourceFolderScope folder(orvo::pathFolder(p_path.c_str()));
  for (uint32_t i = 0; i < scene.objectCount(); ++i) {
    if (scene.object(i).kind != "Material") continue;
    SmartReference<MaterialResource> material = orvo::convertFBXMaterial(scene, i);
    if (!material) continue;
    bool seen = false;
    for (const auto& earlier : r_materials) seen = seen || earlier.get() == material.get();
    if (!seen) r_materials.push_back(material);
  }
  return true;
}

bool ScriptRun::importFile(const std::string& p_path, bool p_unique, std::string& r_error) {
  if (!orvo::isFileReadable(p_path.c_str())) return r_error = "cannot open " + p_path, false;
  std::vector<SmartReference<MaterialResource>> materials;
  if (orvo::pathHasFileType(p_path.c_str(), orvo::FileTypeSet(orvo::FILE_TYPE_FBX))) {
    if (!importFBX(p_path, materials, r_error)) return false;
  } else {
    materials = orvo::importMaterialFile(p_path.c_str(), p_unique);
  }
  for (const auto& material : materials) printImported(material);
  std::printf("imported=%zu\n", materials.size());
  return true;
}

bool ScriptRun::runLine(const std::vector<std::string>& p_words, std::string& r_error) {
  const std::string& command = p_words[0];
  const size_t count = p_words.size();
  auto optional = [](const std::string& p_word) { return p_word == "-" ? nullptr : p_word.c_str(); };

  if (command == "create") {
    bool shared = false;
    if (count != 4 || !sharedWord(p_words[3], shared)) return r_error = "usage: create NAME|- TEXTFILE|- shared|own", false;
    std::string text;
    if (p_words[2] != "-" && !readInputText(p_words[2], text)) return r_error = "cannot open " + p_words[2], false;
    SmartReference<MaterialResource> material =
        orvo::createMaterial(optional(p_words[1]), p_words[2] == "-" ? nullptr : text.c_str(), shared);
    if (!material)
      std::printf("created none\n");
    else
      std::printf("created name=%s id=%d\n", nameOf(*material).c_str(), idOf(material));
    return true;
  }
  if (command == "load") {
    bool shared = false;
    if (count != 4 || !sharedWord(p_words[3], shared)) return r_error = "usage: load NAME|- PATH shared|own", false;
    SmartReference<MaterialResource> material = orvo::loadMaterial(optional(p_words[1]), p_words[2].c_str(), shared);
    if (!material)
      std::printf("loaded none base=%s\n", base().c_str());
    else
      std::printf("loaded name=%s id=%d base=%s\n", nameOf(*material).c_str(), idOf(material), base().c_str());
    return true;
  }
  if (command == "text" || command == "export") {
    if (count != 3) return r_error = "usage: " + command + " NAME OUT", false;
    MaterialResource* material = named(p_words[1]);
    if (!material) return r_error = "no material named " + p_words[1], false;
    if (command == "export") {
      std::printf("exported=%d\n", orvo::exportMaterialFile(*material, p_words[2].c_str()) ? 1 : 0);
      return true;
    }
    const std::string text = material->toString();
    if (!writeOutput(p_words[2], text.data(), text.size())) return r_error = "cannot write " + p_words[2], false;
    std::printf("wrote %s\n", p_words[2].c_str());
    return true;
  }
  if (command == "template") {
    if (count < 2 || count != (p_words[1] == "set" ? 3u : 2u))
      return r_error = "usage: template set NAME|clear|show", false;
    const std::string path = orvo::templateMaterialPath();
    if (path.empty()) return r_error = "no per-user folder is known", false;
    if (p_words[1] == "set") {
      MaterialResource* material = named(p_words[2]);
      if (!material) return r_error = "no material named " + p_words[2], false;
      orvo::createDirectories(orvo::pathFolder(path.c_str()).c_str());
      if (!orvo::exportMaterialFile(*material, path.c_str())) return r_error = "cannot write " + path, false;
    } else if (p_words[1] == "clear") {
      orvo::deleteFile(path.c_str());
    } else if (p_words[1] != "show") {
      return r_error = "usage: template set NAME|clear|show", false;
    }
    orvo::loadTemplateMaterial();
    std::printf("template=%s exists=%d default=%d\n", path.c_str(), orvo::isFileReadable(path.c_str()) ? 1 : 0,
                orvo::templateIsDefault() ? 1 : 0);
    return true;
  }
  if (command == "import") {
    if (count < 2 || count > 3 || (count == 3 && p_words[2] != "unique" && p_words[2] != "plain"))
      return r_error = "usage: import FILE [unique|plain]", false;
    return importFile(p_words[1], count < 3 || p_words[2] == "unique", r_error);
  }
  return r_error = "unknown command " + command, false;
}

std::vector<std::string> wordsOf(const std::string& p_line) {
  std::vector<std::string> words;
  std::istringstream in(p_line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace

int runMatScript(const Args& p_args) {
  std::vector<std::string> files;
  for (const std::string& arg : p_args)
    if (arg.rfind("--", 0) != 0) files.push_back(arg);
  if (files.size() != 1) return fail("usage: mat script FILE");
  std::string script;
  if (!readInputText(files[0], script)) return fail("cannot open " + files[0]);

  std::setlocale(LC_ALL, "");
  try {
    std::locale::global(std::locale(""));
  } catch (const std::exception&) {
    // A locale the system does not have: stay in "C".
  }
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  // What editor set-up does: the template file, when there is one, becomes the template.
  orvo::loadTemplateMaterial();

  int result = 0;
  {
    ScriptRun run;
    std::istringstream lines(script);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      const std::vector<std::string> words = wordsOf(line);
      if (words.empty() || words[0][0] == '#') continue;
      std::string error;
      if (!run.runLine(words, error)) {
        std::fflush(stdout);
        printErrorLine("SCRIPT: line " + std::to_string(number) + ": " + error);
        result = 1;
        break;
      }
      std::fflush(stdout);
    }
    if (result == 0) std::printf("script=ok\n");
  }
  return session.close() ? result : 1;
}

}  // namespace kvtool
