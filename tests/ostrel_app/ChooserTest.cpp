// The file choosers: names typed into them as a user types them, and the
// folder each one starts in.
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <FL/Fl_Output.H>

#include "GuiTestSupport.h"
#include "ostrel/app/gui.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "afm/ReadStatus.h"
#include "tests/support/ChooserKeys.h"

using namespace afm;
using namespace ostrel;

namespace {

using Choosers = OstrelWindow;

// What the user types into the real chooser of a command, and where the
// file must be read from or written to. The chooser of each kind starts in
// the scans' folder: a scan was loaded and a picture saved there.
struct Typed {
    const char* name;
    const char* command;
    const char* text;   // a name, or a path below the scratch folder when it starts with '/'
    const char* lands;  // below the scratch folder
};

const Typed TYPED[] = {
    {"NameForSavePnm", "File/Save PNM", "saved.pnm", "scans/saved.pnm"},
    {"NameForSaveAfm", "File/Save AFM", "saved.000", "scans/saved.000"},
    {"NameForLoadAfm", "File/Load AFM", "other.000", "scans/other.000"},
    {"FullPathForSaveAfm", "File/Save AFM", "/elsewhere/typed.000", "elsewhere/typed.000"},
    {"FullPathForLoadPnm", "File/Load PNM", "/elsewhere/picture.pnm", "elsewhere/picture.pnm"},
};

class TypedNames : public OstrelWindow, public ::testing::WithParamInterface<Typed> {};

TEST_P(TypedNames, LandInTheFolderShownOrWhereTheyPoint)
{
    const Typed& t = GetParam();
    mkdir(scratch.file("scans").c_str(), 0755);
    mkdir(scratch.file("elsewhere").c_str(), 0755);
    writeScan(scratch, "scans/other.000", 32, 32, 4);
    writePicture(scratch, "elsewhere/picture.pnm", 24, 16);
    loadAfm(writeScan(scratch, "scans/scan.000", 64, 64));
    press("Auto :", "Auto");
    DialogScript::answer(scratch.file("scans/first.pnm"));
    pick("File/Save PNM");
    ASSERT_TRUE(DialogScript::alerts.empty());

    const std::string text = t.text[0] == '/' ? scratch.path + t.text : t.text;
    const std::string lands = scratch.file(t.lands);
    DialogScript::useToolkitChooser();
    {
        ChooserKeys keys("Pick a file", text);
        pick(t.command);
        EXPECT_TRUE(keys.delivered());
    }
    EXPECT_TRUE(DialogScript::alerts.empty()) << DialogScript::alerts.front();
    if (std::string(t.command).find("Load") != std::string::npos) {
        EXPECT_NE(std::string(app->infos->value()).find("(" + lands + ") "), std::string::npos) << app->infos->value();
    } else {
        ASSERT_TRUE(pathExists(lands)) << lands;
        const bool afm = std::string(t.command) == "File/Save AFM";
        EXPECT_EQ(afm ? ImageAFM(lands.c_str()).status() : ImageGray(lands.c_str()).status(), afm::ReadStatus::Ok);
    }
}

INSTANTIATE_TEST_SUITE_P(Chooser, TypedNames, ::testing::ValuesIn(TYPED),
                         [](const ::testing::TestParamInfo<Typed>& info) { return std::string(info.param.name); });

// The current folder of the test process for the while of a test.
class InFolder {
public:
    explicit InFolder(const std::string& folder)
    {
        char here[4096];
        saved = getcwd(here, sizeof here) != nullptr ? here : "";
        EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
    }
    ~InFolder() { EXPECT_EQ(chdir(saved.c_str()), 0); }

private:
    std::string saved;
};

std::vector<std::string> starts()
{
    std::vector<std::string> folders;
    for (const ChooserCall& call : DialogScript::calls)
        folders.push_back(call.start);
    return folders;
}

// Every command once, cancelled, in this order.
void askEveryChooser(OstrelWindow& window)
{
    for (const char* command : {"File/Load AFM", "File/Save AFM", "File/Load PNM", "File/Save PNM"}) {
        DialogScript::answer("");
        window.pick(command);
    }
}

// Before any file went through them; the saves, which share their kind's
// folder, have nothing to save yet and ask for no file.
TEST_F(Choosers, FirstStartInTheDataFoldersWhenTheyExist)
{
    const std::string run = scratch.file("run");
    mkdir(run.c_str(), 0755);
    InFolder inRun(run);
    askEveryChooser(*this);
    mkdir(scratch.file("data").c_str(), 0755);
    mkdir(scratch.file("data/img_afm").c_str(), 0755);
    askEveryChooser(*this);
    mkdir(scratch.file("data/img_pnm").c_str(), 0755);
    askEveryChooser(*this);
    const std::vector<std::string> expected = {
        "",
        "",  // neither folder: the current one
        "../data/img_afm/",
        "",
        "../data/img_afm/",
        "../data/img_pnm/",
    };
    EXPECT_EQ(starts(), expected);
}

// After a file was loaded or saved, its chooser starts in that file's
// folder; a refused or cancelled file changes nothing, and the chooser of
// the other kind goes on where it was.
TEST_F(Choosers, StartInTheFolderOfTheLastFileLoadedOrSaved)
{
    const std::string a = scratch.file("a"), b = scratch.file("b"), c = scratch.file("c");
    for (const std::string& folder : {a, b, c})
        mkdir(folder.c_str(), 0755);
    loadAfm(writeScan(scratch, "a/scan.000", 32, 32));
    press("Auto :", "Auto");
    DialogScript::answer(b + "/saved.000");
    pick("File/Save AFM");
    DialogScript::answer(c + "/refused.000");
    pick("File/Load AFM");
    ASSERT_EQ(DialogScript::alerts.size(), 1u);
    DialogScript::answer(c + "/saved.pnm");
    pick("File/Save PNM");
    DialogScript::calls.clear();
    askEveryChooser(*this);
    EXPECT_EQ(starts(), (std::vector<std::string>{b + "/", b + "/", c + "/", c + "/"}));
}

}  // namespace
