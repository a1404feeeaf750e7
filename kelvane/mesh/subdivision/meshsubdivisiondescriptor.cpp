#include "mesh/subdivision/meshsubdivisiondescriptor.h"

#include "mesh/subdivision/adaptivemesh.h"

namespace orvo {

MeshSubdivisionDescriptor::MeshSubdivisionDescriptor() = default;
MeshSubdivisionDescriptor::~MeshSubdivisionDescriptor() = default;

}  // namespace orvo
