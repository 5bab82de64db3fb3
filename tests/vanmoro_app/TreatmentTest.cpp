// The "Traitement" commands on striped scans: the signal each one leaves and
// the view drawn from it, against the same chain of operations of the logic
// library run here, and the cases where nothing may happen.

#include <filesystem>
#include <functional>
#include <string>

#include "vanmoro/signal/AFMHistogram.h"
#include "AppFixture.h"

using namespace vanmoro;

namespace {

using VanmoroAppTreatment = VanmoroForms;
using Chain = std::function<Signal1D(const Signal1D& image, const FilterOptions& options)>;

Signal1D Transformed(const Signal1D& image, char direction)
{
    Signal1D s;
    s.copyFrom(image);
    s.transform(direction);
    return s;
}

// Transform, cut the spectrum, transform back.
Signal1D ThroughSpectrum(const Signal1D& image, const std::function<void(Signal1D&)>& cut)
{
    Signal1D s;
    s.copyFrom(image);
    s.fft();
    cut(s);
    s.fftr();
    return s;
}

Signal1D SpectrumFiltered(const Signal1D& image, const FilterOptions& options)
{
    return ThroughSpectrum(image, [&](Signal1D& s) { s.filterSpectrum(options); });
}

Signal1D NoiseBand(const Signal1D& image, const FilterOptions& options)
{
    return ThroughSpectrum(image, [&](Signal1D& s) { s.cutNoiseBand(options); });
}

float DerivedThreshold(const Signal1D& image, std::uint32_t level)
{
    AFMHistogram counts, smoothed;
    counts.fill(image);
    counts.accumulateFromTop();
    smoothed.differentiate(counts);
    return smoothed.levelReaching(static_cast<float>(level));
}

Signal1D ClippedNoise(const Signal1D& image, const FilterOptions& options)
{
    Signal1D clipped;
    clipped.copyFrom(image);
    clipped.threshold(options.useAbsoluteThreshold ? static_cast<float>(options.absoluteThreshold)
                                                   : DerivedThreshold(image, options.derivedLevel));
    return NoiseBand(clipped, options);
}

Signal1D Corrected(const Signal1D& image, const FilterOptions& options)
{
    const Signal1D noise = ClippedNoise(image, options);
    Signal1D s;
    s.copyFrom(noise);
    s.setRealDifference(image, noise);
    return s;
}

// The settings that "Ok" stores from the dialog played by SpecificHighCut.
FilterOptions SpecificHighCutOptions()
{
    FilterOptions o;
    o.autoMode = 0;
    o.tolerance = 0.25f;
    o.lowCut = 0;
    o.highCut = 1;
    o.filterWidth = 40;
    o.derivedLevel = 32;
    return o;
}

void SpecificHighCut(TForm2& form)
{
    form.CheckBox2->UserClick();
    form.CheckBox4->UserClick();
    form.ScrollBar1->SetPosition(4);
    form.ScrollBar2->SetPosition(40);
    PressOk(form);
}

struct CommandCase {
    const char* name;
    TMenuItem* TForm1::*item;
    bool opensDialog;
    Chain expected;
};

const CommandCase kCommands[] = {
    {"TFR", &TForm1::TFR1, false, [](const Signal1D& s, const FilterOptions&) { return Transformed(s, 1); }},
    {"TFR -1", &TForm1::TFR11, false, [](const Signal1D& s, const FilterOptions&) { return Transformed(s, -1); }},
    {"Correction simple", &TForm1::Correctionsimple1, true, SpectrumFiltered},
    {"Bruit simple", &TForm1::Supnoise1, false, NoiseBand},
    {"Bruit", &TForm1::Noise1, false, ClippedNoise},
    {"Correction", &TForm1::Corriger1, true, Corrected},
};

// Settings stored by "Option filtre" first; the commands with a dialog see
// it again and press "Ok" with the same controls.
TEST_F(VanmoroAppTreatment, EachCommandShowsItsResultOnTheRight)
{
    const std::string scan = StripedScan(256, 256);
    const Signal1D image = LoadedSignal(scan);
    for (const CommandCase& command : kCommands) {
        SCOPED_TRACE(command.name);
        TearDown();
        SetUp();
        dialog = SpecificHighCut;
        Form1->Optionfiltre1->Click();
        Open(scan);
        const std::vector<TColor> leftBefore = Snapshot(Form1->bitmaps[0]);
        (Form1->*command.item)->Click();
        EXPECT_EQ(dialogShowings, command.opensDialog ? 2 : 1);
        const Signal1D expected = command.expected(image, SpecificHighCutOptions());
        ASSERT_TRUE(DiffersFrom(expected, image));  // the command does something to this scan
        EXPECT_TRUE(SameSignal(Form1->rightSignal, expected));
        EXPECT_TRUE(ViewShows(Form1->bitmaps[1], expected));
        EXPECT_EQ(Form1->rightLut.getLow(), expected.minimum());
        EXPECT_EQ(Form1->rightLut.getHigh(), expected.maximum());
        EXPECT_TRUE(SameSignal(Form1->leftSignal, image));
        EXPECT_EQ(Snapshot(Form1->bitmaps[0]), leftBefore);
    }
}

// With the defaults: the derived threshold, the automatic filter, and the
// tolerance 0.0 that stays until the first "Ok" (not the 1/8 the bar shows).
TEST_F(VanmoroAppTreatment, CommandsBeforeAnyOkUseTheDefaults)
{
    const std::string scan = StripedScan(512, 512, 5);
    const Signal1D image = LoadedSignal(scan);
    for (const CommandCase& command : kCommands) {
        SCOPED_TRACE(command.name);
        TearDown();
        SetUp();
        dialog = PressAnnuler;
        Open(scan);
        (Form1->*command.item)->Click();
        const Signal1D expected = command.expected(image, FilterOptions());
        EXPECT_TRUE(SameSignal(Form1->rightSignal, expected));
        EXPECT_TRUE(ViewShows(Form1->bitmaps[1], expected));
    }
}

// The tolerance scales with the height span: a lone spike of 30000 over
// faint ripples makes it large against the low bins, whose real parts the
// spike leaves alone (it sits a quarter into the signal). With 1/8 the band
// edge comes at once; with the stored 0.0 it comes later.
TEST_F(VanmoroAppTreatment, BruitSimpleBeforeAnyOkUsesToleranceZero)
{
    const int side = 16;
    std::vector<std::int16_t> heights(side * side);
    for (int k = 0; k < side * side; ++k)
        heights[k] = static_cast<std::int16_t>((k * 7) % 5 - 2);
    heights[side * side / 4] = 30000;
    const std::string scan = HeightsScan("spike", side, side, heights);
    const Signal1D image = LoadedSignal(scan);
    FilterOptions shown;
    shown.tolerance = 0.125f;
    ASSERT_TRUE(DiffersFrom(NoiseBand(image, FilterOptions()), NoiseBand(image, shown)));
    Open(scan);
    Form1->Supnoise1->Click();
    EXPECT_TRUE(SameSignal(Form1->rightSignal, NoiseBand(image, FilterOptions())));
    EXPECT_EQ(dialogShowings, 0);
}

TEST_F(VanmoroAppTreatment, FiltrageCutsTheLeftSignalItself)
{
    const std::string scan = StripedScan(256, 256);
    const Signal1D image = LoadedSignal(scan);
    dialog = [](TForm2& form) {
        form.CheckBox2->UserClick();  // "Coupe bas"
        form.ScrollBar2->SetPosition(64);
        PressOk(form);
    };
    Form1->Optionfiltre1->Click();
    Open(scan);
    Mark(Form1->bitmaps[1]);
    Form1->Filtrer1->Click();
    Signal1D expected;
    expected.copyFrom(image);
    FilterOptions lowCut;
    lowCut.autoMode = 0;
    lowCut.tolerance = 0.125f;
    expected.filterSpectrum(lowCut);  // by index, on the image: bins 0..64 and the last 65
    EXPECT_EQ(expected.getSample(64).re, 0.0f);
    EXPECT_NE(image.getSample(64).re, 0.0f);
    EXPECT_TRUE(SameSignal(Form1->leftSignal, expected));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[0], expected));
    EXPECT_TRUE(Marked(Form1->bitmaps[1]));
    EXPECT_EQ(dialogShowings, 1);
}

