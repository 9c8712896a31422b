/*
 * Tests for the form and control layer running on a headless backend. Most tests build a TTestForm
 * through the fixture, show it, pump messages and then check one area: layout, streaming, focus
 * order, input routing, painting, modal loops, timers or the UI script runner. Input from the
 * synthetic helpers only takes effect after Pump or HandleMessage, so every test pumps between an
 * action and its check. ShowModal and MessageBox do not return until they are closed, so tests
 * that need to act inside them install Application->IdleHook, which runs inside the modal loop.
 */
#include <gtest/gtest.h>

#include "base/Files.h"
#include "classes/FormWriter.h"
#include "gfx/Bitmap.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestControls.h"
#include "testsupport/UiTest.h"
#include "ui/Backend.h"
#include "ui/Clipboard.h"
#include "ui/UiScript.h"

namespace menvaro {
namespace {

// Fixture that gives every test a fresh test log and two helpers: one that makes the test form,
// and one that filters the log by component name.
class Forms : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Emptied here so each test starts with an empty log and LogOf sees only what that test
        // caused.
        TestLog().clear();
    }
    // Application is the owner, and Create is used rather than CreateForm, so the form never
    // becomes Application->MainForm; the auto-size test asserts this.
    static TTestForm* Make() { return Create<TTestForm>(Application); }
    // Keeps, in log order, the entries that begin with one of the names followed by a space. For
    // example, "btnOk click" matches "btnOk", but "btnOkay click" does not. An entry matching two
    // given names is pushed twice.
    static std::vector<std::string> LogOf(std::initializer_list<const char*> names) {
        std::vector<std::string> out;
        for (const std::string& s : TestLog())
            for (const char* n : names)
                if (s.rfind(std::string(n) + " ", 0) == 0) out.push_back(s);
        return out;
    }
};

TEST_F(Forms, ResourceMakesTheComponentsAlignsAndPlacesTheForm) {
    TTestForm* f = Make();
    EXPECT_EQ(f->events, std::vector<std::string>{"create with buttons"});
    ASSERT_NE(f->Box1, nullptr);
    EXPECT_EQ(f->Box1->Parent(), f->Top1);
    EXPECT_EQ(f->Caption(), "测试窗口");
    // A dialog frame (3) and caption (19) around a 200 x 150 client area.
    EXPECT_EQ(f->Width(), 206);
    // 150 client + 19 caption + 3 + 3 frame = 175.
    EXPECT_EQ(f->Height(), 175);
    EXPECT_EQ(f->ClientWidth(), 200);
    // Tab order follows the order the resource declares, not the order on screen; the Tab test
    // below relies on btnOk being first.
    EXPECT_EQ(f->btnOk->TabOrder(), 0);
    EXPECT_EQ(f->Edit1->TabOrder(), 1);
    EXPECT_EQ(f->btnCancel->TabOrder(), 2);
    f->Show();
    Pump();
    // Centred on the 1024 x 768 screen when shown.
    EXPECT_EQ(f->Left(), (1024 - 206) / 2);
    EXPECT_EQ(f->Top(), (768 - 175) / 2);
    // Top1 is aligned to the top, so it stretches to the full client width.
    EXPECT_EQ(f->Top1->Width(), 200);
    // Growing the form keeps the anchored button at its distance from the corner.
    f->SetClientWidth(300);
    f->SetClientHeight(200);
    EXPECT_EQ(f->Top1->Width(), 300);
    // btnCancel is anchored right and bottom. At 300 x 200 it sits at 210, 150, which is 90 from
    // the right and 50 from the bottom, the same distances it had from the 200 x 150 corner (110,
    // 100).
    EXPECT_EQ(f->btnCancel->Left(), 210);
    EXPECT_EQ(f->btnCancel->Top(), 150);
    // btnOk keeps the default left and top anchors, so it does not move.
    EXPECT_EQ(f->btnOk->Left(), 10);
    // The non-visual component keeps its design position.
    EXPECT_EQ(f->Timer1->DesignLeft, 150);
}

