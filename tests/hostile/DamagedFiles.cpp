/*
 * Supplies the damaged input files for the reader tests: two tables pair a recipe for a file with
 * the outcome expected from reading it, and one function puts such a file on disk. The AFM recipes
 * start from a sound synthetic scan and change its header through small helpers that nest, so one
 * row can move a line and then give it a new value. The recipes are stored as functions and run
 * when a test calls them, so building a table makes no file bytes. Header edits keep the samples
 * in place; cuts at the file's end are made on the finished string.
 */
#include "DamagedFiles.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/SynthScan.h"

namespace {

using S = afm::ReadStatus;

// ---- building damaged AFM files from a sound synthetic one -----------------

std::string scan(int width = 16, int height = 8, int channels = 1)
{
    // The data offset has to be TABLE_DATA_OFFSET, because editHeader splits the file there and
    // several rows count from it. With the default size the samples take 16 * 8 * 2 = 256 bytes,
    // so a file of one channel ends at 40960 + 256 = 41216.
    SynthScanOptions options;
    options.width = width;
    options.height = height;
    options.channels = channels;
    options.seed = 11;
    options.dataOffset = TABLE_DATA_OFFSET;
    const std::vector<unsigned char> bytes = makeSynthScan(options);
    return std::string(bytes.begin(), bytes.end());
}

// Edits the header text (everything before the 0x1A end mark) and pads or cuts
// the NULs after it so that the samples stay at the same offset.
std::string editHeader(std::string file, const std::function<void(std::string&)>& edit)
{
    // The text handed to edit stops before the end mark, so an edit cannot match bytes in the
    // samples or lose the mark, which is put back afterwards. The file must still reach
    // TABLE_DATA_OFFSET, or the last substr throws; rows that shorten a file therefore edit first
    // and cut last.
    const std::size_t mark = file.find('\x1A');
    std::string text = file.substr(0, mark);
    edit(text);
    std::string block = text + '\x1A';
    // A text that grew by 9 bytes gets 9 NULs fewer, one that shrank gets more. An edited text
    // longer than the block would lose its end here, mark included, so long insertions have to go
    // through insertBefore.
    block.resize(TABLE_DATA_OFFSET, '\0');
    return block + file.substr(TABLE_DATA_OFFSET);
}

// Position of the nth line beginning with key (0 = first), at its backslash.
std::size_t keyLine(const std::string& text, const std::string& key, int nth = 0)
{
    // The line feed in the search ties the key to the start of a line, so the same words in the
    // middle of a line do not count. The very first line has no line feed before it and cannot be
    // found.
    std::size_t at = text.find("\n" + key);
    for (int i = 0; i < nth && at != std::string::npos; ++i)
        at = text.find("\n" + key, at + 1);
    // Without this stop, npos + 1 would wrap to 0 and the edit would silently hit the start of the
    // file, leaving a row that tests something other than its description.
    if (at == std::string::npos)
        std::abort();  // the table names a key the synthetic header lacks
    // Steps over the line feed that was part of the search.
    return at + 1;
}

// The nth line beginning with key, up to its CR LF, becomes line.
std::string replaceLine(const std::string& file, const std::string& key, const std::string& line, int nth = 0)
{
    return editHeader(file, [&](std::string& text) {
        // The CR LF stays, so the lines after it are untouched. The new line may hold NULs, since
        // it is a std::string with its own length and not a C string.
        const std::size_t at = keyLine(text, key, nth);
        text.replace(at, text.find("\r\n", at) - at, line);
    });
}

std::string setValue(const std::string& file, const std::string& key, const std::string& value, int nth = 0)
{
    // One space goes between key and value, so the keys below end at their colon. Rows that need
    // other spacing, or no value at all, call replaceLine.
    return replaceLine(file, key, key + " " + value, nth);
}

// Moves the nth line beginning with key to just after the nth line beginning with after.
std::string moveLineAfter(const std::string& file, const std::string& key, const std::string& after, int nth = 0)
{
    return editHeader(file, [&](std::string& text) {
        // The line is taken out together with its CR LF, hence the + 2, so that no empty line
        // stays behind and the moved line brings its own ending.
        const std::size_t at = keyLine(text, key, nth);
        const std::size_t end = text.find("\r\n", at) + 2;
        const std::string line = text.substr(at, end - at);
        text.erase(at, end - at);
        // Searched after the erase, because removing a line shifts every position behind it. The
        // same nth serves both keys: with two sections, nth 0 moves the first X line behind the
        // first Y line and leaves the second section alone.
        const std::size_t target = keyLine(text, after, nth);
        text.insert(text.find("\r\n", target) + 2, line);
    });
}

std::string insertBefore(const std::string& file, const std::string& key, const std::string& text)
{
    // Works on the whole file and not through editHeader, so the file grows by the length of text
    // instead of using up the NUL padding.
    std::string result = file;
    result.insert(keyLine(file, key), text);
    return result;  // the samples move too: the offset line no longer matches
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again. With an empty to it goes on at the same place, which also catches two
    // matches side by side. An empty from would match everywhere and never end.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Pseudo-random bytes from low to 255 that depend on nothing but the arguments, so a failing
// garbage row can be run again with the same content.
std::string garbage(std::size_t n, std::uint32_t seed, unsigned char low = 0)
{
    std::string bytes(n, '\0');
    std::uint32_t x = seed;
    for (char& c : bytes) {
        // Unsigned arithmetic wraps at 32 bits by definition, which is the modulus of this
        // generator.
        x = x * 1664525u + 1013904223u;
        // Uses the top byte, as the low bits of such a generator repeat after short periods. With
        // low = 0x80 the remainder is taken by 128: a top byte of 10 becomes 128 + 10 = 138, so a
        // line feed (10) cannot occur.
        c = static_cast<char>(low + (x >> 24) % (256u - low));
    }
    return bytes;
}

// Each key has its backslash and colon, as keyLine matches from the start of the line. The recipes
// read these strings when they run, not when the table is built.
const std::string OFFSET = "\\Data offset:";
const std::string X = "\\Valid data len X:";
const std::string Y = "\\Valid data len Y:";
const std::string BYTES = "\\Bytes/pixel:";

// One row: the same outcome for the header scan and both readers.
DamagedAfm all(const char* name, const char* description, std::function<std::string()> bytes, Outcome outcome,
               PathKind kind = PathKind::RegularFile)
{
    // The values follow the member order of DamagedAfm, with outcome three times for headerScan,
    // ostrel and vanmoro. The last member, cleanedSaveRefused, keeps its default of false.
    return {name, description, std::move(bytes), kind, outcome, outcome, outcome};
}

// The same row, for a file whose key lines lie past its data offset.
DamagedAfm keysAmongTheSamples(DamagedAfm row)
{
    // The outcomes stay as they are: such a file is still accepted for reading, and just the
    // saving of a cleaned image is expected to fail.
    row.cleanedSaveRefused = true;
    return row;
}

}  // namespace

// The table is built on the first call and shared by all later ones, so the reference stays valid
// for the tests that are made from it.
const std::vector<DamagedAfm>& damagedAfmFiles()
{
    // The sound scan must stay the first row: the test of refused loads takes front() as its good
    // file and expects 16 x 8. Names serve as test names, so they must be unique and hold letters,
    // digits or underscores. The overflow values are chosen so that cutting them to 32 bits would
    // hide the damage: 4294967312 would become 16, the true width, 65536 * 65536 would become 0
    // samples, and an offset of 4294967296 would become 0, which the row OffsetEmpty shows to be
    // accepted.
    static const std::vector<DamagedAfm> table = {
        all(
            "Sound", "a sound 16 x 8 scan", [] { return scan(); }, accepted(16, 8)),
        all(
            "TwoChannels", "height then amplitude: the first image is read", [] { return scan(16, 8, 2); },
            accepted(16, 8)),
        all(
            "WiderThan512", "1024 x 2, wider than a 512-sample line buffer", [] { return scan(1024, 2); },
            accepted(1024, 2)),
        all(
            "LfOnlyLines", "every CR removed from the header", [] { return editHeader(scan(), [](std::string& t) { t = replaceAll(t, "\r", ""); }); },
            accepted(16, 8)),
        all(
            "ValueWithTrailingText", "X line reads \"16 px\"", [] { return setValue(scan(), X, "16 px"); },
            accepted(16, 8)),
        all(
            "EmptyFile", "zero bytes", [] { return std::string(); }, refused(S::NoWidth)),
        all(
            "NoKeys", "a header whose three key lines are spelt otherwise",
            [] { return editHeader(scan(), [](std::string& t) { t = replaceAll(replaceAll(t, "\\Valid data len", "\\Valid len"), "\\Data offset", "\\Offset"); }); },
            refused(S::NoWidth)),
        all(
            "LowerCaseOffsetKey", "\"\\data offset:\": the offset search runs to the end, X is never found",
            [] { return replaceLine(scan(), OFFSET, "\\data offset: 40960"); }, refused(S::NoWidth)),
        all(
            "YBeforeX", "the Y line before the X line in the only section", [] { return moveLineAfter(scan(), X, Y); },
            refused(S::NoHeight)),
        all(
            "YBeforeXThenSecondSection", "Y before X in the first of two sections: Y (4) comes from the second",
            [] { return setValue(moveLineAfter(scan(16, 8, 2), X, Y), Y, "4", 1); }, accepted(16, 4)),
        all(
            "OffsetAfterSizes", "the offset line after the Y line of the only section",
            [] { return moveLineAfter(scan(), OFFSET, Y); }, refused(S::NoWidth)),
        all(
            "DataOneByteShort", "the last sample lacks its high byte", [] { std::string s = scan(); s.pop_back(); return s; },
            refused(S::Truncated)),
        all(
            "DataCutInHalf", "half the samples", [] { std::string s = scan(); s.resize(TABLE_DATA_OFFSET + 128); return s; },
            refused(S::Truncated)),
        all(
            "HeaderOnly", "the header block and no sample", [] { return scan().substr(0, TABLE_DATA_OFFSET); },
            refused(S::Truncated)),
        all(
            "CutBeforeTheKeys", "the first 3000 bytes of the header", [] { return scan().substr(0, 3000); },
            refused(S::NoWidth)),
        all(
            "CutAfterTheKeys", "ends right after the Y line: the offset lies past the end",
            [] { std::string s = scan(); return s.substr(0, s.find("\r\n", s.find(Y)) + 2); }, refused(S::BadOffset)),
        all(
            "WidthZero", "X is 0", [] { return setValue(scan(), X, "0"); }, refused(S::BadSize)),
        all(
            "HeightZero", "Y is 0", [] { return setValue(scan(), Y, "0"); }, refused(S::BadSize)),
        all(
            "WidthNegative", "X is -16", [] { return setValue(scan(), X, "-16"); }, refused(S::BadSize)),
        all(
            "WidthNotANumber", "X is \"sixteen\": the width stays 0", [] { return setValue(scan(), X, "sixteen"); },
            refused(S::BadSize)),
        all(
            "HeightHuge", "Y is 2000000000: X Y is beyond 32 bits", [] { return setValue(scan(), Y, "2000000000"); },
            refused(S::TooLarge)),
        all(
            "SamplesJustBeyond32Bits", "65536 x 65536 samples", [] { return setValue(setValue(scan(), X, "65536"), Y, "65536"); },
            refused(S::TooLarge)),
        all(
            "SamplesAt32BitLimit", "65535 x 65537 = 2^32 - 1 samples: allowed, but not in the file",
            [] { return setValue(setValue(scan(), X, "65535"), Y, "65537"); }, refused(S::Truncated)),
        all(
            "WidthOverflowing32Bits", "X is 4294967312 = 2^32 + 16",
            [] { return setValue(scan(), X, "4294967312"); }, refused(S::TooLarge)),
        all(
            "OffsetOverflowing32Bits", "the offset is 4294967296 = 2^32",
            [] { return setValue(scan(), OFFSET, "4294967296"); }, refused(S::BadOffset)),
        all(
            "BytesPerPixelOverflowing32Bits", "\\Bytes/pixel: 4294967296 = 2^32, read as 0 (not stated)",
            [] { return setValue(scan(), BYTES, "4294967296"); }, refused(S::UnsupportedSampleSize)),
        all(
            "OffsetNegative", "the offset is -2", [] { return setValue(scan(), OFFSET, "-2"); }, refused(S::BadOffset)),
        all(
            "OffsetPastTheEnd", "the offset is 1000000", [] { return setValue(scan(), OFFSET, "1000000"); },
            refused(S::BadOffset)),
        all(
            "OffsetAtTheEnd", "the offset is the file size: no room for samples",
            [] { return setValue(scan(), OFFSET, std::to_string(TABLE_DATA_OFFSET + 256)); }, refused(S::Truncated)),
        all(
            "OffsetEmpty", "nothing after the offset key: D = 0, samples read from the first byte",
            [] { return replaceLine(scan(), OFFSET, OFFSET); }, accepted(16, 8)),
        // Found by the chain fuzzer: saved after cleaning, the file lost its own X and Y lines.
        keysAmongTheSamples(all(
            "KeysAmongTheSamples", "the offset 100 bytes before the X line: the key lines lie among the samples",
            [] {
                // Kept in a variable because the new offset is computed from the position of a
                // line in the same file that is edited.
                const std::string file = scan();
                // The 256 sample bytes begin about 100 bytes before the X line and so run over it.
                // The position is measured before the edit; a new offset with fewer digits than
                // the old moves the X line by those few bytes, which leaves it well inside the
                // range.
                return setValue(file, OFFSET, std::to_string(keyLine(file, X) - 100));
            },
            accepted(16, 8))),
        all(
            "FourBytesPerSample", "\\Bytes/pixel: 4 in the image section", [] { return setValue(scan(), BYTES, "4"); },
            refused(S::UnsupportedSampleSize)),
        all(
            "BytesPerPixelAfterTheSizes", "\\Bytes/pixel: 4 only after the Y line: not the image's",
            [] { return setValue(moveLineAfter(scan(), BYTES, Y), BYTES, "4"); }, accepted(16, 8)),
        all(
            "VeryLongLineBeforeTheKeys", "a 1 MB line before the offset line; the offset moved to match",
            [] {
                // The offset is changed first, while the header still fits its block; editHeader
                // on the longer file would cut the text at 40960 bytes. The new value is 40960 +
                // 1048576 + 2 = 1089538, where the 2 is the CR LF of the inserted line.
                const std::string moved = setValue(scan(), OFFSET, std::to_string(TABLE_DATA_OFFSET + (1 << 20) + 2));
                // Goes in at the backslash of the offset line, so a reader has to get past the
                // whole long line before it meets any of the three keys.
                return insertBefore(moved, OFFSET, std::string(1 << 20, 'w') + "\r\n");
            },
            accepted(16, 8)),
        all(
            "KeyBeyondTheLineBuffer", "the X key after 300 spaces on its line: not a key line",
            [] { return replaceLine(scan(), X, std::string(300, ' ') + X + " 16"); }, refused(S::NoWidth)),
        all(
            "NumberBeyondTheLineBuffer", "the X value after 300 spaces: not read, X stays 0",
            [] { return replaceLine(scan(), X, X + std::string(300, ' ') + "16"); }, refused(S::BadSize)),
        all(
            "NulInsideTheXLine", "a NUL between the X key and its value", [] { return replaceLine(scan(), X, X + std::string(1, '\0') + " 16"); },
            refused(S::BadSize)),
        all(
            "NulInsideTheXKey", "a NUL inside the X key", [] { return replaceLine(scan(), X, "\\Valid" + std::string(1, '\0') + " data len X: 16"); },
            refused(S::NoWidth)),
        all(
            "NulInAnotherLine", "a NUL in the note line", [] { return setValue(scan(), "\\Note:", std::string("a\0b", 3)); },
            accepted(16, 8)),
        all(
            "CrOnlyLines", "every LF removed: the header is one line", [] { return editHeader(scan(), [](std::string& t) { t = replaceAll(t, "\n", ""); }); },
            refused(S::NoWidth)),
        all(
            "BinaryGarbage", "64 KB of seeded random bytes", [] { return garbage(65536, 5); }, refused(S::NoWidth)),
        all(
            "Directory", "a directory at the path", [] { return std::string(); }, refused(S::NotAFile), PathKind::Directory),
        all(
            "MissingFile", "nothing at the path", [] { return std::string(); }, refused(S::CannotOpen), PathKind::Missing),
        all(
            "NamedPipe", "a FIFO with no writer: refused without waiting", [] { return std::string(); }, refused(S::NotAFile),
            PathKind::NamedPipe),
    };
    return table;
}

// The table for the PNM reader, with a single outcome in each row, built on the first call like
// the AFM table.
const std::vector<DamagedPnm>& damagedPnmFiles()
{
    // Wraps a literal as a recipe. Holding the bare pointer is enough, as string literals last for
    // the whole run. The text ends at its first NUL, so the row with a NUL among its samples gives
    // std::string an explicit length instead: 19 bytes.
    auto text = [](const char* s) { return [s] { return std::string(s); }; };
    using K = PathKind;
    // Some numbers are picked to expose narrow arithmetic. A width of 4294967298 cut to 32 bits
    // would be 2, and 2 x 1 would fit the two samples exactly, so a reader that cuts would accept
    // the file. 100000 x 100000 is 10^10 samples, also beyond 32 bits. In SamplesOutOfRange the
    // low 8 bits of -1, 256 and 300 are 255, 0 and 44.
    static const std::vector<DamagedPnm> table = {
        {"Sound", "a 7 x 5 synthetic picture", [] { return makeSynthPnm(7, 5, 3); }, K::RegularFile, accepted(7, 5)},
        {"SamplesOutOfRange", "-1, 256, 300: kept as their low 8 bits", text("P2\n2 2\n255\n-1 256 300 7\n"), K::RegularFile, accepted(2, 2)},
        {"EmptyFile", "zero bytes", text(""), K::RegularFile, refused(S::PnmNoSize)},
        {"MagicOnly", "\"P2\" and nothing else", text("P2\n"), K::RegularFile, refused(S::PnmNoSize)},
        {"EndInsideTheComments", "the file ends in a comment line", text("P2\n# one\n# two"), K::RegularFile, refused(S::PnmNoSize)},
        {"NoMaximumLine", "the file ends after the size line", text("P2\n2 2\n"), K::RegularFile, refused(S::PnmNoSize)},
        {"SizeNotANumber", "the size line is text", text("P2\nwide high\n255\n1 2\n"), K::RegularFile, refused(S::PnmNoSize)},
        {"SizeOnTwoLines", "width and height on separate lines: height stays 0", text("P2\n2\n2\n255\n1 2 3 4\n"), K::RegularFile, refused(S::BadSize)},
        {"TooFewNumbers", "3 x 3 with eight samples", text("P2\n3 3\n255\n1 2 3 4 5 6 7 8\n"), K::RegularFile, refused(S::PnmTooFewSamples)},
        {"NotANumber", "a letter among the samples", text("P2\n2 2\n255\n1 2 x 4\n"), K::RegularFile, refused(S::PnmNotANumber)},
        {"NulAmongTheSamples", "a NUL byte among the samples", [] { return std::string("P2\n2 2\n255\n1 2 \0 4\n", 19); }, K::RegularFile, refused(S::PnmNotANumber)},
        {"RawSamples", "a P5 picture: its bytes are not decimal text", [] { return std::string("P5\n2 2\n255\n\x01\x02\x03\x04", 15); }, K::RegularFile, refused(S::PnmNotANumber)},
        {"HugeSize", "100000 x 100000 in a file of a few bytes", text("P2\n100000 100000\n255\n1 2\n"), K::RegularFile, refused(S::PnmTooFewSamples)},
        {"NegativeSize", "-3 x 4", text("P2\n-3 4\n255\n1 2\n"), K::RegularFile, refused(S::BadSize)},
        {"ZeroSize", "0 x 5", text("P2\n0 5\n255\n"), K::RegularFile, refused(S::BadSize)},
        {"SizeOverflowing32Bits", "width 4294967298 = 2^32 + 2, two samples: read as the int limit, far more than the file holds",
         text("P2\n4294967298 1\n255\n1 2\n"), K::RegularFile, refused(S::PnmTooFewSamples)},
        {"LongCommentLine", "a 3000-character comment: its continuation is taken as the size line", [] { return "P2\n#" + std::string(3000, 'c') + "\n2 2\n255\n1 2 3 4\n"; },
         K::RegularFile, refused(S::PnmNoSize)},
        {"Garbage", "4 KB of random bytes without a line feed", [] { return garbage(4096, 9, 0x80); }, K::RegularFile, refused(S::PnmNoSize)},
        {"Directory", "a directory at the path", text(""), K::Directory, refused(S::NotAFile)},
        {"MissingFile", "nothing at the path", text(""), K::Missing, refused(S::CannotOpen)},
    };
    return table;
}

// Calls bytes for a regular file alone; the other kinds ignore it, which is why their rows can
// return an empty string.
void placeDamagedFile(const std::string& path, PathKind kind, const std::function<std::string()>& bytes)
{
    switch (kind) {
    // The braces end the life of out before the function returns, which flushes and closes the
    // file, so a test can read it back at once.
    case PathKind::RegularFile: {
        // Binary mode keeps CR, LF and NUL bytes as the recipe made them; an older file at the
        // path is replaced.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes();
        break;
    }
    // Makes one level, so the folder around path must exist already.
    case PathKind::Directory: std::filesystem::create_directory(path); break;
    // Nothing is removed either: the path has to be unused for the file to count as missing.
    case PathKind::Missing: break;
    // Creates the pipe without opening it. A plain blocking open for reading would wait for a
    // writer that never comes, so a reader has to find out what the path is without such an open.
    case PathKind::NamedPipe: mkfifo(path.c_str(), 0600); break;
    }
}
