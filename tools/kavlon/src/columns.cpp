// columns.cpp - the header of a CSV input: the line that names the columns
// (after a logger's preamble), each column's quantity and unit.
#include "columns.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "names.h"
#include "text.h"

namespace kcli {

std::string where(const CsvReader& r, long line, std::size_t col) {
    return r.name() + ":" + std::to_string(line) + ":" + std::to_string(col);
}

// A column header and the unit in it, as loggers write them:
//   "p[hPa]", "Feuchte [%rF]"            name[unit]
//   "Abs Pres, kPa (LGR S/N: 1234)"      name, unit (sensor)   (HOBOware)
//   "Celsius(°C)", "Humidity(%rh)"       name(unit)            (EasyLog)
// Returns false when the text is none of these forms.
bool split_header(std::string_view cell, std::string_view& name, std::string_view& unit) {
    cell = trim(cell);
    unit = {};
    auto open = cell.find('[');
    if (open != std::string_view::npos) {
        name = trim(cell.substr(0, open));
        if (cell.back() != ']') return false;
        unit = trim(cell.substr(open + 1, cell.size() - open - 2));
        return unit.find_first_of("[]") == std::string_view::npos;
    }
    if (cell.find(']') != std::string_view::npos) {
        name = cell;
        return false;
    }
    std::string_view body = cell;
    auto comma = body.find(", ");
    if (comma != std::string_view::npos) {
        // name, unit (sensor)
        std::string_view rest = trim(body.substr(comma + 2));
        auto paren = rest.find('(');
        if (paren != std::string_view::npos) rest = trim(rest.substr(0, paren));
        name = trim(body.substr(0, comma));
        unit = rest;
        return !unit.empty() && unit.find_first_of(",()") == std::string_view::npos;
    }
    auto paren = body.find('(');
    if (paren != std::string_view::npos && body.back() == ')' && paren > 0) {
        name = trim(body.substr(0, paren));
        unit = trim(body.substr(paren + 1, body.size() - paren - 2));
        return unit.find_first_of("()") == std::string_view::npos;
    }
    name = cell;
    return true;
}

namespace {

// --map QUANTITY=PATTERN: '*' any text, '?' one character.
bool glob_match(std::string_view pat, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pat.size() && (pat[p] == '?' || pat[p] == text[t]))
            ++p, ++t;
        else if (p < pat.size() && pat[p] == '*')
            star = p++, mark = t;
        else if (star != std::string_view::npos)
            p = star + 1, t = ++mark;
        else
            return false;
    }
    while (p < pat.size() && pat[p] == '*')
        ++p;
    return p == pat.size();
}

std::string accepted_names(const std::vector<Q>& accepted) {
    std::string s;
    for (Q q : accepted) {
        if (!s.empty()) s += ", ";
        s += quantity(q).name;
    }
    return s;
}

// A row of units under the header (",hPa,°C,%" under "Zeit,p,T,rh", as a
// lab writes its file): read as the units of the columns and noted.  The
// row is one when no quantity's cell holds a number and some holds a unit
// of its quantity; a unit that does not fit, or one that differs from the
// header's or --unit's, is refused.  Any other row is left to the batch,
// and where each column's header names its unit none is looked for.
void read_units_row(Input& in, const std::string& command) {
    CsvReader& r = *in.reader;
    bool unnamed = false;  // a number column whose unit its header does not name
    for (const InputColumn& c : in.columns)
        unnamed = unnamed || ((c.q || c.u_of) && !c.unit_given);
    if (!unnamed) return;
    Record row;
    if (!r.next(row)) return;
    bool units = false, numbers = false;
    for (std::size_t j = 0; j < in.columns.size() && j < row.fields.size(); ++j) {
        const InputColumn& c = in.columns[j];
        const std::string_view t = trim(row.fields[j]);
        if (t.empty() || (!c.q && !c.u_of)) continue;
        if (parse_number(t, true)) numbers = true;
        if (find_unit(c.q ? *c.q : *c.u_of, unit_spelling(t))) units = true;
    }
    if (!units || numbers) {
        r.put_back(row);
        return;
    }
    for (std::size_t j = 0; j < in.columns.size() && j < row.fields.size(); ++j) {
        InputColumn& c = in.columns[j];
        const std::string_view t = trim(row.fields[j]);
        if (t.empty() || (!c.q && !c.u_of)) continue;
        const Q q = c.q ? *c.q : *c.u_of;
        const std::size_t col = (j == 0 ? 0 : row.ends[j - 1] + 1) + 1;
        const std::string at = where(r, row.line, col) + ": ";
        const std::optional<Unit> u = find_unit(q, unit_spelling(t));
        if (!u)
            throw InputError(at + "the units row's " + echo(t) + " does not fit " +
                             quantity(q).meaning + " " + quantity(q).name + " (" + unit_list(q) +
                             ")");
        if (c.unit_given && std::string_view(c.unit.text) != u->text)
            throw InputError(at + "the units row gives column " + echo(c.header) + " the unit " +
                             echo(t) + ", its header or --unit " + echo(c.unit.label));
        // The header takes the unit, so that the results file names it.
        std::string_view name, unit;
        if (split_header(c.header, name, unit) && unit.empty())
            c.header = std::string(name) + "[" + u->label + "]";
        c.unit = *u;
        c.unit_given = true;
    }
    std::fprintf(stderr, "%s: note: %s:%ld: read as the units of the columns\n", command.c_str(),
                 r.name().c_str(), row.line);
}

}  // namespace

