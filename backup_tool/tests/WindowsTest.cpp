// The login dialog and the wait window, headless.
#include <gtest/gtest.h>

#include <stdexcept>

#include "classes/FormResources.h"
#include "testsupport/ErrorMessage.h"
#include "testsupport/UiTest.h"
#include "ui/Backend.h"
#include "ui/Dialogs.h"
#include "ui/WindowManager.h"
#include "untShowInfo.h"
#include "untUsePasswd.h"

namespace menvaro {
namespace {

using namespace storvik;

class Windows : public UiTest {
protected:
    // The text and caption of the message box on show, answered with OK.
    void AnswerTheBox(std::string& text, std::string& caption) {
        // The step runs while the box is the active form and writes the caption and text through
        // the references, so the caller reads them only after the call that raised the box has
        // returned.
        Steps({[&] {
            TCustomForm* box = Screen->ActiveForm();
            ASSERT_NE(box, nullptr);
            caption = box->Caption();
            // A box with no control named Message leaves text as it was.
            if (auto* m = dynamic_cast<TControl*>(box->FindComponent("Message"))) text = m->Caption();
            // OK closes the box, which lets the modal call that showed it return.
            ClickNamed("OK");
        }});
    }
};

TEST_F(Windows, TheLoginDialogHandsBackWhatWasTypedEvenWhenEmpty) {
    struct Case {
        const char* user;
        const char* password;
    } cases[] = {{"", ""}, {"sa", "秘密 "}, {" 管理员", ""}};
    for (const Case& c : cases) {
        // Both start non-empty, so emptiedAtStart shows that the dialog does not fill its edits
        // from what it is handed.
        std::string user = "before", password = "before";
        bool emptiedAtStart = false;
        Steps({[&] {
            auto* dialog = dynamic_cast<TfrmUsePasswd*>(Screen->ActiveForm());
            ASSERT_NE(dialog, nullptr);
            emptiedAtStart = dialog->edUser->Text().empty() && dialog->edPasswd->Text().empty();
            dialog->edUser->SetText(c.user);
            dialog->edPasswd->SetText(c.password);
            ClickNamed("btnOk");
        }});
        // Streaming c.user names the case that failed.
        EXPECT_TRUE(TfrmUsePasswd::Execute(user, password)) << c.user;
        // StepsDone confirms that the queued step really ran while the dialog was up.
        EXPECT_TRUE(StepsDone());
        EXPECT_TRUE(emptiedAtStart);
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
    }
}

TEST_F(Windows, CancelEscapeOrClosingTheLoginDialogLeavesBothAsTheyWere) {
    // Each way runs inside the step while the dialog is still the active form.
    const std::function<void()> ways[] = {
        [] { ClickNamed("btnCancel"); },
        [] { synthetic::PressKey(VK_ESCAPE); },
        [] { synthetic::CloseWindow(Screen->ActiveForm()->Handle()); },
    };
    for (const auto& way : ways) {
        std::string user = "kept", password = "kept";
        Steps({[&] {
            auto* dialog = dynamic_cast<TfrmUsePasswd*>(Screen->ActiveForm());
            ASSERT_NE(dialog, nullptr);
            dialog->edUser->SetText("sa");
            dialog->edPasswd->SetText("x");
            way();
        }});
        EXPECT_FALSE(TfrmUsePasswd::Execute(user, password));
        EXPECT_TRUE(StepsDone());
        // Joining the two strings means a change to either one fails the check.
        EXPECT_EQ(user + password, "keptkept");
    }
    // A count of zero after three dialogs shows that Execute freed each one, whichever way it
    // closed.
    EXPECT_EQ(Screen->FormCount(), 0);  // freed every time
}

TEST_F(Windows, TheLoginDialogIsBorderlessAndShowsItsTitle) {
    // The dialog is created but never shown, so these checks read only what its form resource
    // sets.
    TOwned<TfrmUsePasswd> dialog(Create<TfrmUsePasswd>(Application));
    EXPECT_EQ(dialog->BorderStyle(), bsNone);
    EXPECT_EQ(dialog->ClientWidth(), 307);
    EXPECT_EQ(dialog->ClientHeight(), 221);
    EXPECT_EQ(dialog->lblName->Caption(), "登录认证");
    EXPECT_EQ(dialog->btnOk->Caption(), "确认");
    EXPECT_EQ(dialog->btnCancel->Caption(), "取消");
    EXPECT_EQ(dialog->btnOk->ModalResult(), mrOk);
    EXPECT_EQ(dialog->btnCancel->ModalResult(), mrCancel);
    EXPECT_EQ(dialog->edPasswd->PasswordChar(), '\0');  // the password shows as typed
    EXPECT_EQ(dialog->MyCoolLabel1->Left(), 80);
    EXPECT_EQ(dialog->edUser->Left(), 144);
}

TEST_F(Windows, TheWaitWindowRunsItsJobOnceUnderTheAnimationAndClosesItself) {
    // A shown second form lets the test see the wait window disable the rest of the task while it
    // is open and enable it again once it is freed.
    TOwned<TForm> other(Create<TForm>(Application));  // another window of the task
    other->Show();
    ASSERT_TRUE(ShowInfoOpen("正在备份Menvaro数据库,请稍等..."));
    TfrmShowInfo* window = ShowInfoWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->lblInfo->Caption(), "正在备份Menvaro数据库,请稍等...");
    EXPECT_EQ(window->Caption(), "");
    EXPECT_EQ(window->lblName->Caption(), "稍等...");
    // 4 pixels below the title panel, 5 in from its sides.
    EXPECT_EQ(window->Animate->BoundsRect(), TRect(15, 61, 15 + 359, 61 + 45));
    EXPECT_EQ(window->Animate->StopFrame(), 34);
    EXPECT_FALSE(IsWindowEnabled(other->Handle()));
    int runs = 0;
    // closedWhileRunning starts true, so a job that never ran fails the check as well.
    bool closedWhileRunning = true, animating = false;
    TObject* sender = nullptr;
    ShowInfoRun([&](TObject* s) {
        ++runs;
        sender = s;
        closedWhileRunning = ShowInfoClosed();
        animating = window->Animate->Active();
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sender, window);
    EXPECT_FALSE(closedWhileRunning);  // so a job that checks it runs
    EXPECT_TRUE(animating);
    // After its run the window is hidden and counted closed, but it still exists until
    // ShowInfoClose frees it.
    EXPECT_TRUE(ShowInfoClosed());
    EXPECT_FALSE(window->Visible());
    EXPECT_TRUE(ShowInfoClose());
    EXPECT_EQ(ShowInfoWindow(), nullptr);
    // Once the window is freed, ShowInfoClosed reads false again.
    EXPECT_FALSE(ShowInfoClosed());
    EXPECT_TRUE(IsWindowEnabled(other->Handle()));
}

TEST_F(Windows, WhileABackupWorksTheWaitWindowShowsWholeAndItsClipPlays) {
    ASSERT_TRUE(ShowInfoOpen("正在备份Menvaro数据库,请稍等..."));
    TfrmShowInfo* window = ShowInfoWindow();
    std::vector<TBitmap> shots;
    // SQL Server working on the backup for a second, no message pumped.
    ShowInfoRun([&](TObject*) { shots = ShownWhileWorking(window, 11, 100); });
    TBitmap painted;
    // The window's painting after the job is the reference that the first shot must match
    // everywhere outside the clip.
    ASSERT_TRUE(CopyWindowSurface(window->WindowHandle(), painted));
    const TRect clip = window->Animate->BoundsRect();
    const TRect message = window->lblInfo->BoundsRect();
    // Before the job began: the panels, the title and the message, and the
    // clip on its first frame.
    EXPECT_TRUE(SameOutside(shots[0], painted, clip));
    // The dark pixels show that the message text was drawn, not only its background.
    EXPECT_GT(DarkPixels(shots[0], message), 100);
    EXPECT_EQ(AnimationFrameShown(shots[0], window->Animate), 1);
    // Distinct frames across the shots show that the clip kept moving while the job held the
    // thread.
    EXPECT_GE(AnimationFramesShown(shots, window->Animate).size(), 5u) << "the clip hardly moved";
    EXPECT_TRUE(ShowInfoClose());
}

TEST_F(Windows, AJobShowingAMessageBoxRunsOnce) {
    ASSERT_TRUE(ShowInfoOpen("信息"));
    int runs = 0;
    std::string text, caption;
    // The answer is queued before the run because the box raised inside the job is modal.
    AnswerTheBox(text, caption);
    ShowInfoRun([&](TObject*) {
        ++runs;
        MessageBox(0, "备份数据库成功!", "提示", MB_ICONINFORMATION);
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(text, "备份数据库成功!");
    EXPECT_EQ(caption, "提示");
    EXPECT_TRUE(ShowInfoClose());
}

TEST_F(Windows, WithoutAWindowCloseAnswersFalseAndASecondOpenKeepsOne) {
    EXPECT_FALSE(ShowInfoClose());
    EXPECT_FALSE(ShowInfoClosed());
    // With no window open the job must not run at all.
    ShowInfoRun([](TObject*) { ADD_FAILURE() << "ran without a window"; });
    ASSERT_TRUE(ShowInfoOpen("一"));
    const int forms = Screen->FormCount();
    ASSERT_TRUE(ShowInfoOpen("二"));
    // A second open reuses the window: the form count stays the same and only the message changes.
    EXPECT_EQ(Screen->FormCount(), forms);
    EXPECT_EQ(ShowInfoWindow()->lblInfo->Caption(), "二");
    EXPECT_TRUE(ShowInfoClose());
    // A second close answers false because nothing is left to free.
    EXPECT_FALSE(ShowInfoClose());
}

TEST_F(Windows, AJobThatRaisesStillClosesTheWindowAndTheCallerGetsTheErrorAfterwards) {
    TOwned<TForm> other(Create<TForm>(Application));
    other->Show();
    ASSERT_TRUE(ShowInfoOpen("信息"));
    // ErrorMessage runs the call and hands back the message of the runtime_error it raises.
    EXPECT_EQ(test::ErrorMessage<std::runtime_error>(
                  [] { ShowInfoRun([](TObject*) { throw std::runtime_error("备份中断"); }); }),
              "备份中断");
    // The window still exists after the error, so ShowInfoClose below has it to free.
    ASSERT_NE(ShowInfoWindow(), nullptr);
    EXPECT_FALSE(ShowInfoWindow()->Visible());  // down when the caller got the error
    EXPECT_TRUE(ShowInfoClosed());
    EXPECT_TRUE(ShowInfoClose());
    // Freeing that window also enables the other form again.
    EXPECT_TRUE(IsWindowEnabled(other->Handle()));
}

TEST_F(Windows, AWindowThatCannotBeMadeIsToldAndAnswersFalse) {
    // A copy of the real resource is kept so that it can be registered again.
    const TFormResource real = *FindFormResource("TfrmShowInfo");
    // The replacement names a property the form does not have, so creating the window fails.
    RegisterFormResource("TfrmShowInfo", "broken.form", "object frmShowInfo: TfrmShowInfo\n  NoSuchValue = 1\nend\n");
    std::string text, caption;
    AnswerTheBox(text, caption);
    EXPECT_FALSE(ShowInfoOpen("信息"));
    UnregisterFormResource("TfrmShowInfo");
    // Putting the real resource back lets the tests that follow create the working window.
    RegisterFormResource(real.ClassName, real.FileName, real.Text);
    EXPECT_EQ(text, "无法建立进度表.");
    EXPECT_EQ(ShowInfoWindow(), nullptr);
    EXPECT_FALSE(ShowInfoClosed());
    // Failing to create the window leaves no half-made form behind.
    EXPECT_EQ(Screen->FormCount(), 0);
}

}  // namespace
}  // namespace menvaro
