// The logger's dialog helper: shows the dialogs of a report whose program
// cannot show them itself, on a window connection of its own, and answers
// the report (ExceptionLogDialogHelper.h). Started by the report as
// "OstrelLogDialog SOCKET PARENT"; it ends with its parent.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

#include "ExceptionLogDialogHelper.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int socket = std::atoi(argv[1]);
    const pid_t parent = static_cast<pid_t>(std::atoi(argv[2]));
    // A report that ends in any way ends its dialogs too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) return 1;
    return menvaro::ServeDialogRequests(socket);
}
