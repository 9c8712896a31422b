// The logger's user-visible texts: the 71 texts of the dialogs, the report
// and the mails, each known by its group and name, with its English default.
#pragma once

#include <cstddef>

namespace menvaro {

inline constexpr int kOstrelTextCount = 71;

struct TOstrelTextInfo {
    const char* Group;
    const char* Name;
    const char* Default;
};

// Index 0 .. 70, in the order the options stream stores them.
extern const TOstrelTextInfo kOstrelTexts[kOstrelTextCount];

// The index of each text in kOstrelTexts (and in the options' texts).
enum TOstrelText : int {
    kTextInformationCaption = 0,
    kTextQuestionCaption = 1,
    kTextDialogCaption = 2,
    kTextDialogMessage = 3,
    kTextGeneralTab = 4,
    kTextGeneralHeader = 5,
    kTextCallStackTab = 6,
    kTextCallStackHeader = 7,
    kTextModulesTab = 8,
    kTextModulesHeader = 9,
    kTextCpuTab = 10,
    kTextCpuHeader = 11,
    kTextOkButton = 12,
    kTextTerminateButton = 13,
    kTextRestartButton = 14,
    kTextDetailsButton = 15,
    kTextSendCheck = 16,
    kTextScreenshotCheck = 17,
    kTextCopyCheck = 18,
    kTextApplicationHeader = 19,
    kTextStartDate = 20,
    kTextNameDescription = 21,
    kTextVersionNumber = 22,
    kTextParameters = 23,
    kTextExceptionHeader = 24,
    kTextExceptionDate = 25,
    kTextExceptionAddress = 26,
    kTextExceptionModule = 27,
    kTextExceptionType = 28,
    kTextExceptionMessage = 29,
    kTextActiveControlsHeader = 30,
    kTextFormClass = 31,
    kTextFormText = 32,
    kTextControlClass = 33,
    kTextControlText = 34,
    kTextComputerHeader = 35,
    kTextComputerName = 36,
    kTextUserName = 37,
    kTextTotalMemory = 38,
    kTextFreeMemory = 39,
    kTextTotalDisk = 40,
    kTextFreeDisk = 41,
    kTextSystemHeader = 42,
    kTextSystemType = 43,
    kTextSystemBuild = 44,
    kTextSystemUpdate = 45,
    kTextSystemLanguage = 46,
    kTextStackAddress = 47,
    kTextStackModule = 48,
    kTextStackUnit = 49,
    kTextStackClass = 50,
    kTextStackProcedure = 51,
    kTextStackLine = 52,
    kTextSmtpCaption = 53,
    kTextSmtpMessage = 54,
    kTextSmtpResolving = 55,
    kTextSmtpConnecting = 56,
    kTextSmtpConnected = 57,
    kTextSmtpSending = 58,
    kTextRequestCaption = 59,
    kTextRequestMessage = 60,
    kTextRequestOkButton = 61,
    kTextModuleHandle = 62,
    kTextModuleName = 63,
    kTextModuleDescription = 64,
    kTextModuleVersion = 65,
    kTextModuleSize = 66,
    kTextModulePath = 67,
    kTextCpuRegisters = 68,
    kTextCpuStack = 69,
    kTextCpuMemoryDump = 70,
};

// The message of the freeze exception, by default.
inline constexpr const char* kDefaultFreezeMessage = "The application seems to be frozen.";

}  // namespace menvaro
