// The command line's methods: each row joins a flag to a row of the cleaner
// table, which runs the library chain exactly as the window programs run it
// (afmclean's clean step, CleanHeights, saves and shows the cleaned heights).
#include <stdexcept>

#include "afmclean/Method.h"
#include "cleaning/Cleaners.h"

namespace afmclean {

namespace {

// Takes the name and the size rule from the cleaner table instead of repeating them, so the flag,
// the name in the report and the cleaner that runs cannot drift apart.
Method row(cleaning::Method id, MethodArgument argument, const char* help, bool usesFilterOptions = false)
{
    const cleaning::Cleaner& cleaner = cleaning::cleanerFor(id);
    return {id, cleaner.name, argument, help, usesFilterOptions, cleaner.needs == cleaning::SizeNeed::Any};
}

}  // namespace

const std::vector<Method>& methods()
{
    using cleaning::Method;
    // Built on the first call and kept until the program ends, so the pointers and references that
    // findMethod returns stay valid. The type is written in full because the using line above
    // makes plain Method mean the cleaner's id.
    static const std::vector<afmclean::Method> table{
        row(Method::Auto, MethodArgument::OptionalPercent,
            "Ostrel's \"Auto\": noise band detected with the tolerance in percent (12), cut, "
            "transformed back; --auto=TOL sets it"),
        row(Method::LowCut, MethodArgument::BandWidth, "Ostrel's \"Auto :\" LO Cut with band width W"),
        row(Method::HighCut, MethodArgument::BandWidth, "Ostrel's \"Auto :\" HI Cut with band width W"),
        row(Method::Correction, MethodArgument::None,
            "Vanmoro's \"Correction\": the image less the noise estimate of its clipped copy", true),
        row(Method::CorrectionSimple, MethodArgument::None,
            "Vanmoro's \"Correction simple\": transform, spectrum filter, transform back", true),
        row(Method::Noise, MethodArgument::None, "Vanmoro's \"Bruit\": the noise estimate of the clipped image", true),
        row(Method::NoiseSimple, MethodArgument::None,
            "Vanmoro's \"Bruit simple\": the noise estimate of the image", true),
        row(Method::Destripe, MethodArgument::None,
            "Destripe (the default), any image size: periodic disturbances in scan time (hum), scars along rows, "
            "row offsets, tilts and slow drift (tall features left out), then a best-fit plane; never adds banding "
            "or background, where Auto bands some scans"),
    };
    return table;
}

// Compares the whole name, case included and without dashes: "auto" can match where "--auto"
// cannot.
const Method* findMethod(const std::string& name)
{
    for (const Method& method : methods())
        if (name == method.name)
            return &method;
    return nullptr;
}

// For callers that already hold an id, so a missing row is an error in the program and not in the
// user's input. A new cleaner id needs a row in methods() before it is looked up here, or this
// throws.
const Method& findMethod(cleaning::Method id)
{
    for (const Method& method : methods())
        if (method.id == id)
            return method;
    throw std::invalid_argument("afmclean: no command-line method for that cleaner");
}

}  // namespace afmclean
