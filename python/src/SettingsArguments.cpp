/*
 * Turns a Python call's method and keywords into command-line words and lets the command's own
 * parser judge them. The constructor normalises names, rejects keywords outside the scope and
 * collects the words; settings() runs them through parse() with placeholder paths. A method found
 * only in the cleaner table has no word, so it is remembered apart and put in after parsing. Bad
 * keywords raise TypeError, while unknown methods and whatever the parser refuses raise
 * ValueError.
 */
#include "python/src/SettingsArguments.h"

#include <algorithm>
#include <sstream>

#include "afmclean/CommandLine.h"
#include "afmclean/Method.h"
#include "cleaning/Cleaners.h"

namespace py = pybind11;

namespace afmpython {

namespace {

std::string optionName(std::string keyword)
{
    std::replace(keyword.begin(), keyword.end(), '_', '-');
    return keyword;
}

std::string methodNames(SettingsArguments::Scope scope)
{
    std::string names;
    const auto add = [&](const char* name) { names += std::string(names.empty() ? "" : ", ") + name; };
    if (scope == SettingsArguments::Scope::Scan)
        for (const cleaning::Cleaner& cleaner : cleaning::cleaners())
            add(cleaner.name);
    else
        for (const afmclean::Method& method : afmclean::methods())
            add(method.name);
    return names;
}

// Options of the command that are no cleaning settings: where the run goes
// and how it talks, which a Python call says otherwise or not at all.
bool isSetting(const std::string& option, SettingsArguments::Scope scope)
{
    static const char* const notSettings[] = {"output", "jobs", "quiet", "json", "help", "version", "o", "j", "q"};
    for (const char* name : notSettings)
        if (option == name)
            return false;
    // These two pass only for a whole run, so force=True on a single scan raises TypeError.
    if (scope == SettingsArguments::Scope::Scan && (option == "force" || option == "pgm"))
        return false;
    return true;
}

// The value as the command line writes it: Python's repr of a float is its
// shortest text that reads back as the same double.
std::string optionValue(const py::handle& value)
{
    if (py::isinstance<py::float_>(value))
        return py::repr(value).cast<std::string>();
    return py::str(value).cast<std::string>();
}

}  // namespace

SettingsArguments::SettingsArguments(const py::object& method, const py::dict& settings, Scope scope)
{
    std::string named;
    if (!method.is_none()) {
        named = optionName(py::str(method).cast<std::string>());
        // The command's methods are looked up first; the cleaner table is a fallback for Scan
        // scope only, so a Run call naming a table-only method ends in the ValueError below.
        if (afmclean::findMethod(named) == nullptr) {
            if (scope == Scope::Scan)
                outsideCommand = cleaning::findCleaner(named);
            if (outsideCommand == nullptr)
                throw py::value_error("no method \"" + named + "\"; the methods are " + methodNames(scope));
            // Counts every keyword, even one set to None or False.
            if (settings.size() > 0)
                throw py::type_error(named + " takes no settings");
            // Leaves args empty and skips the destripe fallback; settings() sets the method
            // instead.
            return;
        }
    }
    bool methodGiven = !named.empty();
    bool namedHasValue = false;
    for (const auto& [key, value] : settings) {
        const std::string option = optionName(py::str(key).cast<std::string>());
        // Checked before the value is looked at, so even jobs=None raises TypeError.
        if (!isSetting(option, scope))
            throw py::type_error("\"" + py::str(key).cast<std::string>() + "\" is not a cleaning setting");
        // Only a real False is dropped: auto=0 is an int and becomes --auto=0.
        if (value.is_none() || (py::isinstance<py::bool_>(value) && !value.cast<bool>()))
            continue;
        // A keyword can choose the method by itself: low_cut=8 without a method argument keeps
        // --destripe from being added.
        methodGiven = methodGiven || afmclean::findMethod(option) != nullptr;
        namedHasValue = namedHasValue || option == named;
        args.push_back(py::isinstance<py::bool_>(value) ? "--" + option : "--" + option + "=" + optionValue(value));
    }
    // The method's own keyword, when given, carries its flag and value.
    if (!named.empty() && !namedHasValue) {
        // The lookup cannot be null here, as an unknown name has thrown or returned above. Method
        // "low_cut" with low_cut=None also lands here, because a skipped keyword supplies no
        // value.
        if (afmclean::findMethod(named)->argument == afmclean::MethodArgument::BandWidth) {
            std::string keyword = named;
            std::replace(keyword.begin(), keyword.end(), '-', '_');
            throw py::value_error(named + " needs its band width: " + keyword + "=W");
        }
        args.insert(args.begin(), "--" + named);
    }
    // With tolerance=0.25 alone, args becomes --destripe --tolerance=0.25.
    if (!methodGiven)
        args.insert(args.begin(), "--destripe");
}

const cleaning::Cleaner& SettingsArguments::cleanerNamed(const py::object& method)
{
    const std::string name = optionName(py::str(method).cast<std::string>());
    const cleaning::Cleaner* cleaner = cleaning::findCleaner(name);
    if (cleaner == nullptr)
        throw py::value_error("no method \"" + name + "\"; the methods are " + methodNames(Scope::Scan));
    return *cleaner;
}

cleaning::Settings SettingsArguments::settings() const
{
    // The inputs and OUTDIR are no settings: any words do.
    cleaning::Settings chosen = parse(args, {"scan"}, "out").settings;
    // The parser never heard of this method, so it must be set after parsing, over the default.
    if (outsideCommand != nullptr)
        chosen.method = outsideCommand->method;
    return chosen;
}

afmclean::Options SettingsArguments::parse(const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& inputs, const std::string& outputDir)
{
    std::vector<std::string> words{"afmclean"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.insert(words.end(), {"-o", outputDir, "--"});
    words.insert(words.end(), inputs.begin(), inputs.end());
    // The pointers refer into words, which must not change from here until parsing is done.
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    std::ostringstream out;
    std::ostringstream err;
    afmclean::CommandLine line = afmclean::parseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    // Any outcome without a run becomes a ValueError, with the error text preferred and the
    // ordinary output used when there is none.
    if (!line.run) {
        std::string message = err.str().empty() ? out.str() : err.str();
        const std::string prefix = "afmclean: ";
        // Drops the program name and trailing line ends, which suit a terminal but not an
        // exception message.
        if (message.compare(0, prefix.size(), prefix) == 0)
            message.erase(0, prefix.size());
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        throw py::value_error(message);
    }
    return line.options;
}

}  // namespace afmpython
