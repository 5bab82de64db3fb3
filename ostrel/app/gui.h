#pragma once

#include <string>

#include "afm/fltk/ChooserFolder.h"
#include "afm/fltk/OpenedFiles.h"

#include "afm/ReadStatus.h"

class Fl_Output;
class Fl_Value_Input;
class Fl_Widget;
class Fl_Window;

namespace ostrel {

class ImageAFM;
class Sigwidget;
class Signal1D;

// Ostrel's main window and its commands. The constructor builds every widget
// and attaches the commands; the handles below do not own the widgets, which
// belong to the window's widget tree and stay until the process ends.
class gui {
public:
    gui();
    ~gui();
    gui(const gui&) = delete;
    gui& operator=(const gui&) = delete;

    void show();
    // Loads the file as "Load PNM" does when its name ends in ".pnm" or
    // ".pgm" (in any case), as "Load AFM" does otherwise, without a chooser.
    void open(const char* path);

    // The address written at start and end, and shown in the "Info" menu.
    static const char* webAddress();

    // File menu. Each only forwards to the command of the gui given as Obj.
    static void cbLoadAfm(Fl_Widget* W, void* Obj);
    static void cbSaveAfm(Fl_Widget* W, void* Obj);
    static void cbLoadPnm(Fl_Widget* W, void* Obj);
    static void cbSavePnm(Fl_Widget* W, void* Obj);
    static void cbQuit(Fl_Widget* W, void* Obj);
    // "Auto :" group: from a fresh copy of the left view's signal.
    static void cbAuto(Fl_Widget* W, void* Obj);
    static void cbAutoLoCut(Fl_Widget* W, void* Obj);
    static void cbAutoHiCut(Fl_Widget* W, void* Obj);
    // "Manual :" group: in place on the right view's signal.
    static void cbFFT(Fl_Widget* W, void* Obj);
    static void cbFFTR(Fl_Widget* W, void* Obj);
    static void cbFilterLo(Fl_Widget* W, void* Obj);
    static void cbFilterHi(Fl_Widget* W, void* Obj);

    // Releases both views' pictures and signals, then the loaded AFM scan:
    // what a load does before reading a file.
    void releaseLoadedImages();

    // The AFM scan the left view's signal was made from, owned here (the
    // signals refer to it for its header); null when none is loaded.
    const ImageAFM* loadedScan() const { return scan; }

    Fl_Window* window;
    Sigwidget* srcView;
    Sigwidget* dstView;
    Fl_Value_Input* tolerance;
    Fl_Value_Input* bandWidth;
    Fl_Output* infos;

private:
    void buildMenu();
    void buildViews();
    void buildButtons();
    void buildFields();

    // Ask for a file unless one is named. The show functions return why the
    // file was refused; empty when it was loaded.
    void loadAfm(const char* named = nullptr);
    void loadPnm(const char* named = nullptr);
    void load(const char* named, const char* pattern, afm::ChooserFolder& folder,
              std::string (gui::*showFile)(const char*));
    std::string showScan(const char* path);
    std::string showPicture(const char* path);
    void saveAfm();
    void savePnm();
    std::string askForSaveTarget(const char* pattern, const afm::ChooserFolder& folder);
    bool autoCommandAllowed();
    void showCleaned(Signal1D* cleaned);
    void autoDetect();
    void autoCut(bool high);
    void manualFft();
    void manualFftr();
    void manualTransform(bool inverse);
    void manualCut(bool high);

    bool sourceLoaded();
    bool transformable(const Sigwidget* view);
    void setInfos(const char* text);
    void noteClipped(unsigned count);
    void alertUnreadable(const char* path, const char* reason);
    void alertUnwritable(const char* path, const char* reason);

    ImageAFM* scan = nullptr;

    // Where the choosers of AFM files and of PNM pictures start.
    afm::ChooserFolder afmFolder;
    afm::ChooserFolder pnmFolder;
    // Every file loaded since the window was made: no save replaces one.
    afm::OpenedFiles openedFiles;
};

}  // namespace ostrel