TEST_F(Forms, WrittenFormReadsBackTheSame) {
    TTestForm* f = Make();
    // Streams the form as text. Form properties are indented two spaces and child properties four,
    // so each find below also checks the nesting level.
    std::string text = WriteComponentText(f);
    EXPECT_NE(text.find("  ClientWidth = 200\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n  Width = "), std::string::npos) << text;  // the client size is what a form stores
    EXPECT_NE(text.find("    Anchors = [akRight, akBottom]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    ModalResult = mrOk\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  object Timer1: TTimer\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("    Font."), std::string::npos) << text;  // parent fonts are not stored
}

TEST_F(Forms, FocusChangesComeInTheClassLibrarysOrder) {
    TTestForm* f = Make();
    f->Show();
    Pump();
    // The first control in tab order got the focus on activation.
    EXPECT_EQ(f->ActiveControl(), f->btnOk);
    EXPECT_TRUE(f->btnOk->Focused());
    TestLog().clear();
    // Focus moves to Edit1, the control with TabOrder 1.
    synthetic::PressKey(VK_TAB);
    Pump();
    EXPECT_TRUE(f->Edit1->Focused());
    // Window-level killfocus and setfocus come first, then exit and enter, then each control's
    // focuschanged notification naming the new focus.
    EXPECT_EQ(LogOf({"btnOk", "Edit1", "btnCancel", "Top1"}),
              (std::vector<std::string>{"btnOk killfocus", "Edit1 setfocus", "btnOk exit", "Edit1 enter",
                                        "Top1 focuschanged Edit1", "Edit1 focuschanged Edit1",
                                        "btnOk focuschanged Edit1", "btnCancel focuschanged Edit1"}));
    // Shift+Tab goes back to the previous control in tab order.
    synthetic::PressKey(VK_TAB, {ssShift});
    Pump();
    EXPECT_TRUE(f->btnOk->Focused());
    // The edit wants characters: a letter goes to it, not to a button's accelerator.
    f->Edit1->SetFocus();
    synthetic::TypeText("oK中");
    Pump();
    EXPECT_EQ(f->Edit1->Text(), "oK中");
    // btnOk's caption is "&OK" (see the last test), so 'o' could have triggered its accelerator.
    // The empty check keeps back() from being called on an empty vector.
    EXPECT_TRUE(LogOf({"btnOk"}).empty() || LogOf({"btnOk"}).back() != "btnOk click");
}

TEST_F(Forms, TheScreenLetsGoOfAFocusedControlThatIsFreedWhileItsFormIsHidden) {
    TTestForm* f = Make();
    f->Show();
    Pump();
    f->Edit1->SetFocus();
    Pump();
    ASSERT_EQ(Screen->ActiveControl(), f->Edit1);
    f->Hide();
    Pump();
    // Only the pointer value is kept; after Free it is compared, never dereferenced.
    TWinControl* gone = f->Edit1;
    gone->Free();
    EXPECT_NE(Screen->ActiveControl(), gone);
}

TEST_F(Forms, AltAndTheAcceleratorClickTheButton) {
    TTestForm* f = Make();
    f->Show();
    Pump();
    f->Edit1->SetFocus();
    TestLog().clear();
    // Alt+O reaches btnOk's accelerator even though the edit has the focus.
    synthetic::PressKey('O', {ssAlt});
    Pump();
    EXPECT_EQ(LogOf({"btnOk"}).back(), "btnOk click");
}

TEST_F(Forms, FontAndColourFollowTheParentUntilSetOwn) {
    TTestForm* f = Make();
    f->Font()->SetName("宋体");
    f->Font()->SetHeight(-16);
    EXPECT_EQ(f->Edit1->Font()->Name(), "宋体");
    // Box1 sits in Top1, so the font is inherited through two levels.
    EXPECT_EQ(f->Box1->Font()->Height(), -16);  // through the panel
    // Changing any property of the button's own font, here its colour, ends ParentFont, so the
    // height change on the next line does not reach it.
    f->btnOk->Font()->SetColor(clRed);          // its own font now
    f->Font()->SetHeight(-20);
    EXPECT_EQ(f->Edit1->Font()->Height(), -20);
    EXPECT_EQ(f->btnOk->Font()->Height(), -16);
    EXPECT_FALSE(f->btnOk->ParentFont());
    // Takes the form's colour now and follows later changes to it.
    f->Edit1->SetParentColor(true);
    EXPECT_EQ(f->Edit1->Color(), f->Color());
    f->SetColor(clYellow);
    EXPECT_EQ(f->Edit1->Color(), clYellow);
    EXPECT_TRUE(f->Edit1->ParentColor());
    // btnCancel never set ParentColor, so the yellow does not reach it.
    EXPECT_EQ(f->btnCancel->Color(), clBtnFace);
}

TEST_F(Forms, AutoSizeFitsTheChildrenAndPositionsFollowTheMainForm) {
    TForm* main = Create<TForm>(Application);
    main->SetBounds(100, 100, 400, 300);
    main->Show();
    Pump();
    ASSERT_EQ(Application->MainForm(), nullptr);  // made with Create, not CreateForm
    TTestForm* f = Make();
    f->SetAutoSize(true);
    EXPECT_EQ(f->ClientWidth(), 200);   // the panel is as wide as the form
    // btnCancel's top is 100 at client height 150 (see the first test) and the button is 25 high,
    // so the buttons' bottom edge is at 125.
    EXPECT_EQ(f->ClientHeight(), 125);  // the buttons' bottom edge
    // The owner is Application, not a form, and there is no main form, so this falls back to the
    // screen centre.
    f->SetPosition(poOwnerFormCenter);
    f->Show();
    Pump();
    // No owning form and no main form: the screen's centre.
    EXPECT_EQ(f->Left(), (1024 - f->Width()) / 2);
    main->Free();
}

TEST_F(Forms, AChildWindowMadeTopLevelKeepsItsPlaceOnTheScreen) {
    // What a drop-down list does: a child of the edit whose window becomes a
    // top-level one, placed in screen coordinates.
    TTestForm* f = Make();
    f->Show();
    Pump();
    auto* list = Create<TTestPanel>(f);
    list->SetParent(f->Edit1);
    list->SetBounds(0, 21, 120, 60);
    HWND h = list->Handle();
    // A tool window that stays on top of others, as a drop-down list is.
    SetWindowLong(h, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    // Clears WS_CHILD and sets WS_POPUP, keeping the other style bits.
    SetWindowLong(h, GWL_STYLE, (GetWindowLong(h, GWL_STYLE) & ~WS_CHILD) | WS_POPUP);
    // Taken before the reparenting, while the list's window is still positioned relative to the
    // edit.
    TPoint below = f->Edit1->ClientToScreen({0, 21});
    // A null parent makes the window top-level, so its position is now read in screen coordinates.
    SetParent(h, 0);
    EXPECT_EQ(GetParent(h), 0u);
    EXPECT_EQ(list->Left(), below.X);  // the bounds follow the window: screen now
    EXPECT_EQ(list->ClientOrigin(), below);
    list->SetBounds(10, 700, 120, 60);  // kept inside the work area by the caller
    TRect r;
    GetWindowRect(h, r);
    EXPECT_EQ(r.TopLeft(), (TPoint{10, 700}));
    // The popup gets its own surface, as wide as its bounds.
    ASSERT_NE(GetWindowSurface(h), nullptr);
    EXPECT_EQ(GetWindowSurface(h)->Width(), 120);
    // A round trip of non-ASCII text through the clipboard.
    Clipboard().SetAsText("复制");
    EXPECT_EQ(Clipboard().AsText(), "复制");
}

TEST_F(Forms, TheWheelTurnsAtTheFocusAndClimbsToItsParents) {
    TTestForm* f = Make();
    f->Show();
    Pump();
    f->Edit1->SetFocus();
    std::vector<std::string> seen;
    // Marks the wheel as handled, so it climbs no further up the parents.
    f->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        seen.push_back("form " + std::to_string(delta));
        handled = true;
    };
    synthetic::MouseMove(Centre(f->btnOk));  // the pointer elsewhere: the focus still gets it
    // One notch is delivered as -120; the Edit1 has no handler yet, so it climbs to the form.
    synthetic::Wheel(-1);
    Pump();
    // Once the edit handles the wheel, the form's handler no longer sees it: 2 notches arrive as
    // 240 at the edit only.
    f->Edit1->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        seen.push_back("edit " + std::to_string(delta));
        handled = true;
    };
    synthetic::Wheel(2);
    Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"form -120", "edit 240"}));
}

