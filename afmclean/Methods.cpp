// The command line's methods: each row joins a flag to a row of the cleaner
// table, which runs the library chain exactly as the window programs run it;
// the cleaned heights become the heights to save and the picture to show.
#include <algorithm>
#include <new>

#include "afmclean/Method.h"
#include "afmclean/Preview.h"
#include "afmclean/SavedHeight.h"
#include "cleaning/Cleaners.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/signal/Signal1D.h"

namespace afmclean {

namespace {

Method row(cleaning::Method id, MethodArgument argument, const char* help, bool usesFilterOptions = false)
{
    const cleaning::Cleaner& cleaner = cleaning::cleanerFor(id);
    return {id, cleaner.name, argument, help, usesFilterOptions, cleaner.needs == cleaning::SizeNeed::Any};
}

nlohmann::ordered_json numbersJson(const cleaning::Report& report)
{
    nlohmann::ordered_json numbers = nlohmann::ordered_json::object();
    for (const cleaning::ReportNumber& number : report.numbers)
        std::visit([&](const auto& value) { numbers[number.name] = value; }, number.value);
    return numbers;
}

}  // namespace

const std::vector<Method>& methods()
{
    using cleaning::Method;
    static const std::vector<afmclean::Method> table{
        row(Method::Auto, MethodArgument::OptionalPercent,
            "Ostrel's \"Auto\" (the default): noise band detected with the tolerance in percent (12), cut, "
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
            "Destripe, any image size: periodic disturbances in scan time (hum), scars along rows, row offsets, "
            "tilts and slow drift (tall features left out), then a best-fit plane"),
    };
    return table;
}

const Method* findMethod(const std::string& name)
{
    for (const Method& method : methods())
        if (name == method.name)
            return &method;
    return nullptr;
}

const Method& findMethod(cleaning::Method id)
{
    for (const Method& method : methods())
        if (method.id == id)
            return method;
    throw std::invalid_argument("afmclean: no command-line method for that cleaner");
}

CleanedScan cleanScan(const ostrel::ImageAFM& image, const cleaning::Settings& settings)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    cleaning::HeightMap map(width, height);
    for (int i = 0; i < height; ++i)
        std::copy_n(image.getRow(i), width, map.row(i));
    const cleaning::Report report = cleaning::clean(map, settings);
    if (!report.cleaned())
        throw std::bad_alloc();
    CleanedScan cleaned;
    cleaned.heights.resize(map.count());
    savedHeights(map.samples.data(), 1, map.count(), cleaned.heights.data());
    // The picture as Ostrel's views stretch a signal's real parts.
    ostrel::Signal1D shown(static_cast<unsigned>(map.count()));
    if (shown.getCount() != map.count())
        throw std::bad_alloc();
    for (unsigned k = 0; k < shown.getCount(); ++k)
        shown[k].re = map.samples[k];
    cleaned.stretched = stretchedPixels(shown, width, height);
    cleaned.numbers = numbersJson(report);
    return cleaned;
}

}  // namespace afmclean