TEST_F(VanmoroAppTreatment, NothingLoadedDoesNothingAndOpensNoDialog)
{
    Mark(Form1->bitmaps[0]);
    Mark(Form1->bitmaps[1]);
    for (TMenuItem* item : {Form1->Corriger1, Form1->Correctionsimple1, Form1->TFR1, Form1->TFR11, Form1->Filtrer1,
                            Form1->Noise1, Form1->Supnoise1}) {
        SCOPED_TRACE(item->Caption());
        item->Click();
        EXPECT_EQ(dialogShowings, 0);
        EXPECT_TRUE(Form1->leftSignal.isEmpty());
        EXPECT_TRUE(Form1->rightSignal.isEmpty());
        EXPECT_TRUE(Marked(Form1->bitmaps[0]));
        EXPECT_TRUE(Marked(Form1->bitmaps[1]));
    }
    Form1->Optionfiltre1->Click();
    EXPECT_EQ(dialogShowings, 1);
    EXPECT_TRUE(Marked(Form1->bitmaps[0]));
    EXPECT_TRUE(Marked(Form1->bitmaps[1]));
}

// "Annuler" does not cancel the command: it runs with what "Ok" stored last.
TEST_F(VanmoroAppTreatment, CorrectionClosedWithAnnulerStillRuns)
{
    const std::string scan = StripedScan(256, 256);
    const Signal1D image = LoadedSignal(scan);
    dialog = SpecificHighCut;
    Form1->Optionfiltre1->Click();
    Open(scan);
    dialog = [](TForm2& form) {
        form.CheckBox5->UserClick();
        form.ScrollBar3->SetPosition(-20000);
        PressAnnuler(form);
    };
    Form1->Corriger1->Click();
    EXPECT_EQ(dialogShowings, 2);
    EXPECT_TRUE(SameSignal(Form1->rightSignal, Corrected(image, SpecificHighCutOptions())));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[1], Form1->rightSignal));

    // Closed by the close box, the same.
    dialog = PressCloseBox;
    Form1->Correctionsimple1->Click();
    EXPECT_TRUE(SameSignal(Form1->rightSignal, SpectrumFiltered(image, SpecificHighCutOptions())));
}

