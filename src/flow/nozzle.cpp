// nozzle.cpp - the module-wide nozzle calibration conditions.
#include "flow/nozzle.h"

namespace kavlon {

// Constant-initialised: in place before any code of the process runs.
CalConditions NozzleCalConditions = {NozzleRefPressure_Pa, NozzleRefTemperature_K};

}  // namespace kavlon
