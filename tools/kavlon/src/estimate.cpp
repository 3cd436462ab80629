// estimate.cpp - an input's estimate as the user gave it (estimate.h).
#include "estimate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kcli {

namespace {

// The shortest "%.*g" text of x that reads back as x.
void shortest(double x, char (&buf)[40]) {
    for (int n = 1; n <= 17; ++n) {
        std::snprintf(buf, sizeof buf, "%.*g", n, x);
        if (std::strtod(buf, nullptr) == x) return;
    }
}

// A decimal number m*10^e, m a signed integer of at most 18 digits.
struct Decimal {
    std::int64_t m = 0;
    int e = 0;
};

constexpr std::int64_t Limit = 1000000000000000000;  // 10^18

// The decimal of a "%g" text: "2267.8" = 22678e-1, "-1e-05" = -1e-5.
std::optional<Decimal> parse(const char* s) {
    Decimal d;
    bool negative = false;
    if (*s == '-') negative = true, ++s;
    bool point = false;
    for (; *s != '\0' && *s != 'e'; ++s) {
        if (*s == '.') {
            point = true;
            continue;
        }
        if (*s < '0' || *s > '9' || d.m >= Limit / 10) return std::nullopt;
        d.m = d.m * 10 + (*s - '0');
        if (point) --d.e;
    }
    if (*s == 'e') d.e += std::atoi(s + 1);
    if (negative) d.m = -d.m;
    return d;
}

// d with its exponent lowered to e (m times 10^(d.e - e)), if m stays
// below 10^18.
std::optional<Decimal> lowered(Decimal d, int e) {
    for (; d.e > e; --d.e) {
        if (d.m >= Limit / 10 || d.m <= -Limit / 10) return std::nullopt;
        d.m *= 10;
    }
    return d;
}

// k with c == 10^k exactly as the double of "1e<k>", for |k| <= 12.
std::optional<int> power_of_ten(double c) {
    for (int k = -12; k <= 12; ++k) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "1e%d", k);
        if (std::strtod(buf, nullptr) == c) return k;
    }
    return std::nullopt;
}

double read(const Decimal& d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%llde%d", static_cast<long long>(d.m), d.e);
    return std::strtod(buf, nullptr);
}

}  // namespace

double estimate_in_unit(const Unit& u, double si) {
    double back = si;
    switch (u.op) {
        case Op::Mul:
            back = si / u.c;
            break;
        case Op::Div:
            back = si * u.c;
            break;
        case Op::Add:
            back = si - u.c;
            break;
        case Op::None:
            return si;
    }
    char buf[40];
    for (int n = 1; n <= 17; ++n) {
        std::snprintf(buf, sizeof buf, "%.*g", n, back);
        const double y = std::strtod(buf, nullptr);
        if (to_si(u, y) == si) return y;
    }
    return back;
}

std::optional<double> decimal_si(const Unit& u, double x) {
    char buf[40];
    shortest(x, buf);
    std::optional<Decimal> d = parse(buf);
    if (!d) return std::nullopt;
    switch (u.op) {
        case Op::None:
            return x;
        case Op::Mul:
        case Op::Div: {
            const std::optional<int> k = power_of_ten(u.c);
            if (!k) return std::nullopt;
            d->e += u.op == Op::Mul ? *k : -*k;
            return read(*d);
        }
        case Op::Add: {
            shortest(u.c, buf);
            std::optional<Decimal> c = parse(buf);
            if (!c) return std::nullopt;
            const int e = d->e < c->e ? d->e : c->e;
            const std::optional<Decimal> a = lowered(*d, e), b = lowered(*c, e);
            if (!a || !b) return std::nullopt;
            return read(Decimal{a->m + b->m, e});
        }
    }
    return std::nullopt;
}

}  // namespace kcli
