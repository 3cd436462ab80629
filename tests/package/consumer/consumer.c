/* Built against the installed package: header, version macros, library. */
#include <stdio.h>
#include <string.h>

#include <kavlon.h>

int main(void) {
    double rho = 0.0;
    if (strcmp(KAVLON_VERSION_STRING, "1.2.0") != 0) return 1;
    if (DensityAir(101325.0, 293.15, 0.5, &rho) != StatusOk) return 1;
    printf("rho = %.7f kg/m^3\n", rho);
    return rho > 1.1992 && rho < 1.1993 ? 0 : 1;
}
