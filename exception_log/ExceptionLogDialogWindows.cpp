// The dialogs as windows: a top-level window of the platform's controls
// with a modal loop of its own, the exception dialog with its pages, the
// request dialog and the SMTP progress window in its own thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ExceptionLogDialog.h"
#include "ExceptionLogDialogHelper.h"
#include "ExceptionLogProcess.h"
#include "base/Files.h"
#include "gfx/Bitmap.h"
#include "ui/CheckBox.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/ImgList.h"
#include "ui/ListView.h"
#include "ui/Memo.h"
#include "ui/PageControl.h"
#include "ui/ProgressBar.h"
#include "ui/StdCtrls.h"
#include "ui/WindowManager.h"

namespace menvaro {

namespace {

// The command ids of the dialogs' buttons.
enum TDialogCommand : int { kCommandOk = 2, kCommandTerminate = 3, kCommandDetails = 4 };

// The background colour of a skinned dialog.
const TColor kFaceColor = RGB(212, 208, 200);
// Private messages that the sending thread sends to the progress window's thread.
constexpr UINT kSmtpStatusMessage = WM_USER + 1235;
constexpr UINT kSmtpPositionMessage = WM_USER + 1236;

// The fonts of the dialogs: faces by the user's character set.
struct TDialogFonts {
    // These faces and this size are replaced when GetUserDefaultCharset returns 0.
    std::string Face = "MS Sans Serif";
    std::string FixedFace = "Courier New";
    int Size = 10;
    TDialogFonts() {
        if (GetUserDefaultCharset() == 0) {
            Face = "Verdana";
            FixedFace = "Lucida Console";
            Size = 8;
        }
    }
    // Always size 8; Size applies only to the fixed font.
    void Message(TFont& f) const {
        f.SetName(Face);
        f.SetSize(8);
        f.SetColor(clWindowText);
    }
    void Fixed(TFont& f) const {
        f.SetName(FixedFace);
        f.SetSize(Size);
        f.SetColor(clBlack);
    }
    void Caption(TFont& f) const {
        f.SetName(Face);
        f.SetSize(8);
        f.SetStyle(fsBold);
    }
};

// A dialog: a top-level window holding controls, its caption and frame
// painted by the logger when the skin is on, and a modal loop of its own.
class TOstrelDialogWindow : public TCustomControl {
public:
    // options are kept by reference, so they must outlive the window.
    TOstrelDialogWindow(const TOstrelModuleOptions& options, std::string caption, bool resizable)
        : TCustomControl(nullptr), options_(options), caption_(std::move(caption)), resizable_(resizable) {
        SetColor(options.SkinnedDialog() ? kFaceColor : clBtnFace);
        fonts_.Message(*Font());
    }

    const TOstrelModuleOptions& Options() const { return options_; }
    bool Skinned() const { return options_.SkinnedDialog(); }
    const TDialogFonts& Fonts() const { return fonts_; }
    // Before the window exists, only the flag changes, and DialogStyle reads it at creation. An
    // existing window's style is edited in place: the thick frame and maximize box follow v, and
    // on an unskinned window so does the system menu.
    void SetResizable(bool v) {
        if (v == resizable_) return;
        resizable_ = v;
        if (HandleAllocated()) {
            std::uint32_t style = GetWindowLong(WindowHandle(), GWL_STYLE);
            style = v ? style | WS_THICKFRAME | WS_MAXIMIZEBOX : style & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
            if (!Skinned()) style = v ? style | WS_SYSMENU : style & ~WS_SYSMENU;
            SetWindowLong(WindowHandle(), GWL_STYLE, style);
        }
    }

    // Shows the window and handles its messages until EndDialog.
    void RunModal() {
        HWND h = Handle();
        ShowWindow(h, SW_SHOW);
        SetActiveWindow(h);
        SetForegroundWindow(h);
        Started();
        // Ends when EndDialog sets ended_ or when the window is destroyed.
        while (!ended_ && IsWindow(h)) {
            TMsg m;
            if (!PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
                // The main thread's loop is held while the report runs: a UI
                // script driving the program goes on from here.
                bool done = true;
                // The hook receives done as true. When a hook clears it, the loop polls again
                // instead of blocking in WaitMessage, so the script keeps stepping.
                if (DrivenByScript() && Application && Application->IdleHook) Application->IdleHook(done);
                if (done) WaitMessage();
                continue;
            }
            // The quit message is posted again so the loop outside still receives it.
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));  // for the loop outside
                break;
            }
            // Keys that DialogKey handles never reach the focused control.
            if (m.message == WM_KEYDOWN && DialogKey(static_cast<int>(m.wParam))) continue;
            TranslateMessage(m);
            DispatchMessage(m);
        }
        // Closing runs before the window hides, so subclasses can still read their controls.
        Closing();
        if (IsWindow(h)) ShowWindow(h, SW_HIDE);
    }
    void EndDialog() { ended_ = true; }
    // The window's style as it is made and as SetResizable changes it.
    std::uint32_t DialogStyle() const {
        std::uint32_t style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
        if (!Skinned()) style |= WS_SYSMENU;
        if (resizable_) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
        return style;
    }
    bool Ended() const { return ended_; }

