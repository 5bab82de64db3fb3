// The ledger of what afmclean wrote into an OUTDIR: a folder cleaned again
// and again keeps only the lines that still say who made a file, and a
// compaction cut short or killed leaves a whole ledger that knows the same
// files.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "afm/SafeFileWriter.h"
#include "afmclean/OutputLedger.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using Output = std::pair<std::string, std::string>;  // path, digest

std::string digestOf(char c)
{
    return std::string(64, c);
}

// A scan of the given width whose outputs are those paths and digests.
afmclean::ScanRecord recordOf(int width, const std::vector<Output>& outputs)
{
    afmclean::ScanRecord record;
    record.input.path = "in/scan.000";
    record.sha256 = digestOf('0');
    record.width = width;
    record.height = 1;
    for (const Output& named : outputs) {
        afmclean::OutputRecord output;
        output.path = named.first;
        output.sha256 = named.second;
        record.outputs.push_back(output);
    }
    return record;
}

const nlohmann::ordered_json SETTINGS = {{"method", "destripe"}};

class Ledger : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(out); }

    std::string ledgerPath() const { return out + "/" + afmclean::OutputLedger::FILE_NAME; }

    void append(const std::vector<afmclean::ScanRecord>& records)
    {
        afmclean::OutputLedger ledger(out);
        std::string reason;
        ASSERT_TRUE(ledger.open(&reason)) << reason;
        for (const afmclean::ScanRecord& record : records)
            ASSERT_TRUE(ledger.append(record, SETTINGS, &reason)) << reason;
    }

    // The ledger as a run that goes ahead reads and opens it.
    void startRun()
    {
        afmclean::OutputLedger ledger(out);
        std::string reason;
        ASSERT_TRUE(ledger.load(&reason)) << reason;
        ASSERT_TRUE(ledger.open(&reason)) << reason;
    }

    // The width of the entry find() gives for each output; 0 when none.
    std::vector<int> found(const std::vector<Output>& outputs)
    {
        afmclean::OutputLedger ledger(out);
        std::string reason;
        EXPECT_TRUE(ledger.load(&reason)) << reason;
        std::vector<int> widths;
        for (const Output& output : outputs) {
            const afmclean::LedgerEntry* entry = ledger.find(output.first, output.second);
            widths.push_back(entry ? entry->width : 0);
        }
        return widths;
    }

    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
            if (afm::SafeFileWriter::isTemporaryName(entry.path().filename().string()))
                names.push_back(entry.path().filename().string());
        return names;
    }

    ScratchDir dir;
    const std::string out = dir.file("out");
};

