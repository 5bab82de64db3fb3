// The "File" menu: load an AFM scan or a grey PNM picture into the left view,
// save the right view's signal as either, quit.
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <FL/Fl_Group.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>

#include "ostrel/app/BusyCursor.h"
#include "ostrel/app/Dialogs.h"
#include "afm/AfmLayout.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/app/InfoText.h"
#include "ostrel/signal/Signal1D.h"
#include "ostrel/app/Sigwidget.h"
#include "ostrel/app/gui.h"
#include "ostrel/images/Trace.h"

namespace ostrel {

static const char CHOOSER_TITLE[] = "Pick a file";

void gui::cbLoadAfm(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->loadAfm(); }
void gui::cbLoadPnm(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->loadPnm(); }
void gui::cbSaveAfm(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->saveAfm(); }
void gui::cbSavePnm(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->savePnm(); }

// Ends at once: nothing is released and the closing line is not written.
void gui::cbQuit(Fl_Widget*, void*)
{
    std::exit(0);
}

// The path the user picked, copied out of the chooser's own buffer; empty
// when the chooser was cancelled.
static std::string askForFile(const char* pattern, const afm::ChooserFolder& folder)
{
    const std::string start = folder.start();
    const char* chosen = Dialogs::chooseFile(CHOOSER_TITLE, pattern, start.c_str());
    return chosen != nullptr ? std::string(chosen) : std::string();
}

void gui::releaseLoadedImages()
{
    srcView->clearImage();
    dstView->clearImage();
    srcView->setSignal(static_cast<Signal1D*>(nullptr));
    dstView->setSignal(static_cast<Signal1D*>(nullptr));
    delete scan;
    scan = nullptr;
}

// After a file was refused once the earlier one had been given up: nothing is
// loaded, and the views' stale pictures are painted over.
static void showNothingLoaded(Sigwidget* view, Fl_Output* infos)
{
    infos->value("");
    view->parent()->redraw();
}

static bool namesPicture(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.size() - dot != 4)
        return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "pnm" || extension == "pgm";
}

void gui::open(const char* path)
{
    if (namesPicture(path))
        loadPnm(path);
    else
        loadAfm(path);
}

void gui::loadAfm(const char* named)
{
    trace("void gui::cbLoadAfm (Fl_Widget* W,void* Obj) \n");
    load(named, "*", afmFolder, &gui::showScan);
}

void gui::loadPnm(const char* named)
{
    trace("void gui::cbLoadPnm (Fl_Widget* W,void* Obj) \n");
    load(named, "*.pnm", pnmFolder, &gui::showPicture);
}

// The reader judges the file before anything loaded is given up: a refused
// file leaves the views, their signals and the information text as they were.
// A file already named is loaded without asking; the chooser's folder stays.
void gui::load(const char* named, const char* pattern, afm::ChooserFolder& folder,
               std::string (gui::*showFile)(const char*))
{
    const std::string path = named != nullptr ? named : askForFile(pattern, folder);
    if (path.empty())
        return;
    const std::string refusal = (this->*showFile)(path.c_str());
    if (!refusal.empty())
        return alertUnreadable(path.c_str(), refusal.c_str());
    openedFiles.remember(path);
    if (named == nullptr)
        folder.remember(path);
}

// The name a save writes to, asked until the user picks one that may be
// written or cancels (empty). A file of that name is replaced only when the
// user says so; a file loaded into the window never is, for it holds the
// instrument's raw data. After either, the chooser opens again in the folder
// of the name refused, as a save dialog stays open when its name is declined.
std::string gui::askForSaveTarget(const char* pattern, const afm::ChooserFolder& folder)
{
    afm::ChooserFolder retry = folder;
    for (;;) {
        const std::string path = askForFile(pattern, retry);
        switch (path.empty() ? afm::OpenedFiles::Replaces::Nothing : openedFiles.bySaving(path)) {
        case afm::OpenedFiles::Replaces::Nothing:
            return path;
        case afm::OpenedFiles::Replaces::AnotherFile:
            if (Dialogs::ask((path + " already exists.\nReplace it?").c_str(), "Cancel", "Replace"))
                return path;
            break;
        case afm::OpenedFiles::Replaces::OpenedFile:
            Dialogs::alert(("Cannot save over " + path +
                            ":\nthis window loaded it, and the data it holds would be lost.\n"
                            "Nothing was written; choose another name.")
                               .c_str());
            break;
        }
        retry.remember(path);
    }
}

// What a scan of n samples takes once shown: its rows (2 bytes a sample),
// the source signal (16) and the view's stretched picture (1).
static std::uint64_t bytesToShowScan(const afm::AfmLayout& layout)
{
    return 19 * static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
}

// A file that does not open, with the system's reason ("Permission denied").
static std::string cannotOpen(const afm::InputFile& input)
{
    const std::string reason = afm::readStatusText(afm::ReadStatus::CannotOpen);
    return input.openError() != 0 ? reason + " (" + std::strerror(input.openError()) + ")" : reason;
}

