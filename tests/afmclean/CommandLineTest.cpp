/*
 * Checks how the words of a command line become the settings of a cleaning run, or a refusal with
 * an exit status. Most tests go through the parse helper, which adds the program name and captures
 * the error text; the help test calls the parser itself because it needs the normal output. A
 * result is read in two steps: run tells whether there is work to do, and only then do the options
 * matter; otherwise exitStatus tells how to end. No files are touched, so inputs and output
 * folders are made-up names.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "afmclean/CommandLine.h"
#include "afmclean/ExitStatus.h"
#include "cleaning/Cleaners.h"

using namespace afmclean;

namespace {

CommandLine parse(std::vector<std::string> words, std::string* errors = nullptr)
{
    // The parser gets its words as main would, with the program name first. It has to go in before
    // the pointers are taken, because argv points into these strings and inserting later could
    // leave the pointers dangling.
    words.insert(words.begin(), "afmclean");
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    std::ostringstream out, err;
    CommandLine result = parseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    // Standard output is dropped here; the error text is handed over when the caller asks for it.
    if (errors != nullptr)
        *errors = err.str();
    return result;
}

}  // namespace

TEST(CommandLine, DefaultsAreDestripeAndTheDialogsAfterAFirstOk)
{
    // The shortest line that runs: one input and an output folder. What is checked below therefore
    // comes from defaults.
    const CommandLine c = parse({"in", "-o", "out"});
    // The options are looked at only after run is known to be true, here and in the tests below.
    ASSERT_TRUE(c.run);
    const cleaning::Settings& s = c.options.settings;
    EXPECT_STREQ(cleaning::methodName(s.method), "destripe");
    EXPECT_EQ(s.autoTolerancePercent, 12.0);
    EXPECT_EQ(s.filter.autoMode, 1);
    // 0.125 is exact in binary, so the float can be compared without an allowance. The same goes
    // for 0.25 further down.
    EXPECT_EQ(s.filter.tolerance, 0.125f);
    EXPECT_EQ(s.filter.lowCut, 0);
    EXPECT_EQ(s.filter.highCut, 0);
    EXPECT_EQ(s.filter.filterWidth, 64u);
    EXPECT_EQ(s.filter.absoluteThreshold, 0);
    EXPECT_EQ(s.filter.derivedLevel, 32u);
    EXPECT_EQ(s.filter.useAbsoluteThreshold, 0);
    EXPECT_GE(c.options.jobs, 1u);
    EXPECT_EQ(c.options.inputs, std::vector<std::string>{"in"});
}

TEST(CommandLine, MethodsAndTheirValues)
{
    // Percent and band are checked for every method, so a row also shows that the value a method
    // does not use keeps its default: 12 percent, or a band of 0.
    struct Case {
        std::vector<std::string> words;
        std::string method;
        double percent;
        double band;
    } cases[] = {
        {{"--auto", "a", "-o", "o"}, "auto", 12.0, 0.0},  // no value: the next word stays an input
        {{"--auto=3.5", "a", "-o", "o"}, "auto", 3.5, 0.0},
        {{"--low-cut", "40", "a", "-o", "o"}, "low-cut", 12.0, 40.0},
        {{"--high-cut", "7.9", "a", "-o", "o"}, "high-cut", 12.0, 7.9},
        {{"--correction", "a", "-o", "o"}, "correction", 12.0, 0.0},
        {{"--noise-simple", "a", "-o", "o"}, "noise-simple", 12.0, 0.0},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = parse(c.words);
        ASSERT_TRUE(parsed.run) << c.words[0];
        EXPECT_EQ(cleaning::methodName(parsed.options.settings.method), c.method);
        EXPECT_EQ(parsed.options.settings.autoTolerancePercent, c.percent);
        EXPECT_EQ(parsed.options.settings.bandWidth, c.band);
        EXPECT_EQ(parsed.options.inputs, std::vector<std::string>{"a"});
    }
}

TEST(CommandLine, FilterOptionsSetTheRecordAsTheDialogsOkWould)
{
    // Naming --high sets highCut and leaves lowCut at 0, and autoMode, 1 by default, is 0 here.
    // The width and tolerance given replace the defaults of 64 and 0.125.
    CommandLine c = parse({"--correction-simple", "--high", "--filter-width", "100", "--tolerance", "0.25", "a",
                           "-o", "o"});
    ASSERT_TRUE(c.run);
    EXPECT_EQ(c.options.settings.filter.autoMode, 0);
    EXPECT_EQ(c.options.settings.filter.lowCut, 0);
    EXPECT_EQ(c.options.settings.filter.highCut, 1);
    EXPECT_EQ(c.options.settings.filter.filterWidth, 100u);
    EXPECT_EQ(c.options.settings.filter.tolerance, 0.25f);

    // The value starts with a dash and must still be taken as a number, not as an unknown option.
    // Giving an absolute threshold also switches the record over to using it.
    c = parse({"--correction", "--absolute-threshold", "-200", "a", "-o", "o"});
    ASSERT_TRUE(c.run);
    EXPECT_EQ(c.options.settings.filter.useAbsoluteThreshold, 1);
    EXPECT_EQ(c.options.settings.filter.absoluteThreshold, -200);

    // A derived level is the other way to set the threshold, so useAbsoluteThreshold must stay 0.
    c = parse({"--noise", "--low", "--derived-level", "4096", "a", "-o", "o"});
    ASSERT_TRUE(c.run);
    EXPECT_EQ(c.options.settings.filter.autoMode, 0);
    EXPECT_EQ(c.options.settings.filter.lowCut, 1);
    EXPECT_EQ(c.options.settings.filter.useAbsoluteThreshold, 0);
    EXPECT_EQ(c.options.settings.filter.derivedLevel, 4096u);
}

TEST(CommandLine, UsageErrorsExitWithTwo)
{
    // Apart from the first two, the rows carry an input and an output folder, so the refusal comes
    // from the options in front. Some options are valid alone and refused as a pair: two methods,
    // an absolute threshold with a derived level, --low with --high. Others have a value that is
    // no number or is out of range: a filter width of 100 is accepted in the test above, while 0
    // and 1025 are refused here.
    const std::vector<std::vector<std::string>> cases = {
        {"-o", "o"},                                 // no input
        {"a"},                                       // no OUTDIR
        {"--auto", "--correction", "a", "-o", "o"},  // two methods
        {"--low-cut", "3", "--high-cut", "4", "a", "-o", "o"},
        {"--auto=abc", "a", "-o", "o"},
        {"--filter-width", "3", "a", "-o", "o"},                  // a filter option with Ostrel's Auto
        {"--correction", "--filter-width", "0", "a", "-o", "o"},  // outside the dialog's range
        {"--correction", "--filter-width", "1025", "a", "-o", "o"},
        {"--correction", "--absolute-threshold", "40000", "a", "-o", "o"},
        {"--correction", "--absolute-threshold", "5", "--derived-level", "3", "a", "-o", "o"},
        {"--correction-simple", "--low", "--high", "a", "-o", "o"},
        {"--correction", "--tolerance", "1.5", "a", "-o", "o"},
        {"-j", "0", "a", "-o", "o"},
        {"--no-such-option", "a", "-o", "o"},
    };
    for (const auto& words : cases) {
        std::string errors;
        const CommandLine c = parse(words, &errors);
        EXPECT_FALSE(c.run) << words[0];
        EXPECT_EQ(c.exitStatus, EXIT_USAGE) << words[0];
        // A refusal must also say something on the error stream; the status alone would leave the
        // user guessing.
        EXPECT_FALSE(errors.empty()) << words[0];
    }
}

TEST(CommandLine, HelpTellsDefaultsAndExitStatusesAndEndsWithZero)
{
    // Calls the parser directly, since the parse helper does not hand back the normal output,
    // where the help text goes.
    std::vector<const char*> argv{"afmclean", "--help"};
    std::ostringstream out, err;
    const CommandLine c = parseCommandLine(2, argv.data(), out, err);
    // Help also leaves run false, so run alone does not mean an error; the exit status of 0 sets
    // it apart from a refusal.
    EXPECT_FALSE(c.run);
    EXPECT_EQ(c.exitStatus, 0);
    // Pieces of text the help must contain: options, two defaults and the exit statuses. A default
    // changed in the code has to be changed here and in the defaults test too.
    for (const char* text : {"--auto", "--low-cut", "--correction-simple", "--noise", "--tolerance",
                             "--derived-level", "default 64", "0.125", "Exit status", "130"})
        EXPECT_NE(out.str().find(text), std::string::npos) << text;
}
