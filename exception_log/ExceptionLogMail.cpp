// The report mail by SMTP: one session per recipient, through the
// configured server or the recipient's mail exchanger.
#include "ExceptionLogMail.h"

#include <cxxabi.h>

#include <memory>

#include "EConsts.h"
#include "ESockets.h"
#include "ExceptionLogProcess.h"
#include "base/NumberText.h"
#include "base/Strings.h"
#include "rtl/Memory.h"

namespace menvaro {

namespace {

// The header texts a line break would split into headers of its own.
void RefuseLineBreak(std::string_view what, std::string_view text) {
    // Refusing the text here turns an injected header such as "Bcc:" into an exception before any
    // text is built or sent.
    if (HasLineBreak(text)) throw EOstrelSocketError("The " + std::string(what) + " holds a line break.");
}

// Any line breaks the encoder puts in are removed, so the value fits on one command line. The same
// form is used for AUTH LOGIN and for finding echoed secrets in MaskSmtpSecrets.
std::string Base64Line(std::string_view text) {
    std::string encoded = Base64Encode(text);
    std::erase(encoded, '\r');
    std::erase(encoded, '\n');
    return encoded;
}

// Secrets this short would mask half the transcript; the commands that
// carry them are masked whatever their length.
constexpr std::size_t kShortestMaskedSecret = 3;

}  // namespace

// One instance for the whole process, made on first use. Callers change it at start-up, and each
// session reads it when it starts.
TSmtpSessionSettings& SmtpSessionSettings() {
    static TSmtpSessionSettings settings;
    return settings;
}

std::string BuildSmtpMessage(std::string_view sender, std::string_view recipient, std::string_view subject,
                             std::string_view body, const std::vector<std::string>& attachments) {
    RefuseLineBreak("sender address", sender);
    RefuseLineBreak("recipient address", recipient);
    RefuseLineBreak("subject", subject);
    return "Date: " + MailDateText() + "\r\n" + "From: <" + std::string(sender) + ">\r\n" +
           "Subject: " + EncodeHeaderText(subject) + "\r\n" + "To: <" + std::string(recipient) + ">\r\n" +
           MimeContentTypeHeader() + "X-Priority: 1\r\n" + "X-Library: " + kOstrelLogVersionText + "\r\n" + "\r\n" +
           MimeBody(body, attachments);
}

std::string MaskSmtpSecrets(std::string_view text, std::string_view user, std::string_view password) {
    std::string masked(text);
    // The password is masked before the user name. If the user name is part of the password,
    // masking the name first would break the password's match and leave the rest of it visible.
    for (std::string_view secret : {password, user}) {
        // A secret of 0 to 2 characters is left as it is. Replacing, say, "a" everywhere would
        // make the warning unreadable.
        if (secret.size() < kShortestMaskedSecret) continue;
        for (const std::string& form : {std::string(secret), Base64Line(secret)})
            masked = ReplaceAll(masked, form, "***");
    }
    return masked;
}

bool SendSmtpMessage(bool useMX, const std::string& sender, const std::string& host, std::uint16_t port,
                     const std::string& user, const std::string& password, const std::string& recipient,
                     const std::string& subject, const std::string& body,
                     const std::vector<std::string>& attachments, TSmtpProgress* progress) {
    // The user name and password go to the trace only as masked placeholders. The depth 2 here is
    // undone by the -2 of the closing trace.
    TraceCall("SendSmtpMessage", {useMX, sender, host, port, TTraceArg::Masked(), TTraceArg::Masked(), recipient},
              2);
    bool result = false;
    try {
        // Built first: a header that would be split is refused before any
        // server hears of it.
        const std::string message = BuildSmtpMessage(sender, recipient, subject, body, attachments);
        // Every progress call is guarded, because a null `progress` means there is no window.
        if (progress) progress->SetStatus(kTextSmtpConnecting);
        const TSmtpSessionSettings& settings = SmtpSessionSettings();
        // The session's timeouts come from the shared settings at this point, so a change made
        // later only affects later sessions.
        TOwned<TOstrelClientSMTP> client(Create<TOstrelClientSMTP>(host, port, true, settings.Timeout));
        client->SetQuietPeriod(settings.QuietPeriod);
        client->Connect();
        if (progress) progress->SetStatus(kTextSmtpConnected);
        const std::string hostName = LocalHostName();
        bool ok;
        // With any credential, EHLO and AUTH LOGIN are used: 334 asks for each base64 line, and
        // 235 accepts the password. The true argument marks the two lines holding secrets. Without
        // credentials, plain HELO is used. Each chain stops at its first refused reply.
        if (!user.empty() || !password.empty()) {
            ok = client->SendCommand("EHLO " + hostName, {250}) && client->SendCommand("RSET", {250}) &&
                 client->SendCommand("AUTH LOGIN", {334}) && client->SendCommand(Base64Line(user), {334}, true) &&
                 client->SendCommand(Base64Line(password), {235}, true) &&
                 client->SendCommand("MAIL FROM:<" + sender + ">", {250});
        } else {
            ok = client->SendCommand("HELO " + hostName, {250}) && client->SendCommand("RSET", {250}) &&
                 client->SendCommand("MAIL FROM:<" + sender + ">", {250});
        }
        if (progress) progress->SetStatus(kTextSmtpSending);
        // RCPT and DATA are sent only when the greeting chain succeeded. A recipient can be taken
        // with 250 or forwarded with 251.
        bool accepted = ok && client->SendCommand("RCPT TO:<" + recipient + ">", {250, 251}) &&
                        client->SendCommand("DATA", {354});
        if (progress)
            client->SetOnProgress([progress](TOstrelClientSocket&, std::int64_t position, std::int64_t total) {
                // Progress is in percent of bytes sent, for example 512 of 2048 gives 25. A zero
                // total is shown as complete (100) rather than divided by.
                progress->SetPosition(total > 0 ? static_cast<int>(position * 100 / total) : 100);
            });
        if (accepted) accepted = client->SendData(message, {250});
        // The callback captures the raw `progress` pointer, so it is detached once the data's
        // reply is in.
        client->SetOnProgress(nullptr);
        result = accepted;
    } catch (const std::exception& e) {
        // The exception text may quote server replies that echo the login, so it is masked before
        // it becomes a warning.
        ReportWarning(eeEmailSMTPError, "[SMTP] " + MaskSmtpSecrets(e.what(), user, password));
    } catch (...) {
        ReportWarning(eeEmailSMTPError, "General 'SMTP' error.");
    }
    TraceCall("SendSmtpMessage=", {result}, -2);
    return result;
}

bool SendEmailBySmtp(bool useMX, const std::string& sender, const std::string& host, std::uint16_t port,
                     const std::string& user, const std::string& password, const std::string& recipients,
                     const std::string& subject, const std::string& body,
                     const std::vector<std::string>& attachments, TSmtpProgress* progress) {
    // `recipients` here is the whole address list, split below.
    TraceCall("SendEmailBySmtp", {useMX, sender, host, port, TTraceArg::Masked(), TTraceArg::Masked(), recipients},
              2);
    bool result = false;
    try {
        std::vector<std::string> list;
        SplitAddressList(recipients, list);
        if (progress) progress->SetRecipientCount(static_cast<int>(list.size()));
        // Recipients get separate sessions in order. A refused session only reports its warning,
        // and the loop goes on to the next address.
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (progress) {
                // The bar is reset for each recipient, because SetPosition shows the progress of
                // one message.
                progress->SetPosition(0);
                progress->SetRecipientNumber(static_cast<int>(i + 1));
            }
            std::string server = host;
            if (useMX) {
                if (progress) progress->SetStatus(kTextSmtpResolving);
                // With MX, the host argument is ignored, and each address's own exchanger is
                // looked up. A lookup that throws ends the whole loop.
                server = ResolveMXRecord(list[i]);
            }
            if (SendSmtpMessage(useMX, sender, server, port, user, password, list[i], subject, body, attachments,
                                progress))
                result = true;
        }
    } catch (...) {
        // An exception also clears a success already counted for earlier recipients.
        result = false;
        ReportWarningFromException(eeEmailSMTPError, "SMTP");
    }
    // The window is closed on every path, including after an exception.
    if (progress) progress->Close();
    TraceCall("SendEmailBySmtp=", {result}, -2);
    return result;
}

