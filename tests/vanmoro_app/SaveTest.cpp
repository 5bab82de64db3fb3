// "Enregistrer sous...", the status bar and the about box: what the user is
// told, and what a saved file holds.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "AppFixture.h"
#include "afm/Version.h"
#include "ostrel/images/ImageAFM.h"
#include "tests/support/TestFiles.h"
#include "vanmoro/platform/TApplication.h"

using namespace vanmoro;

namespace {

using VanmoroAppSave = VanmoroForms;

// The heights a saved file must hold for a signal: real parts rounded to the
// nearest whole number, held within the 16-bit range, NaN as 0.
std::vector<std::int16_t> RoundedHeights(const Signal1D& signal, unsigned* beyond)
{
    std::vector<std::int16_t> heights;
    *beyond = 0;
    for (unsigned k = 0; k < signal.getCount(); ++k) {
        const double v = std::round(signal.getSample(k).re);
        *beyond += v > 32767.0 || v < -32768.0;
        heights.push_back(v != v ? 0 : static_cast<std::int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v))));
    }
    return heights;
}

std::vector<std::int16_t> HeightsAt(const std::string& bytes, std::size_t offset, std::size_t count)
{
    std::vector<std::int16_t> heights;
    for (std::size_t k = 0; k < count; ++k)
        heights.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[offset + 2 * k]) |
                                                    (static_cast<unsigned char>(bytes[offset + 2 * k + 1]) << 8)));
    return heights;
}

// A real scan corrected and saved: header and further images byte for byte,
// the first image the rounded result, read back alike by both programs.
class VanmoroAppSaveScan : public VanmoroForms, public ::testing::WithParamInterface<const char*> {};

TEST_P(VanmoroAppSaveScan, KeepsHeaderAndFurtherImagesAroundTheRoundedResult)
{
    const std::string scan = std::string(AFM_SAMPLES_DIR) + "/" + GetParam();
    if (!pathExists(scan))
        GTEST_SKIP() << scan << " is not there";
    ScratchDir out;
    const std::string saved = out.file("corrected.000");
    Open(scan);
    dialog = PressOk;
    Form1->Corriger1->Click();
    ASSERT_TRUE(Form1->rightSignal.isLoaded());
    SaveAs(saved);
    EXPECT_EQ(chooserName, "*.000");

    const Signal1D& result = Form1->rightSignal;
    const std::string original = readBytes(scan), written = readBytes(saved);
    const std::size_t d = result.getHeaderLength(), n = result.getCount();
    ASSERT_EQ(written.size(), original.size());
    EXPECT_TRUE(written.compare(0, d, original, 0, d) == 0) << "header block";
    EXPECT_TRUE(written.compare(d + 2 * n, std::string::npos, original, d + 2 * n, std::string::npos) == 0)
        << "further images";
    unsigned beyond = 0;
    const std::vector<std::int16_t> expected = RoundedHeights(result, &beyond);
    EXPECT_TRUE(HeightsAt(written, d, n) == expected) << "first image";
    EXPECT_EQ(Form1->StatusBar1->SimpleText(),
              "Enregistr\xE9 : " + saved +
                  (beyond > 0 ? " (" + std::to_string(beyond) + " hauteurs ramen\351es dans la plage de 16 bits)" : ""));

    const Signal1D again = LoadedSignal(saved);
    ASSERT_EQ(again.loadStatus(), afm::ReadStatus::Ok);
    ostrel::ImageAFM byOstrel(saved.c_str());
    ASSERT_EQ(byOstrel.status(), afm::ReadStatus::Ok);
    for (unsigned k = 0; k < n; ++k) {
        ASSERT_EQ(again.getSample(k).re, expected[k]) << k;
        ASSERT_EQ(byOstrel.getRow(static_cast<int>(k / result.getWidth()))[k % result.getWidth()], expected[k]) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Scans, VanmoroAppSaveScan, ::testing::Values("scan-05.000", "scan-07.000"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 7) == "scan-05" ? "Scan05" : "Scan07";
                         });

