// The baker's output files: the check and correction of the output path, file type and bit
// depth before a bake, the names of the map files, and the writing of one baked map image (or
// its layer of the layered PSD) and of the layered PSD itself.
//
// Extensions are always taken from the file name, never from a folder name: the output
// "out/my.project/bake" has no extension and stays in the folder "my.project".
//
// Every file is written through the safe writer (temporary file in its folder, renamed over the
// target); a failed write logs "cannot write PATH: REASON" and leaves an older file's bytes.
//
// Main thread only (the interactive check may show a message box and a save dialog).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace orvo {

class BakerSceneObject;

// One layer of the layered PSD a bake collects when Multi-Layer PSD is on.
struct PsdLayer {
  ImageHandle image;         // may be null for group records
  std::string name;
  uint16_t kind = 0;         // 0 plain layer, 1 open group, 2 closed group, 3 end of group
  bool maskFromAlpha = false;
};

// The extension of the path's file name from its last '.', dot included; empty when the file
// name has none (a '.' in a folder name does not count, nor one that starts the name).
std::string bakeFileExtension(const std::string& p_path);
// The path with the file name's extension cut off.
std::string bakeStripExtension(const std::string& p_path);

// The pixel format of an output format index: 0 BGRA8, 1 RGBA16, 2 RGBA_FLOAT32 (anything else
// BGRA8).
uint8_t bakePixelFormat(int32_t p_formatIndex);

// Corrects the baker's output path, type and depth before a bake, logging each correction at
// error level. False when the output folder does not exist (non-interactive: logged; interactive:
// the user may pick a new path in a save dialog) or the user cancelled.
bool checkOutputSettings(BakerSceneObject& r_baker, bool p_interactive);

// The base path without its extension, "_" + the suffix when it is not empty, then "." + the
// extension given (without its dot), or the base path's own extension; made absolute against
// the working folder.
std::string makeMapFileName(const std::string& p_basePath, const std::string& p_suffix,
                            const char* p_extension = nullptr);
// makeMapFileName of the output path with "_" + the set's name before its extension (nothing
// for an empty name), with the suffix.
std::string outputPathForSet(const BakerSceneObject& p_baker, const std::string& p_setName,
                             const std::string& p_suffix);

// Finishes and writes one baked map read back from the GPU: flipped to the image's bottom-up
// order when the read-back gave the top row first (p_topRowFirst), converted from
// linear to sRGB when p_linearToSRGB, brought to the output format (a 16-bit map in an 8-bit
// output keeps the high byte of each value), then either saved as its own file (a ".psd" of a
// pass with fill mode 1 as a one-layer document with a four-channel composite) or, when
// r_layers is given, appended to the layered PSD list. False (logged) when the file could not
// be written.
bool writeBakedImage(ImageHandle p_image, bool p_topRowFirst, const std::string& p_fileName,
                     const std::string& p_layerName, bool p_linearToSRGB, uint8_t p_outputFormat, uint8_t p_fillMode, std::vector<PsdLayer>* r_layers);

// Writes the collected layers as one document to p_path (four-channel composite off). False
// (logged) when the list is empty of pixel layers or the file could not be written.
bool writeLayeredPsdFile(const std::vector<PsdLayer>& p_layers, const std::string& p_path);

// Sizes a bake accepts: 1 to the device's largest 2D texture side on both sides. Otherwise logs
// "baker output size WxH is not supported" and answers false.
bool checkBakeOutputSize(int64_t p_width, int64_t p_height, uint32_t p_maxSide);

}  // namespace orvo
