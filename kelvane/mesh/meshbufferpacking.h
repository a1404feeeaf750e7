// The packed vertex format of mesh GPU buffers, shared by the mesh buffer, the deformation
// staging and the exports that read GPU vertex data back.
//
// A vertex record is 24 bytes (compact: texture coordinates as two 16-bit unsigned normalised
// values) or 28 bytes (full: texture coordinates as two floats):
//   words 0-2  position x, y, z (floats)
//   word 3     tangent: x, y, z in bits 0-9, 10-19, 20-29, each q = floor(c x 511 + 511.5);
//              bit 30 set for a right-handed frame (tangent . (bitangent x normal) >= 0)
//   word 4     normal, quantised the same way, bits 30-31 clear
//   word 5     compact: u in bits 0-15, v in bits 16-31, q = floor((c - offset) x 65535 /
//              range + 0.5); full: words 5-6 u, v as floats
// A frame component decodes as q x 2/1022 - 1; texture coordinates as offset + range x q/65535.
// Slots with too few components count as absent and give the defaults: position (0, 0, 0),
// tangent (1, 0, 0), bitangent (0, 1, 0), normal (0, 0, 1), texture coordinate (0, 0).
//
// Inputs are never trusted to be in range: frame components are clamped to [-1, 1] before
// quantising (an unnormalised 1.5 must not spill into the next field), a non-finite frame
// vector packs as its slot's default, and a non-finite texture coordinate packs 0.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

// How the texture coordinates of one slot are stored: range >= 0 packs them into 16-bit
// pairs decoded as offset + range x value, a negative range keeps them as floats.
struct TexCoordParams {
  float offset = 0.0f;
  float range = -1.0f;
  // Stored as 16-bit pairs: range >= 0 (a NaN range is not packed, -0 is).
  bool isPacked() const { return range >= 0.0f; }
};

// The 10-bit code of a unit-vector component: ((c x 0.5 + 0.5) x 1022 + 0.5) truncated, in
// single precision in that order, so -1, 0 and 1 give 0, 511 and 1022 (1023 never occurs).
// Components outside [-1, 1] are clamped first, so they cannot spill into the next field.
uint32_t packComponent(float p_value);
// x, y, z codes in bits 0-9, 10-19, 20-29; bits 30-31 clear.
uint32_t packNormal(float p_x, float p_y, float p_z);
// As packNormal, with the low two bits of w (the frame's handedness, 0 or 1) in bits 30-31.
uint32_t packTangent(float p_x, float p_y, float p_z, uint32_t p_w);

// Bytes of the two record forms.
constexpr uint32_t kCompactVertexBytes = 24;
constexpr uint32_t kFullVertexBytes = 28;

// (0, 1) for a slot with fewer than 2 components; otherwise (minimum, maximum - minimum) over
// all values of the slot when that span is within [0, 2], else (0, -1): floats.
TexCoordParams computeTexCoordParams(const SmartReference<Mesh>& p_mesh, uint32_t p_slot);

// One word per vertex (u low, v high) from the slot's first two components; zeros for a slot
// with fewer than 2 components. r_words holds numVertices words.
void packTexCoords(const SmartReference<Mesh>& p_mesh, uint32_t p_slot, const TexCoordParams& p_params,
                   uint32_t* r_words);

// numVertices records of 6 (compact, with p_params for the first texture coordinates) or 7
// words (full). With p_normalise, a tangent or normal whose squared length differs from 1 by
// more than 0.001 is scaled to unit length first. False for an empty reference.
bool packVerticesCompact(uint32_t* r_words, const SmartReference<Mesh>& p_mesh, const TexCoordParams& p_params,
                         bool p_normalise);
bool packVerticesFull(uint32_t* r_words, const SmartReference<Mesh>& p_mesh, bool p_normalise);
// Whether compact records may be packed eight at a time with AVX2 (on from the start where the
// CPU has it; the words are the same either way). Returns the previous setting.
bool setPackingWideLanes(bool p_allowed);

// True when p_tangent . (p_bitangent x p_normal) >= 0.
bool tangentHandedness(const float p_tangent[3], const float p_bitangent[3], const float p_normal[3]);

// One frame vector as a 10:10:10 word (bits 30-31 clear): p_default when p_vector is null or
// not finite, scaled to unit length first with p_normalise as above.
uint32_t packFrameVector(const float* p_vector, const float p_default[3], bool p_normalise);

// The 16-bit quantisation of one texture coordinate with p_params (0 for non-finite values,
// clamped to 0..65535).
uint32_t packTexCoord(float p_value, const TexCoordParams& p_params);

// Index buffers hold 32-bit entries from this many vertices on, else 16-bit ones.
constexpr uint32_t kWideIndexVertexCount = 65535;

// The bytes of an index buffer: 32-bit entries when p_wide, else the low 16 bits of each
// index, padded with one zero entry when the count is odd (the size stays a multiple of 4).
std::vector<uint8_t> packIndices(const uint32_t* p_indices, uint32_t p_count, bool p_wide);

// 4 bytes per vertex (red, green, blue, alpha) from the colour slot: channel c is
// floor(value x 255) with the value clamped to [0, 1] (non-finite: 0) when the slot has more
// than c components, else 255. Empty without a colour slot.
std::vector<uint8_t> packColors(const SmartReference<Mesh>& p_mesh);

// One frame word per vertex from the cage-normal slot, read with a stride of 3 floats and
// normalised like the normals. Empty without a cage-normal slot.
std::vector<uint32_t> packCageNormals(const SmartReference<Mesh>& p_mesh);

// Everything a mesh buffer uploads, packed on the CPU: the vertex records (compact when the
// first texture coordinates can be packed), the two index buffers, and the optional second
// texture coordinates (exactly 2 components: packed words or floats), colours and cage
// normals (empty when the mesh has none).
struct PackedMeshBuffers {
  TexCoordParams texCoord0;
  TexCoordParams texCoord1;
  uint32_t vertexStride = 0;  // 24 or 28
  bool wideIndices = false;
  std::vector<uint32_t> vertices;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> wireframeIndices;
  std::vector<uint32_t> texCoord1Words;  // packed words or the floats' bits
  std::vector<uint8_t> colors;
  std::vector<uint32_t> cageNormals;
};

// False for an empty reference.
bool packMeshBuffers(const SmartReference<Mesh>& p_mesh, PackedMeshBuffers& r_buffers);

}  // namespace orvo
