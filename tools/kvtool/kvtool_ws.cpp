// kvtool ws: workspace files in the per-user folder's "workspaces" folder.
//   ws default NAME     the built-in layout saved as NAME: saved=PATH
//   ws copy NAME NEW    NAME read: load=true|false version=V frames=F viewports=C libraries=L;
//                       when it loaded, saved as NEW: saved=PATH (a failed load exits 1)
//   ws path NAME        path=PATH
// A refused name exits 1 with "invalid workspace name". Log lines (the render-pass warning) go
// to standard error.
#include <cstdio>
#include <string>

#include "core/knownfolders.h"
#include "core/log.h"
#include "core/framelayout.h"
#include "kvtool.h"

namespace {

bool prepare(const std::string& p_name) {
  kvtool::logToStandardError();
  if (!orvo::isValidWorkspaceName(p_name)) return false;
  const std::string user = orvo::userDataFolder();
  if (!user.empty()) orvo::makeDataFolder(user, 0700);
  return true;
}

int save(const orvo::FrameLayout& p_layout, const std::string& p_name) {
  if (!p_layout.save(p_name)) return kvtool::fail("ws: cannot save '" + orvo::workspaceFilePath(p_name) + "'");
  std::printf("saved=%s\n", orvo::workspaceFilePath(p_name).c_str());
  return 0;
}

int runWs(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("ws: use 'ws default|copy|path ...'");
  const std::string& verb = p_args[0];
  const size_t names = verb == "copy" ? 2 : 1;
  if ((verb != "default" && verb != "copy" && verb != "path") || p_args.size() != names + 1)
    return kvtool::fail("ws: usage: kvtool ws default NAME | copy NAME NEW | path NAME");
  for (size_t i = 1; i <= names; ++i)
    if (!prepare(p_args[i])) return kvtool::fail("ws: invalid workspace name");
  if (verb == "path") {
    std::printf("path=%s\n", orvo::workspaceFilePath(p_args[1]).c_str());
    return 0;
  }
  orvo::FrameLayout layout;
  if (verb == "default") {
    layout.setDefault();
    return save(layout, p_args[1]);
  }
  const bool loaded = layout.load(p_args[1]);
  std::printf("load=%s version=%d frames=%zu viewports=%zu libraries=%zu\n", loaded ? "true" : "false", layout.version,
              layout.floatingFrames.size(), layout.viewportContainers.size(), layout.libraries.size());
  if (!loaded) return 1;
  return save(layout, p_args[2]);
}

KVTOOL_AREA("ws",
            "kvtool ws default NAME\n"
            "kvtool ws copy NAME NEW\n"
            "kvtool ws path NAME",
            runWs);

}  // namespace