TEST_F(Forms, CursorsComeFromTheScreenElseTheControlUnderThePointer) {
    TTestForm* f = Make();
    f->Box1->SetCursor(crHandPoint);
    f->Show();
    Pump();
    synthetic::MouseMove(Centre(f->Box1));
    Pump();
    // Box1's own cursor applies while the pointer is over it.
    EXPECT_EQ(GetCurrentCursor(), crHandPoint);
    synthetic::MouseMove(Centre(f->Edit1));
    Pump();
    // Edit1 set no cursor, so the arrow is shown.
    EXPECT_EQ(GetCurrentCursor(), crArrow);
    // A screen cursor other than crDefault overrides the cursor of every control.
    Screen->SetCursor(crHourGlass);
    synthetic::MouseMove(Centre(f->Box1));
    Pump();
    EXPECT_EQ(GetCurrentCursor(), crHourGlass);
    // Put back so later tests see the cursor of each control again.
    Screen->SetCursor(crDefault);
}

TEST_F(Forms, BorderStylesMakeTheirFrames) {
    struct Case {
        TFormBorderStyle style;
        TBorderIcons icons;
        std::uint32_t has;
        std::uint32_t hasNot;
        // A dialog or single frame is 3 on each side (6), and a sizeable one is 4 on each side
        // (8).
        int frameWidth;  // window width less client width
    };
    // The border style decides which icons can appear: bsNone drops the system menu, bsDialog
    // drops the minimize box, and bsSizeable with no icons has no system menu.
    for (Case c :
         {Case{bsNone, {biSystemMenu}, WS_POPUP, WS_CAPTION | WS_SYSMENU, 0},
          Case{bsDialog, {biSystemMenu, biMinimize}, WS_CAPTION | WS_SYSMENU, WS_MINIMIZEBOX | WS_THICKFRAME, 6},
          Case{bsSingle, {biSystemMenu, biMinimize}, WS_CAPTION | WS_MINIMIZEBOX, WS_THICKFRAME, 6},
          Case{bsSizeable, {}, WS_CAPTION | WS_THICKFRAME, WS_SYSMENU, 8}}) {
        TForm* f = Create<TForm>(Application);
        f->SetBorderStyle(c.style);
        f->SetBorderIcons(c.icons);
        f->SetClientWidth(200);
        f->SetClientHeight(100);
        f->Show();
        Pump();
        std::uint32_t style = GetWindowLong(f->WindowHandle(), GWL_STYLE);
        EXPECT_EQ(style & c.has, c.has) << c.style;
        EXPECT_EQ(style & c.hasNot, 0u) << c.style;
        EXPECT_EQ(f->Width() - f->ClientWidth(), c.frameWidth) << c.style;
        // The surface is what this program paints: the client area of a
        // window the desktop frames, the whole of one without a caption.
        EXPECT_EQ(GetWindowSurface(f->WindowHandle())->Width(), c.style == bsNone ? f->Width() : 200);
        // Each case gets a fresh form, so styles from one case never carry into the next.
        f->Free();
    }
}

