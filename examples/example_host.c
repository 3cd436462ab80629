/* example_host.c - a test-bench program's view of Kavlon: one documented
 * state of the air, and what the library gives for it.
 *
 * The state: 1013.25 hPa, 20.0 degC, 50 % relative humidity, flowing through
 * a critical nozzle with K = 1.0 m^3/h and k = 0 1/Pa and through a laminar
 * flow element calibrated dimensionlessly (mode 1), at dp = 250 Pa; normal
 * state 1013.25 hPa, 0 degC, dry. */
#include <stdio.h>

#include "kavlon.h"

int main(void) {
    const double p = 101325.0, T = 293.15, rh = 0.5;          /* Pa, K, fraction */
    const double pn = 101325.0, Tn = 273.15, rhn = 0.0;       /* normal state */
    const double K = 1.0, k = 0.0;                            /* m^3/h, 1/Pa */
    const double dp = 250.0;                                  /* Pa */
    /* LFE record: Qm/eta = (c0 + c1 z + c2 z^2 + c3 z^3)/d, z = s*rho*dp/eta^2 */
    const double s = 1e-9, d = 1.0, c0 = 0.0, c1 = 0.06, c2 = -1e-6, c3 = 0.0;
    double rho, rho2, eta_dry, eta, qv, qm, qn, lv, lm, ln;
    KavlonStatus status;

    printf("Kavlon %s\n", KAVLON_VERSION_STRING);
    printf("state: p = %.2f Pa, T = %.2f K, rh = %.2f; normal state %.2f Pa, %.2f K, rh %.1f\n\n",
           p, T, rh, pn, Tn, rhn);

    DensityAir(p, T, rh, &rho);
    DensityAir2(1013.25, 20.0, 50.0, &rho2);
    ViscosityDryAirKW(T, &eta_dry);
    ViscosityHumAirKW(p, T, rh, &eta);
    printf("density of moist air (CIPM-81)    %.9f kg/m^3\n", rho);
    printf("  same in hPa, degC, %%             %.9f kg/m^3\n", rho2);
    printf("viscosity of dry air              %.6e Pa s\n", eta_dry);
    printf("viscosity of humid air            %.6e Pa s\n\n", eta);

    NozzleQallPTB(p, T, rh, pn, Tn, rhn, K, k, &qv, &qm, &qn);
    printf("critical nozzle, K = %.1f m^3/h, k = %.1f 1/Pa\n", K, k);
    printf("  Qv %.9f m^3/h   Qm %.9f kg/h   Qn %.9f m^3/h\n\n", qv, qm, qn);

    status = LFEQall(dp, p, T, rh, pn, Tn, rhn, 1, s, d, c0, c1, c2, c3, &lv, &lm, &ln);
    if (status != StatusOk) {
        fprintf(stderr, "LFEQall failed with status %d\n", (int)status);
        return 1;
    }
    printf("laminar flow element, dp = %.1f Pa, mode 1\n", dp);
    printf("  Qv %.6e m^3/s   Qm %.6e kg/s   Qn %.6e m^3/s\n", lv, lm, ln);
    return 0;
}
