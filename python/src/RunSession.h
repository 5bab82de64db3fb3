#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "afmclean/Options.h"
#include "afmclean/RunRecord.h"

namespace afmpython {

// One run of afmclean whose scans are cleaned elsewhere (afmclean.dask): the
// plan made here exactly as the command makes it (the inputs found, what
// OUTDIR holds already, the clashes and problems), each scan still to clean
// handed out as a task, and the record of the run written from the tasks'
// records as the command writes it (report.json, index.html).
class RunSession {
public:
    // The options of afmclean ARGUMENTS... -o OUTDIR INPUTS...; throws
    // std::invalid_argument with the command's messages when it would stop
    // before writing anything (exit status 2).
    RunSession(const std::vector<std::string>& arguments, const std::vector<std::string>& inputs,
               const std::string& outputDir);
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // The scans still to clean: their place in the run and their planned
    // record (binary JSON), largest first, as the command takes them.
    std::vector<std::pair<std::size_t, std::string>> tasks() const;
    // Takes the records the tasks gave (by place), writes report.json and
    // index.html into OUTDIR and returns the report's text; false in
    // *recorded when they could not be written.
    std::string finish(const std::vector<std::pair<std::size_t, std::string>>& done, bool* recorded);

    const afmclean::Options& options() const { return chosen; }
    // The settings' words of the command line, which each task parses again.
    const std::vector<std::string>& arguments() const { return words; }

private:
    std::vector<std::string> words;
    afmclean::Options chosen;
    afmclean::RunRecord run;
};

// The task of one scan, on any process that sees the files under the same
// paths: cleans the planned record's scan and writes its outputs into
// OUTDIR as the command does (each output whole under its name or absent,
// the ledger line made durable before the names), its transforms on at
// most threads cores, and returns its record (binary JSON).
std::string runPlannedScan(const std::vector<std::string>& arguments, const std::string& outputDir,
                           const std::string& planned, unsigned threads);

}  // namespace afmpython
