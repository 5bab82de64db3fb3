#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vanmoro/forms/FilterWin.h"
#include "vanmoro/forms/MainWin.h"

using namespace vanmoro;

// Striped synthetic scans written once per test run into a private folder.
std::string StripedScan(int width, int height, std::uint32_t seed = 1);
// A scan of the given heights (row after row) with a header of the three
// keys only, written under name into the same folder.
std::string HeightsScan(const std::string& name, int width, int height, const std::vector<std::int16_t>& heights);
// A path where no file is.
std::string MissingScan();
// The scan as the logic library reads it: the signal a view must show.
Signal1D LoadedSignal(const std::string& path);

// The colours a view bitmap holds, row after row.
std::vector<TColor> Snapshot(const TBitmap* view);
// Every pixel (x, y) of view is the colour the scale spanning expected's
// heights gives to its sample at line (height - 1) * y / 255, column
// (width - 1) * x / 255, or to 0.0 past the image's last line or column.
::testing::AssertionResult ViewShows(const TBitmap* view, const Signal1D& expected);
// Sizes, flags and every sample bit for bit.
::testing::AssertionResult SameSignal(const Signal1D& actual, const Signal1D& expected);
// Marks a pixel of a view in a colour of no scale, so that a redraw shows.
void Mark(TBitmap* view);
bool Marked(const TBitmap* view);
// True when at least one real part differs.
bool DiffersFrom(const Signal1D& a, const Signal1D& b);

// The program's two forms, made as the entry makes them. The main form stays
// off screen: the views are read back from their bitmaps. The open dialog and the options dialog are played by the test.
class VanmoroForms : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // "Ouvrir", answered with path.
    void Open(const std::string& path);
    // "Ouvrir", cancelled.
    void OpenCancelled();
    // "Enregistrer sous...", answered with path; when the dialog comes back,
    // with the further answers queued by Answer, then cancelled.
    void SaveAs(const std::string& path);
    void Answer(const std::string& path) { chooserAnswers.push_back(path); }

    // What the user does in the options dialog at its next showings: by
    // default nothing, then the close box.
    std::function<void(TForm2&)> dialog;
    int dialogShowings = 0;
    // The name and the folder the open dialog held when it was run.
    std::string chooserName;
    std::string chooserFolder;
    int chooserRuns = 0;
    // The buttons pressed in the message boxes, in order (a box with none
    // left fails the test and is answered IDNO), and each box shown as
    // "caption: text".
    std::deque<int> boxAnswers;
    std::vector<std::string> boxes;

private:
    std::deque<std::string> chooserAnswers;
};

// Dialog scripts.
void PressOk(TForm2& form);
void PressAnnuler(TForm2& form);
// What the window manager's close request runs.
void PressCloseBox(TForm2& form);