TEST_F(Forms, OnExitThatMovesTheFocusStopsTheEnterChain) {
    TTestForm* f = Make();
    f->Show();
    Pump();
    f->Edit1->SetFocus();
    f->Edit1->OnExit = [f](TObject*) { f->Edit1->SetFocus(); };  // refuses to let go
    TestLog().clear();
    // Edit1's OnExit takes the focus back, so the move to btnCancel is abandoned before its enter
    // event.
    f->btnCancel->SetFocus();
    Pump();
    EXPECT_TRUE(f->Edit1->Focused());
    for (const std::string& s : TestLog()) EXPECT_NE(s, "btnCancel enter");
}

TEST_F(Forms, EnterAndEscapeReachTheDefaultAndCancelButtons) {
    struct Case {
        int key;
        TModalResult result;
    };
    for (Case c : {Case{VK_RETURN, mrOk}, Case{VK_ESCAPE, mrCancel}}) {
        TTestForm* f = Make();
        bool pressed = false;
        // Runs inside ShowModal's loop. The flag sends exactly one key, and only once the form is
        // active, so the key reaches it.
        Application->IdleHook = [&](bool&) {
            if (!pressed && f->Active()) {
                pressed = true;
                synthetic::PressKey(c.key);
            }
        };
        // Return reaches the default button, whose ModalResult is mrOk, and Escape reaches the
        // cancel button.
        EXPECT_EQ(f->ShowModal(), c.result);
        EXPECT_FALSE(f->Visible());
        // Freed here so each case starts with a new form.
        f->Free();
    }
}

