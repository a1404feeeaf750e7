// One main-loop pass of the frame module on the headless desktop: the pump writing the frames'
// input, the GUI clock's tick and UIFrame::updateFrames running every frame's input dispatch,
// with a main frame and 20 floating frames of 50 controls each and the pointer moving over
// them. No GPU work: the pass draws nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "common/benchmain.h"
#include "core/timesource.h"
#include "gui/autowindow.h"
#include "gui/desktop.h"
#include "gui/windowregistry.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"

namespace {

void framePass(benchmark::State& r_state) {
  const int floating = static_cast<int>(r_state.range(0));
  platform::HeadlessDesktop desktop;
  orvo::setDesktop(&desktop);
  orvo::ManualClock clock(100.0);
  clock.install();
  orvo::tickGUIClock(-1.0f);
  orvo::FrameDesc desc;
  desc.width = 1600;
  desc.height = 1000;
  desc.hasCaption = 0;
  orvo::UIFrame::create(desc);
  for (int i = 0; i < floating; ++i) {
    std::string name = "w";
    name += std::to_string(i);
    orvo::SmartReference<orvo::AutoWindow> window(new orvo::AutoWindow(name.c_str()));
    window->setName(name);
    window->setPreferredWidth(300.0f);
    window->setPreferredHeight(200.0f);
    for (int c = 0; c < 50; ++c) {
      orvo::SmartReference<orvo::Control> box(new orvo::Control);
      orvo::GUIQuad q;
      q.setRect(0.0f, 0.0f, 20.0f, 12.0f);
      box->setQuad(q);
      window->add(box);
    }
    orvo::WindowRegistry::registerWindow(name, orvo::SmartReference<orvo::Window>(window.get()));
    orvo::UIFrame::showWindow(orvo::SmartReference<orvo::Window>(window.get()));
  }
  orvo::UIFrame::updateFrames();
  int step = 0;
  for (auto _ : r_state) {
    desktop.queueMouseMove(500 + (step % 200), 300 + (step % 100));
    ++step;
    clock.advance(1.0 / 60.0);
    desktop.pumpMessages();
    orvo::tickGUIClock(-1.0f);
    orvo::UIFrame::updateFrames();
  }
  orvo::resetGUIRouting();
  orvo::UIFrame::destroyAllFrames();
  orvo::WindowRegistry::clearWindows();
  orvo::frameGUIServices() = {};
  orvo::setDesktop(nullptr);
}

BENCHMARK(framePass)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

KV_BENCHMARK_MAIN();
