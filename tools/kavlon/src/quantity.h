// quantity.h - the physical quantities the kavlon tool accepts, their units
// and the conversion of a value given in one of those units to the SI value
// the library takes.
#ifndef KAVLON_TOOL_QUANTITY_H
#define KAVLON_TOOL_QUANTITY_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kcli {

// Every input the tool knows, named as its option (--p, --T, ...) and as a
// CSV column (p, T, ...).
enum Q : int {
    Q_p, Q_T, Q_rh, Q_pn, Q_Tn, Q_rhn, Q_ph, Q_Th, Q_rhh, Q_dp,
    Q_K, Q_k, Q_mode, Q_s, Q_d, Q_c0, Q_c1, Q_c2, Q_c3,
    Q_count
};

enum class Kind { Pressure, Temperature, Humidity, FlowConstant, PressureCoefficient, Mode, Number };

struct QuantityInfo {
    const char *name;     // option and column name
    Kind kind;
    const char *meaning;  // for help texts and messages
    bool plausibility;    // checked against the unit-slip limits
};

const QuantityInfo &quantity(Q q);
std::optional<Q> quantity_by_name(std::string_view name);

// How a value in a unit becomes the SI value: v, v*c, v/c or v+c.
enum class Op { None, Mul, Div, Add };

struct Unit {
    const char *text;       // as written by the user ("" = the default unit)
    const char *label;      // as shown in headers
    Op op;
    double c;
    bool practical;         // hPa (mbar), degrees Celsius, percent
};

// The unit of quantity q named by text ("" gives the default unit), or
// nothing when the unit does not fit the quantity.
std::optional<Unit> find_unit(Q q, std::string_view text);
// "Pa, hPa, kPa, ..." for messages.
std::string unit_list(Q q);

inline double to_si(const Unit &u, double v) {
    switch (u.op) {
    case Op::None: return v;
    case Op::Mul: return v * u.c;
    case Op::Div: return v / u.c;
    case Op::Add: return v + u.c;
    }
    return v;
}

// The unit in which the result flows are given when K carries unit u:
// the unit of K itself for Qv and Qn, "kg/h" for Qm when K is in m3/h, ...
std::string mass_flow_label(const Unit &k_unit);

// Reads a whole decimal number (leading '+' allowed, surrounding blanks
// ignored); nothing when text is not exactly one number.
std::optional<double> parse_number(std::string_view text);
std::optional<std::int32_t> parse_int(std::string_view text);

// Splits "1013.25hPa" or "1013.25 hPa" into the number and the unit text.
// Nothing when no number leads the text.
struct ValueText { double value; std::string_view number; std::string_view unit; };
std::optional<ValueText> split_value(std::string_view text);

// Plausibility: the message naming the likely unit slip when the SI value v
// of q looks like a value given in another unit, else empty.
std::string unit_slip(Q q, double v);

std::string_view trim(std::string_view s);

}  // namespace kcli

#endif
