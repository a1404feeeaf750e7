// The colour selection effect ("Color Selection", tag gCLS): one of the project's ID maps
// (Material ID, Group ID, Object ID, UV Island) turned into a mask of the texels whose ID colour
// lies within an entry's threshold of one of up to 16 picked colours. The list is filled by the
// viewport's colour picker on the chosen map. Stored as "EfBase", "gCLS" ("selindx",
// "numclrs"), then one "gCLR" block per entry ("color": red, green, blue, threshold).
#pragma once

#include <vector>

#include "core/function.h"
#include "layers/effect.h"
#include "layers/layershaderlibrary.h"
#include "resource/textureresource.h"

namespace orvo {

class AutoWindow;
class Button;
class ColorPicker;
class Control;

struct ColorMaskEntry {
  float red = 1.0f, green = 1.0f, blue = 1.0f;
  float threshold = 0.0f;
  ColorPicker* swatch = nullptr;
  Button* pickButton = nullptr;
  Button* deleteButton = nullptr;
};

// STAND-IN for the viewport's colour-picker tool, which lies above the effects: the application
// sets these to arm the scene's picker (PCLR) on a map with a callback that receives the picked
// colour, and to hand an armed picker a new map. Without them a request arms nothing.
struct EffectColorPickHooks {
  Function<bool(SmartReference<TextureResource>, LayerProject*, Function<void(const float*)>)> arm;
  Function<void(SmartReference<TextureResource>)> retarget;
};
EffectColorPickHooks& effectColorPickHooks();

class EffectColorMask : public Effect {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/genbase.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectcolormask.frag";
  static constexpr int kMaxEntries = 16;
  static constexpr const char* kSourceNames[4] = {"Material ID", "Group ID", "Object ID", "UV Island"};
  static constexpr int32_t kSourceTypes[4] = {15, 18, 16, 17};

  EffectColorMask();
  ~EffectColorMask() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("gCLS"); }
  std::string displayName() const override { return "Color Selection"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;

  // Appends (r, g, b) with threshold 0 and selects it; refused (logged) at 16 entries.
  bool addColor(const float p_color[4]);
  // Removes the entry and rebuilds the panel; an index past the list is logged and refused. The
  // selected entry stays selected when an entry above it is removed.
  bool deleteColor(int32_t p_index);
  bool refreshUI();
  // Arms the viewport's picker on the source map for the selected entry.
  void startColorPick();
  void onPickButton(Button* p_sender);
  void onDeleteButton(Button* p_sender);
  void onAddColor();
  void onSourceChanged();
  // The picker's result: copies red, green and blue into the selected entry unless the picked
  // alpha is exactly 0.
  void onColorPicked(const float p_rgba[4]);
  // The input-map type of the source (Material ID when the index is outside the table).
  int32_t sourceType() const;
  // The project's map of the source, or null when the map is not in use.
  SmartReference<TextureResource> sourceResource() const;

  std::vector<ColorMaskEntry> colors;
  uint32_t source = 0;
  int32_t selected = 0;
  // Whether a pick request armed the picker (the harness delivers picks to it).
  bool pickArmed = false;

 private:
  LayerShaderLibrary m_shaders;
  SmartReference<AutoWindow> m_settingsWindow;
};

}  // namespace orvo