Input open_input(const std::string& path, const CsvReader::Options& csv, const ColumnRules& rules,
                 const std::string& command) {
    Input in;
    in.reader = std::make_unique<CsvReader>(path, csv);
    auto accepted = [&](Q q) {
        return std::find(rules.accepted.begin(), rules.accepted.end(), q) != rules.accepted.end();
    };
    // The quantity a header cell names: exactly, or in a logger's words.
    auto named = [&](std::string_view cell, bool& alias) -> std::optional<Q> {
        std::string_view name, unit;
        alias = false;
        if (!split_header(cell, name, unit)) return std::nullopt;
        if (auto q = quantity_by_name(name); q && accepted(*q)) return q;
        if (auto q = quantity_alias(name); q && accepted(*q)) return alias = true, q;
        return std::nullopt;
    };
    auto mapped_by = [&](std::string_view cell, const std::string& pattern) {
        std::string_view name, unit;
        bool ok = split_header(cell, name, unit);
        return glob_match(pattern, cell) || (ok && glob_match(pattern, name));
    };
    // The header: the first line with a field that names a quantity or a
    // --map column; the lines before it are a logger's preamble.
    const Record& h = in.reader->header([&](const Record& r) {
        for (std::string_view f : r.fields) {
            std::string_view cell = trim(f);
            if (cell.empty()) continue;
            bool alias;
            if (named(cell, alias)) return true;
            for (const auto& m : rules.map)
                if (mapped_by(cell, m.second)) return true;
        }
        return false;
    });
    const long hl = h.line;
    if (!in.reader->preamble().empty() && rules.expected.empty())
        std::fprintf(stderr, "%s: note: %s: %s preamble line%s before the header at line %ld\n",
                     command.c_str(), in.reader->name().c_str(),
                     std::to_string(in.reader->preamble().size()).c_str(),
                     in.reader->preamble().size() == 1 ? "" : "s", hl);
    std::size_t n = h.fields.size();
    while (n > 1 && trim(h.fields[n - 1]).empty())
        --n;  // Excel's trailing empty columns
    // Each --pass and --map names a column of the file: said before a
    // column it would have taken is refused as unknown.
    std::vector<std::string> headers, names;
    for (std::size_t j = 0; j < n; ++j) {
        std::string_view cell = trim(h.fields[j]), name, unit;
        headers.emplace_back(cell);
        names.emplace_back(split_header(cell, name, unit) ? name : cell);
    }
    std::string listed;
    for (const std::string& hd : headers)
        listed += (listed.empty() ? "" : ", ") + echo(hd);
    for (const std::string& want : rules.pass) {
        bool found = false;
        for (std::size_t j = 0; j < n; ++j)
            found = found || want == headers[j] || want == names[j];
        if (found) continue;
        std::vector<std::string> both = headers;
        both.insert(both.end(), names.begin(), names.end());
        const std::string guess = suggest(want, both);
        throw InputError("--pass " + clean(want) + ": " + in.reader->name() +
                         " has no such column" +
                         (guess.empty() ? "" : "; did you mean '" + guess + "'?") +
                         " (its columns: " + listed + ")");
    }
    for (const auto& m : rules.map) {
        bool found = false;
        for (std::size_t j = 0; j < n; ++j)
            found = found || mapped_by(headers[j], m.second);
        if (found) continue;
        std::string plain;
        for (char ch : m.second)
            if (ch != '*' && ch != '?') plain.push_back(ch);
        const std::string guess = suggest(plain, headers);
        throw InputError("--map " + std::string(quantity(m.first).name) + "=" + clean(m.second) +
                         ": matches no column of " + in.reader->name() +
                         (guess.empty() ? "" : "; did you mean '" + guess + "'?") +
                         " (its columns: " + listed + ")");
    }
    std::vector<bool> passed(rules.pass.size(), false), mapped(rules.map.size(), false);
    std::vector<std::string> map_hit(rules.map.size());
    // Logger names that two columns share are refused, with the candidates.
    std::array<std::vector<std::string>, Q_count> by_alias;
    std::array<bool, Q_count> exact{};
    for (std::size_t j = 0; j < n; ++j) {
        bool alias;
        if (auto q = named(trim(h.fields[j]), alias)) {
            if (alias)
                by_alias[static_cast<std::size_t>(*q)].emplace_back(trim(h.fields[j]));
            else
                exact[static_cast<std::size_t>(*q)] = true;
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        std::string_view cell = trim(h.fields[j]);
        auto col = (j == 0 ? 0 : h.ends[j - 1] + 1) + 1;
        const std::string at = where(*in.reader, hl, col) + ": ";
        std::string_view name, unit;
        bool ok = split_header(cell, name, unit);
        InputColumn c;
        c.header = std::string(cell);
        auto is = [&](const std::string& want) { return want == cell || (ok && want == name); };
        // --map QUANTITY=HEADER (a glob: --map "p=Abs Pres*")
        for (std::size_t m = 0; m < rules.map.size(); ++m)
            if (!c.q && mapped_by(cell, rules.map[m].second)) {
                if (mapped[m])
                    throw InputError("--map " + std::string(quantity(rules.map[m].first).name) +
                                     "=" + clean(rules.map[m].second) + ": matches " +
                                     echo(map_hit[m]) + " and " + echo(cell) + " of " +
                                     in.reader->name() + "; give more of the header");
                c.q = rules.map[m].first;
                c.mapped = true;
                mapped[m] = true;
                map_hit[m] = std::string(cell);
            }
        auto e = std::find(rules.expected.begin(), rules.expected.end(), c.header);
        auto p = std::find_if(rules.pass.begin(), rules.pass.end(), is);
        // "u(p)[Pa]": the uncertainty of an input, per row, in a unit of it.
        // Without brackets, "u(p)" would read as a logger's "name(unit)".
        std::optional<Q> u_of;
        auto u_form = [](std::string_view t) {
            return t.size() > 3 && t.substr(0, 2) == "u(" && t.back() == ')';
        };
        std::string_view u_name = name, u_unit = unit;
        if (!(ok && u_form(name)) && u_form(cell)) u_name = cell, u_unit = {};
        if (!c.q && u_form(u_name))
            if (auto q = quantity_by_name(u_name.substr(2, u_name.size() - 3));
                q && accepted(*q) && *q != Q_mode)
                u_of = q;
        if (c.q) {
        } else if (u_of) {
            std::optional<Unit> u = find_unit(*u_of, unit_spelling(u_unit));
            if (!u)
                throw InputError(at + "unit " + echo(u_unit) + " does not fit " +
                                 quantity(*u_of).meaning + " " + quantity(*u_of).name + " (" +
                                 unit_list(*u_of) + ")");
            for (const InputColumn& other : in.columns)
                if (other.u_of == u_of)
                    throw InputError(at + "column u(" + quantity(*u_of).name + ") appears twice");
            c.u_of = u_of;
            c.unit = *u;
            c.unit_given = !u_unit.empty();
            in.columns.push_back(std::move(c));
            continue;
        } else if (e != rules.expected.end()) {
            c.expected = static_cast<int>(e - rules.expected.begin());
            in.columns.push_back(std::move(c));
            continue;
        } else if (p != rules.pass.end()) {
            passed[static_cast<std::size_t>(p - rules.pass.begin())] = true;
            in.columns.push_back(std::move(c));
            continue;
        } else {
            bool alias = false;
            auto q = named(cell, alias);
            bool taken = false;
            for (const auto& m : rules.map)
                taken = taken || (q && m.first == *q);
            if (q && alias && (exact[static_cast<std::size_t>(*q)] || taken))
                q.reset();  // p itself (or --map) names it
            const std::vector<std::string>* cands =
                q ? &by_alias[static_cast<std::size_t>(*q)] : nullptr;
            if (q && alias && cands->size() > 1) {
                std::string list;
                for (const std::string& cand : *cands)
                    list += (list.empty() ? "" : ", ") + echo(cand);
                throw InputError(where(*in.reader, hl, 1) + ": " + std::to_string(cands->size()) +
                                 " columns could be " + quantity(*q).name + ": " + list +
                                 "; --map " + quantity(*q).name + "=HEADER chooses one");
            }
            if (!q && (rules.pass_all || (!rules.group.empty() && is(rules.group)))) {
                in.columns.push_back(std::move(c));
                continue;
            }
            if (!ok)
                throw InputError(
                    at + "column header " + echo(cell) +
                    " is not of the form name or name[unit] (--map QUANTITY=HEADER takes it as a "
                    "quantity, --pass or --pass-all carries it through)");
            if (!q) {
                std::vector<std::string> known;
                for (Q a : rules.accepted)
                    known.emplace_back(quantity(a).name);
                std::string guess = suggest(name, known);
                throw InputError(
                    at + "unknown column " + echo(name) +
                    (guess.empty() ? std::string() : "; did you mean '" + guess + "'?") + "; " +
                    command + " reads " + accepted_names(rules.accepted) + " (--pass " +
                    shell_word(std::string(name)) +
                    " or --pass-all carries a column through unchanged, --map " +
                    (guess.empty() ? std::string("QUANTITY") : guess) + "=" +
                    shell_word(std::string(name)) + " takes it as a quantity)");
            }
            c.q = q;
        }
        const Q q = *c.q;
        std::string spelled = unit_spelling(unit);
        std::optional<Unit> u = find_unit(q, spelled);
        if (!u)
            throw InputError(at + "unit " + echo(unit) + " does not fit " + quantity(q).meaning +
                             " " + quantity(q).name + " (" + unit_list(q) + ")");
        c.unit_given = !unit.empty();
        for (const auto& [uq, uu] : rules.units)
            if (uq == q) {
                if (c.unit_given && std::string_view(uu.text) != u->text)
                    throw InputError(at + "column " + echo(cell) + " names its unit; --unit " +
                                     quantity(q).name + "=" + uu.text + " does not fit it");
                u = uu;
                c.unit_given = true;
            }
        c.unit = *u;
        for (const InputColumn& other : in.columns)
            if (other.q == c.q)
                throw InputError(at + "column " + quantity(q).name + " appears twice");
        in.columns.push_back(std::move(c));
    }
    read_units_row(in, command);
    for (std::size_t i = 0; i < rules.pass.size(); ++i)
        if (!passed[i])
            throw InputError("--pass " + clean(rules.pass[i]) + ": " + in.reader->name() +
                             " has no such column");
    for (std::size_t i = 0; i < rules.map.size(); ++i)
        if (!mapped[i])
            throw InputError("--map " + std::string(quantity(rules.map[i].first).name) + "=" +
                             clean(rules.map[i].second) + ": " + in.reader->name() +
                             " has no such column");
    for (const auto& [uq, uu] : rules.units) {
        bool found = false;
        for (const InputColumn& c : in.columns)
            found = found || c.q == uq;
        if (!found)
            throw InputError(std::string("--unit ") + quantity(uq).name + "=" + uu.text + ": " +
                             in.reader->name() + " has no column " + quantity(uq).name);
    }
    return in;
}

}  // namespace kcli
