// The program's start-up registration of the Python host: linked into the program and the
// tools (not into the library), so that installing the host happens before their entry point.
#include "app/scripthost.h"
#include "python/pythonhost.h"

namespace {

const bool g_installed = [] {
  orvo::installScriptHost(&orvo::pythonScriptHost());
  return true;
}();

}  // namespace
