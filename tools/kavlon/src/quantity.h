// quantity.h - the physical quantities the kavlon tool accepts and gives,
// their units, the conversion of a value given in one of those units to the
// SI value the library takes, and the unit-slip checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

namespace kcli {

// Every input the tool knows, named as its option (--p, --T, ...) and as a
// CSV column (p, T, ...).
enum Q : int {
    Q_p,
    Q_T,
    Q_rh,
    Q_pn,
    Q_Tn,
    Q_rhn,
    Q_ph,
    Q_Th,
    Q_rhh,
    Q_dp,
    Q_K,
    Q_k,
    Q_mode,
    Q_s,
    Q_d,
    Q_c0,
    Q_c1,
    Q_c2,
    Q_c3,
    Q_Td,
    Q_Tf,
    Q_ppmv,
    Q_w,
    Q_co2,
    Q_count
};

enum class Kind {
    Pressure,
    Temperature,
    Humidity,
    FlowConstant,
    PressureCoefficient,
    Mode,
    Number,
    AmountFraction,  // ppm, umol/mol, mol/mol
    MixingRatio,     // g/kg, kg/kg
    // results
    Density,
    Viscosity,
    VolumeFlow,
    MassFlow
};

struct QuantityInfo {
    const char* name;  // option and column name
    Kind kind;
    const char* meaning;  // for help texts and messages
    bool plausibility;    // checked against the unit-slip limits
};

const QuantityInfo& quantity(Q q);
std::optional<Q> quantity_by_name(std::string_view name);
std::vector<std::string> quantity_names();

// How a value in a unit becomes the SI value: v, v*c, v/c or v+c.
enum class Op { None, Mul, Div, Add };

struct Unit {
    const char* text;   // as written by the user ("" = no unit given)
    const char* label;  // as shown in headers
    Op op;
    double c;
    bool practical;       // hPa (mbar), degrees Celsius, percent
    double per_si = 1.0;  // flows, density, viscosity: value in this unit of 1 SI unit
};

// The unit of kind k named by text ("" gives the default unit), or nothing
// when the unit does not fit.
std::optional<Unit> find_unit(Kind k, std::string_view text);
inline std::optional<Unit> find_unit(Q q, std::string_view text) {
    return find_unit(quantity(q).kind, text);
}
// "Pa, hPa, kPa, ..." for messages; the help text of an option, made from
// the same table, so that it lists exactly the units the parser takes.
std::string unit_list(Kind k);
inline std::string unit_list(Q q) { return unit_list(quantity(q).kind); }
std::string unit_help(Kind k);

inline double to_si(const Unit& u, double v) {
    switch (u.op) {
        case Op::None:
            return v;
        case Op::Mul:
            return v * u.c;
        case Op::Div:
            return v / u.c;
        case Op::Add:
            return v + u.c;
    }
    return v;
}

// The unit of the mass flow when K carries the volume-flow unit k_unit:
// kg/h for m3/h, g/min for l/min, ...
std::string mass_flow_label(const Unit& k_unit);

// Reads a whole decimal number (leading '+' allowed, surrounding blanks
// ignored; with comma, a decimal comma in place of the point); nothing when
// text is not exactly one number.
std::optional<double> parse_number(std::string_view text, bool comma = false);
std::optional<std::int32_t> parse_int(std::string_view text);

// A value with an optional unit, "1013.25hPa" or "1013.25 hPa".
struct Value {
    double raw = 0.0;    // in the given unit
    std::string number;  // the number as written
    Unit unit{};
    bool unit_given = false;  // a unit was written
};
// Parses text as a value of q; on failure returns nothing and sets why to
// "cannot read '...' as a number" or "unit '...' does not fit ...".
std::optional<Value> parse_value(Q q, std::string_view text, std::string& why);

// A likely unit slip: a value that looks as if given in another unit.
// A logger's unit text as the unit table spells it: "%rh", "%rF", "% r.F."
// are percent; "ºC" (ordinal sign) and "deg C" are degrees Celsius.
std::string unit_spelling(std::string_view u);

struct Slip {
    std::string condition;  // "below 2000 Pa"
    std::string question;   // "was it in hPa or mbar?"
    std::string unit;       // the likely unit: "hPa"; empty: a value no unit explains
    bool all_rows = false;  // in a column: only when every row is so
};
// unit_given: the value carried a unit (or its column header named one).
std::optional<Slip> unit_slip(Q q, const Unit& unit, bool unit_given, double raw, double si);

}  // namespace kcli
