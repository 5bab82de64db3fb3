#pragma once

#include "vanmoro/signal/FilterOptions.h"
#include "vanmoro/platform/TButton.h"
#include "vanmoro/platform/TCheckBox.h"
#include "vanmoro/platform/TForm.h"
#include "vanmoro/platform/TGroupBox.h"
#include "vanmoro/platform/TLabel.h"
#include "vanmoro/platform/TRadioGroup.h"
#include "vanmoro/platform/TScrollBar.h"

namespace vanmoro {

// The filter options dialog: the automatic filter and its tolerance, the
// specific low or high cut and its width, and the clipping threshold of the
// corrections. "Ok" stores the controls into options; "Annuler" and the
// close box leave options as they are and the controls as the user left them.
class TForm2 : public TForm {
public:
    // Components of the form.
    TGroupBox* GroupBox1;
    TCheckBox* CheckBox1;
    TScrollBar* ScrollBar1;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TGroupBox* GroupBox2;
    TCheckBox* CheckBox2;
    TRadioGroup* RadioGroup1;
    TCheckBox* CheckBox3;
    TCheckBox* CheckBox4;
    TLabel* Label4;
    TButton* Button1;
    TButton* Button2;
    TScrollBar* ScrollBar2;
    TLabel* Label5;
    TLabel* Label6;
    TGroupBox* GroupBox3;
    TScrollBar* ScrollBar4;
    TCheckBox* CheckBox5;
    TCheckBox* CheckBox6;
    TScrollBar* ScrollBar3;

    // Event handlers.
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void CheckBox1Click(TObject* Sender);
    void CheckBox2Click(TObject* Sender);
    void CheckBox3Click(TObject* Sender);
    void CheckBox4Click(TObject* Sender);
    void FormCreate(TObject* Sender);
    void CheckBox5Click(TObject* Sender);
    void CheckBox6Click(TObject* Sender);

    // The settings the treatments read; changed by "Ok" only.
    FilterOptions options;

    explicit TForm2(TComponent* Owner);

private:
    void CreateAutomaticGroup();
    void CreateSpecificGroup();
    void CreateThresholdGroup();
    void CreateButtons();
    void BindHandlers();
};

extern TForm2* Form2;

}  // namespace vanmoro