protected:
    // The report's own dialogs; the progress window runs beside the report thread.
    virtual bool DrivenByScript() const { return true; }
    // Called once the window is shown and activated, before any message is handled.
    virtual void Started() {}
    virtual void Closing() {}
    // By default, only kCommandOk ends the dialog.
    virtual void Command(int id) {
        if (id == kCommandOk) EndDialog();
    }
    // Called after the background is filled, for drawing on top of it.
    virtual bool Painting() { return false; }
    // The control the Enter key goes to when the focus does not want it.
    virtual TButton* DefaultButton() { return nullptr; }

    // A top-level window with no parent. When skinned, it paints its own frame through WM_NCPAINT.
    void CreateParams(TCreateParams& p) override {
        TCustomControl::CreateParams(p);
        p.Parent = 0;
        p.Caption = caption_;
        p.Style = DialogStyle();
        p.PaintsOwnFrame = Skinned();
        p.ClassName = "#32770";  // the class name of a dialog
    }

    void Paint() override {
        TCanvas& c = *Canvas();
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(Color());
        c.FillRect(ClientRect());
        Painting();
    }

    void Dispatch(TMessage& m) override {
        switch (m.Msg) {
            case WM_NCPAINT:
                if (Skinned()) {
                    PaintFrame();
                    m.Result = 0;
                    return;
                }
                break;
            case WM_NCACTIVATE:
                // Remembers activation so that PaintFrame draws the active or inactive caption.
                active_ = m.WParam != 0;
                if (Skinned()) {
                    RedrawWindow(WindowHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
                    m.Result = 1;
                    return;
                }
                break;
            case WM_CLOSE:
                // Closing the window is treated as the OK button, id 2. A subclass whose Command
                // ignores 2 cannot be closed this way.
                Command(2);
                m.Result = 0;
                return;
            case WM_SYSCOMMAND:
                if ((m.WParam & 0xFFF0) == SC_CLOSE) {
                    Command(2);
                    return;
                }
                break;
            default: break;
        }
        TCustomControl::Dispatch(m);
    }

    // Tab moves the focus; Escape is the OK button's command; Enter clicks
    // the focused button, else the default one, unless the focused control
    // takes Enter itself.
    bool DialogKey(int vk) {
        HWND focus = GetFocus();
        auto* focused = dynamic_cast<TWinControl*>(FindControl(focus));
        switch (vk) {
            case VK_ESCAPE: Command(2); return true;
            case VK_TAB:
                // GetKeyState is negative while Shift is down, so Tab moves forward and Shift+Tab
                // moves back.
                SelectNext(focused, GetKeyState(VK_SHIFT) >= 0, true);
                return true;
            case VK_RETURN: {
                // A memo that wants returns, and a list view that uses Enter for OnItemActivate,
                // keep the key.
                if (auto* memo = dynamic_cast<TCustomMemo*>(focused); memo && memo->WantReturns()) return false;
                if (dynamic_cast<TListView*>(focused)) return false;
                if (auto* b = dynamic_cast<TButton*>(focused)) {
                    b->Click();
                    return true;
                }
                if (TButton* d = DefaultButton()) {
                    d->Click();
                    return true;
                }
                return false;
            }
            default: return false;
        }
    }

    // The dialog owns the control, and its parent is the dialog unless another parent is given.
    template <class C>
    C* Add(TWinControl* parent, int left, int top, int width, int height) {
        auto* c = Create<C>(this);
        c->SetParent(parent ? parent : this);
        c->SetBounds(left, top, width, height);
        return c;
    }

    // A 75×25 button whose click calls the virtual Command with id.
    TButton* AddButton(int id, const std::string& text, int left, int top) {
        TButton* b = Add<TButton>(nullptr, left, top, 75, 25);
        b->SetCaption(text);
        b->OnClick = [this, id](TObject*) { Command(id); };
        return b;
    }

private:
    // Paints the frame and caption through the window DC using the caption font, then restores the
    // DC's font.
    void PaintFrame() {
        HDC dc = GetWindowDC(WindowHandle());
        if (!dc) return;
        TRect wr;
        GetWindowRect(WindowHandle(), wr);
        TRect in = WindowFrameInsets(GetWindowLong(WindowHandle(), GWL_STYLE), 0, true);
        TFont saved;
        saved.Assign(dc->Font());
        fonts_.Caption(dc->Font());
        PaintSkinnedFrame(*dc, {wr.Width(), wr.Height()}, in.Left, in.Top - in.Left, active_, caption_);
        dc->Font().Assign(saved);
        ReleaseDC(WindowHandle(), dc);
    }

    const TOstrelModuleOptions& options_;
    std::string caption_;
    bool resizable_;
    bool ended_ = false;
    bool active_ = true;
    TDialogFonts fonts_;
};

// Splits on line breaks with TStringList, so the result matches how the control counts lines.
std::vector<std::string> SplitLines(const std::string& text) {
    TStringList l;
    l.SetText(text);
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l.Strings(i));
    return out;
}

