/*
 * Installs the callback through which effects create a projection drawer, passing its record,
 * parent, allowed methods and change callback on unaltered.
 */
#include "layerui/layerpanelbuilders.h"

#include "effects/projectiondrawerhook.h"
#include "layerui/projectordrawer.h"

namespace orvo {

void registerLayerPanelBuilders() {
  setProjectionDrawerBuilder([](Projector* p_record, AutoWindow* p_parent, int p_allowedMethods,
                                const Function<void()>& p_onChanged) {
    ProjectorDrawer::create(p_record, p_parent, p_allowedMethods, p_onChanged);
  });
}

}  // namespace orvo
