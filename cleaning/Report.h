#pragma once

#include <string>
#include <variant>
#include <vector>

namespace cleaning {

// One number a cleaner reports: what it found or used (Ostrel's LO and HI, a
// cut, Vanmoro's threshold, what destripe removed), named as the batch
// cleaner's report.json gives it.
struct ReportNumber {
    std::string name;
    std::variant<bool, long long, double, std::vector<double>> value;
};

// What running a cleaner gave.
struct Report {
    enum class Outcome {
        Cleaned,      // the map holds the cleaned heights
        Refused,      // the map was left as it was: the reason says why
        OutOfMemory,  // the method's working memory could not be had; the map as it was
    };
    Outcome outcome = Outcome::Cleaned;
    std::string reason;               // for Refused and OutOfMemory
    std::vector<ReportNumber> numbers;

    bool cleaned() const { return outcome == Outcome::Cleaned; }
    // The number of that name; null when there is none.
    const ReportNumber* find(const std::string& name) const
    {
        for (const ReportNumber& number : numbers)
            if (number.name == name)
                return &number;
        return nullptr;
    }
};

}  // namespace cleaning
