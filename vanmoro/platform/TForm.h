#pragma once

#include <functional>
#include <string>

#include "vanmoro/platform/TWinControl.h"

class Fl_Menu_Bar;
class Fl_Window;

namespace vanmoro {

class TBitmap;
class TCanvas;
class TMainMenu;
class FormWindow;

enum TBorderStyle { bsSingle,
                    bsSizeable };

enum TModalResult { mrNone = 0,
                    mrOk = 1,
                    mrCancel = 2 };

// A top-level window built in code from the values of its form description.
// The client area is the window below the main menu; the controls' positions
// are relative to it. OnCreate runs once the whole form (with the members of
// the derived class) is built, OnDestroy when it is freed, OnPaint whenever
// the window is painted.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* Owner);
    ~TForm() override;

    void SetPosition(int left, int top);
    // The client area, below the menu.
    void SetClientSize(int width, int height);
    // The outer size, frame and title bar included.
    void SetOuterSize(int width, int height);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetBorderStyle(TBorderStyle style);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    // A negative height is the height of the characters in pixels.
    void SetFont(const std::string& name, int height);
    const std::string& FontName() const { return fontName_; }
    void SetMenu(TMainMenu* menu);
    TMainMenu* Menu() const { return menu_; }

    void Show();
    void Hide();
    bool Visible() const;

    // Shows the form and handles events until it is closed; other windows
    // take no input meanwhile.
    int ShowModal();
    bool Modal() const { return modal_; }
    // Ends a modal showing; closing the main form ends the program's loop.
    void Close();
    int ModalResult() const { return modalResult_; }

    // Lets tests play the user of a modal form: the script runs in place of
    // the event loop and closes the form as a user would; a form it leaves
    // open is closed as by its close box. An empty script restores the loop.
    using ModalScript = std::function<void(TForm& form)>;
    static void SetModalScript(ModalScript script);

    // Called by the application once the form is fully built: runs OnCreate.
    void AfterConstruction();

    int ClientOriginX() const override { return 0; }
    int ClientOriginY() const override;
    void UpdatePlacement() override;

    Fl_Window* Window() const;
    Fl_Menu_Bar* MenuBar() const { return menuBar_; }

    TCanvas* const Canvas;
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnPaint;

    // Frame sizes assumed for an outer size: the client area is the outer
    // size less two borders across, and less two borders and the title bar down.
    static constexpr int kBorderWidth = 4;
    static constexpr int kTitleHeight = 19;
    static constexpr int kMenuHeight = 25;

protected:
    void BeforeDestruction() override;

private:
    friend class FormWindow;
    friend class TCanvas;
    void Paint();
    void CloseRequested();
    void ResizeWindow();
    void UpdateSizeRange();
    void RunModalLoop();
    // Makes the window the drawing target; false when it is not on screen.
    bool BeginScreenDrawing();
    void EndScreenDrawing();

    FormWindow* window_;
    Fl_Menu_Bar* menuBar_ = nullptr;
    TMainMenu* menu_ = nullptr;
    std::string fontName_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    TBorderStyle borderStyle_ = bsSizeable;
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool painting_ = false;
};

}  // namespace vanmoro
