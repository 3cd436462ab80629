// columns.h - the header of a CSV input read as columns: each a quantity in
// its unit (by name, a logger's words or --map), an uncertainty of one, a
// column carried through, or (for verify) a result of the run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv.h"
#include "quantity.h"

namespace kcli {

// The CSV input: header columns, each a quantity, a column carried
// through, or (for verify) a result of the run that wrote the file.
struct InputColumn {
    std::string header;
    std::optional<Q> q;
    Unit unit{};
    bool unit_given = false;
    bool mapped = false;    // by --map
    int expected = -1;      // verify: index of the result this column holds
    std::optional<Q> u_of;  // "u(p)[Pa]": the uncertainty of p, per row
};

struct Input {
    std::unique_ptr<CsvReader> reader;
    std::vector<InputColumn> columns;
};

// How the header's columns are taken.
struct ColumnRules {
    std::vector<Q> accepted;                     // the quantities of the subcommand
    std::vector<std::string> pass;               // --pass
    bool pass_all = false;                       // --pass-all
    std::vector<std::pair<Q, std::string>> map;  // --map QUANTITY=HEADER
    std::vector<std::pair<Q, Unit>> units;       // --unit QUANTITY=UNIT of input columns
    std::vector<std::string> expected;           // verify: the headers of the results
    std::string group;                           // --group: carried through unless a quantity
};

Input open_input(const std::string& path, const CsvReader::Options& csv, const ColumnRules& rules,
                 const std::string& command);

// "file:line:column", the place of a cell in messages.
std::string where(const CsvReader& r, long line, std::size_t col);

// A column header and the unit in it, as loggers write them:
//   "p[hPa]", "Feuchte [%rF]"            name[unit]
//   "Abs Pres, kPa (LGR S/N: 1234)"      name, unit (sensor)   (HOBOware)
//   "Celsius(°C)", "Humidity(%rh)"       name(unit)            (EasyLog)
// Returns false when the text is none of these forms.
bool split_header(std::string_view cell, std::string_view& name, std::string_view& unit);

}  // namespace kcli
