// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialfile.h"

#include "core/filetype.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "material/materialcreate.h"
#include "material/materialfilelookup.h"
#include "resource/resourcefolderscope.h"

namespace orvo {

namespace {

// The path as given when it opens; else the missing-file search's answer; else the same name
// in another case in the same folder.
std::string locateMaterialFile(const char* p_path) {
  // Kept as given: each search below works on its own copy or result, so one that fails cannot
  // alter what the next one starts from.
  std::string path = p_path;
  if (isFileReadable(path.c_str())) return path;
  std::string located = path;
  if (locateFile(located, FileTypeSet(FILE_TYPE_QXMAT), false) == LOCATE_FOUND_ELSEWHERE) return located;
  std::string found;
  const std::string folder = pathFolder(path.c_str());
  // The search returns only the name as the disk spells it, so the folder goes back in front: for
  // "mat/Rock.qxmat" with "rock.qxmat" on disk, "mat/" + "rock.qxmat".
  if (findFileInFolder(folder, pathFileName(path.c_str()), found)) return folder + found;
  return path;
}

}  // namespace

SmartReference<MaterialResource> loadMaterial(const char* p_name, const char* p_path, bool p_shared,
                                              const MaterialTextFilter& p_filter) {
  if (!p_path || !p_path[0]) return SmartReference<MaterialResource>();
  const std::string path = locateMaterialFile(p_path);
  std::string text;
  if (!readMaterialFile(path, text)) return SmartReference<MaterialResource>();
  if (p_filter) text = p_filter(text);
  // Taken from the located path, not from p_path, so a file found in another folder resolves its
  // textures beside itself. The scope has to stay open across createMaterial, which does the
  // parsing.
  ResourceFolderScope folder(pathFolder(path.c_str()));
  return createMaterial(p_name, text.c_str(), p_shared);
}

std::string templateMaterialPath() {
  std::string folder;
  if (!getKnownFolderPath(KNOWN_FOLDER_LOCAL_APPDATA, folder, "Pellivar Kelvane 4")) return std::string();
  return folder + "/Template.qxmat";
}

void loadTemplateMaterial() {
  const std::string path = templateMaterialPath();
  std::string text;
  if (path.empty() || !readMaterialFile(path, text)) {
    setTemplateMaterialText(kDefaultMaterialText);
    return;
  }
  // Parsed once here, in the template's folder, so that a template every creation would
  // refuse is caught before it is used.
  bool valid = false;
  {
    ResourceFolderScope folder(pathFolder(path.c_str()));
    // Parsed into a throwaway material; only the verdict is kept, and the text itself is stored
    // below.
    valid = makeReference<MaterialResource>()->fromString(text.c_str());
  }
  if (!valid) {
    logWarning("template material is not valid; using the default");
    setTemplateMaterialText(kDefaultMaterialText);
    return;
  }
  // The folder goes with the text because the template's texture paths are relative to it; the
  // built-in default is set without one.
  setTemplateMaterialText(text, pathFolder(path.c_str()));
}

bool templateIsDefault() { return templateMaterialText() == kDefaultMaterialText; }

bool exportMaterialFile(const MaterialResource& p_material, const char* p_path) {
  if (!p_path || !p_path[0]) {
    logError("cannot write material file to %s", p_path ? p_path : "");
    return false;
  }
  SafeFileWriter file;
  // Opened before the text is made, so a path that cannot be opened costs no toString.
  if (!file.open(p_path, FILE_OPEN_NO_MACROS)) {
    logError("cannot write material file to %s", p_path);
    return false;
  }
  std::string text;
  {
    // Open while toString runs, so that texture paths are written relative to the exported file's
    // folder rather than to whichever folder was current.
    ResourceFolderScope folder(pathFolder(p_path));
    logInfo("exporting material file to %s", p_path);
    text = p_material.toString();
  }
  file.write(text.data(), int64_t(text.size()));
  // The file takes its name only here, when the temporary file is renamed; until then p_path holds
  // whatever it held before.
  if (!file.commit()) {
    logError("cannot write material file to %s", p_path);
    return false;
  }
  return true;
}

}  // namespace orvo
