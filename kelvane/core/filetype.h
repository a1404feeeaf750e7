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

// Rows of the table by name, in table order.
enum FileTypeRow : uint8_t {
  FILE_TYPE_UNKNOWN = 0,
  FILE_TYPE_TGA,
  FILE_TYPE_BMP,
  FILE_TYPE_DDS,
  FILE_TYPE_PSD,
  FILE_TYPE_PSB,
  FILE_TYPE_TIFF,
  FILE_TYPE_PNG,
  FILE_TYPE_JPEG,
  FILE_TYPE_PFM,
  FILE_TYPE_HDR,
  FILE_TYPE_EXR,
  FILE_TYPE_ZPIC,
  FILE_TYPE_AVI,
  FILE_TYPE_MP4,
  FILE_TYPE_FBX,
  FILE_TYPE_OBJ,
  FILE_TYPE_DAE,
  FILE_TYPE_DXF,
  FILE_TYPE_3DS,
  FILE_TYPE_PLY,
  FILE_TYPE_ABC,
  FILE_TYPE_STL,
  FILE_TYPE_MESH,
  FILE_TYPE_QXMAT,
  FILE_TYPE_VMT,
  FILE_TYPE_MTL,
  FILE_TYPE_SMARTMAT,
  FILE_TYPE_SMARTMASK,
  FILE_TYPE_QXTOOL,
  FILE_TYPE_JSON,
  FILE_TYPE_QXSKY,
  FILE_TYPE_QXPOST,
  FILE_TYPE_QXCURVE,
  FILE_TYPE_QXSCENE,
  FILE_TYPE_QVIEW,
  FILE_TYPE_GLB,
  FILE_TYPE_USD,
  FILE_TYPE_USDC,
  FILE_TYPE_USDA,
  FILE_TYPE_USDZ,
  FILE_TYPE_UNITYPACKAGE,
  FILE_TYPE_PY,
  FILE_TYPE_QXBAKE,
};
static_assert(FILE_TYPE_QXBAKE + 1 == kFileTypeCount, "one name per row");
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
const FileTypeSet& modelFileTypes();             // what the model import reads: fbx, obj, ply, abc, stl, mesh, usd, usdc, usda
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