TEST_F(Forms, ModalLoopDisablesOtherWindowsAndEndsByClose) {
    TTestForm* owner = Make();
    owner->Show();
    Pump();
    TTestForm* dialog = Make();
    bool sawDisabled = false;
    // Runs while the dialog is active, which is when the owner must be disabled.
    dialog->onActivate = [&] {
        sawDisabled = !IsWindowEnabled(owner->WindowHandle());
        PostMessage(dialog->Handle(), WM_CLOSE);  // the busy window's pattern
    };
    // Closing a modal form with no result set ends the loop with mrCancel.
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_TRUE(sawDisabled);
    EXPECT_EQ(dialog->activations, 1);
    EXPECT_EQ(dialog->events, (std::vector<std::string>{"create with buttons", "activate", "close"}));
    // Ending the loop enables the owner again.
    EXPECT_TRUE(IsWindowEnabled(owner->WindowHandle()));
    EXPECT_EQ(GetActiveWindow(), owner->WindowHandle());  // the previous window is active again
}

TEST_F(Forms, AJobThatRaisesInsideTheModalLoopStillGivesControlBack) {
    TTestForm* owner = Make();
    owner->Show();
    Pump();
    TTestForm* dialog = Make();
    std::vector<std::string> shown;
    // The hook receives the exception as an exception_ptr and rethrows it only to read its
    // message. The returned previous hook must be empty (checked below).
    auto previous = Application->SetHandleExceptionHook([&](TObject*, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            shown.push_back(x.what());
        }
    });
    // Raised from the activation handler, inside the modal loop.
    dialog->onActivate = [] { throw EInvalidOperation("job failed"); };
    // The exception reaches the handler; the loop goes on until the form is closed.
    bool closed = false;
    // Posts the close once, after the exception has been handled, so the loop can end.
    Application->IdleHook = [&](bool&) {
        if (!closed) {
            closed = true;
            PostMessage(dialog->Handle(), WM_CLOSE);
        }
    };
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(shown, std::vector<std::string>{"job failed"});
    EXPECT_TRUE(IsWindowEnabled(owner->WindowHandle()));
    EXPECT_FALSE(previous);
    // Cleared so later tests get the application's own exception handling.
    Application->SetHandleExceptionHook(nullptr);
}

TEST_F(Forms, AModalFormWhoseOnHideRaisesStillGivesTheOtherWindowsBack) {
    TTestForm* owner = Make();
    owner->Show();
    Pump();
    TTestForm* dialog = Make();
    dialog->onActivate = [&] { PostMessage(dialog->Handle(), WM_CLOSE); };
    dialog->OnHide = [](TObject*) { throw EInvalidOperation("hide failed"); };
    // ShowModal passes the exception on, but the checks below show the form hidden, the owner
    // enabled and active, and the modal level back at 0.
    EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
    EXPECT_FALSE(IsWindowVisible(dialog->WindowHandle()));
    EXPECT_TRUE(IsWindowEnabled(owner->WindowHandle()));
    EXPECT_EQ(GetActiveWindow(), owner->WindowHandle());
    EXPECT_EQ(Application->ModalLevel(), 0);
}

