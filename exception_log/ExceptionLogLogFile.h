// The crash log.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ExceptionLogCore.h"
#include "ExceptionLogReport.h"
#include "base/FileLock.h"

namespace menvaro {

// ============================================================= crash log
//
// The reports of a program, oldest first, in one ".elf" file, capped at
// MaxLogReports. A report starts with "OstrelLog " at the file's start or
// after CR LF and ends at the next four CR LF; what lies between reports is
// dropped. The file is changed under an exclusive lock on a lock file
// beside it (its name + ".lock"), read under that lock and replaced whole
// (a temporary file of mode 0600, synced, renamed over it): a crash or a
// full disk while saving keeps the reports logged before, and two programs
// saving at once keep each other's.

// (kLogReportStart and kLogReportEnd are in ExceptionLogFirstAid.h.)

// The short report of a fatal signal and the log it went to.
struct TProvisionalReport {
    std::string Text;
    std::string LogFile;
};

std::string LogLockFileName(const std::string& logFile);
// Takes one report equal to `report` out of a log (under its lock); false
// when the log could not be changed (the last warning says why).
bool RemoveLoggedReport(const std::string& logFile, const std::string& report);
// The file a log's name stands for: a link is followed, so that it stays
// a link and the file it names is the one replaced.
std::string LogTarget(const std::string& fileName);

class TLogFile {
public:
    // Loads the log when it exists. With `forUpdate` it first takes the
    // lock, held until the object goes. Raises EOstrelLogError when the
    // lock cannot be made or had in time, the path is not a regular file,
    // or the file cannot be read.
    TLogFile(const std::string& fileName, bool forUpdate);
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    const std::string& FileName() const { return fileName_; }
    const std::vector<std::string>& Reports() const { return reports_; }
    // Splits a log's text: each report through the first three CR LF of
    // its terminator; an unterminated last one is dropped.
    void Load(std::string_view text);
    // Drops the oldest reports until `maximum` - 1 remain (`maximum` at
    // least 1), then appends the report with four CR LF.
    void Add(const std::string& report, int maximum);
    // Takes the first report equal to `report` out; false when none is.
    bool Remove(std::string_view report);
    // True when a logged report matches every key: its line
    // CR LF + "  " + key + " " holds, after its first ": ", the value.
    bool IsDuplicate(const std::vector<std::string>& keys, const std::vector<std::string>& values) const;
    // Every report followed by CR LF.
    std::string Text() const;
    // Replaces the file with Text(); only for a log opened for update.
    void Save();

private:
    std::string fileName_;
    std::unique_ptr<TFileLock> lock_;
    std::vector<std::string> reports_;
};

// The user's request text as the log takes it: line breaks as CR LF, other
// control characters as blanks, at most two empty lines in a row, and a
// line that starts with "OstrelLog " moved one blank in, so that no text can
// end or start a report.
std::string LogRequestText(std::string_view text);

// One save of a report to the log.
struct TOstrelLogSave {
    const TOstrelModuleOptions* Options = nullptr;
    TOstrelExceptionRecord Record;  // what the events are told
    std::string Report;
    // Found in the log already (the duplicate test): not added again.
    bool Duplicate = false;
    std::string RequestText;
    // The copy to be mailed: replaced by the report with the request, or by
    // the whole log when SendWholeLog is on.
    std::string MailCopy;
    // The short report of a fatal signal, in the log `ReplacesIn`: taken
    // out when this report is saved, or when it is not to be logged.
    TProvisionalReport Replaces;
};
// Adds the report (with the request, when the options ask for one and the
// user gave it) to OutputLogFile and saves the log, with the custom-action
// and error events around it; a failure is the last warning (eeLogError,
// section "Log"). Run when SaveLog is on. True when saved.
bool SaveLogFile(TOstrelLogSave& save);

// The duplicate test of the dialog: with DialogFlags bit 0, whether the log
// holds a report of the same address, module, type and message (items 2.2
// to 2.5), `ignoring` (the short report of the same signal) not counted;
// false without the bit, or when the log cannot be read.
bool IsDuplicateException(const TOstrelModuleOptions& options, const TOstrelReportContext& context,
                          std::string_view ignoring = {});

}  // namespace menvaro
