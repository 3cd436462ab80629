// lfe.cpp - the reference viscosity of the laminar flow element.
#include "flow/lfe.h"

#include "air/viscosity.h"

namespace kavlon {

double ReferenceViscosity = 0.0;

KavlonStatus InitReferenceViscosity() {
    // Humid-air viscosity at the reference conditions, humidity taken at the
    // gas temperature itself.  At rh = 0 this is ViscosityDryAir(T)*c0(T),
    // slightly different from the dry-air value.
    return ViscosityHumAir(LFERefPressure_Pa, LFERefTemperature_K, LFERefTemperature_K,
                           LFERefHumidity, &ReferenceViscosity);
}

}  // namespace kavlon
