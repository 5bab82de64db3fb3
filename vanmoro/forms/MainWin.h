#pragma once

#include "afm/fltk/ChooserFolder.h"
#include "afm/fltk/OpenedFiles.h"
#include "vanmoro/signal/Lut16.h"
#include "vanmoro/signal/Signal1D.h"
#include "vanmoro/platform/TBitmap.h"
#include "vanmoro/platform/TButton.h"
#include "vanmoro/platform/TForm.h"
#include "vanmoro/platform/TMainMenu.h"
#include "vanmoro/platform/TMenuItem.h"
#include "vanmoro/platform/TOpenDialog.h"
#include "vanmoro/platform/TSaveDialog.h"
#include "vanmoro/platform/TStatusBar.h"

namespace vanmoro {

// The main form: two 256 x 256 false-colour views side by side, the left one
// showing leftSignal, the right one rightSignal, each through its own colour
// scale; the "Fichier" and "Traitement" menus and the buttons that move
// signals between the views. The views live in two off-screen bitmaps, so
// painting only copies them.
class TForm1 : public TForm {
public:
    // Components of the form.
    TMainMenu* MainMenu1;
    TMenuItem* Fichier1;
    TMenuItem* Ouvrir1;
    TMenuItem* Enregistrersous1;
    TMenuItem* Quitter1;
    TMenuItem* Traitement1;
    TMenuItem* Aide1;
    TMenuItem* Corriger1;
    TMenuItem* Optionfiltre1;
    TMenuItem* TFR1;
    TMenuItem* TFR11;
    TMenuItem* Filtrer1;
    TStatusBar* StatusBar1;
    TMenuItem* Aide2;
    TMenuItem* Apropos1;
    TOpenDialog* OpenDialog1;
    TMenuItem* N1;
    TMenuItem* N2;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TMenuItem* Noise1;
    TMenuItem* Supnoise1;
    TMenuItem* Correctionsimple1;
    TSaveDialog* SaveDialog1;

    // Event handlers.
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormPaint(TObject* Sender);
    void Quitter1Click(TObject* Sender);
    void Ouvrir1Click(TObject* Sender);
    void TFR1Click(TObject* Sender);
    void TFR11Click(TObject* Sender);
    void Corriger1Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Filtrer1Click(TObject* Sender);
    void Optionfiltre1Click(TObject* Sender);
    void Noise1Click(TObject* Sender);
    void Noise2(TObject* Sender);
    void Correctionsimple1Click(TObject* Sender);
    void Enregistrersous1Click(TObject* Sender);
    void Apropos1Click(TObject* Sender);

    // The views' pictures: 0 the left view, 1 the right one.
    TBitmap* bitmaps[2] = {nullptr, nullptr};
    Signal1D rightSignal;
    Lut16 leftLut;
    Lut16 rightLut;
    Signal1D leftSignal;

    explicit TForm1(TComponent* Owner);

    // What "Ouvrir" does once a file is chosen, for a file named at start.
    void OpenFile(const std::string& path);

    // Draws a view's signal into its bitmap, pixel by pixel through its
    // colour scale (all white when nothing is loaded), then onto the form.
    void DrawLeftView();
    void DrawRightView();

    // Where the views sit in the client area, and their size.
    static constexpr int kLeftViewX = 10;
    static constexpr int kRightViewX = 276;
    static constexpr int kViewY = 10;
    static constexpr int kViewSize = 256;

private:
    void CreateMenu();
    void CreateControls();
    void BindHandlers();

    // The refresh of a view: its colour scale spans the signal's heights,
    // then the view is drawn.
    void RefreshLeftView();
    void RefreshRightView();
    void PaintViews();
    void DrawView(const Signal1D& signal, const Lut16& lut, TBitmap* bitmap, int left);

    // The name "Enregistrer sous..." writes to, asked until one may be
    // written; empty when the user cancels.
    std::string AskForSaveTarget();

    // Where the file dialogs start: the current folder, then the folder of
    // the last file opened or saved.
    afm::ChooserFolder scanFolder{nullptr};
    // Every file opened since the form was made: no save replaces one.
    afm::OpenedFiles openedFiles;
};

extern TForm1* Form1;

}  // namespace vanmoro
