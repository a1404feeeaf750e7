// kvtool gui run: the run's plugin menu, filled by the plugin list on first use.
#pragma once

namespace orvo {
class Menu;
}

namespace kvtool {

struct RunState;

orvo::Menu& runPluginMenu(RunState& r_state);

}  // namespace kvtool
