#include "mesh/subdivision/meshsubdivisiondescriptor.h"

#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/pntrianglemesh.h"

namespace orvo {

MeshSubdivisionDescriptor::MeshSubdivisionDescriptor() = default;
MeshSubdivisionDescriptor::~MeshSubdivisionDescriptor() = default;

}  // namespace orvo
