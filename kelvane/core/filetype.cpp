/*
 * Classifies file names by extension against one constant table, whose row numbers are the
 * currency between all the functions here. A FileTypeSet stores row numbers rather than texts, so
 * the matching functions go back to the table through getFileType for each row they test. Path
 * matching folds the path's case first, while building a set from an extension compares exactly.
 * The ready-made sets are function-local statics, built on first call and then shared by all
 * callers.
 */
#include "core/filetype.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orvo {

namespace {

// The position of a row is its FileTypeRow value, and the header's assertion checks only the
// number of rows, so two swapped rows would still compile and mislabel files. Extensions must be
// lower case, because pathHasFileType lowers only the path's side. "unitypackage" with its NUL
// fills the 13 bytes of mainExtension exactly.
constexpr FileType kFileTypes[kFileTypeCount] = {
    {"???", "", "Unknown"},
    {"tga", "", "Targa Image"},
    {"bmp", "", "Bitmap Image"},
    {"dds", "", "DirectDraw Surface"},
    {"psd", "", "Photoshop Document"},
    {"psb", "", "Photoshop Large Document"},
    {"tif", "tiff", "TIFF Image"},
    {"png", "", "Portable Network Graphics"},
    {"jpg", "jpeg", "JPEG Image"},
    {"pfm", "pbm", "Portable Float Map"},
    {"hdr", "rgbe", "Radiance HDR"},
    {"exr", "", "OpenEXR"},
    {"zpic", "", "Pellivar Picture Format"},
    {"avi", "", "AVI Video"},
    {"mp4", "", "MPEG Video"},
    {"fbx", "", "Autodesk FBX"},
    {"obj", "", "Wavefront Object"},
    {"dae", "", "COLLADA Model"},
    {"dxf", "", "AutoCAD DXF"},
    {"3ds", "", "3D Studio"},
    {"ply", "", "Polygon File"},
    {"abc", "", "Alembic"},
    {"stl", "", "Stereolithography"},
    {"mesh", "", "Pellivar Mesh"},
    {"qxmat", "", "Kelvane Material"},
    {"vmt", "vmat", "Valve Material"},
    {"mtl", "", "WaveFront Material"},
    {"smartmat", "", "Smart Material"},
    {"smartmask", "", "Smart Mask"},
    {"qxtool", "", "Tool"},
    {"json", "", "JSON"},
    {"qxsky", "", "Kelvane Sky Box"},
    {"qxpost", "", "Kelvane Post Effect"},
    {"qxcurve", "", "Kelvane Color Curves"},
    {"qxscene", "", "Kelvane Scene"},
    {"qview", "", "Pellivar Viewer Scene"},
    {"glb", "", "glTF Binary"},
    {"usd", "", "Universal Scene Description"},
    {"usdc", "", "Universal Scene Description Binary"},
    {"usda", "", "Universal Scene Description Plaintext"},
    {"usdz", "", "Universal Scene Description Archive"},
    {"unitypackage", "", "Unity Package"},
    {"py", "", "Python Script"},
    {"qxbake", "", "Kelvane Baker Presets"},
};

}  // namespace

const FileType& getFileType(int32_t p_row) {
  if (p_row < 0 || p_row >= kFileTypeCount) return kFileTypes[0];
  return kFileTypes[p_row];
}

FileTypeSet::FileTypeSet(uint8_t p_row) : count(1) { rows[0] = p_row; }

FileTypeSet::FileTypeSet(std::initializer_list<uint8_t> p_rows) : FileTypeSet(p_rows.begin(), static_cast<uint32_t>(p_rows.size())) {}

FileTypeSet::FileTypeSet(const uint8_t* p_rows, uint32_t p_count) {
  // Clamped before narrowing: a count of 256 cast directly to uint8_t would become 0, whereas here
  // it becomes 31. Rows past the capacity are dropped silently.
  count = static_cast<uint8_t>(std::min<uint32_t>(p_count, kFileTypeSetCapacity));
  if (p_rows) std::copy_n(p_rows, count, rows);
  else count = 0;
}

// The old row numbers stay in the array; readers stop at count.
void FileTypeSet::clear() {
  count = 0;
  customExtension = nullptr;
}

bool addFileTypeByExtension(FileTypeSet& r_set, const char* p_extension) {
  // The empty text must be refused here, since it would equal the empty alternate of row 0.
  if (!p_extension || !p_extension[0] || r_set.count >= kFileTypeSetCapacity) return false;
  for (int32_t row = 0; row < kFileTypeCount; ++row) {
    const FileType& type = kFileTypes[row];
    if (std::strcmp(type.mainExtension, p_extension) == 0 || std::strcmp(type.alternateExtension, p_extension) == 0) {
      // Duplicates are not looked for, so adding "jpg" and then "jpeg" stores row 8 twice and uses
      // two places.
      r_set.rows[r_set.count++] = static_cast<uint8_t>(row);
      return true;
    }
  }
  return false;
}

