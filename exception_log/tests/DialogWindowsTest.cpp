// The dialogs shown from a report thread while the test's thread (the
// backend's) only pumps, driven by the mouse and the keyboard. The steps
// run in the dialog's own thread, each when its queue has run dry.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include "ExceptionLogDialog.h"
#include "ExceptionLogNotify.h"
#include "base/Files.h"
#include "base/ProfileFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Png.h"
#include "testsupport/TempDir.h"
#include "ui/Backend.h"
#include "ui/CheckBox.h"
#include "ui/ListView.h"
#include "ui/Memo.h"
#include "ui/PageControl.h"
#include "ui/ProgressBar.h"
#include "ui/StdCtrls.h"

namespace menvaro {
namespace {

using Steps = std::deque<std::function<void(TWinControl& dialog)>>;

// Each test gets a fresh temporary folder as its configuration home and a reset DialogState, so
// one test's state file and answers do not reach the next.
class DialogWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Called first so that this thread is the one driving the backend. The dialogs then run in
        // other threads.
        Backend();  // this thread drives the backend
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        // The dialog state is one shared object. Resetting it clears the previous test's checked
        // boxes, counts and texts.
        DialogState() = TOstrelDialogState{};
        // Shoot writes its PNG files into this folder, so it must exist.
        ForceDirectories(MENVARO_SCREENSHOT_DIR);
    }