// --------------------------------------------------------- the exception dialog

class TExceptionDialog : public TOstrelDialogWindow {
public:
    // Reads its inputs from the shared DialogState and writes the user's choices back into it in
    // Closing.
    explicit TExceptionDialog(const TOstrelModuleOptions& o)
        : TOstrelDialogWindow(o, o.GetText(kTextDialogCaption), false), state_(DialogState()) {
        const TDialogVisibility v = DialogVisibility(o, state_.AlreadyReported, state_.ErrorCount);
        vis_ = v;
        state_.ExtraHeight = v.ExtraHeight;
        // The dialog always opens collapsed, with the details hidden.
        state_.DetailsShown = false;
        monitor_ = MonitorPicture();
        images_ = Create<TImageList>(this);
        images_->SetWidth(16);
        images_->SetHeight(16);
        // Four 16×16 list images, with magenta treated as transparent.
        for (int i = 0; i < 4; ++i) images_->AddMasked(DialogListImage(i), RGB(255, 0, 255));

        message_ = Create<TLabel>(this);
        message_->SetParent(this);
        message_->SetAutoSize(false);
        message_->SetAlignment(taCenter);
        message_->SetWordWrap(true);
        // The exception's own text: an "&" in it is shown, not taken for an accelerator.
        message_->SetShowAccelChar(false);
        message_->SetName("Message");
        // Buttons start at 0,0; Layout and Sized place them.
        ok_ = AddButton(kCommandOk, o.GetText(kTextOkButton), 0, 0);
        ok_->SetName("OK");
        ok_->SetDefault(true);
        terminate_ = AddButton(kCommandTerminate, o.GetText(v.TerminateText), 0, 0);
        terminate_->SetName("Terminate");
        terminate_->SetVisible(v.TerminateVisible);
        details_ = AddButton(kCommandDetails, "", 0, 0);
        details_->SetName("Details");
        tabs_ = Add<TPageControl>(nullptr, 7, 40, 462, 151);
        tabs_->SetName("Tabs");
        const int tabTexts[] = {kTextGeneralTab, kTextCallStackTab, kTextModulesTab, kTextCpuTab};
        for (int i = 0; i < 4; ++i) {
            auto* sheet = Create<TTabSheet>(this);
            sheet->SetPageControl(tabs_);
            sheet->SetCaption(o.GetText(tabTexts[i]));
        }
        send_ = Add<TCheckBox>(nullptr, 0, 0, 10, 13);
        send_->SetName("Send");
        send_->SetCaption(o.GetText(kTextSendCheck));
        send_->SetChecked(state_.SendChecked);
        send_->SetVisible(v.SendVisible);
        // The screenshot box is enabled only while Send is checked and the visibility rules allow
        // it.
        send_->OnClick = [this](TObject*) { screenshot_->SetEnabled(send_->Checked() && vis_.ScreenshotEnabled); };
        screenshot_ = Add<TCheckBox>(nullptr, 0, 0, 10, 13);
        screenshot_->SetName("Screenshot");
        screenshot_->SetCaption(o.GetText(kTextScreenshotCheck));
        screenshot_->SetChecked(state_.ScreenshotChecked);
        screenshot_->SetVisible(v.ScreenshotVisible);
        screenshot_->SetEnabled(v.ScreenshotEnabled && send_->Checked());
        clipboard_ = Add<TCheckBox>(nullptr, 0, 0, 10, 13);
        clipboard_->SetName("Clipboard");
        clipboard_->SetCaption(o.GetText(kTextCopyCheck));
        clipboard_->SetAlignment(taLeftJustify);
        // The clipboard box always starts unchecked.
        clipboard_->SetChecked(false);
        for (TCheckBox* c : {send_, screenshot_, clipboard_}) c->SetFlat(Skinned());
        // Tab indices run from 0 to 3, so a larger saved tab falls back to the last one.
        int initial = std::min<int>(o.InitialTab(), 3);
        tabs_->SetActivePageIndex(initial);
        tabs_->OnChange = [this](TObject*) { ShowPage(tabs_->ActivePageIndex()); };
        // Layout runs first so that ShowPage fits the page into tabs that already have their size.
        Layout();
        ShowPage(initial);
    }

    TPageControl* Tabs() const { return tabs_; }
    TWinControl* PageContent() const { return content_; }

protected:
    // Timer 1 fires once after 1 ms. If no paint has set Painted by then, the dialog ends itself
    // and counts as not shown.
    void Started() override {
        ok_->SetFocus();
        timer_ = SetTimer(WindowHandle(), 1, 1);
    }
    // Copies the boxes into the state and drops the page, which saves list column widths. The
    // placement is saved only when the details were open.
    void Closing() override {
        KillTimer(WindowHandle(), 1);
        state_.SendChecked = send_->Checked();
        state_.ScreenshotChecked = screenshot_->Checked();
        state_.ClipboardChecked = clipboard_->Checked();
        DropPage();
        if (state_.DetailsShown) SavePlacement(DialogStateFileName(), state_);
    }
    TButton* DefaultButton() override { return ok_; }

