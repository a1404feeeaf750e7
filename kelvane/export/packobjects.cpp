// The texture copier of Pack Objects and of the FBX and COLLADA material export.
#include "export/packobjects.h"

#include <string>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "core/text.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfield.h"
#include "material/matfieldtexture.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

constexpr const char* kLibraryMacro = "%RUDIDIDUVEV%";

// S copied to D through a temporary beside D in 1024-byte blocks; false when either side fails.
bool copyBlocks(FileStream& r_source, const std::string& p_destination) {
  SafeFileWriter out;
  if (!out.open(p_destination.c_str())) return false;
  char block[1024];
  for (;;) {
    const int64_t got = r_source.read(block, sizeof(block));
    if (got <= 0) break;
    // A short write counts as a failure, and the temporary is dropped so that the destination
    // keeps its earlier content.
    if (out.write(block, got) != got) {
      out.discard();
      return false;
    }
  }
  return out.commit();
}

}  // namespace

// "a/b:c" becomes "a_b_c", an empty name "_", ".." becomes "_.." and ".rock" becomes "_.rock".
// Bytes from 0x80 up pass unchanged, so UTF-8 names survive. Different names can give the same
// result, as "a/b" and "a:b" do.
std::string safeFileComponent(const std::string& p_name) {
  std::string out;
  for (char c : p_name) {
    const bool bad = c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    out.push_back(bad ? '_' : c);
  }
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  // A leading run of dots would hide the file; one "_" in front keeps the name readable.
  if (out[0] == '.') out = "_" + out;
  return out;
}

// Each texture field runs through a chain of tests, and one that drops out moves the loop on to
// the next field, so a missing or unwritable file does not stop the rest. A null material gives 0.
int packMaterialTextures(SmartReference<MaterialResource> p_material, const std::string& p_folder, bool p_rename,
                         bool p_update) {
  if (!p_material) return 0;
  int copies = 0;
  // An empty slot is skipped and does not end the scan, since later slots may still be filled.
  for (int32_t slot = 0; slot < 16; ++slot) {
    const SmartReference<MaterialSubroutine> sub = p_material->getSubroutine(slot);
    if (!sub) continue;
    for (const SmartReference<MatField>& field : sub->fields()) {
      if (!field || field->getTypeCode() != MATFIELD_TEXTURE) continue;
      TextureResource* texture = static_cast<const MatFieldTexture*>(field.get())->box().texture();
      if (!texture || !texture->name() || !texture->name()[0]) continue;
      const std::string name = texture->name();
      if (name.find(kLibraryMacro) != std::string::npos) continue;
      const std::string source = pathMakeAbsolute(name.c_str());
      FileStream in;
      // The source is opened before a destination is chosen, so a missing file costs no search for
      // a free name.
      if (!in.open(source.c_str(), FILE_MODE_READ)) {
        logError("Unable to copy Texture from: %s", source.c_str());
        continue;
      }
      std::string destination = p_folder + pathFileName(name.c_str());
      // This compares text with an absolute path, so it matches only when p_folder is written in
      // that same absolute form.
      if (destination == source) continue;
      if (isFileReadable(destination.c_str())) {
        if (!p_rename) continue;
        const std::string stem = pathStripExtension(destination.c_str());
        const std::string extension = pathExtension(destination.c_str());
        // With "wood.png" and "wood_1.png" taken, the copy becomes "wood_2.png". The stem is fixed
        // before the loop, so the numbers do not pile up as "wood_1_2.png".
        for (int32_t n = 1;; ++n) {
          destination = stem + "_" + intToString(n) + extension;
          if (destination == source || !isFileReadable(destination.c_str())) break;
        }
        if (destination == source) continue;
      }
      if (!copyBlocks(in, destination)) {
        logError("Unable to copy Texture to: %s", destination.c_str());
        continue;
      }
      // Reached only after the copy is committed: a failed one is neither counted nor renamed, and
      // its texture goes on naming the original file.
      ++copies;
      if (p_update) renameResource(texture, destination.c_str());
    }
  }
  return copies;
}

}  // namespace orvo
