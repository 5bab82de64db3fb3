#pragma once

// The GUI tests draw on the display named by DISPLAY. When none is set, a
// private virtual display is started for the run and stopped at its end.
class VirtualDisplay {
public:
    // Starts one if DISPLAY is unset; false when none could be had.
    static bool Ensure();
    static void Stop();
};
