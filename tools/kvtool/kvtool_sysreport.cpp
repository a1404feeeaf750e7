// kvtool sysreport [--user NAME] [--mailto]: the system information report as the program
// writes it to its log, on the machine's GPU device and, when there is an X display, its
// monitors ("Display(s): none" without one). Standard output holds the report (its lines
// joined with CR LF) and a line break; with --mailto a last line "mailto=URL", the feedback
// mail's link. Without a usable GPU device the GPU lines read as the record's defaults.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/systemreport.h"
#include "gui/desktop.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "sdldesktop/sdldesktop.h"

namespace {

int runSysreport(const kvtool::Args& p_args) {
  std::string user;
  bool mailto = false;
  for (size_t i = 0; i < p_args.size(); ++i) {
    if (p_args[i] == "--user" && i + 1 < p_args.size()) {
      user = p_args[++i];
    } else if (p_args[i] == "--mailto") {
      mailto = true;
    } else if (p_args[i] != "--validate") {
      return kvtool::fail("sysreport: unknown argument '" + p_args[i] + "'");
    }
  }
  // The monitors come from the window system; no display means no monitor.
  std::unique_ptr<platform::SdlDesktop> display;
  const char* x = std::getenv("DISPLAY");
  if (x && *x) {
    display = std::make_unique<platform::SdlDesktop>();
    if (!display->open()) display.reset();
  }
  std::string report;
  {
    kvtool::GpuSession session(p_args);
    if (!session.isOpen()) std::fprintf(stderr, "kvtool: sysreport: no usable Vulkan device\n");
    if (display) orvo::setDesktop(display.get());
    report = orvo::systemInformationReport(user.empty() ? nullptr : user.c_str());
    orvo::setDesktop(nullptr);
    if (!session.close()) return 1;
  }
  std::printf("%s\n", report.c_str());
  if (mailto) std::printf("mailto=%s\n", orvo::feedbackMailUrl(report).c_str());
  return 0;
}

}  // namespace

KVTOOL_AREA("sysreport", "kvtool sysreport [--user NAME] [--mailto]", runSysreport);
