// The passes that draw in texture space or read the source meshes' own data: UV islands,
// wireframe, vertex colour, and the alpha mask.
#pragma once

#include "bake/bakerpassalpha.h"
#include "bake/bakerpassuvisland.h"
#include "bake/bakerpassvertexcolor.h"
#include "bake/bakerpasswireframe.h"