    void Command(int id) override {
        switch (id) {
            case kCommandOk: EndDialog(); break;
            case kCommandTerminate:
                state_.TerminateRequested = true;
                EndDialog();
                break;
            case kCommandDetails:
                // The expanded placement is saved before collapsing, so the next expansion reopens
                // at the same place.
                if (state_.DetailsShown) SavePlacement(DialogStateFileName(), state_);
                state_.DetailsShown = !state_.DetailsShown;
                Invalidate();
                Layout();
                break;
            default: break;
        }
    }

    // Setting Painted on every paint is what tells the report, and through the answer the helper's
    // report, that the dialog really showed.
    bool Painting() override {
        state_.Painted = true;
        DrawTransparentPicture(*Canvas(), monitor_, 8, 8);
        return true;
    }

    void Dispatch(TMessage& m) override {
        switch (m.Msg) {
            case WM_TIMER:
                if (m.WParam == 1) {
                    KillTimer(WindowHandle(), 1);
                    if (!state_.Painted) EndDialog();
                    return;
                }
                break;
            case WM_SIZE:
                TOstrelDialogWindow::Dispatch(m);
                Sized();
                return;
            case WM_MOVE:
                TOstrelDialogWindow::Dispatch(m);
                // Position is recorded only when the window is not maximized (state 3).
                if (state_.Placement.WindowsState != 3) {
                    state_.Placement.Left = Left();
                    state_.Placement.Top = Top();
                }
                return;
            default: break;
        }
        TOstrelDialogWindow::Dispatch(m);
    }

private:
    // The collapsed or the expanded view.
    void Layout() {
        // Expanded: loads the saved placement, then either fills the work area when maximized or
        // uses the saved size plus ExtraHeight. Collapsed: sizes from the measured message text
        // and centres the window.
        const TOstrelModuleOptions& o = Options();
        SetResizable(state_.DetailsShown);
        if (state_.DetailsShown) {
            message_->SetCaption(o.GetText(kTextDialogMessage));
            const TRect screen = GetScreenRect();
            state_.Placement = LoadPlacement(DialogStateFileName(), screen, state_.ExtraHeight);
            TDialogPlacement p = state_.Placement;
            if (p.WindowsState == 3) {
                TRect work = GetWorkArea();
                SetBounds(work.Left, work.Top, work.Width(), work.Height());
            } else {
                SetBounds(p.Left, p.Top, p.Width, p.Height + state_.ExtraHeight);
            }
            state_.Placement = p;
            tabs_->SetVisible(true);
            details_->SetCaption("<< " + o.GetText(kTextDetailsButton));
        } else {
            message_->SetCaption(state_.DialogMessage);
            std::vector<std::string> lines = SplitLines(state_.DialogMessage);
            // An extra line holding both check captions makes the collapsed width fit the check
            // boxes as well.
            lines.push_back(o.GetText(kTextSendCheck) + "    " + o.GetText(kTextCopyCheck));
            TCanvas& c = *Canvas();
            c.Font().Assign(*Font());
            TDialogMetrics m;
            m.FrameWidth = GetSystemMetrics(SM_CXDLGFRAME);
            m.FrameHeight = GetSystemMetrics(SM_CYDLGFRAME);
            m.SmallCaption = GetSystemMetrics(SM_CYSMCAPTION);
            m.LineHeight = c.TextHeight("Wg");
            collapsed_ = CollapsedLayout(lines, [&](const std::string& s) { return c.TextWidth(s); }, m);
            // The message as its control wraps it, clear of the buttons.
            TRect wrapped = Bounds(0, 0, collapsed_.Message.Width(), 0);
            c.DrawText(state_.DialogMessage, wrapped, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_EXPANDTABS | DT_NOPREFIX);
            const TRect frame = WindowFrameInsets(DialogStyle(), 0, true);
            collapsed_ = KeepMessageClear(collapsed_, wrapped.Height(), frame.Top + frame.Bottom, state_.ExtraHeight);
            const TRect screen = GetScreenRect();
            // Centred on the screen. For example, a 480-wide window on a 1920-wide screen is
            // placed at left 720.
            SetBounds(screen.Left + (screen.Width() - collapsed_.Width) / 2,
                      screen.Top + (screen.Height() - collapsed_.Height) / 2, collapsed_.Width, collapsed_.Height);
            tabs_->SetVisible(false);
            details_->SetCaption(o.GetText(kTextDetailsButton) + " >>");
        }
        Sized();
    }

