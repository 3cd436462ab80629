// quantity.cpp - quantities, units, number parsing and the unit-slip checks.
#include "quantity.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kcli {

namespace {

const std::array<QuantityInfo, Q_count> kQuantities = {{
    {"p", Kind::Pressure, "pressure of the gas", true},
    {"T", Kind::Temperature, "temperature of the gas", true},
    {"rh", Kind::Humidity, "relative humidity of the gas", true},
    {"pn", Kind::Pressure, "pressure of the normal state", true},
    {"Tn", Kind::Temperature, "temperature of the normal state", true},
    {"rhn", Kind::Humidity, "relative humidity of the normal state", true},
    {"ph", Kind::Pressure, "pressure at which the humidity was measured", true},
    {"Th", Kind::Temperature, "temperature at which the humidity was measured", true},
    {"rhh", Kind::Humidity, "relative humidity at the humidity state", true},
    {"dp", Kind::Pressure, "differential pressure across the element", false},
    {"K", Kind::FlowConstant, "nozzle constant", false},
    {"k", Kind::PressureCoefficient, "pressure coefficient of the nozzle", false},
    {"mode", Kind::Mode, "calibration mode of the element", false},
    {"s", Kind::Number, "argument scale of the calibration polynomial", false},
    {"d", Kind::Number, "result divisor of the calibration polynomial", false},
    {"c0", Kind::Number, "constant coefficient", false},
    {"c1", Kind::Number, "linear coefficient", false},
    {"c2", Kind::Number, "quadratic coefficient", false},
    {"c3", Kind::Number, "cubic coefficient", false},
    {"Td", Kind::Temperature, "dew point over water, read at --ph (else --p)", false},
    {"Tf", Kind::Temperature, "frost point over ice, read at --ph (else --p)", false},
    {"ppmv", Kind::AmountFraction, "mole fraction of water vapour", false},
    {"w", Kind::MixingRatio, "mixing ratio (vapour per dry air)", false},
    {"co2", Kind::AmountFraction, "mole fraction of CO2 (default 400 ppm)", false},
}};

// The first unit of each kind is its default.  Conversions are those of the
// practical-unit exports (hPa*100, t+273.15, percent*0.01), so a value
// converted here equals the one those exports form themselves.
const Unit kPressure[] = {
    {"Pa", "Pa", Op::None, 1.0, false},
    {"hPa", "hPa", Op::Mul, 100.0, true},
    {"mbar", "mbar", Op::Mul, 100.0, true},
    {"kPa", "kPa", Op::Mul, 1000.0, false},
    {"bar", "bar", Op::Mul, 100000.0, false},
    {"MPa", "MPa", Op::Mul, 1000000.0, false},
    // 1 psi = 0.45359237 kg * 9.80665 m/s2 / (0.0254 m)^2 (exact by definition)
    {"psi", "psi", Op::Mul, 6894.757293168361, false},
};
const Unit kTemperature[] = {
    {"K", "K", Op::None, 1.0, false},
    {"C", "C", Op::Add, 273.15, true},
    {"degC", "degC", Op::Add, 273.15, true},
    {"\xC2\xB0"
     "C",
     "\xC2\xB0"
     "C",
     Op::Add, 273.15, true},
};
const Unit kHumidity[] = {
    {"1", "1", Op::None, 1.0, false},
    {"%", "%", Op::Mul, 0.01, true},
};
// Volume flows: the library fixes no unit of flow, so the unit of K is a
// label that Qv and Qn inherit; per_si converts between them on output.
const Unit kFlow[] = {
    {"", "unit of K", Op::None, 1.0, false, 1.0},
    {"m3/s", "m3/s", Op::None, 1.0, false, 1.0},
    {"m3/min", "m3/min", Op::None, 1.0, false, 60.0},
    {"m3/h", "m3/h", Op::None, 1.0, false, 3600.0},
    {"l/s", "l/s", Op::None, 1.0, false, 1e3},
    {"l/min", "l/min", Op::None, 1.0, false, 6e4},
    {"l/h", "l/h", Op::None, 1.0, false, 3.6e6},
    {"L/s", "L/s", Op::None, 1.0, false, 1e3},
    {"L/min", "L/min", Op::None, 1.0, false, 6e4},
    {"L/h", "L/h", Op::None, 1.0, false, 3.6e6},
};
const Unit kCoefficient[] = {
    {"1/Pa", "1/Pa", Op::None, 1.0, false},       {"1/hPa", "1/hPa", Op::Div, 100.0, false},
    {"1/mbar", "1/mbar", Op::Div, 100.0, false},  {"1/kPa", "1/kPa", Op::Div, 1000.0, false},
    {"1/bar", "1/bar", Op::Div, 100000.0, false},
};
// Amount fractions: ppm (the default) is a division by 1e6, so that 400 ppm
// is the double nearest 0.0004, the equations' reference CO2 fraction.
const Unit kAmountFraction[] = {
    {"ppm", "ppm", Op::Div, 1e6, false},
    {"ppmv", "ppmv", Op::Div, 1e6, false},
    {"umol/mol", "umol/mol", Op::Div, 1e6, false},
    {"mol/mol", "mol/mol", Op::None, 1.0, false},
};
const Unit kMixingRatio[] = {
    {"g/kg", "g/kg", Op::Div, 1e3, false},
    {"kg/kg", "kg/kg", Op::None, 1.0, false},
};
const Unit kNone[] = {
    {"1", "1", Op::None, 1.0, false},
};
// Result units (output only).
const Unit kDensity[] = {
    {"kg/m3", "kg/m3", Op::None, 1.0, false, 1.0},
    {"g/l", "g/l", Op::None, 1.0, false, 1.0},
    {"g/cm3", "g/cm3", Op::None, 1.0, false, 1e-3},
};
const Unit kViscosity[] = {
    {"Pa s", "Pa s", Op::None, 1.0, false, 1.0},
    {"mPa s", "mPa s", Op::None, 1.0, false, 1e3},
    {"uPa s", "uPa s", Op::None, 1.0, false, 1e6},
};
const Unit kMassFlow[] = {
    {"kg/s", "kg/s", Op::None, 1.0, false, 1.0},
    {"kg/min", "kg/min", Op::None, 1.0, false, 60.0},
    {"kg/h", "kg/h", Op::None, 1.0, false, 3600.0},
    {"g/s", "g/s", Op::None, 1.0, false, 1e3},
    {"g/min", "g/min", Op::None, 1.0, false, 6e4},
    {"g/h", "g/h", Op::None, 1.0, false, 3.6e6},
};

struct UnitSet {
    const Unit* begin;
    const Unit* end;
};

template <std::size_t N>
UnitSet set_of(const Unit (&a)[N]) {
    return {a, a + N};
}

UnitSet units_of(Kind kind) {
    switch (kind) {
        case Kind::Pressure:
            return set_of(kPressure);
        case Kind::Temperature:
            return set_of(kTemperature);
        case Kind::Humidity:
            return set_of(kHumidity);
        case Kind::FlowConstant:
            return set_of(kFlow);
        case Kind::VolumeFlow:
            return {kFlow + 1, kFlow + std::size(kFlow)};
        case Kind::PressureCoefficient:
            return set_of(kCoefficient);
        case Kind::Density:
            return set_of(kDensity);
        case Kind::Viscosity:
            return set_of(kViscosity);
        case Kind::MassFlow:
            return set_of(kMassFlow);
        case Kind::AmountFraction:
            return set_of(kAmountFraction);
        case Kind::MixingRatio:
            return set_of(kMixingRatio);
        case Kind::Mode:
        case Kind::Number:
            break;
    }
    return set_of(kNone);
}

// Text after a number that reads as a unit: letters, %, degree sign, '/'
// and single-digit exponents after a letter (m3/h), or "1/..." -- but not
// the rest of a mistyped number ("1O1325", "2l.5").
bool unit_shaped(std::string_view u) {
    if (u.starts_with("1/")) u.remove_prefix(2);
    if (u.empty()) return false;
    for (std::size_t i = 0; i < u.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(u[i]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
        if (letter || c == '%' || c == '/' || c == ' ') continue;
        if (c >= '0' && c <= '9') {
            bool after_letter = i > 0 && ((u[i - 1] | 0x20) >= 'a' && (u[i - 1] | 0x20) <= 'z');
            bool single = i + 1 == u.size() || !(u[i + 1] >= '0' && u[i + 1] <= '9');
            if (after_letter && single) continue;
        }
        return false;
    }
    return true;
}

}  // namespace

const QuantityInfo& quantity(Q q) { return kQuantities[static_cast<std::size_t>(q)]; }

std::optional<Q> quantity_by_name(std::string_view name) {
    for (int i = 0; i < Q_count; ++i)
        if (name == kQuantities[static_cast<std::size_t>(i)].name) return static_cast<Q>(i);
    return std::nullopt;
}

std::vector<std::string> quantity_names() {
    std::vector<std::string> v;
    for (const QuantityInfo& q : kQuantities)
        v.emplace_back(q.name);
    return v;
}

std::optional<Unit> find_unit(Kind kind, std::string_view text) {
    UnitSet set = units_of(kind);
    if (text.empty()) return *set.begin;
    for (const Unit* u = set.begin; u != set.end; ++u)
        if (*u->text != '\0' && text == u->text) return *u;
    return std::nullopt;
}

std::string unit_list(Kind kind) {
    if (kind == Kind::Mode) return "no unit: 0 or 1";
    if (kind == Kind::Number) return "no unit";
    UnitSet set = units_of(kind);
    std::string out;
    for (const Unit* u = set.begin; u != set.end; ++u) {
        if (*u->text == '\0') continue;
        if (!out.empty()) out += ", ";
        out += u->text;
    }
    return out;
}

std::string unit_help(Kind kind) {
    switch (kind) {
        case Kind::Mode:
            return "0: volume-flow calibration, 1: dimensionless calibration";
        case Kind::Number:
            return "no unit";
        case Kind::Humidity:
            return "fraction, 1 = saturated; or %";
        case Kind::FlowConstant:
            return "a volume flow: " + unit_list(kind) + "; or no unit";
        default:
            break;
    }
    UnitSet set = units_of(kind);
    std::string out = std::string(set.begin->text) + " (default)";
    for (const Unit* u = set.begin + 1; u != set.end; ++u)
        out += std::string(", ") + u->text;
    return out;
}

std::string mass_flow_label(const Unit& k_unit) {
    std::string_view k = k_unit.text;
    if (k.empty()) return "unit of K*kg/m3";
    auto slash = k.find('/');
    std::string_view volume = k.substr(0, slash), per = k.substr(slash);
    return std::string(volume == "m3" ? "kg" : "g") + std::string(per);
}

std::optional<double> parse_number(std::string_view text, bool comma) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    char copy[64];
    if (comma && text.find(',') != std::string_view::npos) {
        // "1012,84": one decimal comma, no point.
        if (text.size() >= sizeof copy || text.find('.') != std::string_view::npos)
            return std::nullopt;
        std::size_t n = 0, commas = 0;
        for (char c : text) {
            if (c == ',') ++commas;
            copy[n++] = c == ',' ? '.' : c;
        }
        if (commas != 1) return std::nullopt;
        text = std::string_view(copy, n);
    }
    double v = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Beyond the range of double: the C library gives the nearest value
    // (an infinity, zero or a subnormal), as a compiler would.
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
        std::string s(text);
        v = std::strtod(s.c_str(), nullptr);
        ec = std::errc();
    }
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::int32_t> parse_int(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t v = 0;
    if (text.empty() || text.front() == '+') return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// A logger's unit text as the unit table spells it: "%rh", "%rF", "% r.F."
// are percent; "ºC" (ordinal sign) and "deg C" are degrees Celsius.
std::string unit_spelling(std::string_view u) {
    std::string t(trim(u));
    std::string low;
    for (char c : t)
        if (c != ' ') low.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    if (low == "%rh" || low == "%rf" || low == "%r.f." || low == "%r.h." || low == "%rel" ||
        low == "%relf")
        return "%";
    if (low ==
            "\xC2\xBA"
            "c" ||
        low == "degc" || low == "deg.c")
        return "\xC2\xB0"
               "C";
    if (low ==
        "\xC2\xB0"
        "c")
        return "\xC2\xB0"
               "C";
    return t;
}

std::optional<Value> parse_value(Q q, std::string_view text, std::string& why) {
    const std::string opt = std::string("--") + quantity(q).name;
    std::string_view t = trim(text);
    Value v;
    if (quantity(q).kind == Kind::Mode) {
        auto m = parse_int(t);
        if (!m) {
            why = "cannot read " + echo(text) + " as an integer (0 or 1)";
            return std::nullopt;
        }
        v.raw = *m;
        v.number = std::string(t);
        v.unit = *find_unit(q, "");
        return v;
    }
    // The longest leading number, then the unit.
    std::string_view body = t;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    double d = 0.0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), d);
    if (r.ptr == body.data() ||
        (body.size() < t.size() && !body.empty() && (body[0] == '-' || body[0] == '+'))) {
        why = t.empty() ? "missing value" : "cannot read " + echo(text) + " as a number";
        return std::nullopt;
    }
    std::size_t n = static_cast<std::size_t>(r.ptr - t.data());
    auto number = parse_number(t.substr(0, n));
    std::string_view unit = trim(t.substr(n));
    if (!number || (!unit.empty() && !unit_shaped(unit))) {
        why = "cannot read " + echo(text) + " as a number";
        // "1013,25hPa": a decimal comma, as in the lab's files.
        std::string point(t);
        std::replace(point.begin(), point.end(), ',', '.');
        std::string again;
        if (point != t && std::count(t.begin(), t.end(), ',') == 1 && parse_value(q, point, again))
            why += " (an option's decimal mark is a point: " + echo(point) + ")";
        return std::nullopt;
    }
    auto u = find_unit(q, unit_spelling(unit));
    if (!u) {
        why = "unit " + echo(unit) + " does not fit " + quantity(q).meaning + " (" + unit_list(q) +
              ")";
        return std::nullopt;
    }
    v.raw = *number;
    v.number = std::string(t.substr(0, n));
    v.unit = *u;
    v.unit_given = !unit.empty();
    return v;
}