// ---- internal errors

namespace {

// The trace goes to the logger's authors by the mail client; when that
// fails the user is asked to send it by hand.
bool SendTraceToAuthors(const std::string& body, const std::string& traceFile) {
    return SendEmailByMapi(kAuthorsMailAddress, kCriticalBugSubject, body, {traceFile});
}

}  // namespace

void ReportInternalError(std::string_view section, const void* address) noexcept {
    try {
        std::string message = kGeneralInternalError;
        // The exception being handled is rethrown only to learn its kind. Without one, the general
        // message stays.
        if (const std::exception_ptr e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const EAbort&) {
                return;
            } catch (const std::exception& x) {
                message = x.what();
            } catch (...) {
                // When the runtime reports no type for the caught object, it is thrown on to the
                // outer handler, which swallows it, so nothing is reported.
                if (!abi::__cxa_current_exception_type()) throw;
            }
        }
        const std::string line = "[ERROR] - Section: " + std::string(section) + " - Message: \"" + message + "\"";
        DebuggerOutput(line);
        TraceCall(line);
        std::uint8_t bytes[32];
        if (address && ReadMemory(address, bytes, sizeof bytes)) {
            std::string dump = "Memory Dump: ";
            // Each byte becomes "$" and two hex digits, for example 79 gives "$4F ".
            for (std::uint8_t b : bytes) dump += "$" + IntToHex(b, 2) + " ";
            TraceCall(dump);
        }
        try {
            // The trace is saved before any dialog, and a failure to save is ignored, so the
            // question below is still asked.
            SaveTraceNow();
        } catch (...) {
        }
        if (!IsTraceEnabled()) return;
        const std::string text = "Error: '" + message +
                                 "'\r\n\r\nSend the information about this error to the authors of the logger?";
        // Anything but Yes, including a closed box, ends the report here.
        if (LoggerMessageBox(text, kInternalBugCaption, kQuestionBoxStyle) != IDYES) return;
        const std::string traceFile = TraceFileName();
        if (SendTraceToAuthors(text, traceFile)) return;
        LoggerMessageBox("The error information could not be sent. Please send the file\r\n\"" + traceFile +
                             "\"\r\nby hand to " + kAuthorsMailAddress + ".",
                         kInformationCaption, kInformationBoxStyle);
    } catch (...) {
        // The report of a failure must not fail in turn.
    }
}

}  // namespace menvaro
