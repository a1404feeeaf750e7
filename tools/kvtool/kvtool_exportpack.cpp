#include "kvtool.h"
namespace kvtool {
int runExportPack(const Args&) { return fail("export pack: not available"); }
}  // namespace kvtool
