#pragma once

namespace cleaning {

// The thresholds of destripe's stages, each with the reason for its value.
// The defaults are the benchmark's.

// Periodic disturbances in scan time (hum): narrow lines of the spectrum of
// the whole scan taken as one signal in scan order.
struct HumOptions {
    int maxLines = 8;                // at most this many lines removed, the strongest first: mains hum and a
                                     // few harmonics, never the surface's whole spectrum
    double peakRatio = 20;           // a candidate line's power over the median power around it; a harmonic
                                     // (2nd to 4th) of a strong line needs no more than this
    double lineRatio = 1000;         // any other line's: a disturbance stands far out of the background, the
                                     // surface's own sharp lines much less
    int maxHarmonic = 4;             // whole multiples of a strong line looked for: mains hum has them up to here
    double rowToothMargin = 0.05;    // lines within this fraction of a row frequency's multiple are left: there lie
                                     // the surface's own columns and the row offsets' sidebands
    double sidebandFloor = 2e4;      // a line's neighbours one row frequency away count when above its power over
                                     // this (and sidebandRatio times their background): a surface pattern has them
                                     // (a wave of the surface that misses running on from row to row by a share d
                                     // of a cycle puts d^2 of its power there: the terraces' step lines 2e-4 or
                                     // more); a hum line, whose neighbours are the surface's own spectrum, 3e-5
                                     // or less on the tuning scenes: at 1e5 a rich surface hid a hum's fundamental
    double sidebandRatio = 10;
    double sidebandFade = 2;         // from the bar up the line is left in part (a logarithmic ramp), wholly from
                                     // this many times the bar on; a harmonic of a line taken is taken as surely
    double latticePartnerShare = 0.02;  // the same wave turned by 60, 90 or 120 degrees with this share of the
                                        // line's power marks a lattice of the surface, not a disturbance in time
    double lockShare = 0.25;  // a line with lines on either side at its own spacing, each with this share of its
                              // power, and a line at that spacing at least as strong, is a harmonic of the
                              // surface's own sharp pattern (straight steps: their harmonics fall as 1 / n)
    double lockPhase = 0.25;  // when the phases are a step profile's as well: the sine of the angle of
                              // c_Q c_R / c_L^2 at most this, fading out to twice it
    double lockFade = 0.25;   // the power tests fade in from this share of their bars: a line that may be the
                              // surface's is taken in part
    int lockPeaks = 256;      // the strongest lines of the spectrum looked at as neighbours
    int lockTrials = 8;       // neighbours whose phases are compared, at most, for each line
};

// Scars: runs along one row that depart from the rows on both sides.
struct ScarOptions {
    double threshold = 5;     // a scar departs by this many robust deviations, at least
    double noiseFloor = 0.5;  // the deviation never taken below half a count: samples are whole counts
    double bendRatio = 2;     // and by more than twice what the surface itself changes there (a grain's top
                              // is curved, a scar is not)
    double apartShare = 1.1;  // and by this many times what the rows beside it depart the other way, at least
                              // (a scar's neighbours depart by two thirds of it; a clean row between scarred
                              // ones departs from the cubic through them as far as they do: at 1 such a tie is
                              // repaired whole, and scan-07's result moves 2.7 counts for 0.01, 1.3 at 1.05-1.15)
    int minRun = 4;           // samples in a row, at least: shorter runs are noise or a feature's edge
    double edgeShare = 0.25;  // a run's ragged ends: neighbours that still lean the same way by this share of
                              // the threshold are repaired with it
    double fade = 0.25;       // each bar fades in from this share below it: a run that barely passes is barely
                              // repaired (a decision at a threshold must not jump with the scan)
};

// Row offsets, row tilts and slow drift along the slow axis.
struct RowOptions {
    double noiseFloor = 0.5;        // the spread of row differences never below half a count (rounding)
    double stepClip = 4;            // differences further than this many deviations from a row's line weigh
                                    // nothing in its fit, nearer ones less the further they are (Tukey's
                                    // biweight: features that one row has and the other has not)
    int stepPasses = 8;             // reweighted passes of that fit at most, from the median
    double stepSettled = 5e-5;  // and no more once a pass moves the line by at most this many deviations
                                    // anywhere along the row (0: once it moves it not at all)
    int minSamples = 4;             // a row pair with fewer unmasked samples is compared over all of it
    double featureThreshold = 3;    // tall features (and pits) are this many robust deviations off their rows'
                                    // level; they are left out of the row fits
    double featureFade = 0.25;      // and weigh less and less from this share below that bar (a sample crossing
                                    // it must not tip the fits)
    int levelReach = 8;             // rows on either side whose median level a row is judged against: one row's
                                    // own median is off where features fill most of it
    double stepPowerRatio = 16;     // row steps are taken when their increments' power is this many times the
                                    // noise's (RMS 4 times)
    double whiteness = 0.2;         // and their second differences are at least this share of the increments
                                    // (offsets change from row to row at random; a smooth profile is drift)
    double driftWanderShared = 2;   // row tilts: a drift is taken when the bend the halves share beyond the
                                    // plane (the profile's less the part their difference shows unshared) is
                                    // this many times what summed noise alone would wander
                                    // (at 1.5 a tuning rough surface with noise alone is harmed, 1.007; at 2.5
                                    // the tuning scenes with everything gain half as much)
    double driftWanderSurface = 1;  // and against what the increments left beside the drift, summed, would
                                    // wander, this many times it: the surface's own tilt changes (a rough
                                    // surface with instrument scars, 384 x 320, seed 2: a tilt drift taken
                                    // from them, 0.38 of the scan's error raised to 1.02; at 1.25 the tuning
                                    // drift on grains over 30 % and the rough surface lost, 0.106 -> 0.110)
    double surfaceWanderFrom = 0.5; // that wander counts from this share of stepPowerRatio in the increments'
    double surfaceWanderFull = 0.75; // power over the errors' on, whole from this one (counted from none, a
                                    // tilt drift on grains over 30 % with noise at 384 x 320, whose increments
                                    // stand at 0.41 of it, was missed by 0.39 instead of 0.08; the harmed
                                    // rough surface's stand at 0.85)
    double driftShared = 3;         // row offsets: when the bend the two halves of the columns share is this
                                    // many times what half their difference bends (at 2 the tuning scenes of
                                    // a rough surface with noise alone are harmed, 1.005)
    double driftSharedTilts = 6;    // row tilts, as well as by the noise's wander: the same against the halves'
                                    // difference scaled to the whole row's noise (a half's tilts are about twice
                                    // as noisy; unscaled, at 3 the tuning terraces with noise alone were harmed,
                                    // 1.002, and 5 left a tilt drift on the lattice; scaled, at 4 the lattice
                                    // with instrument offsets lost, 0.29 -> 0.40, and 8 gained a third as much)
    double verdictFade = 0.375;     // each of those three tests fades in from this share below its bar: a profile
                                    // between the choices is taken in part (at 0.5 the tuning scenes gain more, but
                                    // scan-02 gains banding 1.006)
    double chanceMargin = 3;        // the two halves of the columns must agree on a band of the row profile by
                                    // more than this many standard deviations of chance agreement
    double couplingFull = 0.2;      // the part of the row steps that follows the surface's own change from row
    double couplingNone = 0.4;      // to row (the tails that grains over 30 % of the surface leave between them:
                                    // about 0.2 of it) is taken off whole up to this coupling, and less and less
                                    // up to that one (a lattice's or a rough surface's fits follow it by 0.7 to
                                    // 1.1, nothing left out: too little apart from it to tell it by)
    double couplingClip = 4.685;    // the coupling's biweight line: rows further than this many deviations off
    int couplingPasses = 10;        // it weigh nothing (a tall feature filling a half), in this many passes
    double couplingSure = 8;        // taken whole when it stands this many standard errors from none, and less
                                    // and less down to half that (grains over 5 % and particles: 1 to 4, where a
                                    // few rows set it; grains over 30 %: 8 to 25; 3-6 and 2-5 did alike)
    int driftDegree = 12;           // polynomial degree of a slow drift along the slow axis
    int latticeLines = 3;           // at most this many periodic parts of the row means kept as the surface's
    double latticeShare = 0.25;     // each while its neighbourhood holds this share of the increments' power
    double latticeFade = 0.25;      // faded in from this share below it (two near-equal lines both taken in part)
    int latticeLowestCycle = 3;     // and lies at this many cycles over the height or more (below: drift)
    double latticePeak = 0.85;      // and is a sharp line: its neighbourhood holds this share of the power within
    int latticeReach = 4;           // this many bins of it (a lattice's line over 0.87, drift's broad spectrum at
    double latticePeakFade = 0.05;  // most 0.80 on the tuning scenes), faded in from this much below
    int minWidthForSlopes = 8;      // narrower rows get offsets only: too few samples to tell a tilt
    int minBackgroundSamples = 4;   // row levels from each row's own background need at least this many of
    int backgroundShare = 8;        // its samples unmasked, and at least width / backgroundShare
    double levelFade = 0.25;        // they are taken whole while the spread along the rows is at most the row
                                    // differences', and less and less up to this share above it
};

// Which stages run, and their thresholds.
struct DestripeOptions {
    bool removeHum = true;    // narrow lines of the scan-order spectrum (periodic in scan time)
    bool repairScars = true;  // runs along one row that depart from the rows on both sides
    bool alignRows = true;    // row offsets, row tilts and slow drift along the slow axis
    HumOptions hum;
    ScarOptions scars;
    RowOptions rows;
};

}  // namespace cleaning
