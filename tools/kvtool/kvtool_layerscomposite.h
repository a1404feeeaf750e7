// kvtool layers composite, and the project updates every rendered scene runs first.
#pragma once

#include "kvtool.h"

namespace orvo {
class Scene;
}

namespace kvtool {

int runLayersComposite(const Args& p_args);
// Gives the scene's texture projects GPU channel maps and runs project updates until none is
// pending, so that linked materials show the composited maps.
void settleProjectUpdates(orvo::Scene& r_scene);

}  // namespace kvtool
