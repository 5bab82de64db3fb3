#include "afmclean/CommandLine.h"

#include <cstdlib>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>

#include "afmclean/ExitStatus.h"
#include "afmclean/Method.h"
#include "afmclean/Version.h"

namespace afmclean {

namespace {

const char* const FOOTER = R"(Inputs:
  A folder is searched recursively (OUTDIR excluded); "-" reads paths from
  standard input, one a line. Scans are recognised by their header (the
  "\Data offset:", "\Valid data len X:" and "\Valid data len Y:" lines in that
  order), whatever their name; other files are counted and left alone.

Outputs, mirroring each input's path under OUTDIR (a file given by a relative
path inside the current folder keeps that path, any other file its name):
  NAME       the cleaned scan: header byte for byte, cleaned first image
             (rounded, held within -32768..32767), further images kept
  NAME.png   source and result side by side, stretched min..max onto 0..255
  NAME.pgm   the stretched result (with --pgm)
  report.json, index.html   the record of the run
An output that exists already is kept unless --force.
An output that cannot be written (its folder made read-only, removed or
replaced by a file during the run, a full disk) fails its scan with the
system's reason; the batch goes on with the other scans and the report lists
that scan as failed with the reason. A report that cannot be written is said
on standard error, and the exit status is then 1.

Filter options (Vanmoro's methods), defaults those of the filter options
dialog after a first "Ok":
  --tolerance 0.125, --auto-filter, --filter-width 64, --derived-level 32.

Exit status:
  0  every scan found was cleaned (or kept from an earlier run)
  1  at least one scan was refused or failed (the others are written)
  2  usage error, an input that does not exist, an OUTDIR where an output
     would replace an input, or no scan found at all
  130, 143  stopped by SIGINT or SIGTERM (files in progress finished, the
     report written))";

// Option names in the help without the default value of a flag ("--auto{12}"
// is shown as "--auto", its text saying what it takes).
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* option, bool positional) const override
    {
        const std::string name = CLI::Formatter::make_option_name(option, positional);
        const std::size_t open = name.find('{');
        const std::size_t close = name.find('}', open);
        return open == std::string::npos || close == std::string::npos ? name
                                                                       : name.substr(0, open) + name.substr(close + 1);
    }
};