// Above every sample, the absolute threshold clips nothing: the corrected
// image is the image less what "Bruit simple" gives with the same settings.
TEST_F(VanmoroAppTreatment, CorrectionWithAThresholdAboveEverySampleSubtractsTheSimpleNoise)
{
    const std::string scan = StripedScan(256, 256);
    const Signal1D image = LoadedSignal(scan);
    ASSERT_LT(image.maximum(), 32767.0f);
    const auto highThreshold = [](TForm2& form) {
        form.CheckBox5->UserClick();
        form.ScrollBar3->SetPosition(32767);
        form.ScrollBar1->SetPosition(16);
        PressOk(form);
    };
    Open(scan);
    dialog = highThreshold;
    Form1->Corriger1->Click();
    Signal1D corrected;
    corrected.copyFrom(Form1->rightSignal);
    Form1->Supnoise1->Click();
    Signal1D expected;
    expected.copyFrom(Form1->rightSignal);
    expected.setRealDifference(image, Form1->rightSignal);
    EXPECT_TRUE(SameSignal(corrected, expected));
    EXPECT_TRUE(DiffersFrom(corrected, image));
}

// The derived threshold does clip this scan, so skipping it would show.
TEST_F(VanmoroAppTreatment, DerivedThresholdClipsTheTallestHeights)
{
    const std::string scan = StripedScan(256, 256);
    const Signal1D image = LoadedSignal(scan);
    ASSERT_LT(DerivedThreshold(image, 32), image.maximum());
    Open(scan);
    dialog = PressOk;
    Form1->Corriger1->Click();
    FilterOptions stored = Form2->options;
    stored.useAbsoluteThreshold = 1;
    stored.absoluteThreshold = 32767;
    EXPECT_TRUE(DiffersFrom(Form1->rightSignal, Corrected(image, stored)));
    EXPECT_TRUE(SameSignal(Form1->rightSignal, Corrected(image, Form2->options)));
}

