#include "vanmoro/forms/MainWin.h"

#include "Placement.h"
#include "afm/Version.h"
#include "vanmoro/forms/StatusTexts.h"
#include "vanmoro/platform/TApplication.h"
#include "vanmoro/platform/TCanvas.h"

namespace vanmoro {

TForm1* Form1 = nullptr;

namespace {

TMenuItem* NewItem(TComponent* owner, const char* caption)
{
    TMenuItem* item = new TMenuItem(owner);
    item->SetCaption(caption);
    return item;
}

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner)
{
    SetCaption("Vanmoro");
    SetFont("MS Sans Serif", -11);
    SetBorderStyle(bsSingle);
    CreateMenu();
    SetClientSize(542, 337);
    SetPosition(332, 259);
    CreateControls();
    BindHandlers();
}

void TForm1::CreateMenu()
{
    MainMenu1 = new TMainMenu(this);
    Fichier1 = NewItem(this, "Fichier");
    Ouvrir1 = NewItem(this, "Ouvrir");
    Enregistrersous1 = NewItem(this, "Enregistrer sous...");
    Quitter1 = NewItem(this, "Quitter");
    Traitement1 = NewItem(this, "Traitement");
    Aide1 = NewItem(this, "Aide");
    Corriger1 = NewItem(this, "Correction");
    Optionfiltre1 = NewItem(this, "Option filtre");
    TFR1 = NewItem(this, "TFR");
    TFR11 = NewItem(this, "TFR -1");
    Filtrer1 = NewItem(this, "Filtrage");
    Aide2 = NewItem(this, "Aide");
    Apropos1 = NewItem(this, "A propos");
    N1 = NewItem(this, "-");
    N2 = NewItem(this, "-");
    Noise1 = NewItem(this, "Bruit");
    Supnoise1 = NewItem(this, "Bruit simple");
    Correctionsimple1 = NewItem(this, "Correction simple");

    for (TMenuItem* item : {Fichier1, Traitement1, Aide1})
        MainMenu1->Items->Add(item);
    for (TMenuItem* item : {Ouvrir1, Enregistrersous1, N1, Quitter1})
        Fichier1->Add(item);
    for (TMenuItem* item : {Corriger1, Optionfiltre1, N2, Correctionsimple1, TFR1, TFR11, Filtrer1, Noise1, Supnoise1})
        Traitement1->Add(item);
    for (TMenuItem* item : {Aide2, Apropos1})
        Aide1->Add(item);
    SetMenu(MainMenu1);
}

// The status bar is part of the layout only: no panel, nothing written to it.
void TForm1::CreateControls()
{
    StatusBar1 = Place<TStatusBar>(this, this, 0, 318, 542, 19);
    OpenDialog1 = new TOpenDialog(this);
    SaveDialog1 = new TSaveDialog(this);
    Button1 = PlaceButton(this, this, 160, 288, "<<", 1);
    Button2 = PlaceButton(this, this, 320, 288, ">>", 2);
    Button3 = PlaceButton(this, this, 240, 288, "<->", 3);
}

// "Aide" has no handler.
void TForm1::BindHandlers()
{
    OnCreate = Bind(this, &TForm1::FormCreate);
    OnDestroy = Bind(this, &TForm1::FormDestroy);
    OnPaint = Bind(this, &TForm1::FormPaint);
    Ouvrir1->OnClick = Bind(this, &TForm1::Ouvrir1Click);
    Quitter1->OnClick = Bind(this, &TForm1::Quitter1Click);
    Corriger1->OnClick = Bind(this, &TForm1::Corriger1Click);
    Optionfiltre1->OnClick = Bind(this, &TForm1::Optionfiltre1Click);
    Correctionsimple1->OnClick = Bind(this, &TForm1::Correctionsimple1Click);
    TFR1->OnClick = Bind(this, &TForm1::TFR1Click);
    TFR11->OnClick = Bind(this, &TForm1::TFR11Click);
    Filtrer1->OnClick = Bind(this, &TForm1::Filtrer1Click);
    Noise1->OnClick = Bind(this, &TForm1::Noise1Click);
    Supnoise1->OnClick = Bind(this, &TForm1::Noise2);
    Button1->OnClick = Bind(this, &TForm1::Button1Click);
    Button2->OnClick = Bind(this, &TForm1::Button2Click);
    Button3->OnClick = Bind(this, &TForm1::Button3Click);
    Enregistrersous1->OnClick = Bind(this, &TForm1::Enregistrersous1Click);
    Apropos1->OnClick = Bind(this, &TForm1::Apropos1Click);
}

void TForm1::FormCreate(TObject*)
{
    for (TBitmap*& bitmap : bitmaps) {
        bitmap = new TBitmap();
        bitmap->SetSize(kViewSize, kViewSize);
    }
    PaintViews();
}

void TForm1::FormDestroy(TObject*)
{
    for (TBitmap*& bitmap : bitmaps) {
        delete bitmap;
        bitmap = nullptr;
    }
}

// Painting only copies the bitmaps; it recomputes nothing.
void TForm1::FormPaint(TObject*)
{
    PaintViews();
}

void TForm1::PaintViews()
{
    Canvas->Draw(kLeftViewX, kViewY, bitmaps[0]);
    Canvas->Draw(kRightViewX, kViewY, bitmaps[1]);
}

void TForm1::DrawLeftView()
{
    DrawView(leftSignal, leftLut, bitmaps[0], kLeftViewX);
}

void TForm1::DrawRightView()
{
    DrawView(rightSignal, rightLut, bitmaps[1], kRightViewX);
}

// Pixel (x, y) takes the image sample at line (height - 1) * y / 255 and
// column (width - 1) * x / 255, truncated: row 0 at the top, no averaging.
void TForm1::DrawView(const Signal1D& signal, const Lut16& lut, TBitmap* bitmap, int left)
{
    const int last = kViewSize - 1;
    TCanvas* const pixels = bitmap->Canvas;
    for (int y = 0; y < kViewSize; ++y)
        for (int x = 0; x < kViewSize; ++x)
            pixels->SetPixel(x, y, signal.isLoaded() ? lut.lookup(signal.sampleAt(y, x, last, last)) : clWhite);
    Canvas->Draw(left, kViewY, bitmap);
}

void TForm1::RefreshLeftView()
{
    leftLut.setRange(leftSignal.minimum(), leftSignal.maximum());
    DrawLeftView();
}

void TForm1::RefreshRightView()
{
    rightLut.setRange(rightSignal.minimum(), rightSignal.maximum());
    DrawRightView();
}

void TForm1::Quitter1Click(TObject*)
{
    Application->Terminate();
}

// The dialog lists only "*.000" files each time. A file that does not open
// leaves the left signal as it was, and the view is drawn from it again.
void TForm1::Ouvrir1Click(TObject*)
{
    OpenDialog1->SetFileName("*.000");
    OpenDialog1->SetInitialDir(scanFolder.start());
    if (!OpenDialog1->Execute())
        return;
    OpenFile(OpenDialog1->FileName());
    if (leftSignal.loadStatus() == afm::ReadStatus::Ok)
        scanFolder.remember(OpenDialog1->FileName());
}

// A file named at start leaves the dialogs' folder as it was.
void TForm1::OpenFile(const std::string& path)
{
    leftSignal.load(path.c_str());
    if (leftSignal.loadStatus() == afm::ReadStatus::Ok) {
        openedFiles.remember(path);
        StatusBar1->SetSimpleText(OpenedText(path, leftSignal.getWidth(), leftSignal.getHeight()));
    } else {
        StatusBar1->SetSimpleText(RefusedText(path, leftSignal.loadStatus(), leftSignal.loadError()));
    }
    if (leftSignal.isLoaded())
        leftLut.setRange(leftSignal.minimum(), leftSignal.maximum());
    DrawLeftView();
}

// Writes the right view's signal in the layout of the file it was read
// from. With nothing to write, the status bar says so and no dialog opens.
void TForm1::Enregistrersous1Click(TObject*)
{
    if (!rightSignal.isLoaded())
        return StatusBar1->SetSimpleText("Rien \xE0 enregistrer : la vue de droite est vide.");
    if (rightSignal.getHeaderLength() == 0)
        return StatusBar1->SetSimpleText("Rien \xE0 enregistrer : l'image de droite ne vient pas d'un fichier AFM.");
    const std::string path = AskForSaveTarget();
    if (path.empty())
        return;
    unsigned clipped = 0;
    const afm::WriteResult written = rightSignal.save(path.c_str(), &clipped);
    if (written) {
        scanFolder.remember(path);
        StatusBar1->SetSimpleText(SavedText(path, clipped));
    } else {
        StatusBar1->SetSimpleText(NotSavedText(path, written.reason()));
    }
}

// A file of the chosen name is replaced only when the user says so; a file
// this form opened never is, for it holds the instrument's raw data. After
// either the dialog comes back in the folder of the name declined, as a save
// dialog stays open when its name is not taken.
std::string TForm1::AskForSaveTarget()
{
    afm::ChooserFolder folder = scanFolder;
    for (;;) {
        SaveDialog1->SetFileName("*.000");
        SaveDialog1->SetInitialDir(folder.start());
        if (!SaveDialog1->Execute())
            return std::string();
        const std::string path = SaveDialog1->FileName();
        switch (openedFiles.bySaving(path)) {
        case afm::OpenedFiles::Replaces::Nothing:
            return path;
        case afm::OpenedFiles::Replaces::AnotherFile:
            if (Application->MessageBox(ReplaceQuestionText(path), "Confirmer l'enregistrement",
                                        MB_YESNO | MB_ICONWARNING) == IDYES)
                return path;
            StatusBar1->SetSimpleText(NotReplacedText(path));
            break;
        case afm::OpenedFiles::Replaces::OpenedFile:
            StatusBar1->SetSimpleText(OpenedFileRefusedText(path));
            Application->MessageBox(OpenedFileRefusedText(path), "Enregistrer sous", MB_OK | MB_ICONWARNING);
            break;
        }
        folder.remember(path);
    }
}

void TForm1::Apropos1Click(TObject*)
{
    Application->MessageBox(std::string("Vanmoro ") + AFM_VERSION +
                                "\n\nNettoie les images de hauteur d'un microscope \xE0 force atomique : "
                                "transform\351e de Fourier, filtrage du bruit et correction.",
                            "A propos de Vanmoro");
}

// "<<": the right view's signal goes to the left view. The right view's
// colour scale stays as it is.
void TForm1::Button1Click(TObject*)
{
    leftSignal.copyFrom(rightSignal);
    if (!leftSignal.isLoaded())
        return;
    leftLut.setRange(leftSignal.minimum(), leftSignal.maximum());
    DrawLeftView();
    DrawRightView();
}

// ">>": the left view's signal goes to the right view.
void TForm1::Button2Click(TObject*)
{
    rightSignal.copyFrom(leftSignal);
    if (!rightSignal.isLoaded())
        return;
    rightLut.setRange(rightSignal.minimum(), rightSignal.maximum());
    DrawLeftView();
    DrawRightView();
}

// "<->": a view whose new signal is not loaded keeps its old picture.
void TForm1::Button3Click(TObject*)
{
    Signal1D swapped;
    swapped.copyFrom(leftSignal);
    leftSignal.copyFrom(rightSignal);
    rightSignal.copyFrom(swapped);
    if (leftSignal.isLoaded())
        RefreshLeftView();
    if (rightSignal.isLoaded())
        RefreshRightView();
}

}  // namespace vanmoro
