// validate_humidity.cpp - the humidity quantities and the editions of the
// density equation of the C++ API (kavlon/moist_air.hpp; no export of the C
// interface) at the points the validation record gives, for
// validation/humidity_checks.py: every result printed exactly (%a).
//
// stdin, one item a line, doubles as Python's float.hex() writes them:
//   ew T                  vapour pressure over water (Pa) at T (K)
//   ei T                  vapour pressure over ice (Pa)
//   dew p Td              xv of the dew point Td read at p, and the dew
//                         point of that xv at p (the round trip)
//   frost p Tf            the same over ice
//   rho eq p T rh co2     the density of edition eq (0, 1, 2) from rh over
//                         water at (p, T): xv, rho, u_r, the notes
//   sat phase p T         the notes of a saturation over the phase (0 water,
//                         1 ice) at (p, T): a dew or frost point's ranges
//   range i               the text of note 2^i
// stdout: each item's line with its results appended (%a; notes and ranges
// as decimal and text).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "kavlon/moist_air.hpp"

namespace {

double Hex(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

int main() {
    namespace a = kavlon::air;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string key, x[5];
        in >> key;
        if ((key == "ew" || key == "ei") && in >> x[0]) {
            const double T = Hex(x[0]);
            std::printf("%s %a %a\n", key.c_str(), T,
                        a::VapourPressureSat(T, key == "ei" ? a::Phase::Ice : a::Phase::Water));
        } else if ((key == "dew" || key == "frost") && in >> x[0] >> x[1]) {
            const double p = Hex(x[0]), Td = Hex(x[1]);
            const bool ice = key == "frost";
            const a::Humidity h =
                ice ? a::Humidity::FrostPoint(Td, p) : a::Humidity::DewPoint(Td, p);
            const double xv = a::MoleFraction(h);
            const double back =
                a::FromMoleFraction(ice ? a::Quantity::FrostPoint : a::Quantity::DewPoint, xv, p,
                                    0.0, ice ? a::Phase::Ice : a::Phase::Water);
            std::printf("%s %a %a %a %a\n", key.c_str(), p, Td, xv, back);
        } else if (key == "rho" && in >> x[0] >> x[1] >> x[2] >> x[3] >> x[4]) {
            const auto eq = static_cast<a::Equation>(std::atoi(x[0].c_str()));
            const double p = Hex(x[1]), T = Hex(x[2]), rh = Hex(x[3]), co2 = Hex(x[4]);
            const double xv = a::MoleFraction(a::Humidity::RelativeHumidity(rh, p, T), eq);
            const a::Density d = a::DensityOf(eq, p, T, xv, co2);
            std::printf("rho %d %a %a %a %a %a %a %a %u %s\n", static_cast<int>(eq), p, T, rh, co2,
                        xv, d.rho, d.u_r, d.notes, a::EquationName(d.equation));
        } else if (key == "sat" && in >> x[0] >> x[1] >> x[2]) {
            const bool ice = std::atoi(x[0].c_str()) == 1;
            const double p = Hex(x[1]), T = Hex(x[2]);
            const a::Humidity h = ice ? a::Humidity::FrostPoint(T, p) : a::Humidity::DewPoint(T, p);
            std::printf("sat %d %a %a %u\n", ice ? 1 : 0, p, T, a::Notes(h));
        } else if (key == "range" && in >> x[0]) {
            const int i = std::atoi(x[0].c_str());
            std::printf("range %d %s\n", i, a::NoteRange(static_cast<a::Note>(1u << i)));
        } else if (!key.empty()) {
            std::fprintf(stderr, "validate_humidity: cannot read '%s'\n", line.c_str());
            return 2;
        }
    }
    return 0;
}
