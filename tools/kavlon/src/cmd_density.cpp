// cmd_density.cpp - kavlon density: the density of moist air after CIPM-81
// (DensityAir, DensityAir2, DensityAirH), or after the edition --equation
// names with the CO2 fraction --co2 and the humidity as a hygrometer gives
// it (--Td, --Tf, --ppmv, --w), through kavlon/moist_air.hpp.
#include "kavlon.h"
#include "kavlon/moist_air.hpp"
#include "options.h"

namespace kcli {

namespace {

std::int32_t f_density(const double* in, double* out) {
    return DensityAir(in[Q_p], in[Q_T], in[Q_rh], out);
}
std::int32_t f_density2(const double* in, double* out) {
    return DensityAir2(in[Q_p], in[Q_T], in[Q_rh], out);
}
std::int32_t f_density_h(const double* in, double* out) {
    return DensityAirH(in[Q_p], in[Q_T], in[Q_rhh], in[Q_ph], in[Q_Th], out);
}

// The humidity sources of an edition's job.
enum Source : int { FromRh, FromRhh, FromTd, FromTf, FromPpmv, FromW, SourceCount };

// The job's name, in every message and record: the edition and the source.
constexpr const char* kEditionNames[3][SourceCount] = {
    {"CIPM-81 from rh", "CIPM-81 from rhh at (ph, Th)", "CIPM-81 from the dew point Td",
     "CIPM-81 from the frost point Tf", "CIPM-81 from ppmv", "CIPM-81 from the mixing ratio w"},
    {"CIPM-81/91 from rh", "CIPM-81/91 from rhh at (ph, Th)", "CIPM-81/91 from the dew point Td",
     "CIPM-81/91 from the frost point Tf", "CIPM-81/91 from ppmv",
     "CIPM-81/91 from the mixing ratio w"},
    {"CIPM-2007 from rh", "CIPM-2007 from rhh at (ph, Th)", "CIPM-2007 from the dew point Td",
     "CIPM-2007 from the frost point Tf", "CIPM-2007 from ppmv",
     "CIPM-2007 from the mixing ratio w"},
};

// One edition E from one humidity source H; AtPh: a dew or frost point read
// at ph (else at p); CO2: xCO2 from in[Q_co2] (else 400 ppm).
template <int E, int H, bool AtPh, bool CO2>
struct Edition {
    static constexpr kavlon::air::Equation eq = static_cast<kavlon::air::Equation>(E);