// Lines of runs made again, and a line cut by a full disk: a run that goes
// ahead keeps every line that is the latest to name one of its outputs, byte
// for byte and in order, and drops the rest; find() gives what it gave
// before. Reading alone (a run refused at its plan) changes nothing.
TEST_F(Ledger, ARunDropsTheLinesFindCanNeverGive)
{
    const std::string x = digestOf('x'), y = digestOf('y'), z = digestOf('z'), w = digestOf('w');
    append({recordOf(1, {{"a.000", x}, {"a.png", y}}), recordOf(2, {{"a.000", x}, {"a.png", y}})});
    writeBytes(ledgerPath(), readBytes(ledgerPath()) + "{\"input_sha256\": \"cut by a full di\n");
    append({recordOf(3, {{"b.000", z}}), recordOf(4, {{"a.000", x}}), recordOf(5, {{"b.000", w}})});
    ASSERT_EQ(chmod(ledgerPath().c_str(), 0640), 0);
    const std::string before = readBytes(ledgerPath());
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = before.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(before.substr(start, end - start + 1));
    ASSERT_EQ(lines.size(), 6u);

    const std::vector<Output> outputs = {{"a.000", x}, {"a.png", y}, {"b.000", z}, {"b.000", w}, {"a.000", y}};
    const std::vector<int> expected = {4, 2, 3, 5, 0};
    EXPECT_EQ(found(outputs), expected);
    EXPECT_EQ(readBytes(ledgerPath()), before);
    startRun();
    EXPECT_EQ(found(outputs), expected);
    // Width 1's line names nothing width 2's does not; width 2's is the last
    // to name a.png, width 3's the last for b.000 with digest z.
    EXPECT_EQ(readBytes(ledgerPath()), lines[1] + lines[3] + lines[4] + lines[5]);
    struct stat info;
    ASSERT_EQ(stat(ledgerPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_TRUE(temporaries().empty());

    const std::string compacted = readBytes(ledgerPath());
    startRun();
    EXPECT_EQ(found(outputs), expected);
    EXPECT_EQ(readBytes(ledgerPath()), compacted) << "nothing left to drop";
}

// A run that opened the ledger to append before another run compacted it,
// and the run that compacted it, append to the new file, not to the one
// that lost its name.
TEST_F(Ledger, AppendersOpenBeforeACompactionWriteToTheNewFile)
{
    const std::string x = digestOf('x'), y = digestOf('y'), z = digestOf('z');
    append({recordOf(1, {{"a.000", x}}), recordOf(2, {{"a.000", x}})});
    afmclean::OutputLedger early(out);
    std::string reason;
    ASSERT_TRUE(early.open(&reason)) << reason;
    const std::string before = readBytes(ledgerPath());
    afmclean::OutputLedger compacting(out);
    ASSERT_TRUE(compacting.load(&reason)) << reason;
    ASSERT_TRUE(compacting.open(&reason)) << reason;
    EXPECT_EQ(found({{"a.000", x}}), std::vector<int>{2});
    ASSERT_LT(readBytes(ledgerPath()).size(), before.size()) << "the second run compacted it";

    ASSERT_TRUE(early.append(recordOf(3, {{"b.000", y}}), SETTINGS, &reason)) << reason;
    ASSERT_TRUE(compacting.append(recordOf(4, {{"c.000", z}}), SETTINGS, &reason)) << reason;
    EXPECT_EQ(found({{"a.000", x}, {"b.000", y}, {"c.000", z}}), (std::vector<int>{2, 3, 4}));
}

// A compaction whose new file is cut (a file-size limit stands for the full
// disk) at any length leaves the ledger as it was and no temporary file; one
// killed at random moments leaves the old ledger or the compacted one, whole,
// and the next read compacts what is left.
TEST_F(Ledger, ACompactionCutOrKilledLeavesAWholeLedger)
{
    std::vector<afmclean::ScanRecord> records;
    std::vector<Output> outputs;
    for (int k = 0; k < 400; ++k) {  // ten runs over the same forty outputs
        const Output output{"s" + std::to_string(k % 40) + ".000", digestOf(static_cast<char>('A' + k % 40))};
        records.push_back(recordOf(k + 1, {output}));
        if (k >= 400 - 40)
            outputs.push_back(output);
    }
    append(records);
    const std::string original = readBytes(ledgerPath());
    std::vector<int> expected;
    for (int k = 400 - 40; k < 400; ++k)
        expected.push_back(k + 1);

    // The compacted ledger, from a copy elsewhere, and how long making it takes.
    const std::string copy = dir.file("copy");
    fs::create_directories(copy);
    writeBytes(copy + "/" + afmclean::OutputLedger::FILE_NAME, original);
    const auto started = std::chrono::steady_clock::now();
    {
        afmclean::OutputLedger ledger(copy);
        std::string reason;
        ASSERT_TRUE(ledger.load(&reason)) << reason;
        ASSERT_TRUE(ledger.open(&reason)) << reason;
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const std::string compacted = readBytes(copy + "/" + afmclean::OutputLedger::FILE_NAME);
    ASSERT_LT(compacted.size(), original.size() / 4);

    for (const std::size_t limit : {std::size_t(0), std::size_t(1), compacted.size() / 2, compacted.size() - 1}) {
        SCOPED_TRACE("new file cut at " + std::to_string(limit) + " bytes");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit full{static_cast<rlim_t>(limit), RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &full);
            afmclean::OutputLedger ledger(out);
            std::string reason;
            if (!ledger.load(&reason) || !ledger.open(&reason))
                _exit(2);
            for (std::size_t k = 0; k < outputs.size(); ++k) {
                const afmclean::LedgerEntry* entry = ledger.find(outputs[k].first, outputs[k].second);
                if (entry == nullptr || entry->width != expected[k])
                    _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the load failed or lost an entry";
        EXPECT_EQ(readBytes(ledgerPath()), original);
        EXPECT_TRUE(temporaries().empty());
    }

    std::mt19937 random(22);
    for (int round = 0; round < 8; ++round) {
        const auto delay = std::chrono::microseconds(random() % (2 * took.count() + 1));
        SCOPED_TRACE("SIGKILL after " + std::to_string(delay.count()) + " us");
        writeBytes(ledgerPath(), original);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            afmclean::OutputLedger ledger(out);
            std::string reason;
            _exit(ledger.load(&reason) && ledger.open(&reason) ? 0 : 2);
        }
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string left = readBytes(ledgerPath());
        EXPECT_TRUE(left == original || left == compacted) << left.size() << " bytes";
        EXPECT_EQ(found(outputs), expected);
        startRun();
        EXPECT_EQ(readBytes(ledgerPath()), compacted);
        for (const std::string& name : temporaries())
            EXPECT_TRUE(afm::SafeFileWriter::isStaleTemporary(out + "/" + name)) << name;
    }
}

}  // namespace
