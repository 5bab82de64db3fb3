/*
 * Assigns an input to one part by a hash of its path and drops the records of the other parts.
 * holds() divides by parts, so the whole run, where parts is 0, must return first.
 */
#include "afmclean/Shard.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace afmclean {

bool Shard::holds(const std::string& path) const
{
    if (whole())
        return true;
    // FNV-1a of the path's bytes: the same part on every machine.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : path) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    // Parts count from 1 and remainders from 0: with 4 parts, a hash that leaves remainder 2
    // belongs to part 3.
    return hash % parts == part - 1;
}

std::string Shard::text() const
{
    return std::to_string(part) + "/" + std::to_string(parts);
}

std::string Shard::reportName() const
{
    return "report-" + std::to_string(part) + "-of-" + std::to_string(parts) + ".json";
}

bool Shard::parse(const std::string& text, Shard* shard)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == text.size())
        return false;
    // Six digits at most keep the value within unsigned, and the digit test refuses signs and
    // spaces that strtoul would take.
    const auto number = [](const std::string& digits, unsigned* value) {
        if (digits.empty() || digits.size() > 6 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        *value = static_cast<unsigned>(std::strtoul(digits.c_str(), nullptr, 10));
        return true;
    };
    // Read into a local, so that *shard is unchanged when false is returned.
    Shard read;
    if (!number(text.substr(0, slash), &read.part) || !number(text.substr(slash + 1), &read.parts) ||
        read.part < 1 || read.part > read.parts)
        return false;
    *shard = read;
    return true;
}

void keepShard(std::vector<ScanRecord>& records, const Shard& shard)
{
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const ScanRecord& record) { return !shard.holds(record.input.path); }),
                  records.end());
}

}  // namespace afmclean