    // In the expanded view, a window rectangle equal to the work area counts as maximized (3). The
    // normal size is recorded only otherwise.
    void Sized() {
        const TRect client = ClientRect();
        const TDialogControlsLayout l = SizeLayout(client.Width(), client.Height(), state_.ExtraHeight);
        tabs_->SetBounds(l.Tab.Left, l.Tab.Top, l.Tab.Width(), l.Tab.Height());
        if (state_.DetailsShown)
            message_->SetBounds(l.Message.Left, l.Message.Top, l.Message.Width(), l.Message.Height());
        else
            message_->SetBounds(collapsed_.Message.Left, collapsed_.Message.Top, collapsed_.Message.Width(),
                                collapsed_.Message.Height());
        auto place = [](TControl* c, const TRect& r) { c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); };
        place(ok_, l.Ok);
        place(terminate_, l.Terminate);
        place(details_, l.Details);
        place(send_, l.Send);
        place(clipboard_, l.Clipboard);
        place(screenshot_, l.Screenshot);
        if (state_.DetailsShown) {
            TRect wr;
            GetWindowRect(WindowHandle(), wr);
            TRect work = GetWorkArea();
            state_.Placement.WindowsState = wr == work ? 3 : 1;
            if (state_.Placement.WindowsState == 1) {
                state_.NormalWidth = wr.Width();
                state_.NormalHeight = wr.Height();
            }
        }
        FitPage();
    }

    // The content panel sits inside the sheet, so the page rectangle is shifted by the display
    // rectangle's origin.
    void FitPage() {
        if (!content_) return;
        // The page in the sheet's coordinates, from the tab control's display rectangle.
        const TRect display = tabs_->DisplayRect();
        const TRect page = PageRect(display);
        TWinControl* sheet = content_->Parent();
        content_->SetBounds(page.Left - display.Left, page.Top - display.Top, page.Width(), page.Height());
        if (sheet && pageControl_) {
            TRect r = PageControlRect(display, page);
            pageControl_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        }
    }

    // For list pages, saves up to six column widths, under "Col" for the call stack (index 1) and
    // "ColMod" for modules. It then frees the panel along with everything it owns.
    void DropPage() {
        if (!content_) return;
        if (auto* list = dynamic_cast<TListView*>(pageControl_)) {
            std::array<int, 6> w{};
            for (int i = 0; i < 6 && i < list->ColumnCount(); ++i) w[static_cast<std::size_t>(i)] = list->Column(i)->Width();
            if (pageIndex_ == 1) {
                state_.StackColumns = w;
                SaveColumnWidths(DialogStateFileName(), "Col", w);
            } else {
                state_.ModuleColumns = w;
                SaveColumnWidths(DialogStateFileName(), "ColMod", w);
            }
        }
        content_->Free();
        content_ = nullptr;
        pageControl_ = nullptr;
    }

    // Only one page's controls exist at a time; they are rebuilt on each tab change.
    void ShowPage(int index) {
        DropPage();
        const TOstrelModuleOptions& o = Options();
        TTabSheet* sheet = tabs_->Pages(index);
        pageIndex_ = index;
        auto* page = Create<TPanel>(this);
        page->SetBevelOuter(bvNone);
        page->SetParentColor(true);
        page->SetParent(sheet);
        page->SetName("Page");
        content_ = page;
        auto* info = Create<TLabel>(page);  // the page owns what it holds
        info->SetParent(page);
        info->SetBounds(3, 2, 462, 14);
        info->SetName("Informations");
        if (Skinned()) info->SetTransparent(true);
        // Pages 0 and 3 show the general and CPU texts in memos; pages 1 and 2 show the stack and
        // module lists.
        if (index == 0 || index == 3) {
            info->SetCaption(o.GetText(index == 0 ? kTextGeneralHeader : kTextCpuHeader));
            auto* memo = Create<TMemo>(page);
            memo->SetParent(page);
            memo->SetName("Memo");
            memo->SetReadOnly(true);
            memo->SetScrollBars(ssBoth);
            Fonts().Fixed(*memo->Font());
            memo->SetColor(clWhite);
            memo->SetText(index == 0 ? state_.GeneralText : state_.CPUText);
            pageControl_ = memo;
        } else {
            info->SetCaption(o.GetText(index == 1 ? kTextCallStackHeader : kTextModulesHeader));
            auto* list = Create<TListView>(page);
            list->SetParent(page);
            list->SetName("List");
            list->SetRowSelect(true);
            list->SetColor(clWhite);
            list->SetSmallImages(images_);
            const bool stack = index == 1;
            const std::string file = DialogStateFileName();
            std::array<int, 6> widths = stack ? LoadColumnWidths(file, "Col", kDefaultStackColumns)
                                              : LoadColumnWidths(file, "ColMod", kDefaultModuleColumns);
            const int first = stack ? kTextStackAddress : kTextModuleHandle;
            for (int i = 0; i < 6; ++i) {
                TListColumn* c = list->AddColumn();
                c->SetCaption(o.GetText(first + i));
                c->SetWidth(widths[static_cast<std::size_t>(i)]);
                // Stack column 5 and module columns 3 and 4 are right-aligned.
                if ((stack && i == 5) || (!stack && (i == 3 || i == 4))) c->SetAlignment(taRightJustify);
            }
            // Rows sent with a helper request are used as they are; otherwise they are built from
            // the state's call stack or modules.
            const auto& given = stack ? state_.StackRows : state_.ModuleListRows;
            const std::vector<TDialogListRow> rows =
                given ? *given : stack ? CallStackRows(state_.CallStack) : ModuleRows(state_.Modules);
            for (const TDialogListRow& row : rows) {
                TListItem* item = list->AddItem();
                item->SetCaption(row.Columns[0]);
                for (int i = 1; i < 6; ++i) item->SubItems().Add(row.Columns[static_cast<std::size_t>(i)]);
                item->SetImageIndex(row.Image);
            }
            if (stack)
                list->OnItemActivate = [list](TObject*) {
                    TListItem* item = list->Selected();
                    // Rows with an empty column 5 are skipped. That column is parsed with atoi,
                    // which gives 0 for text that is not a number.
                    if (!item || item->ColumnText(5).empty()) return;
                    SendToSourceViewer(item->ColumnText(2), std::atoi(item->ColumnText(5).c_str()));
                };
            pageControl_ = list;
        }
        FitPage();
    }

    TOstrelDialogState& state_;
    TDialogVisibility vis_;
    TCollapsedLayout collapsed_;
    TBitmap monitor_;
    TImageList* images_ = nullptr;
    TLabel* message_ = nullptr;
    TButton *ok_ = nullptr, *terminate_ = nullptr, *details_ = nullptr;
    TPageControl* tabs_ = nullptr;
    TCheckBox *send_ = nullptr, *screenshot_ = nullptr, *clipboard_ = nullptr;
    TWinControl* content_ = nullptr;
    TWinControl* pageControl_ = nullptr;
    int pageIndex_ = 0;
    std::uintptr_t timer_ = 0;
};

