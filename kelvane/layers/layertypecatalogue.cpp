/*
 * Builds the tables of layer kinds a user can add and finds a kind by its displayed name. Each
 * category function passes its tag and name pairs to one helper, which turns the tag text into the
 * number stored in the entry. The catalogue joins the four categories in a fixed order, and the
 * name lookup scans that result. Nothing is cached or shared, so callers own what they get and may
 * change it freely.
 */
#include "layers/layertypecatalogue.h"

#include <cctype>

#include "layers/effect.h"

namespace orvo {

namespace {

LayerTypeCategory makeCategory(const char* p_name, std::initializer_list<std::pair<const char*, const char*>> p_rows) {
  LayerTypeCategory category;
  category.name = p_name;
  for (const auto& [tag, name] : p_rows) category.entries.emplace_back(effectTag(tag), name);
  return category;
}

std::string lowerCase(std::string p_text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for bytes above 127.
  for (char& c : p_text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}

}  // namespace

LayerTypeCategory contentLayerTypes() { return makeCategory("Content", {{"PINT", "Paint"}, {"FILL", "Fill"}}); }

LayerTypeCategory adjustmentLayerTypes() {
  return makeCategory("Adjustments", {{"BLUR", "Blur"},
                                      {"CURV", "Curves"},
                                      {"GRMP", "Gradient Map"},
                                      {"HSVF", "Hue / Saturation"},
                                      {"INVT", "Invert"},
                                      {"LEVL", "Levels"},
                                      {"SHRP", "Sharpen"}});
}

LayerTypeCategory processorLayerTypes() {
  return makeCategory("Processors", {{"gCLS", "Color Selection"},
                                     {"gCUR", "Curvature"},
                                     {"gDIR", "Direction"},
                                     {"DIRT", "Dirt"},
                                     {"gOCC", "Occlusion"},
                                     {"SCRT", "Scratch"},
                                     {"gTHK", "Thickness"},
                                     {"gHEI", "Height"}});
}

LayerTypeCategory proceduralLayerTypes() {
  return makeCategory("Procedurals", {{"CELL", "Cellular"},
                                      {"CXRD", "Checkered"},
                                      {"CLDS", "Clouds"},
                                      {"GRPJ", "Gradient"},
                                      {"PRLN", "Perlin"},
                                      {"TILE", "Tiles"},
                                      {"TURB", "Turbulence"},
                                      {"VRNI", "Voronoi"}});
}

std::vector<LayerTypeCategory> layerTypeCatalogue() {
  return {contentLayerTypes(), adjustmentLayerTypes(), processorLayerTypes(), proceduralLayerTypes()};
}

// Whole names are compared, spaces included: "PERLIN" finds Perlin, but "hue/saturation" does not
// find "Hue / Saturation". The scan does not stop at a match, which is why a later duplicate would
// win.
uint32_t findLayerTypeByName(const std::string& p_name) {
  const std::string wanted = lowerCase(p_name);
  uint32_t found = 0;
  for (const LayerTypeCategory& category : layerTypeCatalogue()) {
    for (const LayerTypeCategory::Entry& entry : category.entries) {
      if (lowerCase(entry.name) == wanted) found = entry.tag;
    }
  }
  return found;
}

}  // namespace orvo
