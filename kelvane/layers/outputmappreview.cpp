/*
 * Creates the shared, initially empty factory on the first call.
 */
#include "layers/outputmappreview.h"

namespace orvo {

OutputMapPreviewFactory& outputMapPreviewFactory() {
  static OutputMapPreviewFactory factory;
  return factory;
}

}  // namespace orvo
