// main.cpp - the kavlon command: subcommands (one file each), "did you mean"
// for mistyped names, exit statuses, and the command line as UTF-8.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "kavlon_version.h"
#include "options.h"
#include "signals.h"
#include "text.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#endif

namespace kcli {

namespace {

std::vector<std::string> option_names(const CLI::App* app) {
    std::vector<std::string> names{"--help", "-h"};
    for (const CLI::Option* o : app->get_options()) {
        for (const std::string& l : o->get_lnames())
            names.push_back("--" + l);
        for (const std::string& s : o->get_snames())
            names.push_back("-" + s);
    }
    return names;
}

// The parser's (CLI11's) texts in the tool's words; args: the command line,
// for an argument that was not expected.  Others are kept as they are.
std::string own_words(const std::string& msg, const std::vector<std::string>& args) {
    static const std::regex twice(R"(^(-\S+): At Most 1 required but received (\d+)$)");
    static const std::regex range(R"(^(-\S+): Value (.*) not in range (\S+) to (\S+)$)");
    static const std::regex missing(R"(^(-\S+): \d+ required (\S+) missing$)");
    static const std::regex member(R"(^(-\S+): (.*) not in \{(.*)\}$)");
    static const std::regex excludes(R"(^(-\S+) excludes (-\S+)$)");
    static const std::regex extra(
        R"(^The following arguments? (?:was|were) not expected: (\S+).*$)");
    std::smatch g;
    if (std::regex_match(msg, g, twice))
        return g.str(1) + " is given " + g.str(2) + " times; give it once";
    if (std::regex_match(msg, g, range))
        return g.str(1) + " " + echo(g.str(2)) + ": give a whole number from " + g.str(3) + " to " +
               g.str(4);
    if (std::regex_match(msg, g, missing)) return g.str(1) + " needs a value (" + g.str(2) + ")";
    if (std::regex_match(msg, g, member)) {
        std::string list = g.str(3);
        for (std::size_t i = 0; (i = list.find(',', i)) != std::string::npos; i += 2)
            list.replace(i, 1, ", ");
        return g.str(1) + " " + echo(g.str(2)) + ": give one of " + list;
    }
    if (std::regex_match(msg, g, excludes))
        return g.str(1) + " and " + g.str(2) + " do not go together: give one of them";
    if (std::regex_match(msg, g, extra)) {
        const std::string x = g.str(1);
        for (std::size_t i = 2; i < args.size(); ++i)
            if (args[i] == x && args[i - 2].starts_with("--") && !args[i - 1].starts_with("-") &&
                !x.empty() && !std::isdigit(static_cast<unsigned char>(x[0])) &&
                std::isdigit(static_cast<unsigned char>(args[i - 1].back())))
                // "--p 1013.25 hPa": the unit belongs to the number.
                return echo(args[i - 2] + " " + args[i - 1] + " " + x) +
                       ": the unit goes with the number, without a space: " + args[i - 2] + " " +
                       args[i - 1] + x;
        return echo(x) +
               " is neither an option nor the value of one (each option takes one value; "
               "a value with spaces is quoted)";
    }
    return msg;
}

int error(const std::string& who, const std::string& msg) {
    std::fprintf(stderr, "%s: error: %s\n", who.c_str(), msg.c_str());
    return 2;
}

}  // namespace

int kavlon_main(const std::vector<std::string>& args, Context& ctx) {
    CLI::App app{"kavlon " KAVLON_VERSION_STRING
                 ": gas-flow metering with air - density, viscosity, critical nozzle and\n"
                 "laminar flow element flows, computed by the Kavlon library.",
                 "kavlon"};
    app.footer(
        units_help() +
        "\n\nExamples:\n"
        "  kavlon density --p 1013.25hPa --T 20C --rh 50%\n"
        "  kavlon nozzle --input run.csv --K 12.5m3/h --k 3.6e-9 --pn 1013.25hPa --Tn 0C --rhn 0\n"
        "  kavlon nozzle --input messung.csv --excel --output ergebnis.csv ...   (for Excel)\n"
        "Each subcommand's --help lists its quantities and an example.");
    app.set_version_flag("--version", KAVLON_VERSION_STRING);
    setup_density(app, ctx);
    setup_viscosity(app, ctx);
    setup_nozzle(app, ctx);
    setup_lfe(app, ctx);
    setup_info(app, ctx);
    setup_verify(app, ctx);
    setup_sign(app, ctx);

    // The subcommand and the options, checked before CLI11 parses them, to
    // name what was meant.
    std::vector<std::string> subs;
    for (const CLI::App* s : app.get_subcommands({}))
        subs.push_back(s->get_name());
    std::size_t at = 1;
    while (at < args.size() && args[at].starts_with("-"))
        ++at;
    std::string who = "kavlon";
    CLI::App* sub = nullptr;
    bool help = std::any_of(args.begin() + 1, args.end(), [](const std::string& a) {
        return a == "--help" || a == "-h" || a == "--version";
    });
    if (at < args.size()) {
        if (std::find(subs.begin(), subs.end(), args[at]) == subs.end()) {
            std::string guess = suggest(args[at], subs);
            std::string list;
            for (const std::string& s : subs)
                list += (list.empty() ? "" : ", ") + s;
            return error(who, "unknown subcommand " + echo(args[at]) +
                                  (guess.empty() ? "; the subcommands are " + list
                                                 : "; did you mean '" + guess + "'?"));
        }
        sub = app.get_subcommand(args[at]);
        who += " " + args[at];
        std::vector<std::string> names = option_names(sub);
        for (std::size_t i = at + 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--") break;
            if (!a.starts_with("--")) continue;
            std::string name = a.substr(0, a.find('='));
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            std::string guess = suggest(name, names);
            return error(who, "unknown option " + echo(name) +
                                  (guess.empty() ? "" : "; did you mean '" + guess + "'?") + " (" +
                                  who + " --help lists the options)");
        }
    } else if (!help) {
        std::string list;
        for (const std::string& s : subs)
            list += (list.empty() ? "" : ", ") + s;
        return error(who, "a subcommand is needed: " + list + " (kavlon --help)");
    }
    if (ctx.arguments.empty()) ctx.arguments.assign(args.begin() + 1, args.end());

    std::vector<std::string> rev(args.rbegin(), args.rend() - 1);
    try {
        app.parse(rev);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string msg = e.what();
        std::replace(msg.begin(), msg.end(), '\n', ' ');
        return error(who, clean(own_words(msg, args)) + " (" + who + " --help lists the options)");
    } catch (const InputError& e) {
        return error(who, e.what());
    } catch (const IoError& e) {
        std::fprintf(stderr, "%s: error: %s\n", who.c_str(), e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: error: out of memory\n", who.c_str());
        return 1;
    }
    return ctx.status;
}

}  // namespace kcli

#ifdef _WIN32
// wmain (-municode): the arguments as wide strings, made UTF-8 here whatever
// the ANSI code page ("--T 20°C"); messages go out as UTF-8.
int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        int len = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<std::size_t>(len > 0 ? len - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, s.data(), len, nullptr, nullptr);
        args.push_back(std::move(s));
    }
    SetConsoleOutputCP(CP_UTF8);
    // Messages byte for byte as on Linux: no CR added to LF.
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#else
int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
#endif
    if (args.empty()) args.emplace_back("kavlon");
    kcli::install_signal_cleanup();
    kcli::Context ctx;
    return kcli::kavlon_main(args, ctx);
}