// A real number from the text of --auto=PERCENT.
bool parsePercent(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(*value);
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    CommandLine result;
    Options& options = result.options;
    cleaning::Settings& settings = options.settings;
    options.commandLine.assign(argv, argv + argc);

    CLI::App app{"Cleans AFM height scans: whole folders at a time, with the cleaning of Ostrel and Vanmoro, and "
                 "writes a record of the run.",
                 "afmclean"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer(FOOTER);
    app.set_version_flag("--version", std::string("afmclean ") + version());
    app.add_option("INPUT", options.inputs, "Scan files, folders, or - for paths on standard input")->required();
    app.add_option("-o,--output", options.outputDir, "Folder for the outputs (made when missing)")->required();

    // One flag per method of the table; at most one may be given.
    std::vector<CLI::Option*> methodFlags;
    std::string autoPercent;
    std::vector<double> bandWidths(methods().size(), 0.0);
    for (std::size_t i = 0; i < methods().size(); ++i) {
        const Method& method = methods()[i];
        const std::string flag = std::string("--") + method.name;
        CLI::Option* option = nullptr;
        switch (method.argument) {
        case MethodArgument::None:
            option = app.add_flag(flag, method.help);
            break;
        case MethodArgument::OptionalPercent:
            option = app.add_flag(flag + "{12}", autoPercent, method.help)->option_text("[=TOL]");
            break;
        case MethodArgument::BandWidth:
            option = app.add_option(flag, bandWidths[i], method.help)->type_name("W");
            break;
        }
        methodFlags.push_back(option->group("Methods"));
    }

    vanmoro::FilterOptions& filter = settings.filter;
    float tolerance = filter.tolerance;
    unsigned filterWidth = filter.filterWidth;
    int absoluteThreshold = 0;
    unsigned derivedLevel = filter.derivedLevel;
    const std::string vanmoro = "Filter options";
    std::vector<CLI::Option*> filterFlags;
    filterFlags.push_back(app.add_option("--tolerance", tolerance,
                                         "Edge tolerance, a fraction of the height span; the dialog offers 1/1 .. "
                                         "1/128 (default 0.125)")
                              ->check(CLI::Range(0.0f, 1.0f))
                              ->group(vanmoro));
    CLI::Option* autoFilter = app.add_flag("--auto-filter", "Automatic low cut (\"Auto\"; the default)")->group(vanmoro);
    CLI::Option* low = app.add_flag("--low", "Specific low cut (\"Specifique\", \"Coupe bas\")")->group(vanmoro);
    CLI::Option* high = app.add_flag("--high", "Specific high cut (\"Specifique\", \"Coupe haut\")")->group(vanmoro);
    autoFilter->excludes(low)->excludes(high);
    low->excludes(high);
    filterFlags.insert(filterFlags.end(), {autoFilter, low, high});
    filterFlags.push_back(app.add_option("--filter-width", filterWidth,
                                         "Width of the specific cuts in 1/128 of the image width (default 64)")
                              ->check(CLI::Range(1u, 1024u))
                              ->group(vanmoro));
    CLI::Option* absolute = app.add_option("--absolute-threshold", absoluteThreshold,
                                           "Clip heights above T (\"Seuil Absolu\")")
                                ->type_name("T")
                                ->check(CLI::Range(-32768, 32767))
                                ->group(vanmoro);
    CLI::Option* derived = app.add_option("--derived-level", derivedLevel,
                                          "Clip at the height the histogram derives from count N (\"Seuil Derive\"; the default, 32)")
                               ->type_name("N")
                               ->check(CLI::Range(0u, 4096u))
                               ->group(vanmoro);
    absolute->excludes(derived);
    filterFlags.insert(filterFlags.end(), {absolute, derived});

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    options.jobs = cores;
    app.add_option("-j,--jobs", options.jobs, "Cores to use, and at most as many scans at once (default: all " + std::to_string(cores) + "); a scan much larger than the rest gets several cores for its transforms")
        ->check(CLI::Range(1u, 1024u));
    app.add_flag("--force", options.force, "Write outputs that exist already again");
    app.add_flag("--pgm", options.pgm, "Also write the stretched result as a binary PGM");
    app.add_flag("-q,--quiet", options.quiet, "No messages on standard error");
    app.add_flag("--json", options.json, "Also print the report on standard output");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e, out, err);
        result.exitStatus = status == 0 ? EXIT_CLEAN : EXIT_USAGE;
        return result;
    }

    std::string chosen;
    for (std::size_t i = 0; i < methods().size(); ++i) {
        if (methodFlags[i]->count() == 0)
            continue;
        if (!chosen.empty()) {
            err << "afmclean: one method a run: " << chosen << " and --" << methods()[i].name << " were given\n";
            result.exitStatus = EXIT_USAGE;
            return result;
        }
        chosen = std::string("--") + methods()[i].name;
        settings.method = methods()[i].id;
        if (methods()[i].argument == MethodArgument::BandWidth)
            settings.bandWidth = bandWidths[i];
    }
    if (!autoPercent.empty() && !parsePercent(autoPercent, &settings.autoTolerancePercent)) {
        err << "afmclean: --auto takes a tolerance in percent, not \"" << autoPercent << "\"\n";
        result.exitStatus = EXIT_USAGE;
        return result;
    }
    const Method* method = &findMethod(settings.method);
    for (CLI::Option* flag : filterFlags) {
        if (flag->count() > 0 && !method->usesFilterOptions) {
            err << "afmclean: " << flag->get_name() << " is a filter option of Vanmoro's methods, not of --"
                << method->name << "\n";
            result.exitStatus = EXIT_USAGE;
            return result;
        }
    }
    filter.tolerance = tolerance;
    if (low->count() > 0 || high->count() > 0) {
        filter.autoMode = 0;
        filter.lowCut = low->count() > 0;
        filter.highCut = high->count() > 0;
    }
    filter.filterWidth = filterWidth;
    filter.useAbsoluteThreshold = absolute->count() > 0;
    filter.absoluteThreshold = absoluteThreshold;
    filter.derivedLevel = derivedLevel;
    result.run = true;
    return result;
}

}  // namespace afmclean
