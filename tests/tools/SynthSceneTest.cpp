// Scenes with known truth: the truth does not depend on the artefacts, each
// artefact changes the scan the way it should, and the files written beside
// each other hold the scan and the truth.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel/images/ImageAFM.h"
#include "tests/support/TestFiles.h"
#include "tools/SynthScene.h"

namespace {

SynthScene sceneOf(SceneSurface surface, unsigned artefacts, int width = 96, int height = 64)
{
    SceneSpec spec;
    spec.surface = surface;
    spec.artefacts = artefacts;
    spec.width = width;
    spec.height = height;
    spec.seed = 4;
    return makeScene(spec);
}

TEST(SynthScene, TruthIsTheSameWhateverTheArtefactsAndTheSpecGivesTheSameSamples)
{
    for (SceneSurface surface : allSurfaces()) {
        const SynthScene clean = sceneOf(surface, ArtefactNone);
        EXPECT_EQ(clean.scan, clean.truth) << surfaceName(surface);
        for (unsigned artefacts : benchmarkArtefacts()) {
            const SynthScene a = sceneOf(surface, artefacts), b = sceneOf(surface, artefacts);
            EXPECT_EQ(a.truth, clean.truth) << sceneName(a.spec);
            EXPECT_EQ(a.scan, b.scan) << sceneName(a.spec);
            EXPECT_NE(a.scan, a.truth) << sceneName(a.spec);
        }
    }
}

TEST(SynthScene, EachArtefactLooksAsItShould)
{
    const int w = 96, h = 64;
    // Row offsets: the same shift along each whole row.
    const SynthScene offsets = sceneOf(SceneSurface::Rough, ArtefactRowOffsets);
    for (int i = 0; i < h; ++i)
        for (int j = 1; j < w; ++j)
            ASSERT_EQ(offsets.scan[i * w + j] - offsets.truth[i * w + j], offsets.scan[i * w] - offsets.truth[i * w]);
    // Scars: short runs inside single rows, never the first or last row.
    const SynthScene scars = sceneOf(SceneSurface::Grains5, ArtefactScars);
    int changedRows = 0;
    for (int i = 0; i < h; ++i) {
        int changed = 0;
        for (int j = 0; j < w; ++j)
            changed += scars.scan[i * w + j] != scars.truth[i * w + j];
        EXPECT_LE(changed, 40 + 40);
        changedRows += changed > 0;
        if (i == 0 || i == h - 1) {
            EXPECT_EQ(changed, 0);
        }
    }
    EXPECT_GE(changedRows, 1);
    EXPECT_LE(changedRows, scars.scarCount);
    // Hum: two lines, a fundamental and its second harmonic, no whole number of cycles per row.
    const SynthScene hum = sceneOf(SceneSurface::Lattice, ArtefactHum);
    ASSERT_EQ(hum.humFrequencies.size(), 2u);
    const double perRow = hum.humFrequencies[0] * w;
    EXPECT_GT(perRow - static_cast<int>(perRow), 0.1);
    EXPECT_DOUBLE_EQ(hum.humFrequencies[1], 2 * hum.humFrequencies[0]);
    // Terraces: every sample has a terrace, and the sides lie on both.
    const SynthScene terraces = sceneOf(SceneSurface::Terraces, ArtefactNone);
    ASSERT_EQ(terraces.terrace.size(), terraces.truth.size());
    int lower = 0, upper = 0;
    for (unsigned char side : terraces.terraceSide) {
        lower += side == 1;
        upper += side == 2;
    }
    EXPECT_GT(lower, 0);
    EXPECT_GT(upper, 0);
    EXPECT_GT(sceneOf(SceneSurface::Grains30, ArtefactNone).grains.size(),
              sceneOf(SceneSurface::Grains5, ArtefactNone).grains.size());
}

TEST(SynthScene, WritesTheScanAndItsTruthAsAfmFiles)
{
    ScratchDir dir;
    const SynthScene scene = sceneOf(SceneSurface::Terraces, ArtefactAll, 80, 48);
    ASSERT_TRUE(writeScene(dir.path, scene));
    const std::string base = dir.file(sceneName(scene.spec));
    for (const auto& file : {std::make_pair(base + "-scan.000", &scene.scan), std::make_pair(base + "-truth.000", &scene.truth)}) {
        ostrel::ImageAFM image(file.first.c_str());
        ASSERT_EQ(image.status(), afm::ReadStatus::Ok) << file.first;
        ASSERT_EQ(image.getWidth(), 80);
        ASSERT_EQ(image.getHeight(), 48);
        for (int i = 0; i < 48; ++i)
            for (int j = 0; j < 80; ++j)
                ASSERT_EQ(image.getRow(i)[j], (*file.second)[i * 80 + j]) << file.first << " " << i << "," << j;
    }
    EXPECT_FALSE(writeScene(dir.file("missing-folder"), scene));
}

}  // namespace