bool addFileTypeSet(FileTypeSet& r_destination, const FileTypeSet& p_source) {
  // The sum is computed as int and cannot wrap. 20 + 11 = 31 fits exactly; 20 + 12 is refused
  // before any row is copied, leaving the destination unchanged.
  if (r_destination.count + p_source.count >= 32) return false;
  for (uint8_t i = 0; i < p_source.count; ++i) r_destination.rows[r_destination.count++] = p_source.rows[i];
  return true;
}

bool pathHasFileType(const char* p_path, const FileTypeSet& p_set) {
  // Tested before the empty set, so a null path fails even where every name would match.
  if (!p_path) return false;
  if (p_set.count == 0) return true;
  // The search covers the whole path: "a.b/c" yields "b/c", which matches no row.
  const char* dot = std::strrchr(p_path, '.');
  if (!dot) return false;
  std::string extension = dot + 1;
  for (char& c : extension) {
    // Only ASCII letters are folded, independent of the locale: "Photo.JPEG" gives "jpeg", the
    // alternate of row 8.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (uint8_t i = 0; i < p_set.count; ++i) {
    const FileType& type = getFileType(p_set.rows[i]);
    if (extension == type.mainExtension || extension == type.alternateExtension) return true;
  }
  return false;
}

bool extensionHasFileType(const char* p_extension, const FileTypeSet& p_set) {
  if (!p_extension || std::strlen(p_extension) > 23) return false;
  // The dot lets the path matcher do the work, so "tar.gz" is judged by "gz" alone.
  return pathHasFileType((std::string(".") + p_extension).c_str(), p_set);
}

const FileTypeSet& imageFileTypes() {
  static const FileTypeSet s_set{FILE_TYPE_TGA, FILE_TYPE_BMP, FILE_TYPE_DDS,  FILE_TYPE_PSD,
                                 FILE_TYPE_PSB, FILE_TYPE_TIFF, FILE_TYPE_PNG, FILE_TYPE_JPEG,
                                 FILE_TYPE_PFM, FILE_TYPE_HDR, FILE_TYPE_EXR,  FILE_TYPE_ZPIC};
  return s_set;
}

const FileTypeSet& modelFileTypes() {
  // Only what the model import reads: COLLADA, DXF and 3DS are not among them.
  static const FileTypeSet s_set{FILE_TYPE_FBX, FILE_TYPE_OBJ, FILE_TYPE_PLY,  FILE_TYPE_ABC,  FILE_TYPE_STL,
                                 FILE_TYPE_MESH, FILE_TYPE_USD, FILE_TYPE_USDC, FILE_TYPE_USDA};
  return s_set;
}

const FileTypeSet& interchangeModelFileTypes() {
  static const FileTypeSet s_set{FILE_TYPE_FBX, FILE_TYPE_OBJ, FILE_TYPE_DAE};
  return s_set;
}

const FileTypeSet& materialFileTypes() {
  static const FileTypeSet s_set{FILE_TYPE_QXMAT, FILE_TYPE_VMT, FILE_TYPE_MTL};
  return s_set;
}

const FileTypeSet& usdFileTypes() {
  static const FileTypeSet s_set{FILE_TYPE_USDA, FILE_TYPE_USDC};
  return s_set;
}

// Returns the first of kExportFormatCount sets; callers must keep their index below that. The
// numbers are table rows, so index 1 holds row 36, glb. The order agrees with
// webViewerExportFileTypes, so one index means the same format in both.
const FileTypeSet* editorExportFileTypes() {
  static const FileTypeSet s_sets[kExportFormatCount] = {
      FileTypeSet{38, 39, 40}, FileTypeSet{36}, FileTypeSet{35}, FileTypeSet{15},
      FileTypeSet{16},         FileTypeSet{17}, FileTypeSet{34}};
  return s_sets;
}

const FileTypeSet* webViewerExportFileTypes() {
  static const FileTypeSet s_sets[kExportFormatCount] = {
      FileTypeSet{38, 39}, FileTypeSet{36}, FileTypeSet{35}, FileTypeSet{15},
      FileTypeSet{16},     FileTypeSet{17}, FileTypeSet{34}};
  return s_sets;
}

}  // namespace orvo
