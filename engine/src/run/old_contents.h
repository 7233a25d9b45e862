#pragma once

#include "velloran/storage/file_extents.h"

namespace velloran {

// How strongly a change of a file's placement says that its old contents may survive, for
// keeping the strongest one seen over a run's passes: 0 for none.
int SurvivalWeight(ExtentChange change);

}  // namespace velloran
