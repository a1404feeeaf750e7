// The projection drawer that projected effects put at the top of their settings panel. The
// drawer itself belongs to the panels above the effects (layerui), which register its builder
// once at start-up; without one, a panel is built without the drawer.
#pragma once

#include "core/function.h"

namespace orvo {

class AutoWindow;
struct Projector;

// Adds a "Projection" drawer over the record offering the methods of the bit set to the window;
// p_onChanged runs after every edit.
using ProjectionDrawerBuilder = void (*)(Projector* p_record, AutoWindow* p_parent, int p_allowedMethods,
                                         const Function<void()>& p_onChanged);

void setProjectionDrawerBuilder(ProjectionDrawerBuilder p_builder);
ProjectionDrawerBuilder projectionDrawerBuilder();

}  // namespace orvo
