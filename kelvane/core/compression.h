// Packing a file or a folder into a gzip-compressed TAR archive and unpacking one into a
// folder. Archives are built whole in memory before compression, so their size is bounded by
// memory. Failures are logged (here or by the archive layer) and returned; a failed pack
// removes the partial archive.
#pragma once

#include <string>

namespace orvo {

class Stream;
class TAR;

// Options of compressFolderToTarGz.
enum TarFolderFlags : unsigned {
  // Links to files are left out too (with a warning), not only links to folders: nothing from
  // outside the folder reaches the archive through a link.
  TAR_FOLDER_SKIP_LINKS = 1,
};

// One entry named after the source's file name. Refused when the archive path names the
// source itself.
bool compressFileToTarGz(const char* p_sourcePath, const char* p_archivePath);
// Every file below the folder, named relative to it ("b.tga", "s/c.png"); names beginning
// with '.' are left out. p_flags: TarFolderFlags.
bool compressFolderToTarGz(const char* p_folderPath, const char* p_archivePath, unsigned p_flags = 0);
// Adds the folder's files to the archive, recursing into sub-folders; whether an entry is a
// file or a folder is asked of the file system. Names are made relative to p_baseFolder.
// Links to folders are not followed (they could lead in circles). False when a name cannot be
// made relative or a file cannot be added.
bool addFolderToTar(TAR& r_tar, const char* p_folder, const char* p_baseFolder);
// Inflates the gzip input in memory and unpacks the TAR into the destination folder.
bool decompressTarGz(const char* p_destinationFolder, Stream* p_input, unsigned* r_refused = nullptr);

}  // namespace orvo
