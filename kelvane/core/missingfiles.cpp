/*
 * Keeps one process-wide state of search folders, scope depth, preference and records. Loaders
 * open a scope, which adds their file's folder, and then pass stored paths to the lookup. The
 * lookup tries the path itself, then the folders, then the resource folder, and last the
 * replacements held in the records. Replacements arrive from outside through the mutable record
 * list, so a path that failed once can succeed on a later call.
 */
#include "core/missingfiles.h"

#include "core/path.h"

namespace orvo {

namespace {

struct LocatorState {
  std::vector<std::string> folders;
  int32_t depth = 0;
  bool browse = true;
  std::vector<MissingFile> records;
};

LocatorState& state() {
  static LocatorState s_state;
  return s_state;
}

constexpr const char* kLibraryMacro = "%RUDIDIDUVEV%";

std::string withForwardSlashes(std::string p_path) {
  toForwardSlashes(p_path);
  return p_path;
}

// The folder and the name with one '/' between them (folders normally end in '/' already).
std::string joined(const std::string& p_folder, const std::string& p_name) {
  if (p_folder.empty() || p_folder.back() == '/') return p_folder + p_name;
  return p_folder + "/" + p_name;
}

// Replaces r_path with the candidate when it can be read.
bool tryCandidate(const std::string& p_candidate, std::string& r_path) {
  if (!isFileReadable(p_candidate.c_str())) return false;
  r_path = p_candidate;
  return true;
}

}  // namespace

bool browseForMissingFiles() { return state().browse; }
void setBrowseForMissingFiles(bool p_on) { state().browse = p_on; }

void enterSearchPathScope(const char* p_filePath) {
  ++state().depth;
  addSearchPath(pathFolder(p_filePath).c_str());
}

// Appends without checking for duplicates, and folders are searched oldest first. A null folder is
// stored as "", which joined() turns into the bare file name.
void addSearchPath(const char* p_folder) { state().folders.push_back(p_folder ? p_folder : ""); }

void popSearchPathScope() {
  if (--state().depth < 0) state().folders.clear();
}

int32_t searchPathScopeDepth() { return state().depth; }
const std::vector<std::string>& searchPaths() { return state().folders; }

int32_t locateFile(std::string& r_path, const FileTypeSet& p_types, bool p_record, const char* p_alternateName) {
  LocatorState& s = state();
  if (r_path.empty()) return LOCATE_NOT_FOUND;
  // Without an open scope or with the preference off, the path is returned as usable without
  // testing that it exists.
  if (s.depth < 1 || !s.browse) return LOCATE_AS_IS;
  if (isFileReadable(r_path.c_str())) return LOCATE_AS_IS;

  // The bare file name is tried in every folder before the alternate name gets its turn.
  std::string candidates[2] = {pathFileName(r_path.c_str()), p_alternateName ? p_alternateName : ""};
  const std::string& resourceFolder = getResourceFolder();
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    for (const std::string& folder : s.folders) {
      if (tryCandidate(pathMakeAbsolute(joined(folder, candidate).c_str()), r_path)) return LOCATE_FOUND_ELSEWHERE;
      if (tryCandidate(joined(folder, r_path), r_path)) return LOCATE_FOUND_ELSEWHERE;
    }
    if (tryCandidate(pathMakeAbsolute(joined(resourceFolder, candidate).c_str()), r_path)) return LOCATE_FOUND_ELSEWHERE;
  }

  std::string stored = withForwardSlashes(r_path);
  if (p_record) {
    bool library = r_path.find(kLibraryMacro) != std::string::npos;
    std::string recorded = stored;
    if (library) {
      // Files below the same "/contents" share one record: "%RUDIDIDUVEV%/a/contents/b.png" is
      // recorded as "%RUDIDIDUVEV%/a".
      size_t contents = recorded.find("/contents");
      if (contents != std::string::npos) recorded.erase(contents);
    }
    bool known = false;
    for (const MissingFile& m : s.records) known = known || m.storedPath == recorded;
    if (!known) {
      MissingFile record;
      record.storedPath = recorded;
      record.fileTypes = p_types;
      record.library = library;
      s.records.push_back(record);
    }
  }
  // Runs even when p_record is false. A record just added has an empty replacement and so cannot
  // match.
  for (const MissingFile& m : s.records) {
    if (m.storedPath == stored && !m.replacement.empty()) {
      r_path = m.replacement;
      return LOCATE_FOUND_ELSEWHERE;
    }
  }
  return LOCATE_NOT_FOUND;
}

int32_t locateFileAbsolute(std::string& r_path, const FileTypeSet& p_types, bool p_record, bool p_makeRelative) {
  std::string absolute = pathMakeAbsolute(r_path.c_str());
  int32_t result = locateFile(absolute, p_types, p_record, r_path.c_str());
  // On any other result r_path keeps its stored text, not the absolute form.
  if (result == LOCATE_FOUND_ELSEWHERE) r_path = p_makeRelative ? pathMakeRelative(absolute.c_str()) : absolute;
  return result;
}

bool hasMissingFileActions() {
  for (const MissingFile& m : state().records) {
    if (!m.replacement.empty() || (m.library && m.windowAction)) return true;
  }
  return false;
}

void clearMissingFiles() { state().records.clear(); }

// This is the live list: a later locateFile may append to it and invalidate references to its
// elements.
std::vector<MissingFile>& missingFiles() { return state().records; }

}  // namespace orvo
