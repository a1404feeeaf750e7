// The height and position pass and the identifier pass.
#pragma once

#include "bake/bakerpassheightposition.h"
#include "bake/bakerpassids.h"