// ------------------------------------------------------------ the request dialog

class TRequestDialog : public TOstrelDialogWindow {
public:
    // A fixed 480×270 window, centred on the screen.
    explicit TRequestDialog(const TOstrelModuleOptions& o) : TOstrelDialogWindow(o, o.GetText(kTextRequestCaption), false) {
        // 316 x 153 dialog units of the template font.
        const TRect screen = GetScreenRect();
        SetBounds(screen.Left + (screen.Width() - 480) / 2, screen.Top + (screen.Height() - 270) / 2, 480, 270);
        auto* label = Add<TLabel>(nullptr, 12, 12, 440, 14);
        label->SetCaption(o.GetText(kTextRequestMessage));
        // The text ends above the button, whatever the frame takes of the window.
        const TRect c = ClientRect();
        const int okTop = c.Height() - 35;
        memo_ = Add<TMemo>(nullptr, 12, 28, c.Width() - 24, okTop - 8 - 28);
        memo_->SetName("Request");
        memo_->SetScrollBars(ssVertical);
        Fonts().Fixed(*memo_->Font());
        ok_ = AddButton(kCommandOk, o.GetText(kTextRequestOkButton), c.Width() - 87, okTop);
        ok_->SetName("OK");
        ok_->SetDefault(true);
    }

protected:
    void Started() override { memo_->SetFocus(); }
    TButton* DefaultButton() override { return ok_; }
    // Escape and closing the window also arrive as command 2, so they too keep the typed text.
    void Command(int id) override {
        if (id != 2) return;
        DialogState().RequestText = TrimRequestText(memo_->Text());
        EndDialog();
    }

private:
    TMemo* memo_ = nullptr;
    TButton* ok_ = nullptr;
};

// ------------------------------------------------------- the SMTP progress window

class TSmtpProgressDialog : public TOstrelDialogWindow {
public:
    // A fixed 290×90 window, centred on the screen.
    explicit TSmtpProgressDialog(const TOstrelModuleOptions& o) : TOstrelDialogWindow(o, o.GetText(kTextSmtpCaption), false) {
        const TRect screen = GetScreenRect();
        SetBounds(screen.Left + (screen.Width() - 290) / 2, screen.Top + (screen.Height() - 90) / 2, 290, 90);
        status_ = Add<TLabel>(nullptr, 12, 12, 262, 14);
        status_->SetAutoSize(false);
        status_->SetName("Status");
        bar_ = Add<TProgressBar>(nullptr, 12, 30, 262, 16);
        bar_->SetName("Progress");
    }
    std::string StatusText() const { return status_->Caption(); }
    int Position() const { return bar_->Position(); }

protected:
    // Runs on its own thread, so the UI script's hook is never called from its loop.
    bool DrivenByScript() const override { return false; }
    void Command(int) override {}  // only the sender closes it
    void Dispatch(TMessage& m) override {
        switch (m.Msg) {
            case kSmtpCloseMessage: EndDialog(); return;
            // LParam points to the sender's string. SendMessage waits for this handler, so the
            // string is still alive here.
            case kSmtpStatusMessage: status_->SetCaption(*reinterpret_cast<const std::string*>(m.LParam)); return;
            case kSmtpPositionMessage: bar_->SetPosition(static_cast<int>(m.WParam)); return;
            default: TOstrelDialogWindow::Dispatch(m);
        }
    }

private:
    TLabel* status_ = nullptr;
    TProgressBar* bar_ = nullptr;
};

