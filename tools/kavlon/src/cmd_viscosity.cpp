// cmd_viscosity.cpp - kavlon viscosity: the dynamic viscosity of dry and of
// humid air (ViscosityDryAirKW, ViscosityHumAirKW and their variants), with
// the correlations' range warned (0..27 degC; --strict: an error).
#include "kavlon.h"
#include "kavlon/moist_air.hpp"
#include "options.h"

namespace kcli {

namespace {

std::int32_t f_visc_dry(const double* in, double* out) { return ViscosityDryAirKW(in[Q_T], out); }
std::int32_t f_visc_dry2(const double* in, double* out) { return ViscosityDryAirKW2(in[Q_T], out); }
std::int32_t f_visc_hum(const double* in, double* out) {
    return ViscosityHumAirKW(in[Q_p], in[Q_T], in[Q_rh], out);
}
std::int32_t f_visc_hum2(const double* in, double* out) {
    return ViscosityHumAirKW2(in[Q_p], in[Q_T], in[Q_rh], out);
}
std::int32_t f_visc_hum_h(const double* in, double* out) {
    return ViscosityHumAirKWH(in[Q_p], in[Q_T], in[Q_Th], in[Q_rhh], out);
}

// The range of the viscosity correlations (kavlon/moist_air.hpp:
// ViscosityNotes, 0..27 degC), at the gas temperature T: in kelvin, or in
// degC for the practical variants (...KW2), whose inputs stay unconverted.
unsigned notes_kelvin(const double* in) { return kavlon::air::ViscosityNotes(in[Q_T]); }
unsigned notes_celsius(const double* in) { return kavlon::air::ViscosityNotes(in[Q_T] + 273.15); }

Job viscosity_job(const Sub& s, const Gathered& g) {
    Unit eta = *find_unit(Kind::Viscosity, "");
    Job j{"kavlon viscosity", "", {}, nullptr, false, {{"eta", Kind::Viscosity, eta, eta}}, false};
    std::string why;
    if (has(g, Q_Th) || has(g, Q_rhh)) {
        j.export_name = "ViscosityHumAirKWH";
        j.inputs = {Q_p, Q_T, Q_Th, Q_rhh};
        j.fn = f_visc_hum_h;
        why = " (humid air, the humidity rhh measured at Th)";
    } else if (has(g, Q_p) || has(g, Q_rh)) {
        j.inputs = {Q_p, Q_T, Q_rh};
        j.practical = practical(g, {Q_p, Q_T, Q_rh});
        j.export_name = j.practical ? "ViscosityHumAirKW2" : "ViscosityHumAirKW";
        j.fn = j.practical ? f_visc_hum2 : f_visc_hum;
        why = " (humid air)";
    } else {
        j.inputs = {Q_T};
        j.practical = practical(g, {Q_T});
        j.export_name = j.practical ? "ViscosityDryAirKW2" : "ViscosityDryAirKW";
        j.fn = j.practical ? f_visc_dry2 : f_visc_dry;
        why = " (dry air)";
    }
    j.notes = j.practical ? &notes_celsius : &notes_kelvin;
    check_job(j, s, g, why);
    return j;
}

}  // namespace

void setup_viscosity(CLI::App& app, Context& ctx) {
    add_computing(app, ctx, "viscosity", "dynamic viscosity of dry or humid air (Pa s)",
                  {Q_p, Q_T, Q_rh, Q_Th, Q_rhh},
                  "With --T alone: dry air, ViscosityDryAirKW (ViscosityDryAirKW2 in C).\n"
                  "With --p, --T, --rh: humid air, ViscosityHumAirKW (...KW2 in hPa, C, %).\n"
                  "With --p, --T and --rhh measured at --Th: ViscosityHumAirKWH.\n\n"
                  "Examples:\n"
                  "  kavlon viscosity --T 20C\n"
                  "  kavlon viscosity --p 1013.25hPa --T 20C --rh 50%\n"
                  "  kavlon viscosity --p 101325 --T 313.15 --Th 293.15 --rhh 0.6",
                  viscosity_job);
}

}  // namespace kcli