    // Runs `show` in a report thread; once its dialog shows, the steps run
    // in the dialog's thread one at a time. Answers when `show` returned.
    void Run(const std::function<void()>& show, Steps steps) {
        bool done = false;
        std::thread report([&] {
            show();
            done = true;  // read after join
        });
        // The first visible "#32770" window owned by another thread is taken as the dialog. The
        // search stops once one has been found.
        HWND dialog = 0;
        int idleAfterSteps = 0;
        // The count is decremented from the dialog's thread, hence atomic. The pointers let the
        // timer callback reach the queue and the count.
        std::atomic<std::size_t> remaining{steps.size()};
        auto* pending = &steps;
        auto* left = &remaining;
        while (true) {
            TMsg m;
            while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) DispatchMessage(m);
            if (!dialog) {
                for (HWND h : GetTopLevelWindows(false))
                    if (GetClassName(h) == "#32770" && IsWindowVisible(h) && GetWindowThreadId(h) != GetCurrentThreadId())
                        dialog = h;
                if (dialog)
                    SetTimer(dialog, 77, 1, [pending, left](HWND h, UINT, std::uintptr_t, std::uint32_t) {
                        if (pending->empty()) return;
                        auto step = std::move(pending->front());
                        pending->pop_front();
                        if (auto* c = FindControl(h)) step(*c);
                        --*left;
                    });
            }
            // The loop ends only when the dialog's window is gone, whatever the steps did.
            if (dialog && !IsWindow(dialog)) break;
            // A dialog the steps did not close would hold the test for ever.
            if (dialog && remaining == 0 && ++idleAfterSteps > 20000) {
                ADD_FAILURE() << "the dialog stayed open after its last step";
                SendMessage(dialog, WM_CLOSE, 0, 0);
                idleAfterSteps = 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The thread is joined before done is read, so a plain bool is enough.
        report.join();
        EXPECT_TRUE(done);
        // Steps left in the queue mean the dialog closed before they could run.
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps did not run";
    }

    template <class C>
    static C* Part(TWinControl& dialog, const std::string& name) {
        // Looks first among the dialog's own components, then among those of its "Page" component.
        // A missing or mistyped control fails the test and returns nullptr, so callers that go on
        // must check for it.
        TComponent* found = dialog.FindComponent(name);
        if (!found)
            if (TComponent* page = dialog.FindComponent("Page")) found = page->FindComponent(name);
        auto* c = dynamic_cast<C*>(found);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Clicks the middle of the control, converted to screen coordinates.
    static void ClickOn(TControl* c) { synthetic::Click(c->ClientToScreen({c->Width() / 2, c->Height() / 2})); }
    static void Shoot(TWinControl& dialog, const std::string& name) {
        // Flushes any pending paint so the saved surface shows the current state.
        UpdateWindow(dialog.WindowHandle());
        SavePNGFile(*GetWindowSurface(dialog.WindowHandle()), std::string(MENVARO_SCREENSHOT_DIR) + "/" + name);
    }

    TOstrelModuleOptions options{"Pelgrane", false};
    test::TempDir dir;
};

std::shared_ptr<TOstrelModuleInfo> Module(const std::string& path, std::uint8_t kind, std::uintptr_t handle) {
    auto m = std::make_shared<TOstrelModuleInfo>();
    m->Image.Path = path;
    m->Image.Handle = handle;
    m->ModuleKind = kind;
    // Every module is 4096 bytes, which the modules page shows as "4 Kb".
    m->FileSize = 4096;
    return m;
}

void KnownReport(TOstrelDialogState& s) {
    s.DialogMessage = "Access violation at address 00401234 in module 'Pelgrane'.";
    s.GeneralText = "1.1 Date          : 2026-12-11\r\n1.2 Application   : Pelgrane";
    s.CPUText = "RAX: 0000000000000000";
    auto program = Module("/opt/app/Pelgrane", mkProgram, 0x400000);
    auto lib = Module("/usr/lib/libfoo.so.1", mkLibrary, 0x7f0000000000);
    TOstrelDebugInfo a;
    a.EntryKind = ekLineInfo;
    a.Module = program;
    a.Address = 0x401234;
    a.UnitName = "uDM";
    a.ClassName = "TDM";
    a.ProcedureName = "BuildAll";
    a.Line = 120;
    TOstrelDebugInfo b;
    b.EntryKind = ekDecoratedExport;
    b.Module = lib;
    b.Address = 0x7f0000002000;
    b.UnitName = "foo";
    b.ProcedureName = "Run";
    s.CallStack = {a, b};
    s.Modules = {program, lib};
    s.SendChecked = true;
    s.ScreenshotChecked = true;
    s.ErrorCount = 1;
}

TEST_F(DialogWindowsTest, ExceptionDialogCollapsesExpandsSwitchesPagesAndKeepsItsState) {
    // Send mode 2 with screenshots gives both check boxes and an extra height of 34. Initial tab 1
    // opens the call-stack page once the dialog expands.
    options.SetSendMode(2);
    options.SetAttachScreenshot(true);
    options.SetInitialTab(1);
    KnownReport(DialogState());
    TRect collapsed;
    Run([&] { ShowDialog(options); },
        Steps{
            [&](TWinControl& d) {
                // Collapsed: the message and the check boxes, no pages.
                collapsed = d.BoundsRect();
                EXPECT_GE(collapsed.Width(), 250);
                EXPECT_LE(collapsed.Width(), 640);
                EXPECT_FALSE(Part<TPageControl>(d, "Tabs")->Visible());
                EXPECT_EQ(Part<TLabel>(d, "Message")->Caption(), DialogState().DialogMessage);
                EXPECT_EQ(Part<TButton>(d, "Details")->Caption(), "&Details >>");
                EXPECT_TRUE(Part<TCheckBox>(d, "Send")->Checked());
                EXPECT_TRUE(Part<TCheckBox>(d, "Screenshot")->Visible());
                EXPECT_FALSE(Part<TButton>(d, "Terminate")->Visible());
                EXPECT_EQ(DialogState().ExtraHeight, 34);
                EXPECT_TRUE(DialogState().Painted);
                Shoot(d, "exception-dialog-collapsed.png");
                ClickOn(Part<TButton>(d, "Details"));
            },
            [&](TWinControl& d) {
                // Expanded to the default placement: 640 x 385 plus the extra height.
                EXPECT_EQ(d.Width(), 640);
                EXPECT_EQ(d.Height(), 385 + 34);
                auto* tabs = Part<TPageControl>(d, "Tabs");
                EXPECT_TRUE(tabs->Visible());
                EXPECT_EQ(tabs->ActivePageIndex(), 1);
                // Once expanded, the label shows text 3 of the options in place of the report's
                // message.
                EXPECT_EQ(Part<TLabel>(d, "Message")->Caption(), options.GetText(3));
                EXPECT_EQ(Part<TButton>(d, "Details")->Caption(), "<< &Details");
                auto* list = Part<TListView>(d, "List");
                // Part has already failed the test. Returning keeps a null list from being used.
                if (!list) return;
                ASSERT_EQ(list->ItemCount(), 2);
                EXPECT_EQ(list->Item(0)->Caption(), "00401234");
                EXPECT_EQ(list->Item(0)->ColumnText(2), "uDM");
                EXPECT_EQ(list->Item(0)->ColumnText(5), "120");
                EXPECT_EQ(list->Item(0)->ImageIndex(), kImagePAS);
                EXPECT_EQ(list->Column(0)->Caption(), "Address");
                EXPECT_EQ(list->Column(5)->Alignment(), taRightJustify);
                Shoot(d, "exception-dialog-expanded.png");
                // The modules page, by the mouse on its tab.
                TRect tab = tabs->TabRect(2);
                // Tab 2 is the modules page. Its rows and columns replace the call stack's in the
                // same list.
                synthetic::Click(tabs->ClientToScreen({(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2}));
            },
            [&](TWinControl& d) {
                auto* list = Part<TListView>(d, "List");
                if (!list) return;
                ASSERT_EQ(list->ItemCount(), 2);
                EXPECT_EQ(list->Item(1)->ColumnText(1), "libfoo.so.1");
                EXPECT_EQ(list->Item(1)->ColumnText(4), "4 Kb");
                EXPECT_EQ(list->Column(0)->Caption(), "Handle");
                auto* tabs = Part<TPageControl>(d, "Tabs");
                TRect tab = tabs->TabRect(0);
                // Tab 0 shows the general text in the memo.
                synthetic::Click(tabs->ClientToScreen({(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2}));
            },
            [&](TWinControl& d) {
                auto* memo = Part<TMemo>(d, "Memo");
                if (!memo) return;
                EXPECT_EQ(memo->Text(), DialogState().GeneralText);
                EXPECT_TRUE(memo->ReadOnly());
                EXPECT_EQ(Part<TLabel>(d, "Informations")->Caption(), "General Information");
                // Unchecking Send disables the screenshot box.
                ClickOn(Part<TCheckBox>(d, "Send"));
            },
            [&](TWinControl& d) {
                EXPECT_FALSE(Part<TCheckBox>(d, "Send")->Checked());
                // The screenshot box is disabled but stays checked, so ScreenshotChecked is still
                // true after OK.
                EXPECT_FALSE(Part<TCheckBox>(d, "Screenshot")->Enabled());
                ClickOn(Part<TCheckBox>(d, "Clipboard"));
            },
            [&](TWinControl& d) { ClickOn(Part<TButton>(d, "OK")); },
        });
    const TOstrelDialogState& s = DialogState();
    EXPECT_FALSE(s.SendChecked);
    EXPECT_TRUE(s.ScreenshotChecked);
    EXPECT_TRUE(s.ClipboardChecked);
    EXPECT_FALSE(s.TerminateRequested);
    // The placement and the list's columns went to the state file.
    const std::string file = dir.path() + "OstrelLog.ini";
    EXPECT_EQ(ReadProfileString(file, "Coordinates", "Width", ""), "640");
    EXPECT_EQ(ReadProfileString(file, "Coordinates", "Height", ""), "385");
    // ColMod5 and Col1 hold the widths the modules and call-stack columns had when the dialog
    // closed.
    EXPECT_EQ(ReadProfileString(file, "Coordinates", "ColMod5", ""), "150");
    EXPECT_EQ(ReadProfileString(file, "Coordinates", "Col1", ""), "102");
}

// The collapsed dialog with both check boxes shows a message of two lines
// whole, above its buttons, and an "&" in it as it is.
TEST_F(DialogWindowsTest, TheCollapsedDialogShowsTheWholeMessageAboveItsButtons) {
    options.SetSendMode(2);
    options.SetAttachScreenshot(true);
    KnownReport(DialogState());
    // A two-line message holding an "&" and quotes.
    DialogState().DialogMessage = "Cannot open the file \"data & more.xml\".\nThe disk is full.";
    Run([&] { ShowDialog(options); },
        Steps{[&](TWinControl& d) {
            auto* message = Part<TLabel>(d, "Message");
            TCanvas& c = *message->Canvas();
            c.Font().Assign(*message->Font());
            // The line height is measured with the label's own font, twice the height of "Wg".
            const int lines = 2 * c.TextHeight("Wg");
            EXPECT_GE(message->Height(), lines);
            for (const char* button : {"OK", "Details"})
                EXPECT_GE(Part<TButton>(d, button)->Top(), message->Top() + lines + kMessageButtonsGap) << button;
            // The lowest control, the screenshot box, must still end inside the client area.
            EXPECT_LE(Part<TCheckBox>(d, "Screenshot")->BoundsRect().Bottom, d.ClientRect().Bottom);
            // With accelerator characters off, "&" is drawn as it is rather than read as a
            // mnemonic.
            EXPECT_FALSE(message->ShowAccelChar());
            Shoot(d, "exception-dialog-collapsed-two-lines.png");
            ClickOn(Part<TButton>(d, "OK"));
        }});
}

// A report of this thread's exception (the backend's thread) shows its
// dialog from the report thread while this one only pumps: what the dialog
// paints reaches the screen, which the backend reads back.
TEST_F(DialogWindowsTest, TheReportThreadsDialogReachesTheScreen) {
    // The modules list is set up for ExceptNotify and taken down after the user thread ends.
    CreateOstrelModulesList();
    TOstrelModuleOptions& o = CurrentOstrelLogOptions();
    // The options show the report but keep no log file, send nothing and skip the duplicate check,
    // so the report goes straight to the dialog.
    o.SetShowReport(true);
    o.SetSaveLog(false);
    o.SetSendMode(0);
    o.SetDialogFlags(0);
    std::atomic<bool> closed{false};
    int same = 0, total = 0;
    bool readBack = false;
    // Once the dialog shows: its pixels compared, on this thread (the
    // backend's, running the report's queued calls), then OK pressed.
    std::thread user([&] {
        HWND dialog = 0;
        // Waits up to 10000 passes of 1 ms for any visible "#32770" window. Without one the thread
        // leaves and closed stays false.
        for (int i = 0; i < 10000 && !dialog; ++i) {
            for (HWND h : GetTopLevelWindows(false))
                if (GetClassName(h) == "#32770" && IsWindowVisible(h)) dialog = h;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!dialog) return;
        // Until what the dialog painted is what the screen shows: each
        // round copies the surface in the dialog's own thread (never while
        // it paints), then reads the screen on the backend's thread, which
        // shows what was painted at each pass.
        for (int round = 0; round < 300 && !(total > 0 && same == total); ++round) {
            std::atomic<bool> copied{false};
            TBitmap painted;
            // A one-shot timer, killed at its first tick, copies the surface between the dialog's
            // messages. This thread spins until the copy is done.
            SetTimer(dialog, 78, 1, [&](HWND h, UINT, std::uintptr_t, std::uint32_t) {
                KillTimer(h, 78);
                if (const TBitmap* surface = GetWindowSurface(h)) painted = *surface;
                copied = true;
            });
            while (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            TBitmap shown;
            // The read-back runs on the backend's thread. False means the backend cannot read
            // back, which ends the rounds.
            RunInReportContext([&] { readBack = ReadBackWindow(dialog, shown); });
            if (!readBack) break;
            same = total = 0;
            // Only the overlap of the two bitmaps is compared. total counts the pixels compared
            // and same counts the matches.
            for (int y = 0; y < std::min(shown.Height(), painted.Height()); ++y)
                for (int x = 0; x < std::min(shown.Width(), painted.Width()); ++x, ++total)
                    same += shown.Pixel(x, y) == painted.Pixel(x, y);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Posted rather than sent, so this thread does not wait on the dialog's thread.
        PostMessage(dialog, WM_CLOSE, 0, 0);
        closed = true;
    });
    TOstrelNotifyParams params;
    params.Stack = TakeCurrentStackSnapshot();
    ExceptNotify(std::make_exception_ptr(EConvertError("Shown on the screen.")), 0, false, params);
    user.join();
    DestroyOstrelModulesList();
    EXPECT_TRUE(closed);
    // With no read-back the test is skipped rather than failed. The dialog's closing was still
    // checked.
    if (!readBack) GTEST_SKIP() << "the backend cannot read back what it shows";
    EXPECT_GT(total, 0);
    EXPECT_EQ(same, total);
}

TEST_F(DialogWindowsTest, ActivatingACallStackRowWithALineTellsTheSourceViewer) {
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    // Non-blocking, so the last recv returns at once with an error instead of waiting for a second
    // record.
    int viewer = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string name = SourceViewerSocketName();
    std::memcpy(a.sun_path, name.c_str(), name.size() + 1);
    ASSERT_EQ(::bind(viewer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Tab 1, so the expanded dialog shows the call-stack list.
    options.SetInitialTab(1);
    KnownReport(DialogState());
    Run([&] { ShowDialog(options); },
        Steps{[&](TWinControl& d) { ClickOn(Part<TButton>(d, "Details")); },
              [&](TWinControl& d) {
                  auto* list = Part<TListView>(d, "List");
                  if (!list) return;
                  // The second row has no line: Enter sends nothing.
                  TRect r = list->ItemRect(1);
                  synthetic::Click(list->ClientToScreen({20, (r.Top + r.Bottom) / 2}));
              },
              [&](TWinControl& d) {
                  // Keys go where the focus is once the click is handled.
                  EXPECT_TRUE(Part<TListView>(d, "List")->Focused());
                  synthetic::PressKey(VK_RETURN);
                  synthetic::PressKey(VK_UP);
              },
              [&](TWinControl& d) {
                  EXPECT_EQ(Part<TListView>(d, "List")->ItemIndex(), 0);
                  // Enter on a row with a line sends one record and leaves the selection where it
                  // is.
                  synthetic::PressKey(VK_RETURN);
              },
              [&](TWinControl& d) {
                  EXPECT_EQ(Part<TListView>(d, "List")->ItemIndex(), 0);
                  // Escape closes the dialog, which ends Run.
                  synthetic::PressKey(VK_ESCAPE);
              }});
    char buf[4096];
    ASSERT_EQ(::recv(viewer, buf, sizeof buf, 0), 2052);
    EXPECT_STREQ(buf, "uDM");
    EXPECT_EQ(std::string(buf + 2048, 4), std::string("\x78\0\0\0", 4));
    EXPECT_LT(::recv(viewer, buf, sizeof buf, 0), 0);  // one record only
    ::close(viewer);
}

TEST_F(DialogWindowsTest, TerminateShowsFromTheFourthErrorAndEscapeCloses) {
    options.SetSendMode(0);
    options.SetTerminateButton(true);
    // With a limit of 3, three errors hide the terminate button. Send mode 0 hides both check
    // boxes and gives an extra height of 20.
    options.SetTerminateAfterErrors(3);
    options.SetRestartOnTerminate(false);
    KnownReport(DialogState());
    DialogState().ErrorCount = 3;
    Run([&] { ShowDialog(options); },
        Steps{[&](TWinControl& d) {
            EXPECT_FALSE(Part<TButton>(d, "Terminate")->Visible());
            EXPECT_FALSE(Part<TCheckBox>(d, "Send")->Visible());
            EXPECT_FALSE(Part<TCheckBox>(d, "Screenshot")->Visible());
            EXPECT_EQ(DialogState().ExtraHeight, 20);
            synthetic::PressKey(VK_ESCAPE);
        }});
    // Escape closed the dialog without asking to terminate.
    EXPECT_FALSE(DialogState().TerminateRequested);
    DialogState().ErrorCount = 4;
    // With restart on, the button reads "&Restart" and a click records the request.
    options.SetRestartOnTerminate(true);
    Run([&] { ShowDialog(options); },
        Steps{[&](TWinControl& d) {
            auto* t = Part<TButton>(d, "Terminate");
            EXPECT_TRUE(t->Visible());
            EXPECT_EQ(t->Caption(), "&Restart");
            ClickOn(t);
        }});
    EXPECT_TRUE(DialogState().TerminateRequested);
}

TEST_F(DialogWindowsTest, AHandlerThatRefusesTheTerminationBringsTheDialogBack) {
    options.SetTerminateButton(true);
    // A limit of 0 with the ErrorCount of 1 from KnownReport shows the button at once. The skin
    // option paints the caption.
    options.SetTerminateAfterErrors(0);
    options.SetSkinnedDialog(true);
    KnownReport(DialogState());
    int asked = 0;
    // The first call sets execute to false as asked becomes 1, refusing. The second sets it to
    // true. A refusal shows the dialog again, so two windows appear.
    LoggerEvents().CustomActionProc = [&](const TOstrelExceptionRecord&, TOstrelAction action, bool& execute) {
        EXPECT_EQ(action, kTerminateAction);
        EXPECT_TRUE(execute);
        execute = ++asked > 1;  // refuses once
    };
    TOstrelExceptionRecord record;
    int shown = 0;
    std::atomic<bool> done{false};
    std::thread report([&] {
        ShowDialog(options, &record);
        done = true;
    });
    // Each time a dialog shows, press its terminate button.
    HWND last = 0;
    while (!done) {
        TMsg m;
        while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) DispatchMessage(m);
        for (HWND h : GetTopLevelWindows(false))
            if (h != last && GetClassName(h) == "#32770" && IsWindowVisible(h)) {
                last = h;
                ++shown;
                // A one-shot timer, so the check and the click run once, in the dialog's own
                // thread.
                SetTimer(h, 78, 1, [](HWND hwnd, UINT, std::uintptr_t, std::uint32_t) {
                    KillTimer(hwnd, 78);
                    TWinControl* d = FindControl(hwnd);
                    // The skin: the caption band in the window's own surface.
                    EXPECT_EQ(GetWindowSurface(hwnd)->Pixel(d->Width() / 2, 3), RGB(130, 155, 194));
                    auto* t = dynamic_cast<TButton*>(d->FindComponent("Terminate"));
                    // Clicks 5 pixels inside the button's top-left corner.
                    synthetic::Click(t->ClientToScreen({5, 5}));
                });
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    report.join();
    LoggerEvents().CustomActionProc = nullptr;
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(DialogState().TerminateRequested);
}

TEST_F(DialogWindowsTest, RequestDialogPutsTheTrimmedAnswerIntoTheRequestText) {
    Run([&] { ShowRequestDialog(options); },
        Steps{[&](TWinControl& d) {
                  auto* memo = Part<TMemo>(d, "Request");
                  // The memo has the focus as soon as the dialog opens.
                  EXPECT_TRUE(memo->Focused());
                  synthetic::TypeText("  Pressed build");
                  synthetic::PressKey(VK_RETURN);  // a new line, not the OK button
                  synthetic::TypeText("then it failed   ");
              },
              [&](TWinControl& d) {
                  // Return gave a new line, so there are two lines.
                  EXPECT_EQ(Part<TMemo>(d, "Request")->Lines()->Count(), 2);
                  // Drawn whole: the text ends above its button.
                  EXPECT_LE(Part<TMemo>(d, "Request")->BoundsRect().Bottom, Part<TButton>(d, "OK")->Top());
                  Shoot(d, "request-dialog.png");
                  synthetic::PressKey(VK_TAB);  // to the OK button
              },
              [&](TWinControl& d) {
                  EXPECT_TRUE(Part<TButton>(d, "OK")->Focused());
                  synthetic::PressKey(VK_RETURN);
              }});
    // The leading and trailing spaces are gone, and the lines are joined with CR LF.
    EXPECT_EQ(DialogState().RequestText, "Pressed build\r\nthen it failed");
    // A blank answer, given by Escape, leaves the text empty.
    Run([&] { ShowRequestDialog(options); },
        Steps{[&](TWinControl&) {
            synthetic::TypeText("   ");
            // Escape after only spaces leaves the trimmed text, which is empty.
            synthetic::PressKey(VK_ESCAPE);
        }});
    EXPECT_EQ(DialogState().RequestText, "");
}

TEST_F(DialogWindowsTest, SmtpProgressWindowShowsStatusAndPositionAndCloses) {
    options.SetSendMode(2);
    options.SetShowSendProgress(true);
    // With ShowSendProgress on, a window titled "SMTP." appears at once.
    std::unique_ptr<TOstrelSendProgress> p = StartSmtpProgress(options);
    HWND window = 0;
    for (HWND h : GetTopLevelWindows(false))
        if (GetClassName(h) == "#32770" && GetWindowText(h) == "SMTP.") window = h;
    ASSERT_NE(window, HWND(0));
    // The hook is there only when a window exists, as the last part shows.
    EXPECT_TRUE(p->ProgressHook() != nullptr);
    TWinControl* dialog = FindControl(window);
    ASSERT_NE(dialog, nullptr);
    p->SetRecipient(1, 2);
    p->Status("Connecting");
    EXPECT_EQ(dynamic_cast<TLabel*>(dialog->FindComponent("Status"))->Caption(), "Message 1/2: Connecting");
    p->SetRecipient(2, 2);
    p->Status("Sent");
    EXPECT_EQ(dynamic_cast<TLabel*>(dialog->FindComponent("Status"))->Caption(), "Message 2/2: Sent");
    p->Position(150);
    // 150 is past the bar's range, so it shows 100.
    EXPECT_EQ(dynamic_cast<TProgressBar*>(dialog->FindComponent("Progress"))->Position(), 100);
    // Finished destroys the window, so later calls find no window.
    p->Finished();
    EXPECT_FALSE(IsWindow(window));
    p->Status("late");  // harmless once closed

    // Driven as the SMTP sender drives it.
    std::unique_ptr<TSmtpProgress> sender = CreateSmtpProgressWindow(options);
    ASSERT_NE(sender, nullptr);
    for (HWND h : GetTopLevelWindows(false))
        if (GetClassName(h) == "#32770" && GetWindowText(h) == "SMTP.") window = h;
    sender->SetRecipientCount(2);
    sender->SetRecipientNumber(2);
    sender->SetStatus(kTextSmtpConnecting);
    EXPECT_EQ(dynamic_cast<TLabel*>(FindControl(window)->FindComponent("Status"))->Caption(),
              "Message 2/2: " + options.GetText(kTextSmtpConnecting));
    sender->Close();
    EXPECT_FALSE(IsWindow(window));

    // Without ShowSendProgress no window comes, and every call does nothing.
    options.SetShowSendProgress(false);
    // Comparing the window count shows that no window was created.
    std::size_t before = GetTopLevelWindows(false).size();
    p = StartSmtpProgress(options);
    EXPECT_EQ(GetTopLevelWindows(false).size(), before);
    EXPECT_TRUE(p->ProgressHook() == nullptr);
    p->Status("x");
    p->Position(5);
    p->Finished();
    EXPECT_EQ(CreateSmtpProgressWindow(options), nullptr);
}

}  // namespace
}  // namespace menvaro