TEST_F(Forms, NestedModalLoopsEndInnerFirst) {
    TTestForm* outer = Make();
    std::vector<std::string> order;
    // Opens a message box from inside the outer modal loop when btnOk is clicked.
    outer->onOk = [&] {
        // Replaces the outer hook; once the box's "OK" component exists, it clicks it once and
        // removes itself.
        Application->IdleHook = [&](bool&) {
            if (TComponent* ok = FindScriptComponent("OK")) {
                Application->IdleHook = nullptr;
                synthetic::Click(Centre(static_cast<TControl*>(ok)));
            }
        };
        // The box returns 1 for OK, so "box 1" is pushed before the outer loop ends.
        order.push_back("box " + std::to_string(Application->MessageBox("你好", "提示", MB_OKCANCEL)));
    };
    bool clicked = false;
    // Clicks btnOk once the outer form is active; its ModalResult ends the outer loop after the
    // box returns, so "outer 1" comes second.
    Application->IdleHook = [&](bool&) {
        if (!clicked && outer->Active()) {
            clicked = true;
            synthetic::Click(Centre(outer->btnOk));
        }
    };
    order.push_back("outer " + std::to_string(outer->ShowModal()));
    EXPECT_EQ(order, (std::vector<std::string>{"box 1", "outer 1"}));
}

TEST_F(Forms, MessageBoxAnswersByItsButtons) {
    struct Case {
        UINT flags;
        int key;
        int answer;
    };
    // Escape answers the only button of MB_OK and Cancel otherwise; Return answers the default
    // button, which is the first unless MB_DEFBUTTON2 is given.
    for (Case c : {Case{MB_OK, VK_ESCAPE, IDOK}, Case{MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
                   Case{MB_YESNO, VK_RETURN, IDYES}, Case{MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO}}) {
        bool pressed = false;
        Application->IdleHook = [&](bool&) {
            // The active form holding a "Message" component means the box is up, so the key goes
            // to it.
            if (!pressed && Screen->ActiveForm() && Screen->ActiveForm()->FindComponent("Message")) {
                pressed = true;
                synthetic::PressKey(c.key);
            }
        };
        EXPECT_EQ(Application->MessageBox("确认删除?", "确认", c.flags | MB_ICONQUESTION), c.answer) << c.flags;
    }
}

TEST_F(Forms, MouseEnterAndLeaveFollowThePointer) {
    TTestForm* f = Make();
    f->Show();
    Pump();
    TestLog().clear();
    synthetic::MouseMove(Centre(f->Box1));
    // A point inside Top1 but outside Box1.
    synthetic::MouseMove(f->Top1->ClientToScreen({150, 15}));
    synthetic::MouseMove(Centre(f->btnOk));
    // The form is centred at 409, 296 (the first test's numbers), so 2, 2 on the screen lies
    // outside it.
    synthetic::MouseMove({2, 2});  // off the window
    Pump();
    // Each leave comes before the next enter.
    EXPECT_EQ(LogOf({"Box1", "Top1", "btnOk"}),
              (std::vector<std::string>{"Box1 mouseenter", "Box1 mouseleave", "Top1 mouseenter", "Top1 mouseleave",
                                        "btnOk mouseenter", "btnOk mouseleave"}));
}

TEST_F(Forms, CaptureKeepsTheMouseAndAReleaseOutsideIsNoClick) {
    TTestForm* f = Make();
    f->Show();
    Pump();
    int moves = 0;
    f->btnCancel->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++moves; };
    TestLog().clear();
    synthetic::MouseMove(Centre(f->btnCancel));
    // Pressing over the button captures the mouse.
    synthetic::MouseDown();
    Pump();
    EXPECT_EQ(GetCaptureControl(), f->btnCancel);
    // Moves before the press are not counted.
    moves = 0;
    synthetic::MouseMove(Centre(f->Edit1));  // still the button's
    synthetic::MouseUp();
    Pump();
    // The move over Edit1 still went to the captured button.
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(GetCaptureControl(), nullptr);
    // A release outside the button ends the capture without a click.
    EXPECT_TRUE(LogOf({"btnCancel"}).empty() || LogOf({"btnCancel"}).back() != "btnCancel click");
    synthetic::Click(Centre(f->btnCancel));
    Pump();
    EXPECT_EQ(LogOf({"btnCancel"}).back(), "btnCancel click");
}

