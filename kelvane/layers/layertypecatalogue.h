// The kinds of layer a user can add to a texture project, in four categories: each entry pairs
// an effect's four-character tag with the name the user sees. Built fresh on every call; the
// Layers window's add-layer menus and the Python layer API read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

class LayerTypeCategory {
 public:
  struct Entry {
    Entry(uint32_t p_tag, std::string p_name) : tag(p_tag), name(std::move(p_name)) {}
    uint32_t tag;
    std::string name;
  };

  std::string name;
  std::vector<Entry> entries;
};

LayerTypeCategory contentLayerTypes();
LayerTypeCategory adjustmentLayerTypes();
LayerTypeCategory processorLayerTypes();
LayerTypeCategory proceduralLayerTypes();
// Content, Adjustments, Processors, Procedurals.
std::vector<LayerTypeCategory> layerTypeCatalogue();
// The tag whose display name matches, compared in lower case; the last match in catalogue
// order wins. 0 when none matches.
uint32_t findLayerTypeByName(const std::string& p_name);

}  // namespace orvo
