// A job window as the programs make theirs (a caption, a text and the
// copy-files clip, the job run in its activation): what the desktop shows
// of it while a job of two seconds keeps the main thread from its messages.
// Built twice: for the headless backend and for SDL (offscreen, or X11).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testsupport/PngFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/UiTest.h"
#include "ui/JobWindow.h"
#include "ui/StdCtrls.h"

#ifndef MENVARO_JOB_SUITE
#define MENVARO_JOB_SUITE JobScreen
#endif

namespace menvaro {
namespace {

using namespace std::chrono_literals;

class MENVARO_JOB_SUITE : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        form = Create<TForm>(Application);
        form->SetName("JobForm");
        form->SetBorderStyle(bsDialog);
        form->SetCaption("正在生成资料,请稍候....");
        form->SetClientWidth(361);
        form->SetClientHeight(148);
        label = Create<TLabel>(form);
        label->SetName("lblStatus");
        label->SetParent(form);
        label->SetAutoSize(false);
        label->SetBounds(8, 60, 339, 14);
        label->SetCaption("正在备份Menvaro数据库,请稍等...");
        label->Font()->SetName("宋体");
        animate = Create<TAnimate>(form);
        animate->SetParent(form);
        animate->SetAutoSize(false);
        animate->SetBounds(8, 4, 345, 45);
        animate->SetCommonAVI(aviCopyFiles);
        animate->SetStopFrame(34);
        form->OnActivate = [this](TObject*) {
            RunJobOnce(job, *form, error);
            PostMessage(form->Handle(), WM_CLOSE);
        };
    }

    void RunJob(TNotifyEvent j) {
        job = std::move(j);
        animate->SetActive(true);
        form->ShowModal();
        if (error) std::rethrow_exception(error);
    }

    TForm* form = nullptr;
    TLabel* label = nullptr;
    TAnimate* animate = nullptr;
    TNotifyEvent job;
    std::exception_ptr error;
};

TEST_F(MENVARO_JOB_SUITE, TheWindowIsDrawnBeforeTheJobAndTheClipPlaysWhileItRuns) {
    const auto testThread = std::this_thread::get_id();
    std::vector<TBitmap> shots;
    bool onMainThread = false;
    RunJob([&](TObject* sender) {
        onMainThread = std::this_thread::get_id() == testThread && sender == form;
        // Two seconds that look at no message, as a build or a backup does.
        shots = ShownWhileWorking(form, 21, 100);
    });
    EXPECT_TRUE(onMainThread);
    // Before the job began: the text and the clip's first frame.
    const TRect text = label->BoundsRect();
    EXPECT_GT(DarkPixels(shots[0], text), 40);
    EXPECT_EQ(AnimationFrameShown(shots[0], animate), 1);
    // While it ran: whole frames, moving on; the rest as it was.
    EXPECT_GE(AnimationFramesShown(shots, animate).size(), 8u) << "the clip hardly moved";
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_TRUE(SameOutside(shots[i], shots[0], animate->BoundsRect())) << "picture " << i;
    // The window's own thread plays the clip again once the job is over.
    EXPECT_FALSE(animate->OwnThread());
    EXPECT_FALSE(form->Visible());
}

// A job that pumps its messages now and then (a message box, a caption set
// on the way) paints the window itself while the clip's thread draws too.
TEST_F(MENVARO_JOB_SUITE, AJobThatPaintsOnTheWaySharesTheWindowWithTheClip) {
    TBitmap last;
    int repaints = 0;
    RunJob([&](TObject*) {
        const auto end = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < end) {
            form->Invalidate();
            label->SetCaption("第" + std::to_string(++repaints) + "步");
            Application->ProcessMessages();
            std::this_thread::sleep_for(2ms);
        }
        label->SetCaption("完成");
        UpdateWindow(form->WindowHandle());
        PresentWindows();
        std::this_thread::sleep_for(150ms);
        last = Shown(form);
    });
    EXPECT_GT(repaints, 50);
    EXPECT_NE(AnimationFrameShown(last, animate), 0);
    EXPECT_GT(DarkPixels(last, label->BoundsRect()), 10);
}

TEST_F(MENVARO_JOB_SUITE, AScriptLooksAtTheWindowWhenItsJobStarts) {
    test::TempDir dir("job_screen");
    const std::string shot = dir.path() + "busy.png";
    std::vector<std::string> errors;
    StartUiScript(*Application,
                  ParseUiScript("wait job\nexpect lblStatus text \"正在备份Menvaro数据库,请稍等...\"\nscreenshot JobForm \"" +
                                    shot + "\"\nwait job\n",
                                "job.txt"),
                  [&](const std::string& e) { errors.push_back(e); });
    int runs = 0;
    RunJob([&](TObject*) { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
    test::PngImage png;
    ASSERT_TRUE(test::ReadPngFile(shot, png));
    TBitmap picture(png.w, png.h);
    for (int y = 0; y < png.h; ++y)
        for (int x = 0; x < png.w; ++x) {
            const unsigned p = png.At(x, y);
            picture.SetPixel(x, y, RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF));
        }
    EXPECT_EQ(AnimationFrameShown(picture, animate), 1);
    EXPECT_GT(DarkPixels(picture, label->BoundsRect()), 40);
    // Idle again, with no job to come: the second `wait job` says so.
    Application->ProcessMessages();
    for (int i = 0; i < 3 && errors.empty(); ++i) {
        PostMessage(0, WM_NULL);
        Application->HandleMessage();  // the message
        Application->HandleMessage();  // idle
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "job.txt:4: wait job: no job started; the program is idle");
}

}  // namespace
}  // namespace menvaro
