// GradientData: an editable colour ramp over 0..1 made of colour handles, with a weight between
// each pair of neighbouring handles (the point where the ramp reaches the mean of the two
// colours). It is sampled on the CPU into two 512 x 1 lookup textures of four 16-bit unsigned
// normalised channels: the ramp blended in linear values, and blended in sRGB-encoded values
// and decoded back to linear. The textures are built lazily and only when the hash of the
// handles changed or a texture is missing; the plain black-to-white colour ramp and the white
// gray ramp share one texture pair each across the process.
//
// Selection is by uid, so it survives sorting; files store the selected index instead. The
// gradient stores itself as a "Gradient" block followed by one "clrinfo" block per handle.
//
// Not here: the controls that edit a gradient (GradientSlider) and the per-channel sets of the
// layer effects (GradientMap). Main thread only; the uid counter and the shared pairs are
// process-wide and unlocked.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "gui/gradienthandle.h"
#include "resource/textureresource.h"

namespace orvo {

class Serializer;

class GradientData {
 public:
  static constexpr uint32_t kTextureWidth = 512;
  static constexpr uint64_t kHashOffsetBasis = 0xcbf29ce484222325ull;
  static constexpr uint64_t kHashPrime = 0x100000001b3ull;

  GradientData() = default;
  GradientData(const GradientData&) = delete;
  GradientData& operator=(const GradientData&) = delete;

  // ---- editing
  // Appends a handle (not sorted). A weight of exactly -1 puts it half-way from the last
  // handle; with the gray flag the colour becomes the mean of red, green and blue.
  void addHandle(float p_position, float p_weight, const float p_color[4], bool p_select);
  // Black at 0 and white at 1 (weight 0.5, fraction 0.5), the first selected. Textures are not
  // rebuilt.
  void resetToDefault();
  // Removes the selected handle and selects a neighbour, sorts, recomputes the weights and
  // rebuilds the textures.
  void deleteSelected();
  // Even spacing and centred weights; a single handle goes to 0. Textures are not rebuilt.
  void distributeEvenly();
  // Mirrors the ramp: position p becomes 1 - p, the weights keep their mirrored places.
  void reverse();
  // After a handle drag: the weight between the dragged handle and the neighbour it passed
  // keeps its mirrored place, then the handles are sorted and the weights follow the fractions.
  void sortHandles();
  // Ascending position (stable; equal positions keep their order); with p_recompute every
  // weight follows its fraction.
  static void sortAndUpdateWeights(std::vector<GradientHandle>& r_handles, bool p_recompute);
  // For handle i of the list: p_dragged off, the weights of i and i + 1 follow their fractions;
  // on (the user moved weight i), the fraction of i follows the weight, clamped into 0..1.
  static void updateWeights(std::vector<GradientHandle>& r_handles, int p_index, bool p_dragged);
  void updateWeights(int p_index, bool p_dragged) { updateWeights(handles, p_index, p_dragged); }
  bool isSorted() const;
  // Colours become (L, L, L, opacity), L the Rec. 709 luminance.
  void makeGrayscale();
  // Colours become (R, R, R, opacity).
  void expandGrayscale();
  // Copies of the other's handles with new uids and opacity 1, its selected handle selected
  // here; this gradient's flags and textures are kept.
  void copyFrom(const GradientData& p_other);

  // ---- access
  int handleCount() const { return static_cast<int>(handles.size()); }
  GradientHandle* getHandle(int p_index);
  const GradientHandle* getHandle(int p_index) const;
  // Selects the handle at the index, clamped to the last; with no handles selects uid 0 and
  // returns null.
  GradientHandle* selectIndex(int p_index);
  // The index of the selected handle; 0 when its uid is not found.
  int selectedIndex() const;
  // The index of the handle with the uid; -1 when none.
  int indexOfUid(int32_t p_uid) const;
  // The selected handle and its index. Without handles (logged) null; with p_strict and no
  // handle carrying the selected uid (logged) null, else the handle at r_index.
  GradientHandle* getSelectedColor(int& r_index, bool p_strict);
  void setHideSelected(bool p_hide) { m_hideSelected = p_hide; }
  bool hideSelected() const { return m_hideSelected; }

  // ---- sampling
  // The sorted copy of the handles that sampling reads (the selected one left out while
  // hideSelected is on), with the first weights centred and every weight following its fraction.
  void buildSampleList(std::vector<GradientHandle>& r_list) const;
  // The ramp at x over a sample list, in double precision: two handles blend linearly through
  // the weight, three and more run through one cubic per half segment.
  static void evaluate(double p_x, const std::vector<GradientHandle>& p_list, double r_rgba[4]);
  // FNV-1 over position, weight and red, green, blue of every handle, then the gray flag.
  uint64_t hash(uint64_t p_seed) const;
  // Rebuilds both lookup textures when the hash changed or one is missing (see the file
  // comment). Without a GPU device the textures stay empty.
  void updateTexture();
  // The 512 texels of one table (RGBA, 16 bits each) as updateTexture quantises them: the
  // linear blend, or with p_srgb the blend in sRGB-encoded values decoded to linear.
  void buildTable(bool p_srgb, std::vector<uint16_t>& r_texels) const;
  // True for the default colour ramp (not gray, black at 0, white at 1, fraction 0.5) and for the
  // white gray ramp: the gradients that share one texture pair each.
  bool isDefaultColorRamp() const;
  bool isWhiteGrayRamp() const;
  // True when the textures are the process-wide pair of the default or the white gray ramp.
  bool usesSharedTextures() const;

  // ---- storage
  // The "Gradient" block and one "clrinfo" block per handle; false when the stream failed.
  bool writeChunk(Serializer& r_serializer) const;
  // Reads them back (nothing changes without a "Gradient" block); the handles get new uids and
  // opacity 1 and are not sorted; the textures are not rebuilt. The handle list ends at the
  // first block that is not a "clrinfo".
  void readChunk(Serializer& r_serializer);

  std::vector<GradientHandle> handles;          // storage order
  SmartReference<TextureResource> linearTexture;  // the ramp blended in linear values
  SmartReference<TextureResource> srgbTexture;    // blended in sRGB-encoded values, stored linear
  uint64_t textureHash = 0;  // hash of the handles the textures were built from; 0 when none
  int32_t selected = 0;      // uid of the selected handle
  bool gray = false;         // single-channel output: gray handle colours and textures

 private:
  bool m_hideSelected = false;  // leave the selected handle out of sampling
};

// The one gradient Copy Gradient fills and Paste Gradient reads.
GradientData& gradientClipboard();
// The shared texture pairs of the default colour ramp and the white gray ramp (null until the
// first gradient of the kind builds its textures).
SmartReference<TextureResource> sharedGradientTexture(bool p_grayRamp, bool p_srgb);
// Drops both shared pairs (before the GPU device closes); they are made again on use.
void releaseSharedGradientTextures();

}  // namespace orvo