// A spectrum stands far beyond the 16-bit range: its heights are held at the
// ends and the status bar tells how many.
TEST_F(VanmoroAppSave, HeightsBeyondTheRangeAreHeldAndCounted)
{
    ScratchDir out;
    const std::string saved = out.file("spectrum.000");
    Open(StripedScan(64, 64));
    Form1->TFR1->Click();
    unsigned beyond = 0;
    const std::vector<std::int16_t> expected = RoundedHeights(Form1->rightSignal, &beyond);
    ASSERT_GT(beyond, 0u);
    SaveAs(saved);
    const std::string written = readBytes(saved);
    const std::size_t d = Form1->rightSignal.getHeaderLength();
    EXPECT_TRUE(HeightsAt(written, d, 64 * 64) == expected);
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "Enregistr\xE9 : " + saved + " (" + std::to_string(beyond) +
                                                   " hauteurs ramen\351es dans la plage de 16 bits)");
}

// Nothing in the right view: a message, no dialog, no file.
TEST_F(VanmoroAppSave, NothingToSaveOpensNoDialog)
{
    ScratchDir out;
    SaveAs(out.file("nothing.000"));
    EXPECT_EQ(chooserRuns, 0);
    EXPECT_FALSE(pathExists(out.file("nothing.000")));
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "Rien \xE0 enregistrer : la vue de droite est vide.");
}

// A save that cannot be done says why in the C library's words, and what
// stood at the name stays as it was.
TEST_F(VanmoroAppSave, FailedSaveSaysWhyAndKeepsWhatWasThere)
{
    ScratchDir out;
    const std::string folder = out.file("a-folder"), noFolder = out.file("missing/out.000");
    mkdir(folder.c_str(), 0755);
    Open(StripedScan(64, 64));
    Form1->Button2->Click();
    const struct {
        std::string target;
        const char* reason;
    } failures[] = {{folder, "Is a directory"}, {noFolder, "No such file or directory"}};
    for (const auto& f : failures) {
        SaveAs(f.target);
        EXPECT_EQ(Form1->StatusBar1->SimpleText(),
                  "Enregistrement impossible (" + f.target + ") : " + f.reason + ".");
    }
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_FALSE(pathExists(noFolder));
}

// The status bar after "Ouvrir": the file's name and image size, or why the
// file was refused (the signal and the view stay as they were).
TEST_F(VanmoroAppSave, StatusBarNamesTheOpenedFileOrWhyItWasRefused)
{
    const std::string scan = StripedScan(128, 64);
    Open(scan);
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), scan.substr(scan.rfind('/') + 1) + " : image de 128 x 64 points");
    ScratchDir out;
    const struct {
        const char* name;
        std::string bytes;  // empty: no file at all
        std::string said;
    } refusals[] = {
        {"missing.000", "",
         "Fichier refus\xE9 (missing.000) : le fichier ne s'ouvre pas (aucun fichier ou dossier de ce nom)."},
        {"cut.000", "\\Data offset: 64\r\n\\Valid data len X: 16\r\n\\Valid data len Y: 16\r\n",
         "Fichier refus\xE9 (cut.000) : le fichier s'arr\xEAte avant la derni\xE8re ligne de points."},
        {"text.000", "just some text\n", "Fichier refus\xE9 (text.000) : l'en-t\xEAte n'a pas de ligne \\Valid data len X:."},
        // The system's reason, for a file that does not open.
        {"text.000/inside.000", "",
         "Fichier refus\xE9 (inside.000) : le fichier ne s'ouvre pas (un \xE9l\xE9ment du chemin n'est pas un dossier)."},
    };
    for (const auto& r : refusals) {
        if (!r.bytes.empty())
            writeBytes(out.file(r.name), r.bytes);
        Open(out.file(r.name));
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), r.said) << r.name;
        EXPECT_TRUE(SameSignal(Form1->leftSignal, LoadedSignal(scan))) << r.name;
    }
}

