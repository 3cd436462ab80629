// given.cpp - the quantities a subcommand is given: option values with
// their units, and the input's columns.
#include "given.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "text.h"

namespace kcli {

namespace {

[[noreturn]] void fail(const std::string& msg) { throw InputError(msg); }

}  // namespace

Gathered gather(const Sub& s, const Input* input, const Context& ctx) {
    Gathered g;
    for (Q q : s.accepted) {
        const std::string opt = std::string("--") + quantity(q).name;
        if (s.app->count(opt) == 0) continue;
        const std::string& t = s.text[static_cast<std::size_t>(q)];
        std::string why;
        auto v = parse_value(q, t, why);
        if (!v) fail(opt + ": " + why);
        g.present[static_cast<std::size_t>(q)] = v->unit;
        g.given[static_cast<std::size_t>(q)] = Given{*v, t};
    }
    if (input != nullptr) {
        g.input_name = input->reader->name();
        for (const InputColumn& c : input->columns)
            if (!c.q && !c.u_of && c.expected < 0) g.other_columns.push_back(c.header);
        for (const InputColumn& c : input->columns) {
            if (!c.q) continue;
            auto i = static_cast<std::size_t>(*c.q);
            if (g.given[i]) {
                // verify: the file's column holds what the option gave.
                if (!ctx.verify)
                    fail(std::string("--") + quantity(*c.q).name + " and the column " +
                         echo(c.header) + " of " + input->reader->name() + " both give " +
                         quantity(*c.q).name + "; keep one");
                g.given[i].reset();
            }
            g.present[i] = c.unit;
            g.from_column[i] = true;
        }
    }
    return g;
}

std::pair<std::string, std::string> key_value(const std::string& opt, const std::string& text) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        fail(opt + " " + echo(text) + ": give QUANTITY=" + (opt == "--map" ? "HEADER" : "UNIT"));
    return {std::string(trim(std::string_view(text).substr(0, eq))),
            std::string(trim(std::string_view(text).substr(eq + 1)))};
}

Q input_quantity(const Sub& s, const std::string& opt, const std::string& name) {
    auto q = quantity_by_name(name);
    if (!q || std::find(s.accepted.begin(), s.accepted.end(), *q) == s.accepted.end()) {
        std::vector<std::string> names;
        for (Q a : s.accepted)
            names.emplace_back(quantity(a).name);
        std::string guess = suggest(name, names);
        fail(opt + " " + echo(name) + ": not a quantity of kavlon " + s.app->get_name() +
             (guess.empty() ? std::string() : "; did you mean '" + guess + "'?"));
    }
    return *q;
}

}  // namespace kcli