TEST_F(Forms, TimerTicksOnTheHeadlessClock) {
    TTestForm* f = Make();
    f->Timer1->SetEnabled(true);
    std::uint32_t start = GetTickCount();
    while (f->ticks < 3) Application->HandleMessage();
    EXPECT_EQ(GetTickCount() - start, 300u);
    f->Timer1->SetEnabled(false);
    f->Timer1->SetInterval(50);  // no ticks while disabled
    // At 50 ms, 500 ms would have been 10 ticks if the timer were still enabled.
    synthetic::AdvanceTime(500);
    Pump();
    EXPECT_EQ(f->ticks, 3);
}

TEST_F(Forms, ATimerMadeInCodeRunsWhileEnabled) {
    TTestForm* f = Make();
    auto* timer = Create<TTimer>(f);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    // A timer made in code starts enabled.
    ASSERT_TRUE(timer->Enabled());
    for (int i = 0; i < 3; ++i) {
        // Advancing by one interval and pumping gives exactly one tick.
        synthetic::AdvanceTime(timer->Interval());
        Pump();
    }
    EXPECT_EQ(ticks, 3);
}

TEST_F(Forms, WindowlessChildrenArePaintedByTheirParentClipped) {
    TTestForm* f = Make();
    // A box that reaches past its panel is cut at the panel's edge; a
    // windowed control above a box hides it; a window region lets the
    // parent show through its corners.
    auto* wide = Create<TTestBox>(f);
    wide->SetParent(f->Top1);
    // Top1 is 30 high, so this box (y 20 to 40) is cut at y 30: pixel 155, 29 is lime, and 155, 30
    // shows the form.
    wide->SetBounds(150, 20, 20, 20);
    wide->SetColor(clLime);
    auto* under = Create<TTestBox>(f);
    under->SetParent(f);
    // Placed partly under Edit1: its lower left shows, but its upper right is covered.
    under->SetBounds(100, 40, 30, 30);
    under->SetColor(clFuchsia);
    f->Show();
    Pump();
    // A 75 x 25 ellipse on the button, so its corners show what lies behind.
    SetWindowRgn(f->btnOk->Handle(), CreateEllipticRgn(0, 0, 75, 25), true);
    Pump();
    const TBitmap* s = GetWindowSurface(f->WindowHandle());
    ASSERT_NE(s, nullptr);
    // SurfacePixel takes control-local coordinates; s->Pixel takes form-surface coordinates.
    EXPECT_EQ(SurfacePixel(f->Box1, 10, 10), clRed);
    EXPECT_EQ(SurfacePixel(f->Top1, 5, 5), clWhite);
    EXPECT_EQ(SurfacePixel(wide, 5, 5), clLime);
    EXPECT_EQ(s->Pixel(155, 29), clLime);                 // the panel's last row
    EXPECT_EQ(s->Pixel(155, 30), ColorToRGB(clBtnFace));  // below the panel: the form, not the box
    EXPECT_EQ(SurfacePixel(under, 5, 25), ColorToRGB(clFuchsia));
    EXPECT_EQ(SurfacePixel(under, 25, 5), ColorToRGB(clWindow));  // the edit lies above the box
    // The button's centre depends on whether it has the focus.
    EXPECT_EQ(SurfacePixel(f->btnOk, 37, 12), f->btnOk->Focused() ? clNavy : ColorToRGB(clBtnFace));
    EXPECT_EQ(SurfacePixel(f->btnOk, 0, 0), ColorToRGB(clBtnFace));  // a corner outside the region: the form
    // Repainting one box repaints only what it covers.
    f->Box1->SetColor(clBlue);
    Pump();
    EXPECT_EQ(SurfacePixel(f->Box1, 10, 10), clBlue);
}

TEST_F(Forms, ExceptionInAHandlerGoesToTheMessageBox) {
    Application->OnException = nullptr;  // the application's own message box, this once
    TTestForm* f = Make();
    f->Show();
    Pump();
    f->btnCancel->OnClick = [](TObject*) { throw EInvalidOperation("磁盘已满"); };
    std::string text;
    Application->IdleHook = [&](bool&) {
        // "Message" holds the box's text; reading it and pressing Return closes the box.
        if (TComponent* m = FindScriptComponent("Message")) {
            text = static_cast<TControl*>(m)->Caption();
            synthetic::PressKey(VK_RETURN);
        }
    };
    synthetic::Click(Centre(f->btnCancel));
    // At most 50 messages, so a box that never appears fails the check instead of hanging.
    for (int i = 0; i < 50 && text.empty(); ++i) Application->HandleMessage();
    // A full stop is added after the exception's message.
    EXPECT_EQ(text, "磁盘已满.");
}