// The progress window's thread and what the sender tells it.
class TSMTPThread final : public TOstrelSendProgress {
public:
    // Starts the window thread and waits up to startLimitMs for it to report ready or failed. If
    // it is not ready, window_ is zeroed so the calls below do nothing, and Shown reports false.
    TSMTPThread(const TOstrelModuleOptions& options, unsigned startLimitMs) : options_(options) {
        thread_ = std::thread([this] { Execute(); });
        // The window counts as started as soon as it exists; a window that
        // does not come up in time is given up, and the sending goes on.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(startLimitMs);
        std::unique_lock l(lock_);
        readyChanged_.wait_until(l, until, [this] { return ready_ || failed_; });
        if (!ready_) window_ = 0;
        shown_ = ready_;
    }
    ~TSMTPThread() override { Finished(); }

    // Kept for the numbering in the next status line.
    void SetRecipient(int number, int count) override {
        number_ = number;
        count_ = count;
    }
    void Status(const std::string& text) override {
        HWND h = Window();
        if (!h) return;
        std::string line = SmtpStatusLine(options_, number_, count_, text);
        SendMessage(h, kSmtpStatusMessage, 0, reinterpret_cast<LPARAM>(&line));
    }
    void Position(int percent) override {
        // Clamps out-of-range values; for example, 130 becomes 100.
        if (HWND h = Window()) SendMessage(h, kSmtpPositionMessage, static_cast<WPARAM>(std::clamp(percent, 0, 100)), 0);
    }
    // Empty when there is no window. Otherwise it turns bytes into a percentage: 512 of 2048 gives
    // 25.
    TOstrelClientSocket::TProgressEvent ProgressHook() override {
        if (!Window()) return {};
        return [this](TOstrelClientSocket&, std::int64_t position, std::int64_t total) {
            if (total > 0) Position(static_cast<int>(position * 100 / total));
        };
    }
    bool Shown() const override { return shown_; }
    // Runs only once; the destructor calls it too. closeAsked_ is set under the lock, so a window
    // that comes up later ends at once. The thread is joined before returning.
    void Finished() override {
        if (finished_) return;
        finished_ = true;
        {
            std::unique_lock l(lock_);
            closeAsked_ = true;
            if (window_) PostMessage(window_, kSmtpCloseMessage, 0, 0);
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    HWND Window() {
        std::lock_guard l(lock_);
        return window_;
    }

    // Creates the dialog on this thread and publishes its handle only after HandleNeeded. An
    // exception is reported as a warning and marks failed_, so the constructor stops waiting.
    void Execute() {
        try {
            TSmtpProgressDialog& dialog = *Create<TSmtpProgressDialog>(options_);
            struct Freed {
                TSmtpProgressDialog& d;
                ~Freed() { d.Free(); }
            } freed{dialog};
            dialog.HandleNeeded();
            {
                std::lock_guard l(lock_);
                window_ = dialog.WindowHandle();
                ready_ = true;
                // Closing was asked before the window existed, so the modal loop ends right away.
                if (closeAsked_) dialog.EndDialog();
            }
            readyChanged_.notify_all();
            SetSmtpProgressWindowOpen(true);
            dialog.RunModal();
            SetSmtpProgressWindowOpen(false);
            // The handle is cleared so later Status and Position calls do nothing.
            std::lock_guard l(lock_);
            window_ = 0;
        } catch (...) {
            ReportWarningFromException(eeShowError, "SMTP progress");
            std::lock_guard l(lock_);
            window_ = 0;
            failed_ = true;
        }
        readyChanged_.notify_all();
    }

    const TOstrelModuleOptions& options_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable readyChanged_;
    HWND window_ = 0;
    bool ready_ = false;
    bool failed_ = false;
    bool closeAsked_ = false;
    bool finished_ = false;
    bool shown_ = false;
    int number_ = 1;
    int count_ = 1;
};

// Nothing shows: every call does nothing.
class TNoSendProgress final : public TOstrelSendProgress {
public:
    void SetRecipient(int, int) override {}
    void Status(const std::string&) override {}
    void Position(int) override {}
    TOstrelClientSocket::TProgressEvent ProgressHook() override { return {}; }
    void Finished() override {}
    bool Shown() const override { return false; }
};

// The window behind the SMTP sender's progress interface.
class TSmtpProgressWindow final : public TSmtpProgress {
public:
    // Adapts the sender's numbered texts and counts to the progress interface. Recipient number
    // and count are kept so both are passed on each change.
    TSmtpProgressWindow(const TOstrelModuleOptions& options, std::unique_ptr<TOstrelSendProgress> window)
        : options_(options), window_(std::move(window)) {}
    void SetRecipientCount(int count) override {
        count_ = count;
        window_->SetRecipient(number_, count_);
    }
    void SetRecipientNumber(int number) override {
        number_ = number;
        window_->SetRecipient(number_, count_);
    }
    void SetStatus(int textIndex) override { window_->Status(options_.GetText(textIndex)); }
    void SetPosition(int percent) override { window_->Position(percent); }
    void Close() override { window_->Finished(); }

private:
    const TOstrelModuleOptions& options_;
    std::unique_ptr<TOstrelSendProgress> window_;
    int number_ = 1;
    int count_ = 1;
};

// Runs a dialog and frees it, also when it raises.
void RunDialog(TOstrelDialogWindow* dialog) {
    // The guard frees the dialog when RunModal returns and also when it throws.
    struct Freed {
        TOstrelDialogWindow* d;
        ~Freed() { d->Free(); }
    } freed{dialog};
    // A fatal signal's report waits for the user as long as it takes.
    const TFatalReportOutsideWait user;
    dialog->RunModal();
}

}  // namespace

// ------------------------------------------------------------------ entries

void ShowDialog(const TOstrelModuleOptions& options, const TOstrelExceptionRecord* record) {
    TraceCall("ShowDialog");
    TOstrelDialogState& s = DialogState();
    // With a helper, no window of this process is touched.
    TDialogHelperSession* helper = ReportDialogHelper();
    // With a helper, there is no beep and no foreground window to restore.
    HWND previous = helper ? 0 : GetForegroundWindow();
    if (!helper) MessageBeep(0x10);
    // The dialog shows again each time the program's custom action refuses a requested
    // termination.
    while (true) {
        s.Painted = false;
        s.TerminateRequested = false;
        if (helper) {
            std::string answer;
            // A failed ask or a damaged answer counts as not painted. TerminateRequested then
            // stays false and the loop ends.
            if (!helper->Ask(kHelperExceptionDialog, EncodeExceptionDialogRequest(options, s), answer) ||
                !DecodeExceptionDialogAnswer(answer, s))
                s.Painted = false;
        } else {
            RunDialog(Create<TExceptionDialog>(options));
        }
        if (s.TerminateRequested && record && CustomActionAssigned()) {
            // The program's handler may refuse the termination: the dialog comes back.
            ClearWarning();
            bool terminate = true;
            RunInReportContext([&] { CallCustomAction(*record, kTerminateAction, terminate); });
            s.TerminateRequested = terminate;
            if (!terminate) continue;
        }
        break;
    }
    if (!s.Painted) ReportWarning(eeShowError, "Cannot show the DialogBox window.");
    // Gives the foreground back to the window that had it before, if it still exists.
    if (previous && IsWindow(previous)) SetForegroundWindow(previous);
}

// Copies the content into the shared dialog state. The record gives the custom action the
// exception object, its address and the current thread.
TExceptionDialogChoices ShowExceptionDialog(const TOstrelModuleOptions& options, const TExceptionDialogContent& c) {
    TOstrelDialogState& s = DialogState();
    s.SendChecked = c.SendChecked;
    s.ScreenshotChecked = c.ScreenshotChecked;
    s.ClipboardChecked = false;
    s.AlreadyReported = c.AlreadyReported;
    s.DialogMessage = c.Message;
    s.GeneralText = c.GeneralText;
    s.CPUText = c.CPUText;
    s.CallStack = c.CallStack;
    s.Modules = c.Modules;
    s.ErrorCount = c.ErrorCount;
    TOstrelExceptionRecord record;
    record.ExceptionObject = c.ExceptionObject;
    record.ExceptionAddress = c.ExceptionAddress;
    record.ThreadId = CurrentThreadId();
    ShowDialog(options, &record);
    // The choices are read back from the state that the dialog or the helper's answer filled in.
    return {s.Painted, s.SendChecked, s.ScreenshotChecked, s.ClipboardChecked, s.TerminateRequested};
}

std::string ShowRequestDialog(const TOstrelModuleOptions& options) {
    TraceCall("ShowRequestDialog");
    TOstrelDialogState& s = DialogState();
    // Cleared first so that any failure returns "".
    s.RequestText.clear();
    if (TDialogHelperSession* helper = ReportDialogHelper()) {
        std::string answer, text;
        bool shown = false;
        // The helper's text is taken only when it reports that the dialog showed.
        if (helper->Ask(kHelperRequestDialog, EncodeOptions(options), answer) &&
            DecodeRequestDialogAnswer(answer, shown, text) && shown)
            s.RequestText = text;
    } else {
        RunDialog(Create<TRequestDialog>(options));
    }
    return s.RequestText;
}

std::unique_ptr<TOstrelSendProgress> StartSmtpProgress(const TOstrelModuleOptions& options, unsigned startLimitMs) {
    // A report whose dialogs a helper shows has no window here.
    if (!options.ShowSendProgress() || options.SendMode() == 0 || !IsGUIApplication() || ReportDialogHelper())
        return std::make_unique<TNoSendProgress>();
    return std::make_unique<TSMTPThread>(options, startLimitMs);
}

std::unique_ptr<TSmtpProgress> CreateSmtpProgressWindow(const TOstrelModuleOptions& options) {
    std::unique_ptr<TOstrelSendProgress> window = StartSmtpProgress(options);
    // nullptr when no window came up, for example because of the conditions in StartSmtpProgress
    // or a start that ran out of time.
    if (!window->Shown()) return nullptr;
    return std::make_unique<TSmtpProgressWindow>(options, std::move(window));
}

}  // namespace menvaro
