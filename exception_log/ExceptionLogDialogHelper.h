// The dialog helper: a small program of the logger's (OstrelLogDialog) that
// shows a report's dialogs with a window connection of its own, for the
// reports whose program cannot show them itself: a fatal signal's report
// (the thread it stopped may be the one the windows need, or hold their
// lock) and the freeze watchdog's (the main thread does not answer). The
// report starts one helper when it first needs a window, hands it each
// dialog and reads back the user's choices, and ends it with the report.
//
// A helper that cannot start, or whose dialog does not show within a while,
// is given up: the dialog counts as not shown and the report goes on. So
// does a dialog nobody can see (the headless backend, or SDL's offscreen
// driver) unless a UI script answers it: the helper runs the script that
// MENVARO_UI_REPORT_SCRIPT names, from its first line for each report.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ExceptionLogDialog.h"

namespace menvaro {

// The helper's file: "OstrelLogDialog" beside the program, else the one the
// build made; "" when there is neither.
std::string DialogHelperProgram();
// The script the helper runs, in place of the program's MENVARO_UI_SCRIPT.
inline constexpr const char* kReportScriptVariable = "MENVARO_UI_REPORT_SCRIPT";
// How long a helper may take to show a dialog (to start, to paint it).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kDialogHelperStartLimitMs = 30000;
#else
inline constexpr int kDialogHelperStartLimitMs = 10000;
#endif

// ---- what goes between the report and the helper
//
// A frame is a 32-bit little-endian length, a kind byte and a payload of
// fields (32-bit integers, bytes for Booleans, texts with a 32-bit length).

enum TDialogHelperFrame : char {
    kHelperExceptionDialog = 'E',  // report -> helper: the exception dialog
    kHelperRequestDialog = 'R',    // report -> helper: the request dialog
    kHelperMessageBox = 'M',       // report -> helper: a message box
    kHelperShown = 'S',            // helper -> report: the dialog shows
    kHelperAnswer = 'A',           // helper -> report: the user's answer
};

// The exception dialog: the options and what the dialog state holds of the
// report, the rows of its lists made here.
std::string EncodeExceptionDialogRequest(const TOstrelModuleOptions& options, const TOstrelDialogState& state);
// Fills `options` and `state`; false for a damaged payload.
bool DecodeExceptionDialogRequest(std::string_view payload, TOstrelModuleOptions& options, TOstrelDialogState& state);
// The answer: shown (painted), the three check boxes, terminate.
std::string EncodeExceptionDialogAnswer(const TOstrelDialogState& state);
bool DecodeExceptionDialogAnswer(std::string_view payload, TOstrelDialogState& state);

// The request dialog: the options; its answer, shown and the text.
std::string EncodeOptions(const TOstrelModuleOptions& options);
bool DecodeOptions(std::string_view payload, TOstrelModuleOptions& options);
std::string EncodeRequestDialogAnswer(bool shown, const std::string& text);
bool DecodeRequestDialogAnswer(std::string_view payload, bool& shown, std::string& text);

// A message box: text, caption and flags; its answer, shown and the result.
std::string EncodeMessageBoxRequest(const std::string& text, const std::string& caption, std::uint32_t flags);
bool DecodeMessageBoxRequest(std::string_view payload, std::string& text, std::string& caption, std::uint32_t& flags);
std::string EncodeMessageBoxAnswer(bool shown, int result);
bool DecodeMessageBoxAnswer(std::string_view payload, bool& shown, int& result);

// ---- the report's side

// One report's helper, started at its first question.
class TDialogHelperSession {
public:
    TDialogHelperSession() = default;
    ~TDialogHelperSession();
    TDialogHelperSession(const TDialogHelperSession&) = delete;
    TDialogHelperSession& operator=(const TDialogHelperSession&) = delete;

    // Asks one question and waits for the answer's payload, the user's time
    // without a limit once the dialog shows. False when the helper did not
    // answer: it could not start, its dialog did not show within
    // kDialogHelperStartLimitMs, or it ended, or this program was asked to
    // end (EndSignals.h) meanwhile; it is not asked again.
    bool Ask(TDialogHelperFrame kind, const std::string& payload, std::string& answer);
    // Its process; -1 before it started or once it ended.
    pid_t Process() const { return pid_; }

private:
    bool Start();
    void End();

    int socket_ = -1;
    pid_t pid_ = -1;
    bool failed_ = false;
};

// While one lives, the report in progress shows its dialogs and message
// boxes through a helper (the logger's own boxes included).
class TDialogsInHelper {
public:
    TDialogsInHelper();
    ~TDialogsInHelper();
    TDialogsInHelper(const TDialogsInHelper&) = delete;
    TDialogsInHelper& operator=(const TDialogsInHelper&) = delete;

private:
    TDialogHelperSession session_;
};
// The helper of the report in progress; nullptr when its dialogs show here.
TDialogHelperSession* ReportDialogHelper();

// ---- the helper's side

// Serves the questions that come on `socket` until it closes: brings up the
// windows (the backend and the UI script, as Application->Initialize
// does), then shows each dialog and answers. A dialog nobody can see and no
// script answers is not shown. The program's exit status.
int ServeDialogRequests(int socket);

}  // namespace menvaro
