// The file-type table (44 rows of extensions with a description) and FileTypeSet, a set of
// rows that filters file names by extension. An empty set matches every file.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace orvo {

// One row of the constant table; 77 bytes, every text NUL-padded.
struct FileType {
  char mainExtension[13];       // lower case, without the dot
  char alternateExtension[8];   // empty when none
  char description[56];
};
static_assert(sizeof(FileType) == 77, "file-type rows are 77 bytes");

constexpr int32_t kFileTypeCount = 44;
constexpr uint8_t kFileTypeSetCapacity = 31;

// The row of that index; row 0 ("???", "Unknown") for an index outside the table.
const FileType& getFileType(int32_t p_row);

struct FileTypeSet {
  FileTypeSet() = default;
  explicit FileTypeSet(uint8_t p_row);
  // Takes at most 31 rows.
  FileTypeSet(std::initializer_list<uint8_t> p_rows);
  FileTypeSet(const uint8_t* p_rows, uint32_t p_count);

  // Count 0 and no custom extension.
  void clear();

  uint8_t count = 0;
  uint8_t rows[kFileTypeSetCapacity] = {};
  // Extra extension a save dialog offers as a filter; not owned; null when none.
  const char* customExtension = nullptr;
};

// Appends the first row whose main or alternate extension equals p_extension exactly
// (case-sensitive, no dot). False for a null or empty text, a full set or no matching row.
bool addFileTypeByExtension(FileTypeSet& r_set, const char* p_extension);
// Appends the source's rows; false when the two counts together reach 32.
bool addFileTypeSet(FileTypeSet& r_destination, const FileTypeSet& p_source);
// True for an empty set; otherwise whether the text after the path's last '.' equals a row's
// main or alternate extension, ignoring the case of the path's letters. A path ending in '.'
// matches any non-empty set (rows without an alternate have the empty alternate).
bool pathHasFileType(const char* p_path, const FileTypeSet& p_set);
// An extension without the dot; false for null or longer than 23 characters.
bool extensionHasFileType(const char* p_extension, const FileTypeSet& p_set);

// The process-wide sets.
const FileTypeSet& imageFileTypes();             // tga ... zpic (rows 1 to 12)
const FileTypeSet& modelFileTypes();             // rows 15 to 23, 37, 38, 39
const FileTypeSet& interchangeModelFileTypes();  // fbx, obj, dae
const FileTypeSet& materialFileTypes();          // qxmat, vmt, mtl
const FileTypeSet& usdFileTypes();               // usda, usdc

// The export format lists: seven sets, the USD set first, then one row each for glb, qview,
// fbx, obj, dae and qxscene. The editor's USD set is usdc, usda, usdz; the web-viewer
// exporter's is usdc, usda.
constexpr uint32_t kExportFormatCount = 7;
const FileTypeSet* editorExportFileTypes();
const FileTypeSet* webViewerExportFileTypes();

}  // namespace orvo