// A name that is taken is asked about first: "Non" writes nothing and the
// dialog comes back in that folder; "Oui" replaces the file.
TEST_F(VanmoroAppSave, ReplacingAFileIsAskedFirst)
{
    ScratchDir out;
    const std::string taken = out.file("taken.000"), elsewhere = out.file("elsewhere.000");
    writeBytes(taken, "an earlier file\n");
    Open(StripedScan(64, 64));
    Form1->Button2->Click();
    const std::string question =
        "Confirmer l'enregistrement: " + taken + " existe d\xE9j\xE0.\nVoulez-vous le remplacer ?";

    boxAnswers = {IDNO};
    chooserRuns = 0;
    SaveAs(taken);
    EXPECT_EQ(boxes, std::vector<std::string>{question});
    EXPECT_EQ(chooserRuns, 2) << "the dialog comes back after \"Non\"";
    EXPECT_EQ(chooserFolder, out.path + "/");
    EXPECT_EQ(readBytes(taken), "an earlier file\n");
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "Rien n'a \xE9t\xE9 enregistr\xE9 : " + taken + " est gard\xE9 tel quel.");

    // "Non", then another name in the dialog that came back.
    boxes.clear();
    boxAnswers = {IDNO};
    Answer(elsewhere);
    SaveAs(taken);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(readBytes(taken), "an earlier file\n");
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "Enregistr\xE9 : " + elsewhere);

    boxes.clear();
    boxAnswers = {IDYES};
    SaveAs(taken);
    EXPECT_EQ(boxes, std::vector<std::string>{question});
    EXPECT_EQ(readBytes(taken), readBytes(elsewhere));
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "Enregistr\xE9 : " + taken);
}

// A file the form opened is never written over, by whatever name it is
// given (its path, a symbolic or a hard link), nor one opened before the
// last: a warning says why, the dialog comes back, and cancelling it leaves
// the file as it was.
TEST_F(VanmoroAppSave, FilesOpenedAreNeverSavedOver)
{
    ScratchDir out;
    const std::string first = out.file("scan-06.000"), scan = out.file("scan-07.000");
    writeBytes(first, readBytes(StripedScan(64, 64, 6)));
    writeBytes(scan, readBytes(StripedScan(64, 64, 7)));
    const std::string symbolic = out.file("symbolic.000"), hard = out.file("hard.000");
    ASSERT_EQ(symlink(scan.c_str(), symbolic.c_str()), 0);
    ASSERT_EQ(link(scan.c_str(), hard.c_str()), 0);
    const std::string firstBytes = readBytes(first), scanBytes = readBytes(scan);
    Open(first);
    Open(scan);
    dialog = PressOk;
    Form1->Corriger1->Click();
    ASSERT_TRUE(Form1->rightSignal.isLoaded());
    for (const std::string& opened : {scan, symbolic, hard, first}) {
        const std::string refusal = "Enregistrement refus\xE9 (" + opened +
                                    ") : ce fichier a \xE9t\xE9 ouvert ici, ses donn\351es seraient perdues. "
                                    "Choisissez un autre nom.";
        boxes.clear();
        boxAnswers = {IDOK};
        chooserRuns = 0;
        SaveAs(opened);
        EXPECT_EQ(boxes, std::vector<std::string>{"Enregistrer sous: " + refusal});
        EXPECT_EQ(chooserRuns, 2) << "the dialog comes back";
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), refusal);
    }
    EXPECT_EQ(readBytes(scan), scanBytes);
    EXPECT_EQ(readBytes(first), firstBytes);
}

TEST_F(VanmoroAppSave, AboutBoxShowsTheVersionAndASentence)
{
    std::string text, caption;
    TApplication::SetMessageScript([&](const std::string& t, const std::string& c, int flags) {
        text = t;
        caption = c;
        EXPECT_EQ(flags, MB_OK);
        return static_cast<int>(IDOK);
    });
    Form1->Apropos1->Click();
    TApplication::SetMessageScript(nullptr);
    EXPECT_EQ(caption, "A propos de Vanmoro");
    EXPECT_EQ(text.rfind(std::string("Vanmoro ") + AFM_VERSION + "\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("microscope \xE0 force atomique"), std::string::npos) << text;
}

}  // namespace
