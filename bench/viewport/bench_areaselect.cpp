// Area selection in a scene viewport over a 1,000,000-triangle mesh at 1280 x 720 on the
// machine's Vulkan device: a marquee over the middle of the view (mask fill, upload, the
// shadowing depth pass, the marking pass, the 64 KB read-back and the selection change), beside
// the viewport's object-ID pick render of the same view in the same run ("pick_ms",
// "x_pick"). The program exits 1 when a selection could not be measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "benchgridviewport.h"
#include "core/log.h"
#include "cpr/render.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "viewport/vptoolareaselectmarquee.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;
using namespace benchviewport;

void BM_AreaSelectMarquee(benchmark::State& r_state) {
  GridViewport& b = gridViewport();
  if (!b.ready) return fail(r_state, "no Vulkan device or mesh buffer");
  SmartReference<orvo::VPToolAreaSelectMarquee> tool(new orvo::VPToolAreaSelectMarquee());
  tool->setActive(true);
  tool->dragStart[0] = kWidth * 0.25f;
  tool->dragStart[1] = kHeight * 0.25f;
  tool->dragEnd[0] = kWidth * 0.75f;
  tool->dragEnd[1] = kHeight * 0.75f;
  tool->selectInArea(b.viewport.get());
  if (b.scene->selection.size() != 1) return fail(r_state, "the marquee selected nothing");
  double selectMs = 0.0, pickMs = 0.0;
  for (auto _ : r_state) {
    b.scene->selection.clear();
    auto start = std::chrono::steady_clock::now();
    tool->selectInArea(b.viewport.get());
    const double ms = elapsedMs(start);
    selectMs += ms;
    r_state.SetIterationTime(ms / 1000.0);
    start = std::chrono::steady_clock::now();
    b.viewport->updatePickBuffer(true, false);
    pickMs += elapsedMs(start);
  }
  if (b.scene->selection.size() != 1) fail(r_state, "a marquee selected nothing");
  tool->setActive(false);
  const double n = double(r_state.iterations());
  r_state.counters["pick_ms"] = n > 0 ? pickMs / n : 0.0;
  r_state.counters["x_pick"] = pickMs > 0.0 ? selectMs / pickMs : 0.0;
  r_state.SetLabel("marquee selection, 1,002,528 triangles, 1280 x 720, beside the ID pick render");
}
BENCHMARK(BM_AreaSelectMarquee)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

KV_GRID_VIEWPORT_BENCHMARK_MAIN();
