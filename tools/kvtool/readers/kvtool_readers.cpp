// What kvtool_readers leaves out: the mesh verbs that draw with the renderer (displace,
// sort-items, draw) are not verbs of this tool, so it names them unknown like any other word.
#include "kvtool.h"
#include "kvtool_meshio.h"

namespace kvtool {

int runMeshDeformVerb(const Args&) { return -1; }

}  // namespace kvtool
