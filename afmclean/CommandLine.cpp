/*
 * Turns argv into Options, or into an exit status once the help, the version or an error has been
 * printed. The options are declared first, bound to fields of the result or to local texts, and
 * CLI11 fills them during the parse. What it cannot express is settled afterwards, in this order:
 * the shard, the extra output kinds, the method, its percentage, then whether the filter options
 * given suit that method. Only a command line that passes all of this gets run set.
 */
#include "afmclean/CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include <CLI/CLI.hpp>

#include "afm/ThreadLimit.h"
#include "afmclean/ExitStatus.h"
#include "afmclean/Method.h"
#include "afmclean/Version.h"

namespace afmclean {

namespace {

// The help prints this text as it stands and nothing ties it to the code, so the defaults and exit
// statuses it quotes have to be changed here by hand along with the code. It is a raw string
// because the header keys it shows begin with a backslash.
const char* const FOOTER = R"(Inputs:
  A folder is searched recursively (OUTDIR excluded); "-" reads paths from
  standard input, one a line. Scans are recognised by their header (the
  "\Data offset:", "\Valid data len X:" and "\Valid data len Y:" lines in that
  order), whatever their name; other files are counted and left alone. Every
  input named or found is in the report with its outcome: a folder or file that
  cannot be read, a broken link or a path too long fails with the system's
  reason while the batch goes on; a file reached twice is cleaned once.

Outputs, mirroring each input's path under OUTDIR (a file given by a relative
path inside the current folder keeps that path, any other file its name; with
two or more folders named, each one's outputs go under its folder's name):
  NAME       the cleaned scan: header and every other image byte for byte,
             the cleaned image in its own sample size (2 or 4 bytes: saved as
             the method's program saves, Ostrel's --auto and cuts dropping
             the fraction and the others rounding; held within its range)
  NAME.png   source and result side by side, stretched min..max onto 0..255,
             shown as the instrument shows the scan (the file's first line at
             the bottom edge)
  NAME.pgm   the stretched result (with --pgm)
  NAME.gsf   the cleaned heights in metres, Gwyddion Simple Field (--also gsf)
  NAME.npy   the cleaned heights in nanometres, NumPy float64, rows from the
             top edge down as shown (--also npy)
  report.json, index.html   the record of the run
  .afmclean-outputs   what each output was made from (input, settings)
An output there already counts as done only if afmclean made it from the same
input bytes with the same settings; it is then kept, with the numbers it was
made with. Made from other bytes or with other settings: an error (exit 2,
nothing written) unless --force. A file afmclean did not write (or that was
changed since) is never replaced, not even with --force.
An output that cannot be written (its folder made read-only, removed or
replaced by a file during the run, a full disk, a file-size limit) fails its
scan with the system's reason; the batch goes on with the other scans and the
report lists that scan as failed with the reason. A report that cannot be
written is said on standard error, and the exit status is then 1.
Outcomes: cleaned; unchanged (cleaned, but no height changed: the report says
why); skipped (kept from an earlier run); duplicate; refused (the scan's own
fault: damaged, not a power of two for the transform, a data offset inside its
header text, a file longer than the images its header states); failed (the
system refused: memory, permissions, the disk); interrupted (not started).

Images and units:
  Every image of each file is listed in the report with its name, size and
  unit; --channel picks the one cleaned (default: the first height image).
  Images of 2 or 4 bytes a sample are read (4-byte ones cleaned in doubles
  and saved in 4 bytes). Heights are given in nanometres beside the counts
  (range and RMS roughness before and after, and what was taken away) from
  the header's Z scale and the sensitivity it names; a header without them:
  counts only, and the report says why.

Filter options (Vanmoro's methods), defaults those of the filter options
dialog after a first "Ok":
  --tolerance 0.125, --auto-filter, --filter-width 64, --derived-level 32.

Exit status:
  0  every scan found was cleaned, unchanged or kept from an earlier run
  1  at least one scan was refused or failed (the others are written)
  2  usage error (a band width outside 1 .. half the samples of a scan among
     them), an input that does not exist, an OUTDIR that cannot be written or
     where an output would replace an input or a file afmclean did not write,
     outputs made with other settings (without --force), or no scan found
  130, 143  stopped by SIGINT or SIGTERM (files in progress finished, the
     report written))";

// Text without the default values of flags ("--auto{12}" is "--auto").
std::string withoutFlagDefaults(std::string text)
{
    // The search resumes at open itself, since the erase moved the rest of the text there. An
    // opening brace without a closing one ends the loop and stays in the text.
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
        const std::size_t close = text.find('}', open);
        if (close == std::string::npos)
            break;
        text.erase(open, close + 1 - open);
    }
    return text;
}