std::optional<Slip> unit_slip(Q q, const Unit& unit, bool unit_given, double raw, double si) {
    const QuantityInfo& info = quantity(q);
    if (!info.plausibility) return std::nullopt;
    switch (info.kind) {
        case Kind::Pressure: {
            // An absolute pressure in Pa below 2000 was given in another unit:
            // every unit in which the value is an absolute pressure of 50 kPa to
            // 1 MPa (the gas of a flow meter) is named.
            if (unit_given || !(si < 2000.0)) return std::nullopt;
            struct Candidate {
                const char* name;
                double pa;
            };
            static const Candidate candidates[] = {{"hPa or mbar", 100.0},
                                                   {"kPa", 1000.0},
                                                   {"psi", 6894.757293168361},
                                                   {"bar", 100000.0},
                                                   {"MPa", 1e6}};
            std::vector<const char*> fit;
            std::string first;
            for (const Candidate& c : candidates) {
                double p = raw * c.pa;
                if (p >= 50000.0 && p <= 1e6) {
                    fit.push_back(c.name);
                    if (first.empty())
                        first = std::string(c.name).substr(0, std::string(c.name).find(' '));
                }
            }
            if (fit.empty()) {
                if (si >= 200.0) return Slip{"below 2000 Pa", "was it in hPa or mbar?", "hPa"};
                if (si >= 20.0) return Slip{"below 2000 Pa", "was it in kPa?", "kPa"};
                return Slip{"below 2000 Pa", "was it in bar?", "bar"};
            }
            std::string ask = "was it in ";
            for (std::size_t i = 0; i < fit.size(); ++i)
                ask += std::string(i == 0 ? "" : i + 1 == fit.size() ? " or " : ", ") + fit[i];
            return Slip{"below 2000 Pa", ask + "?", first};
        }
        case Kind::Temperature:
            if (unit.op == Op::Add && raw >= 200.0)
                return Slip{"200 C or more", "was it in kelvin (K)?", "K"};
            if (!unit_given && si < 150.0)
                return Slip{"below 150 K", "was it in degrees Celsius (C)?", "C"};
            return std::nullopt;
        case Kind::Humidity:
            if (!unit_given && si > 1.5)
                return Slip{"above 1.5 (a fraction, 1 = saturated)", "was it in percent (%)?", "%"};
            if (unit.op == Op::Mul && raw > 0.0 && raw <= 1.5)
                return Slip{"within 0 to 1.5 %", "was it a fraction (1 = saturated)?", "1", true};
            // A relative humidity lies in 0 to 100 % (0 to 1); the bounds are possible.
            if (si < 0.0)
                return Slip{unit.op == Op::Mul ? "below 0 %" : "below 0",
                            "a relative humidity is 0 to 100 %", ""};
            if (si > 1.0)
                return Slip{unit.op == Op::Mul ? "above 100 %" : "above 1 (saturated)",
                            "a relative humidity is 0 to 100 %", ""};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace kcli
