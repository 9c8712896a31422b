// The end of the window procedure of a list that scrolls by whole rows (the
// list box, the list view; each makes it a friend): a new size brings the
// top row back into range and repaints, a change of focus repaints, and the
// rest goes to the window's default procedure once the window exists.
#pragma once

#include "ui/Controls.h"

namespace menvaro {

template <class TRowList>
LRESULT EndRowListWndProc(TRowList& list, TMessage& m) {
    switch (m.Msg) {
        case WM_SIZE:
            list.ScrollTo(list.topIndex_);
            list.UpdateScrollBar();
            list.Invalidate();
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: list.Invalidate(); return 0;
        default: break;
    }
    if (!list.HandleAllocated()) return 0;
    return list.TWinControl::DefWndProc(m);
}

}  // namespace menvaro
