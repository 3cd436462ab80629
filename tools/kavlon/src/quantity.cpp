// quantity.cpp - quantities, units, number parsing and the unit-slip checks.
#include "quantity.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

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
};
const Unit kTemperature[] = {
    {"K", "K", Op::None, 1.0, false},
    {"C", "C", Op::Add, 273.15, true},
    {"degC", "degC", Op::Add, 273.15, true},
    {"\xC2\xB0""C", "\xC2\xB0""C", Op::Add, 273.15, true},
};
const Unit kHumidity[] = {
    {"1", "1", Op::None, 1.0, false},
    {"%", "%", Op::Mul, 0.01, true},
};
// The library fixes no unit of flow: the unit of K is a label only.
const Unit kFlow[] = {
    {"", "unit of K", Op::None, 1.0, false},
    {"m3/s", "m3/s", Op::None, 1.0, false},
    {"m3/min", "m3/min", Op::None, 1.0, false},
    {"m3/h", "m3/h", Op::None, 1.0, false},
    {"l/s", "l/s", Op::None, 1.0, false},
    {"l/min", "l/min", Op::None, 1.0, false},
    {"l/h", "l/h", Op::None, 1.0, false},
    {"L/s", "L/s", Op::None, 1.0, false},
    {"L/min", "L/min", Op::None, 1.0, false},
    {"L/h", "L/h", Op::None, 1.0, false},
};
const Unit kCoefficient[] = {
    {"1/Pa", "1/Pa", Op::None, 1.0, false},
    {"1/hPa", "1/hPa", Op::Div, 100.0, false},
    {"1/mbar", "1/mbar", Op::Div, 100.0, false},
    {"1/kPa", "1/kPa", Op::Div, 1000.0, false},
    {"1/bar", "1/bar", Op::Div, 100000.0, false},
};
const Unit kNone[] = {
    {"1", "1", Op::None, 1.0, false},
};

struct UnitSet { const Unit *begin; const Unit *end; };

template <std::size_t N> UnitSet set_of(const Unit (&a)[N]) { return {a, a + N}; }

UnitSet units_of(Kind kind) {
    switch (kind) {
    case Kind::Pressure: return set_of(kPressure);
    case Kind::Temperature: return set_of(kTemperature);
    case Kind::Humidity: return set_of(kHumidity);
    case Kind::FlowConstant: return set_of(kFlow);
    case Kind::PressureCoefficient: return set_of(kCoefficient);
    case Kind::Mode:
    case Kind::Number: break;
    }
    return set_of(kNone);
}

}  // namespace

const QuantityInfo &quantity(Q q) { return kQuantities[static_cast<std::size_t>(q)]; }

std::optional<Q> quantity_by_name(std::string_view name) {
    for (int i = 0; i < Q_count; ++i)
        if (name == kQuantities[static_cast<std::size_t>(i)].name) return static_cast<Q>(i);
    return std::nullopt;
}

std::optional<Unit> find_unit(Q q, std::string_view text) {
    UnitSet set = units_of(quantity(q).kind);
    if (text.empty()) return *set.begin;
    for (const Unit *u = set.begin; u != set.end; ++u)
        if (*u->text != '\0' && text == u->text) return *u;
    return std::nullopt;
}

std::string unit_list(Q q) {
    Kind kind = quantity(q).kind;
    if (kind == Kind::Mode) return "no unit: 0 or 1";
    if (kind == Kind::Number) return "no unit";
    UnitSet set = units_of(kind);
    std::string out;
    for (const Unit *u = set.begin; u != set.end; ++u) {
        if (*u->text == '\0') continue;
        if (!out.empty()) out += ", ";
        out += u->text;
    }
    return out;
}

std::string mass_flow_label(const Unit &k_unit) {
    std::string_view k = k_unit.text;
    if (k.empty()) return "unit of K*kg/m3";
    auto slash = k.find('/');
    std::string_view volume = k.substr(0, slash), per = k.substr(slash);
    return std::string(volume == "m3" ? "kg" : "g") + std::string(per);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<double> parse_number(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double v = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Beyond the range of double: the C library gives the nearest value
    // (an infinity, zero or a subnormal), as a compiler would.
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
        std::string copy(text);
        v = std::strtod(copy.c_str(), nullptr);
        ec = std::errc();
    }
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::int32_t> parse_int(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<ValueText> split_value(std::string_view text) {
    text = trim(text);
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    double v = 0.0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (end == body.data()) return std::nullopt;
    std::size_t n = static_cast<std::size_t>(end - text.data());
    auto number = parse_number(text.substr(0, n));
    if (!number) return std::nullopt;
    (void)ec;
    return ValueText{*number, text.substr(0, n), trim(text.substr(n))};
}

std::string unit_slip(Q q, double v) {
    const QuantityInfo &info = quantity(q);
    if (!info.plausibility) return {};
    switch (info.kind) {
    case Kind::Pressure:
        if (!(v < 1000.0)) return {};
        if (v >= 200.0) return "below 1000 Pa: was it in hPa or mbar?";
        if (v >= 20.0) return "below 1000 Pa: was it in kPa?";
        return "below 1000 Pa: was it in bar?";
    case Kind::Temperature:
        if (!(v < 150.0)) return {};
        return "below 150 K: was it in degrees Celsius (C)?";
    case Kind::Humidity:
        if (!(v > 1.5)) return {};
        return "above 1.5 (a fraction, 1 = saturated): was it in percent (%)?";
    default:
        return {};
    }
}

}  // namespace kcli
