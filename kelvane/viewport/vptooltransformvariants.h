// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Includes the four reduced transform tools, each in its own header.
#pragma once

#include "viewport/vptoolrotationonly.h"
#include "viewport/vptoolscaleonly.h"
#include "viewport/vptoolselectiononly.h"
#include "viewport/vptooltranslationonly.h"
