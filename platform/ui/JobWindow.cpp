#include "ui/JobWindow.h"

namespace menvaro {

namespace {

void CollectAnimations(TWinControl& parent, std::vector<TAnimate*>& out) {
    for (int i = 0; i < parent.ControlCount(); ++i) {
        TControl* c = parent.Controls(i);
        if (auto* a = dynamic_cast<TAnimate*>(c)) out.push_back(a);
        if (auto* w = dynamic_cast<TWinControl*>(c)) CollectAnimations(*w, out);
    }
}

}  // namespace

TJobScreen::TJobScreen(TCustomForm& window) {
    // Whatever waits to be painted (the job window just shown, what a
    // closed message box uncovered) is painted and shown before the job
    // keeps the thread from its messages.
    for (HWND h : GetTopLevelWindows(true)) UpdateWindow(h);
    PresentWindows();
    if (Application && Application->JobHook) Application->JobHook();
    // The window lives until after its job: its animations stay for this long.
    std::vector<TAnimate*> animations;
    CollectAnimations(window, animations);
    for (TAnimate* a : animations) {
        if (!a->Active()) continue;
        a->SetOwnThread(true);
        playing_.push_back(a);
    }
}

TJobScreen::~TJobScreen() {
    for (TAnimate* a : playing_) a->SetOwnThread(false);
}

}  // namespace menvaro