TEST_F(Forms, CreateFormSetsTheReferenceBeforeOnCreate) {
    static TTestForm* ref = nullptr;
    TTestForm* seen = nullptr;
    // Sets ref to the new form before OnCreate runs.
    Application->CreateForm(ref);
    seen = ref;
    ASSERT_NE(seen, nullptr);
    // The first form made with CreateForm becomes the main form.
    EXPECT_EQ(Application->MainForm(), seen);
    EXPECT_EQ(seen->Owner(), Application);
    seen->Free();
    // Freeing the main form clears Application->MainForm.
    EXPECT_EQ(Application->MainForm(), nullptr);
    // Reset because ref is static and outlives this test.
    ref = nullptr;
}

TEST_F(Forms, UiScriptDrivesTheFormEndToEnd) {
    TTestForm* f = Make();
    f->Show();
    Pump();
    const test::TempDir dir("forms");
    std::string png = dir.path() + "ui_script_shot.png";
    // Types into Edit1, presses Tab (to btnCancel), waits, saves a screenshot of the form's client
    // area, then clicks btnCancel.
    std::string text =
        "# drive the test form\n"
        "type Edit1 \"ab中\"\n"
        "expect Edit1 text \"ab中\"\n"
        "expect TestForm.btnOk enabled true\n"
        "press Tab\n"
        "wait 250\n"
        "screenshot TestForm \"" +
        png +
        "\"\n"
        "click btnCancel\n"
        "expect btnCancel visible true\n";
    std::vector<std::string> errors;
    bool ended = false;
    // The first callback collects errors and the second runs when the script ends.
    StartUiScript(
        *Application, ParseUiScript(text, "drive.txt"), [&](const std::string& e) { errors.push_back(e); },
        [&] { ended = true; });
    // Bounded at 200 messages, and stops at the script's end or at the first error.
    for (int i = 0; i < 200 && !ended && errors.empty(); ++i) Application->HandleMessage();
    EXPECT_TRUE(ended);
    // The program still runs when the script ends: that is reported.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "drive.txt: the script ended while the program still runs");
    EXPECT_EQ(f->Edit1->Text(), "ab中");
    EXPECT_TRUE(f->btnCancel->Focused());
    EXPECT_EQ(LogOf({"btnCancel"}).back(), "btnCancel click");
    // The screenshot is 200 x 150, the client area, without the frame.
    ExpectPng(png, 200, 150);  // the client area of the window
}

TEST_F(Forms, UiScriptErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (Case c : {Case{"clik btnOk\n", "s.txt:1: unknown command 'clik'"},
                   Case{"\nclick\n", "s.txt:2: 'click' takes 1 argument"},
                   Case{"type Edit1 abc\n", "s.txt:1: type takes the text as a \"string\""},
                   Case{"expect btnOk colour red\n", "s.txt:1: expect checks text, enabled or visible, not 'colour'"},
                   Case{"wait soon\n", "s.txt:1: wait takes 'idle', 'job' or milliseconds"},
                   Case{"type \"open\n", "s.txt:1: a string without its closing quote"}}) {
        try {
            ParseUiScript(c.text, "s.txt");
            // Reached only if parsing did not throw.
            FAIL() << c.text;
        } catch (const EUiScriptError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    TTestForm* f = Make();
    f->Show();
    Pump();
    std::vector<std::string> errors;
    // The caption is "&OK", with its ampersand, so the first expect fails at run time.
    StartUiScript(*Application, ParseUiScript("expect btnOk text \"OK\"\nclick btnNowhere\n", "run.txt"),
                  [&](const std::string& e) { errors.push_back(e); });
    // Stops at the first error, so only that error is checked.
    for (int i = 0; i < 20 && errors.empty(); ++i) Application->HandleMessage();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "run.txt:1: expected btnOk text \"OK\", found \"&OK\"");
}

}  // namespace
}  // namespace menvaro