    static kavlon::air::Humidity reading(const double* in) {
        using kavlon::air::Humidity;
        const double pm = AtPh ? in[Q_ph] : in[Q_p];
        switch (H) {
            case FromRh:
                return Humidity::RelativeHumidity(in[Q_rh], in[Q_p], in[Q_T]);
            case FromRhh:
                return Humidity::RelativeHumidity(in[Q_rhh], in[Q_ph], in[Q_Th]);
            case FromTd:
                return Humidity::DewPoint(in[Q_Td], pm);
            case FromTf:
                return Humidity::FrostPoint(in[Q_Tf], pm);
            case FromPpmv:
                return Humidity::MoleFraction(in[Q_ppmv]);  // mol/mol
            default:
                return Humidity::MixingRatio(in[Q_w]);
        }
    }
    static kavlon::air::Density density(const double* in) {
        return kavlon::air::DensityOf(eq, in[Q_p], in[Q_T], reading(in),
                                      CO2 ? in[Q_co2] : kavlon::air::DefaultCO2);
    }
    static std::int32_t fn(const double* in, double* out) {
        out[0] = density(in).rho;
        return 0;
    }
    template <bool Supercooled>
    static unsigned notes(const double* in) {
        unsigned n = density(in).notes;  // the density's and the reading's
        if (H == FromTd && !Supercooled && !(in[Q_Td] >= 273.15)) n |= NotePhaseUnnamed;
        return n;
    }
};

template <int E, int H, bool AtPh, bool CO2>
void pick(Job& j, bool supercooled) {
    using V = Edition<E, H, AtPh, CO2>;
    j.fn = &V::fn;
    j.notes = supercooled ? &V::template notes<true> : &V::template notes<false>;
    j.export_name = kEditionNames[E][H];
}
template <int E, int H>
void pick_state(Job& j, bool at_ph, bool co2, bool supercooled) {
    if (at_ph)
        co2 ? pick<E, H, true, true>(j, supercooled) : pick<E, H, true, false>(j, supercooled);
    else
        co2 ? pick<E, H, false, true>(j, supercooled) : pick<E, H, false, false>(j, supercooled);
}
template <int E>
void pick_source(Job& j, int h, bool at_ph, bool co2, bool supercooled) {
    switch (h) {
        case FromRh:
            return pick_state<E, FromRh>(j, at_ph, co2, supercooled);
        case FromRhh:
            return pick_state<E, FromRhh>(j, at_ph, co2, supercooled);
        case FromTd:
            return pick_state<E, FromTd>(j, at_ph, co2, supercooled);
        case FromTf:
            return pick_state<E, FromTf>(j, at_ph, co2, supercooled);
        case FromPpmv:
            return pick_state<E, FromPpmv>(j, at_ph, co2, supercooled);
        default:
            return pick_state<E, FromW>(j, at_ph, co2, supercooled);
    }
}

// The job of an edition, when --equation, --co2 or a hygrometer's quantity
// is given; nothing otherwise (the exports' jobs).
bool edition_job(const Sub& s, const Gathered& g, Job& j) {
    const bool hygrometer = has(g, Q_Td) || has(g, Q_Tf) || has(g, Q_ppmv) || has(g, Q_w);
    if (!hygrometer && !has(g, Q_co2) && s.equation == "cipm-81") return false;
    const int e = s.equation == "cipm-2007" ? 2 : s.equation == "cipm-81/91" ? 1 : 0;
    int h = FromRh;
    j.inputs = {Q_p, Q_T};
    bool at_ph = false;
    if (has(g, Q_Td) || has(g, Q_Tf)) {
        h = has(g, Q_Td) ? FromTd : FromTf;
        j.inputs.push_back(h == FromTd ? Q_Td : Q_Tf);
        at_ph = has(g, Q_ph);
        if (at_ph) j.inputs.push_back(Q_ph);
    } else if (has(g, Q_ppmv)) {
        h = FromPpmv;
        j.inputs.push_back(Q_ppmv);
    } else if (has(g, Q_w)) {
        h = FromW;
        j.inputs.push_back(Q_w);
    } else if (has(g, Q_rhh) || has(g, Q_ph) || has(g, Q_Th)) {
        h = FromRhh;
        j.inputs.insert(j.inputs.end(), {Q_rhh, Q_ph, Q_Th});
    } else {
        j.inputs.push_back(Q_rh);
    }
    const bool co2 = has(g, Q_co2);
    if (co2) j.inputs.push_back(Q_co2);
    // The engine's model of the same inputs in the same order
    // (kavlon::unc::EditionHumidity: rh, rh at (ph, Th), the dew point at p
    // or ph, the frost point at p or ph, xv, w).
    constexpr int kHumidity[SourceCount][2] = {{0, 0}, {1, 1}, {2, 3}, {4, 5}, {6, 6}, {7, 7}};
    j.edition = e;
    j.edition_humidity = kHumidity[h][at_ph ? 1 : 0];
    j.edition_co2 = co2;
    switch (e) {
        case 1:
            pick_source<1>(j, h, at_ph, co2, s.supercooled);
            break;
        case 2:
            pick_source<2>(j, h, at_ph, co2, s.supercooled);
            break;
        default:
            pick_source<0>(j, h, at_ph, co2, s.supercooled);
            break;
    }
    return true;
}

Job density_job(const Sub& s, const Gathered& g) {
    Unit rho = *find_unit(Kind::Density, "");
    Job j{"kavlon density", "", {}, nullptr, false, {{"rho", Kind::Density, rho, rho}}, false};
    std::string why;
    if (edition_job(s, g, j)) {
        why = " (the edition and the humidity given)";
    } else if (has(g, Q_rhh) || has(g, Q_ph) || has(g, Q_Th)) {
        j.export_name = "DensityAirH";
        j.inputs = {Q_p, Q_T, Q_rhh, Q_ph, Q_Th};
        j.fn = f_density_h;
        why = " (the humidity rhh measured at ph, Th)";
    } else if (practical(g, {Q_p, Q_T, Q_rh})) {
        j.export_name = "DensityAir2";
        j.inputs = {Q_p, Q_T, Q_rh};
        j.fn = f_density2;
        j.practical = true;
    } else {
        j.export_name = "DensityAir";
        j.inputs = {Q_p, Q_T, Q_rh};
        j.fn = f_density;
    }
    check_job(j, s, g, why);
    return j;
}

}  // namespace

void setup_density(CLI::App& app, Context& ctx) {
    add_computing(
        app, ctx, "density", "density of moist air (kg/m3), CIPM-81, -81/91 or -2007",
        {Q_p, Q_T, Q_rh, Q_ph, Q_Th, Q_rhh, Q_Td, Q_Tf, Q_ppmv, Q_w, Q_co2},
        "With --p, --T, --rh: DensityAir (DensityAir2 in hPa, C, %).\n"
        "With --p, --T and the humidity state --rhh, --ph, --Th: DensityAirH.\n"
        "With --equation, --co2 or the humidity as --Td (dew point, read at --ph\n"
        "or --p; below 0 C only with --supercooled), --Tf (frost point), --ppmv or\n"
        "--w (mixing ratio): the edition named (default cipm-81), its range checked\n"
        "(a warning with the count of states outside; --strict: an error).\n\n"
        "Examples:\n"
        "  kavlon density --p 1013.25hPa --T 20C --rh 50%\n"
        "  kavlon density --p 2bar --T 293.15 --rhh 0.4 --ph 1bar --Th 295.15\n"
        "  kavlon density --p 1013.25hPa --T 20C --Td 9.27C --co2 450ppm --equation cipm-2007\n"
        "  kavlon density --p 7bar --T 20C --Tf -40C --equation cipm-2007\n"
        "  kavlon density --input states.csv --csv    (header: p[hPa],T[C],rh[%])",
        density_job);
}

}  // namespace kcli