// The file is opened and its header judged once; the reader goes on from the
// same open file.
std::string gui::showScan(const char* path)
{
    afm::AfmInput judged = afm::judgeAfm(afm::InputFile::open(path));
    if (judged.status == afm::ReadStatus::Ok && !afm::memoryAvailable(bytesToShowScan(judged.layout)))
        judged.status = afm::ReadStatus::OutOfMemory;
    if (judged.status == afm::ReadStatus::CannotOpen)
        return cannotOpen(judged.input);
    if (judged.status != afm::ReadStatus::Ok)
        return afm::refusalReason(judged.status, judged.layout);
    BusyCursor busy(window);
    releaseLoadedImages();
    trace("... loading new image\n");
    ImageAFM* read = new ImageAFM(path, judged);
    if (read->status() != afm::ReadStatus::Ok || !read->hasRows()) {
        const afm::ReadStatus why = read->status() != afm::ReadStatus::Ok ? read->status() : afm::ReadStatus::BadSize;
        delete read;
        showNothingLoaded(srcView, infos);
        return afm::refusalReason(why, judged.layout);
    }
    scan = read;
    trace("... infos \n");
    setInfos(describeLoadedImage(scan->getWidth(), scan->getHeight(), path).c_str());
    trace("... alloc dest \n");
    srcView->setImageSize(scan->getWidth(), scan->getHeight());
    dstView->setImageSize(scan->getWidth(), scan->getHeight());
    trace("... signaling \n");
    srcView->setSignal(*scan);
    trace("... showing \n");
    srcView->showSignalStretched();
    return std::string();
}

// The picture is read whole, once, before anything loaded is given up.
std::string gui::showPicture(const char* path)
{
    afm::InputFile input = afm::InputFile::open(path);
    if (input.status() == afm::ReadStatus::CannotOpen)
        return cannotOpen(input);
    const PnmPicture parsed = ImageGray::parse(input);
    if (parsed.status != afm::ReadStatus::Ok)
        return afm::readStatusText(parsed.status);
    BusyCursor busy(window);
    releaseLoadedImages();
    trace("... loading new image\n");
    ImageGray* picture = new ImageGray(path, parsed);
    if (picture->status() != afm::ReadStatus::Ok || !picture->hasRows() ||
        static_cast<long long>(picture->getWidth()) * picture->getHeight() == 0) {
        const afm::ReadStatus why = picture->status() != afm::ReadStatus::Ok ? picture->status() : afm::ReadStatus::BadSize;
        delete picture;
        showNothingLoaded(srcView, infos);
        return afm::readStatusText(why);
    }
    setInfos(describeLoadedImage(picture->getWidth(), picture->getHeight(), path).c_str());
    trace("... alloc dest \n");
    srcView->setImageSize(picture->getWidth(), picture->getHeight());
    dstView->setImageSize(picture->getWidth(), picture->getHeight());
    trace("... showing \n");
    srcView->setSignal(*picture);
    dstView->setSignal(new Signal1D(*srcView->getSignal()));
    srcView->showSignal();
    delete picture;
    return std::string();
}

// A save that could not be had: the reason, or that the picture could not be made.
static afm::WriteResult notMade()
{
    return afm::WriteResult::failureOfErrno(ENOMEM);
}

void gui::saveAfm()
{
    trace("void gui::cbSaveAfm (Fl_Widget* W,void* Obj) \n");
    const Signal1D* signal = dstView->getSignal();
    if (signal == nullptr)
        return Dialogs::alert("Process the image 1st");
    // A picture from a PNM file has no header to write an AFM file with.
    if (signal->getSource() == nullptr)
        return Dialogs::alert("This image has no AFM header: it was loaded from a PNM picture.\n"
                              "It can be saved with \"Save PNM\".");
    const std::string path = askForSaveTarget("*", afmFolder);
    if (path.empty())
        return;
    afm::WriteResult written = notMade();
    {
        BusyCursor busy(window);
        trace("... extract the image of the signal \n");
        unsigned clipped = 0;
        ImageAFM* heights = signal->getImageAFM(&clipped);
        if (heights != nullptr) {
            if (clipped > 0)
                noteClipped(clipped);
            trace("... write header + data \n");
            written = heights->write(path.c_str());
            delete heights;
        }
    }
    if (written)
        afmFolder.remember(path);
    else
        alertUnwritable(path.c_str(), written.reason().c_str());
}

void gui::savePnm()
{
    const Signal1D* signal = dstView->getSignal();
    if (signal == nullptr)
        return Dialogs::alert("1/ load a file \n2/ filter it");
    const std::string path = askForSaveTarget("*.pnm", pnmFolder);
    if (path.empty())
        return;
    afm::WriteResult written = notMade();
    {
        BusyCursor busy(window);
        // The picture the right view shows, at the image's own size.
        ImageGray* picture = dstView->shownPicture();
        if (picture != nullptr)
            written = picture->write(path.c_str());
        delete picture;
    }
    if (written)
        pnmFolder.remember(path);
    else
        alertUnwritable(path.c_str(), written.reason().c_str());
}

// The field scrolls to keep its insertion point in sight: at the end of the
// text, the newest line shows even when the text is longer than the field.
// Heights beyond the file's 16-bit range were held at its ends: said in the
// trace and in the information field.
void gui::noteClipped(unsigned count)
{
    char line[64];
    std::snprintf(line, sizeof line, "Clipped %u heights to the 16-bit range", count);
    trace("%s\n", line);
    setInfos(appendNote(infos->value(), line).c_str());
}

void gui::setInfos(const char* text)
{
    infos->value(text);
    infos->position(infos->size());
    infos->redraw();
}

void gui::alertUnreadable(const char* path, const char* reason)
{
    const std::string text = std::string("Cannot read ") + path + ":\n" + reason + ".";
    Dialogs::alert(text.c_str());
}

void gui::alertUnwritable(const char* path, const char* reason)
{
    const std::string text =
        std::string("Cannot write ") + path + ":\n" + reason + ".\nAn earlier file of that name is left as it was.";
    Dialogs::alert(text.c_str());
}

}  // namespace ostrel
