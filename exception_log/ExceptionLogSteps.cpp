// The steps of the pipeline that the screenshot and the mail parts of the
// logger fill (the dialog's is in ExceptionLogDialogWindows.cpp).
#include "ExceptionLogSteps.h"

#include <unistd.h>

#include "ExceptionLogDialog.h"
#include "ExceptionLogMail.h"
#include "ExceptionLogReport.h"
#include "base/Files.h"

namespace menvaro {

// The attachments are the files the pipeline wrote into its temporary
// folder; a copy of the log that could not be written leaves the report in
// the text, as LogInBody does.
bool SendReportMail(const TOstrelModuleOptions& options, const std::string& mailCopy, const std::string& requestText,
                    const TReportAttachments& files) {
    // Bounded by the sessions' own time-outs, however long the servers take.
    const TFatalReportOutsideWait servers;
    std::vector<std::string> attachments;
    for (const std::string& f : {files.LogCopy, files.Screenshot})
        if (!f.empty()) attachments.push_back(f);
    const std::string body = options.MailBody() + BodyAddition(options, mailCopy, !files.LogCopy.empty());
    if (IsSmtpSendMode(options)) {
        // The progress window, when one shows, closes as it goes.
        const std::unique_ptr<TSmtpProgress> progress = CreateSmtpProgressWindow(options);
        return SendEmailBySmtp(options.SendMode() == 3, options.SenderAddress(), options.SmtpHost(),
                               options.SmtpPort(), options.SmtpUser(), options.SmtpPassword(), options.MailTo(),
                               options.MailSubject(), body, attachments, progress.get());
    }
    // The mail client, and when it cannot take the message, the mailto handler.
    if (SendEmailByMapi(options.MailTo(), options.MailSubject(), body, attachments)) return true;
    return SendEmailByShell(options.MailTo(), options.MailSubject(), options.MailBody(), LastReportTexts().Report,
                            requestText);
}

bool TakeScreenshot(const std::string& file) {
    try {
        return SaveScreenshotPng(file);
    } catch (...) {
        // No screenshot is no reason to lose the report.
        ::unlink(file.c_str());
        return false;
    }
}

}  // namespace menvaro
