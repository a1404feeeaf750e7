// The control an output-map card of the texture-project panel shows its live preview with.
// The area that draws export previews registers the two functions; until it does, the cards
// show an empty preview frame. Main thread only.
#pragma once

#include "core/function.h"
#include "core/smartreference.h"
#include "gui/control.h"
#include "layers/outputmapdef.h"

namespace orvo {

struct OutputMapPreviewFactory {
  // A preview control holding its own copy of the map.
  Function<SmartReference<Control>(const OutputMapDef&)> create;
  // Replaces a preview's copy of its map; the next draw shows it.
  Function<void(Control&, const OutputMapDef&)> assign;
};
OutputMapPreviewFactory& outputMapPreviewFactory();

}  // namespace orvo