TEST_F(VanmoroAppTreatment, RepeatedCorrectionGivesTheSameView)
{
    Open(StripedScan(256, 256));
    dialog = PressOk;
    Form1->Corriger1->Click();
    const std::vector<TColor> first = Snapshot(Form1->bitmaps[1]);
    Signal1D firstSignal;
    firstSignal.copyFrom(Form1->rightSignal);
    Form1->Corriger1->Click();
    EXPECT_EQ(Snapshot(Form1->bitmaps[1]), first);
    EXPECT_TRUE(SameSignal(Form1->rightSignal, firstSignal));
}

// "TFR -1" transforms the left signal: without "<<" that is the image again.
TEST_F(VanmoroAppTreatment, InverseTransformWorksOnTheLeftSignal)
{
    const std::string scan = StripedScan(256, 256);
    const Signal1D image = LoadedSignal(scan);
    Open(scan);
    Form1->TFR1->Click();
    Form1->TFR11->Click();
    EXPECT_TRUE(SameSignal(Form1->rightSignal, Transformed(image, -1)));

    Form1->TFR1->Click();
    Form1->Button1->Click();
    Form1->TFR11->Click();
    const Signal1D back = Transformed(Transformed(image, 1), -1);
    EXPECT_TRUE(SameSignal(Form1->rightSignal, back));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[1], back));
    for (unsigned k = 0; k < image.getCount(); k += 97)
        ASSERT_NEAR(Form1->rightSignal.getSample(k).re, image.getSample(k).re, 0.05f) << k;
}

// 300 x 200 samples are no power of two: the transform leaves them alone.
TEST_F(VanmoroAppTreatment, TransformOfAnOddSizedImageShowsTheImage)
{
    const std::string scan = StripedScan(300, 200);
    const Signal1D image = LoadedSignal(scan);
    Open(scan);
    Form1->TFR1->Click();
    EXPECT_TRUE(SameSignal(Form1->rightSignal, image));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[1], image));
}

// Real instrument scans, opened and corrected with the settings of a first "Ok".
TEST_F(VanmoroAppTreatment, RealScansAreOpenedAndCorrected)
{
    const std::filesystem::path samples = AFM_SAMPLES_DIR;
    if (!std::filesystem::is_directory(samples))
        GTEST_SKIP() << "no sample scans in " << samples;
    int corrected = 0;
    for (const char* name : {"scan-01.000", "scan-05.000", "scan-07.000"}) {
        const std::string scan = (samples / name).string();
        if (!std::filesystem::exists(scan))
            continue;
        SCOPED_TRACE(name);
        const Signal1D image = LoadedSignal(scan);
        ASSERT_TRUE(image.isLoaded());
        Open(scan);
        EXPECT_TRUE(ViewShows(Form1->bitmaps[0], image));
        dialog = PressOk;
        Form1->Corriger1->Click();
        const Signal1D expected = Corrected(image, Form2->options);
        EXPECT_TRUE(DiffersFrom(expected, image));
        EXPECT_TRUE(SameSignal(Form1->rightSignal, expected));
        EXPECT_TRUE(ViewShows(Form1->bitmaps[1], expected));
        ++corrected;
    }
    if (corrected == 0)
        GTEST_SKIP() << "none of the chosen scans in " << samples;
}

}  // namespace
