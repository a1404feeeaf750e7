/*
 * Packs a file or a folder tree into a gzip-compressed TAR and unpacks one again. Both packers
 * open the output through a SafeFileWriter, build the whole TAR in memory, call finish() on it,
 * compress it through gzipInto and leave the outcome to closeArchive, which commits or discards.
 * The flag ok carries a failure along that chain, so later steps are skipped but closeArchive is
 * still reached. Unpacking inflates everything into memory before unpackTar reads it.
 */
#include "core/compression.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/gzip.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "core/tar.h"

namespace orvo {

namespace {

constexpr int64_t kMiB = 1 << 20;

// The archive file itself, when it lies inside the folder being packed, is left out.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

// Uses stat, which follows links, so a link and its target give the same identity. A path that
// does not exist yet gives known = false, which callers test before comparing.
FileIdentity identify(const std::string& p_path) {
  struct stat st;
  FileIdentity id;
  if (::stat(p_path.c_str(), &st) == 0) id = FileIdentity{st.st_dev, st.st_ino, true};
  return id;
}

// Recurses depth first and passes a hard failure up through each level; entries that cannot be
// examined or opened are passed over instead. p_base stays the same on the way down, so with base
// "/a" the file "/a/s/c.png" is stored as "s/c.png".
bool addFolder(TAR& r_tar, const std::string& p_folder, const std::string& p_base, const FileIdentity& p_skip,
               unsigned p_flags) {
  std::vector<std::string> entries;
  if (!listFolder(p_folder.c_str(), FileTypeSet(), entries)) {
    logError("cannot list folder \"%s\" for the TAR archive", p_folder.c_str());
    return false;
  }
  for (const std::string& entry : entries) {
    // lstat and stat take a path literally, so macros are expanded in a copy for them; FileStream
    // gets the entry as listed and expands it itself.
    std::string onDisk = entry;
    if (onDisk.find('%') != std::string::npos) pathExpandMacros(onDisk);
    struct stat link, st;
    // lstat tells whether the entry is itself a link, stat what it leads to; a dangling link fails
    // stat and is passed over.
    if (::lstat(onDisk.c_str(), &link) != 0 || ::stat(onDisk.c_str(), &st) != 0) continue;
    // Both numbers are compared because an inode number is unique only within one file system.
    if (p_skip.known && st.st_dev == p_skip.device && st.st_ino == p_skip.inode) continue;
    if (S_ISDIR(st.st_mode)) {
      if (S_ISLNK(link.st_mode)) {
        logWarning("WARNING: folder link \"%s\" is not followed into the TAR archive", entry.c_str());
        continue;
      }
      if (!addFolder(r_tar, entry, p_base, p_skip, p_flags)) return false;
      continue;
    }
    if (S_ISLNK(link.st_mode) && (p_flags & TAR_FOLDER_SKIP_LINKS)) {
      logWarning("WARNING: link \"%s\" is not added to the TAR archive", entry.c_str());
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    FileStream file(entry.c_str(), FILE_MODE_READ);
    if (!file.isOpen()) continue;
    std::string name = pathMakeRelative(entry.c_str(), p_base.c_str());
    // A name still absolute here could not be expressed below p_base, and the whole pack stops
    // rather than storing it.
    if (isAbsolutePath(name.c_str())) {
      logError("absolute file path (%s) added to TAR archive with base path (%s)", name.c_str(), p_base.c_str());
      return false;
    }
    if (!r_tar.addEntry(name.c_str(), &file)) return false;
  }
  return true;
}

// Compresses the built TAR into the archive file.
bool gzipInto(MemoryWriteStream& p_tar, Stream& r_archive) {
  MemoryReadStream input(p_tar.data(), p_tar.size());
  GZipWriter writer(&r_archive);
  bool ok = writer.addStream(&input);
  // finish() stands left of && so that it runs even after addStream failed.
  return writer.finish() && ok;
}

// Puts a complete archive in place; a failed one is discarded and an older archive of that
// name stays as it was.
bool closeArchive(SafeFileWriter& r_archive, const char* p_path, bool p_ok) {
  if (!p_ok) {
    r_archive.discard();
    return false;
  }
  if (r_archive.commit()) return true;
  logError("cannot write archive \"%s\"", p_path);
  return false;
}

}  // namespace

bool compressFileToTarGz(const char* p_sourcePath, const char* p_archivePath) {
  FileStream source(p_sourcePath, FILE_MODE_READ);
  if (!source.isOpen()) return false;
  // An archive written over the file it holds (by its name, a link or a second hard link)
  // would put the archive where the user's file was; like the archive inside a packed folder,
  // it is refused.
  std::string sourceOnDisk = p_sourcePath, archiveOnDisk = p_archivePath;
  if (sourceOnDisk.find('%') != std::string::npos) pathExpandMacros(sourceOnDisk);
  if (archiveOnDisk.find('%') != std::string::npos) pathExpandMacros(archiveOnDisk);
  // Compared before the SafeFileWriter is opened, so a refusal leaves the archive path untouched.
  // An archive that does not exist yet has no identity and passes.
  const FileIdentity sourceId = identify(sourceOnDisk), archiveId = identify(archiveOnDisk);
  if (sourceId.known && archiveId.known && sourceId.device == archiveId.device && sourceId.inode == archiveId.inode) {
    logError("cannot write the archive \"%s\" over the file it archives", p_archivePath);
    return false;
  }
  SafeFileWriter archive(p_archivePath);
  if (!archive.isOpen()) return false;
  MemoryWriteStream tarData(16 * kMiB, 16 * kMiB);
  TAR tar(&tarData);
  bool ok = tar.addEntry(pathFileName(p_sourcePath).c_str(), &source) && tar.finish();
  ok = ok && gzipInto(tarData, archive);
  source.close();
  return closeArchive(archive, p_archivePath, ok);
}

bool compressFolderToTarGz(const char* p_folderPath, const char* p_archivePath, unsigned p_flags) {
  if (!p_folderPath) return false;
  if (!p_folderPath[0]) {
    logError("no folder given for the TAR archive");
    return false;
  }
  SafeFileWriter archive(p_archivePath);
  if (!archive.isOpen()) return false;
  // Trailing slashes are dropped, so "/a/b//" becomes "/a/b"; the size test keeps "/" itself.
  std::string base = p_folderPath;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string archiveOnDisk = p_archivePath;
  if (archiveOnDisk.find('%') != std::string::npos) pathExpandMacros(archiveOnDisk);

  MemoryWriteStream tarData(16 * kMiB, 64 * kMiB);
  TAR tar(&tarData);
  bool ok = addFolder(tar, base, base, identify(archiveOnDisk), p_flags) && tar.finish();
  ok = ok && gzipInto(tarData, archive);
  return closeArchive(archive, p_archivePath, ok);
}

bool addFolderToTar(TAR& r_tar, const char* p_folder, const char* p_baseFolder) {
  if (!p_folder) return false;
  return addFolder(r_tar, p_folder, p_baseFolder ? p_baseFolder : p_folder, FileIdentity(), 0);
}

bool decompressTarGz(const char* p_destinationFolder, Stream* p_input, unsigned* r_refused) {
  // Cleared first, so the caller reads 0 after an early return too.
  if (r_refused) *r_refused = 0;
  if (!p_input) return false;
  int64_t inputSize = p_input->size();
  MemoryWriteStream inflated(inputSize + inputSize / 2, 64 * kMiB);
  if (!gunzipStream(p_input, &inflated) || inflated.size() < 1) return false;
  MemoryReadStream tarData(inflated.data(), inflated.size());
  uint32_t refused = 0;
  bool ok = unpackTar(p_destinationFolder, &tarData, &refused);
  if (r_refused) *r_refused = refused;
  return ok;
}

}  // namespace orvo