// Option names in the help without the default value of a flag ("--auto{12}"
// is shown as "--auto", its text saying what it takes).
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* option, bool positional) const override
    {
        return withoutFlagDefaults(CLI::Formatter::make_option_name(option, positional));
    }
};

// Refuses NaN and the infinities, which the range checks let through.
CLI::Validator finiteNumber()
{
    // CLI11 takes an empty string from a validator as acceptance and any other text as the error
    // message. Text with no leading number leaves end at its start and is refused; "1e999"
    // overflows to infinity and is refused too.
    return CLI::Validator(
        [](std::string& text) {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            return end != text.c_str() && std::isfinite(value) ? std::string()
                                                               : "\"" + text + "\" is not a finite number";
        },
        "");
}

// A real number from the text of --auto=PERCENT.
bool parsePercent(const std::string& text, double* value)
{
    // Without this check an empty text would pass as 0, because strtod stops at once on the
    // terminating zero that the last test looks for.
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The number must reach the end of the text: "12.5" is taken, while "12%" stops at the percent
    // sign and is refused. *value has been overwritten by then, so a caller must not use it after
    // false.
    return end != nullptr && *end == '\0' && std::isfinite(*value);
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    // CLI11 keeps the addresses of these fields and writes to them during the parse, so result has
    // to stay where it is until app.parse has returned.
    CommandLine result;
    Options& options = result.options;
    cleaning::Settings& settings = options.settings;
    options.commandLine.assign(argv, argv + argc);

    CLI::App app{"Cleans AFM height scans: whole folders at a time, with the cleaning of Ostrel and Vanmoro, and "
                 "writes a record of the run.",
                 "afmclean"};
    app.formatter(std::make_shared<HelpFormatter>());
    // CLI11's messages name a flag with its default, so the braces are taken out here as they are
    // in the help.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "afmclean: " + withoutFlagDefaults(e.what()) + "\nRun with --help for more information.\n";
    });
    app.footer(FOOTER);
    app.set_version_flag("--version", std::string("afmclean ") + version());
    app.add_option("INPUT", options.inputs, "Scan files, folders, or - for paths on standard input")->required();
    app.add_option("-o,--output", options.outputDir, "Folder for the outputs (made when missing)")->required();

    // One flag per method of the table, in a group of which at most one may be given.
    CLI::Option_group* methodGroup = app.add_option_group("Methods", "One method a run");
    // Zero is allowed: with no method flag, settings.method keeps the value it was constructed
    // with.
    methodGroup->require_option(0, 1);
    std::vector<CLI::Option*> methodFlags;
    std::string autoPercent;
    // methodFlags gets one entry per method in table order, so that entry i belongs to
    // methods()[i]. The loop after the parse relies on this to find the method chosen.
    for (std::size_t i = 0; i < methods().size(); ++i) {
        const Method& method = methods()[i];
        const std::string flag = std::string("--") + method.name;
        CLI::Option* option = nullptr;
        switch (method.argument) {
        case MethodArgument::None:
            option = methodGroup->add_flag(flag, method.help);
            break;
        case MethodArgument::OptionalPercent:
            // A bare --auto stores the text "12", --auto=5 stores "5", and autoPercent stays empty
            // when the flag is not given. Being a flag, it takes a value only after "=": in
            // "--auto 5" the 5 is read as an INPUT.
            option = methodGroup->add_flag(flag + "{12}", autoPercent, method.help)->option_text("[=TOL]");
            break;
        case MethodArgument::BandWidth:
            // From 1 sample up; at most half the samples of each scan, checked once the scans are known.
            option = methodGroup->add_option(flag, settings.bandWidth, method.help)
                         ->type_name("W")
                         ->check(finiteNumber())
                         ->check(CLI::Range(1.0, std::numeric_limits<double>::max()));
            break;
        }
        methodFlags.push_back(option);
    }

    vanmoro::FilterOptions& filter = settings.filter;
    const std::string vanmoro = "Filter options";
    // Collects the options that only make sense for methods with usesFilterOptions. A new filter
    // option has to be added here too, or it would be accepted and silently ignored with the other
    // methods.
    std::vector<CLI::Option*> filterFlags;
    filterFlags.push_back(app.add_option("--tolerance", filter.tolerance,
                                         "Edge tolerance, a fraction of the height span; the dialog offers 1/1 .. "
                                         "1/128 (default 0.125)")
                              ->check(finiteNumber())
                              ->check(CLI::Range(0.0f, 1.0f))
                              ->group(vanmoro));
    // These three flags are bound to no variable; their counts are read after the parse.
    // --auto-filter changes no setting: it states the default outright and rules out the two
    // specific cuts.
    CLI::Option* autoFilter = app.add_flag("--auto-filter", "Automatic low cut (\"Auto\"; the default)")->group(vanmoro);
    CLI::Option* low = app.add_flag("--low", "Specific low cut (\"Specifique\", \"Coupe bas\")")->group(vanmoro);
    CLI::Option* high = app.add_flag("--high", "Specific high cut (\"Specifique\", \"Coupe haut\")")->group(vanmoro);
    // CLI11 records an exclusion on both options, so these three calls cover every pair in either
    // order on the command line.
    autoFilter->excludes(low)->excludes(high);
    low->excludes(high);
    filterFlags.insert(filterFlags.end(), {autoFilter, low, high});
    // With 64 the width is 64/128, half the image width.
    filterFlags.push_back(app.add_option("--filter-width", filter.filterWidth,
                                         "Width of the specific cuts in 1/128 of the image width (default 64)")
                              ->check(CLI::Range(1u, 1024u))
                              ->group(vanmoro));
    // Giving a threshold stores its value only; the switch that makes the filter use it is set
    // after the parse.
    CLI::Option* absolute = app.add_option("--absolute-threshold", filter.absoluteThreshold,
                                           "Clip heights above T (\"Seuil Absolu\")")
                                ->type_name("T")
                                ->check(CLI::Range(-32768, 32767))
                                ->group(vanmoro);
    CLI::Option* derived = app.add_option("--derived-level", filter.derivedLevel,
                                          "Clip at the height the histogram derives from count N (\"Seuil Derive\"; the default, 32)")
                               ->type_name("N")
                               ->check(CLI::Range(0u, 4096u))
                               ->group(vanmoro);
    absolute->excludes(derived);
    filterFlags.insert(filterFlags.end(), {absolute, derived});

    // The cores this process may run on (taskset, a batch system's cpuset),
    // at most OMP_NUM_THREADS or AFM_THREADS when set: as many as the
    // transforms would use, not every core of the machine.
    const unsigned cores = afm::defaultTransformThreads();
    // Set before the parse, so it stands when -j is absent. The range below is checked only for a
    // value the user gives: -j 0 is a usage error.
    options.jobs = cores;
    app.add_option("-j,--jobs", options.jobs, "Cores to use, and at most as many scans at once (default: the " + std::to_string(cores) + " this process may use); a scan much larger than the rest gets several cores for its transforms")
        ->check(CLI::Range(1u, 1024u));
    app.add_flag("--force", options.force,
                 "Write again the outputs afmclean made earlier, whatever they were made with (never a file "
                 "it did not write)");
    app.add_flag("--pgm", options.pgm, "Also write the stretched result as a binary PGM");
    app.add_option("--channel", options.channel,
                   "The image of each file to clean, by the name its header gives it (\"Height Sensor\", "
                   "\"Amplitude Error\"; case aside when only one image has it); default: the first height image. "
                   "A file without that image is refused, its images named");
    // An option bound to a vector would go on taking the arguments after it, so that "--also gsf
    // scans" would read the folder as a second kind; allow_extra_args(false) limits each --also to
    // one argument. The delimiter splits "gsf,npy" into two kinds, each checked on its own.
    std::vector<std::string> also;
    app.add_option("--also", also,
                   "Also write the cleaned heights as KIND: gsf (Gwyddion Simple Field, NAME.gsf, metres) or npy "
                   "(NumPy array, NAME.npy, float64 nanometres); repeat or join with commas")
        ->option_text("KIND")
        ->allow_extra_args(false)
        ->delimiter(',')
        ->check(CLI::Validator(
            [](std::string& kind) {
                return kind == "gsf" || kind == "npy" ? std::string() : "takes gsf or npy, not \"" + kind + "\"";
            },
            ""));
    app.add_flag("-q,--quiet", options.quiet, "No messages on standard error");
    app.add_flag("--json", options.json, "Also print the report on standard output");
    // Kept as text because K has to be checked against N, which Shard::parse does after the parse.
    std::string shard;
    app.add_option("--shard", shard,
                   "Clean only the K-th of N parts of the inputs (a scan's part follows from its path), for the "
                   "array jobs of a cluster: the record goes to report-K-of-N.json, and afmclean merge joins the "
                   "parts' records into report.json and index.html")
        ->type_name("K/N");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version as well; exit prints their text to out and returns
        // 0. Its many nonzero codes for real errors are all folded into the program's one usage
        // status.
        const int status = app.exit(e, out, err);
        result.exitStatus = status == 0 ? EXIT_CLEAN : EXIT_USAGE;
        return result;
    }

    // An empty text means that --shard was not given, and options.shard then keeps its default.
    if (!shard.empty() && !Shard::parse(shard, &options.shard)) {
        err << "afmclean: --shard takes K/N, the K-th of N parts (1 <= K <= N), not \"" << shard << "\"\n";
        result.exitStatus = EXIT_USAGE;
        return result;
    }
    // Each kind only switches its output on, so naming one twice changes nothing.
    for (const std::string& kind : also) {
        options.gsf = options.gsf || kind == "gsf";
        options.npy = options.npy || kind == "npy";
    }
    // The group let at most one flag through, so at most one entry matches and the order of the
    // table does not matter.
    for (std::size_t i = 0; i < methods().size(); ++i)
        if (methodFlags[i]->count() > 0)
            settings.method = methods()[i].id;
    // Without --auto the text is empty and the tolerance already in the settings stays. A bare
    // --auto is parsed here like a typed value, from its default "12".
    if (!autoPercent.empty() && !parsePercent(autoPercent, &settings.autoTolerancePercent)) {
        err << "afmclean: --auto takes a tolerance in percent, not \"" << autoPercent << "\"\n";
        result.exitStatus = EXIT_USAGE;
        return result;
    }
    // Looked up only now that settings.method is final. Filter options are judged against the
    // default method too when no method flag was given.
    const Method* method = &findMethod(settings.method);
    for (CLI::Option* flag : filterFlags) {
        // The count tells whether the user gave the option, whatever its value: one that repeats
        // the default is refused as well with a method that has no use for it.
        if (flag->count() > 0 && !method->usesFilterOptions) {
            err << "afmclean: " << flag->get_name() << " is a filter option of Vanmoro's methods, not of --"
                << method->name << "\n";
            result.exitStatus = EXIT_USAGE;
            return result;
        }
    }
    // Either specific cut turns the automatic one off. --low gives lowCut true and highCut false,
    // --high the reverse; they cannot both be set, since the two flags exclude each other.
    if (low->count() > 0 || high->count() > 0) {
        filter.autoMode = 0;
        filter.lowCut = low->count() > 0;
        filter.highCut = high->count() > 0;
    }
    // Decided by the option's presence and not by its value, because 0 is a valid threshold.
    filter.useAbsoluteThreshold = absolute->count() > 0;
    // The earlier returns leave run false, so exitStatus is what counts there; from here on the
    // options do.
    result.run = true;
    return result;
}

}  // namespace afmclean
