// AnimationDeformerBlendShapes (deformer kind 3): animated morph targets on one imported mesh.
//
// Shapes are sparse: each lists the vertices it moves (ascending) with their target positions.
// A channel holds an animated influence and a series of in-between shapes, each fully reached
// at its own full weight; the influence picks the two neighbouring in-betweens and cross-fades
// them, the first fading in from the rest positions, and influences past the last full weight
// extrapolate. Channels add their moves. There is one list of channels per clip of the set.
//
// The deformer either keeps its own rest positions, or shares the vertex buffer of the skin
// deformer of the same object: it then starts from the skin's rest positions, blends, and lets
// the skin deformer skin the blended positions in place.
//
// Outside data is checked: counts against the bytes that hold them, shape vertex indices at or
// above the vertex count are skipped, and full weights that are not positive and ascending
// never give infinite or NaN positions.
//
// Owned by its imported animation set. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/animatedproperty.h"
#include "anim/animationdeformer.h"

namespace orvo {

class ImportededBlendShapeChannel {
 public:
  ImportededBlendShapeChannel();
  ImportededBlendShapeChannel(const ImportededBlendShapeChannel&) = delete;
  ImportededBlendShapeChannel& operator=(const ImportededBlendShapeChannel&) = delete;

  // 9 + 32 x keys + 12 x in-betweens.
  uint64_t getPackedSize() const;
  bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const;
  // On success r_used holds the bytes the stored part occupies.
  bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize, uint64_t& r_used);
  void setInBetweenCount(uint32_t p_count);

  std::unique_ptr<AnimatedPropertyScalar<float>> influence;  // bound to weight
  float weight = 0.0f;
  std::vector<double> fullWeights;     // ascending
  std::vector<uint32_t> shapeIndices;  // into the deformer's shape list
};

class ImportededBlendShapeAnimation {
 public:
  uint64_t getPackedSize() const;
  bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const;
  bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize, uint64_t& r_used);

  std::vector<std::unique_ptr<ImportededBlendShapeChannel>> channels;
};

class AnimationDeformerBlendShapes : public AnimationDeformer {
 public:
  static constexpr uint32_t kHeaderSize = 40;

  struct Shape {
    uint32_t count() const { return uint32_t(vertexIndices.size()); }
    std::vector<float> positions;          // 3 per listed vertex
    std::vector<uint32_t> vertexIndices;   // ascending
  };

  AnimationDeformerBlendShapes() { kind = DEFORMER_BLEND_SHAPES; }

  bool deformMeshSceneObject(ImportedAnimationSet* p_set, uint32_t p_animationIndex, uint32_t p_objectIndex,
                             const DeformTarget& p_target, float p_time, bool p_inPlace) override;
  // Appends, ascending, every vertex any shape lists (below the vertex count) when some clip has
  // a channel.
  void collectAffectedVertices(std::vector<uint32_t>& r_vertices) const;
  // Adds the channels of clip p_animation at frame p_frame to the positions (vertex count x 3).
  void blendPositions(uint32_t p_animation, float p_frame, const float* p_rest, float* r_positions);

  uint64_t totalDataSize() const override;
  bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const override;
  bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) override;
  bool write(Serializer& p_serializer) const override;
  bool read(Serializer& p_serializer) override;
  void clear();
  // Renumbers the shapes and rest positions for a mesh whose vertex k is the deformer's vertex
  // p_sourceOf[k] (a tangent step that split vertices). False, unchanged, when an entry names no
  // vertex of the deformer or its own rest positions do not match its count.
  bool remapVertices(const std::vector<uint32_t>& p_sourceOf);

  std::vector<std::unique_ptr<ImportededBlendShapeAnimation>> animations;  // one per clip
  std::vector<Shape> shapes;
  std::vector<float> restPositions;  // 3 per vertex; empty when shared
  uint32_t vertexCount = 0;
  bool shared = false;
  uint32_t reserved = 0;

 private:
  void applyShapes(const Shape* p_lower, const Shape* p_upper, double p_t, const float* p_rest, float* r_positions);
};

}  // namespace orvo
