// A backend whose calls must all come from one thread (SDL's video is one)
// runs on a thread made for it alone. Every other thread hands it its calls
// in order; calls that answer nothing return at once, those that answer
// something wait for it, and it never waits for the window manager, so a
// caller may hold the window manager's lock. Being nobody else's, that
// thread is always free to show new pixels of a window (an animation while
// the program's main thread works on a job), to put back what the desktop
// uncovered and to answer the desktop. Its events reach the window manager
// through Pump, on the thread that pumps the backend.
#pragma once

#include <functional>
#include <memory>

#include "ui/Backend.h"

namespace menvaro {

// Runs `make` on the new thread; what it raises is raised here.
std::unique_ptr<TBackend> RunBackendOnItsOwnThread(std::function<std::unique_ptr<TBackend>()> make);

}  // namespace menvaro
