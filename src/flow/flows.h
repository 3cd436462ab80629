// flows.h - the three flows that a flow meter's exports return: the volume
// flow Qv and the mass flow Qm at the flowing state, and the normal flow Qn,
// the volume that mass flow takes at a normal state.
//
// A meter gives one of the first two (a critical nozzle the volume flow, a
// laminar flow element either, after its calibration mode); the other two
// follow from the densities of the flowing and of the normal state, in this
// order: Qm = Qv*rho (or Qv = Qm/rho), then Qn = Qm/rho_n.
#pragma once

#include "air/density.h"
#include "air/real.h"

namespace kavlon {

// Qv, Qm, Qn over the number type of the formulas (real.h).
template <typename Real>
struct Flows {
    Real Qv, Qm, Qn;
};

// FlowsFromVolumeFlow - the flows of a meter that gives the volume flow Qv
// at the flowing state of density rho; rho_n the density of the normal state
// (kg/m^3): Qm = MassFromVolumeFlow(Qv, rho), Qn = VolumeFromMassFlow(Qm,
// rho_n).
template <typename Real>
KAVLON_INLINE Flows<Real> FlowsFromVolumeFlow(Real Qv, Real rho, Real rho_n) {
    const Real Qm = MassFromVolumeFlow(Qv, rho);
    return {Qv, Qm, VolumeFromMassFlow(Qm, rho_n)};
}

// FlowsFromMassFlow - the flows of a meter that gives the mass flow Qm:
// Qv = VolumeFromMassFlow(Qm, rho), Qn = VolumeFromMassFlow(Qm, rho_n).
template <typename Real>
KAVLON_INLINE Flows<Real> FlowsFromMassFlow(Real Qm, Real rho, Real rho_n) {
    return {VolumeFromMassFlow(Qm, rho), Qm, VolumeFromMassFlow(Qm, rho_n)};
}

}  // namespace kavlon
