// Microfiber export: the sheen colour goes out with the albedo's alpha.
#include "../matcommon.h"
