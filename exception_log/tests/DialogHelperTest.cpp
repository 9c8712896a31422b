// What the report and the dialog helper say to each other: every question
// and answer read back as it was written, and a damaged one refused.
#include <gtest/gtest.h>

#include <string>

#include "ExceptionLogDialogHelper.h"

namespace menvaro {
namespace {

// The request's options and state are filled with values other than the defaults, so a field that
// one side drops or mixes up shows as a mismatch after a single encode and decode.
TEST(DialogHelperWire, TheExceptionDialogsQuestionAndAnswerReadBackWhole) {
    TOwned<TOstrelModuleOptions> sent(Create<TOstrelModuleOptions>("Pelgrane", false));
    sent->SetSendMode(2);
    sent->SetAttachScreenshot(true);
    sent->SetTerminateButton(true);
    sent->SetTerminateAfterErrors(5);
    sent->SetRestartOnTerminate(false);
    sent->SetInitialTab(2);
    sent->SetSkinnedDialog(false);
    sent->SetDialogFlags(kDialogAskReproduceSteps);
    // A text that is not ASCII checks that multi-byte UTF-8 comes back byte for byte.
    sent->SetText(2, "错误");
    TOstrelDialogState state;
    state.DialogMessage = "Bad number 9.\nSecond line";
    state.GeneralText = "1.1 Start Date : today";
    // The explicit length of 7 keeps the NUL between the two names; built from the literal alone
    // the string would stop at it, so this requires embedded NULs to survive.
    state.CPUText = std::string("RAX\0RBX", 7);
    state.ErrorCount = 4;
    state.AlreadyReported = true;
    state.SendChecked = true;
    state.ScreenshotChecked = false;
    // The two rows have different image kinds, and the second has empty cells, so each row's kind
    // and all six of its cells are compared.
    const std::vector<TDialogListRow> stack = {{kImagePAS, {"00401234", "Pelgrane", "uDM", "TDM", "BuildAll", "120"}},
                                               {kImageDLL, {"7F0000002000", "libfoo.so.1", "", "", "Run", ""}}};
    state.StackRows = stack;
    // An empty module list must read back as empty, not be refused, so a row count of zero is
    // valid.
    state.ModuleListRows = std::vector<TDialogListRow>{};

    // The options receiving the decode are created with other arguments, so the values checked
    // below can only come from the payload.
    TOwned<TOstrelModuleOptions> got(Create<TOstrelModuleOptions>("", false));
    TOstrelDialogState read;
    ASSERT_TRUE(DecodeExceptionDialogRequest(EncodeExceptionDialogRequest(*sent, state), *got, read));
    EXPECT_EQ(got->SendMode(), 2);
    EXPECT_TRUE(got->AttachScreenshot());
    EXPECT_TRUE(got->TerminateButton());
    EXPECT_EQ(got->TerminateAfterErrors(), 5);
    EXPECT_FALSE(got->RestartOnTerminate());
    EXPECT_EQ(got->InitialTab(), 2);
    EXPECT_FALSE(got->SkinnedDialog());
    EXPECT_EQ(got->DialogFlags(), kDialogAskReproduceSteps);
    EXPECT_EQ(got->GetText(2), "错误");
    EXPECT_EQ(read.DialogMessage, state.DialogMessage);
    EXPECT_EQ(read.GeneralText, state.GeneralText);
    EXPECT_EQ(read.CPUText, state.CPUText);
    EXPECT_EQ(read.ErrorCount, 4);
    EXPECT_TRUE(read.AlreadyReported);
    EXPECT_TRUE(read.SendChecked);
    EXPECT_FALSE(read.ScreenshotChecked);
    EXPECT_EQ(read.StackRows, stack);
    EXPECT_EQ(read.ModuleListRows, std::vector<TDialogListRow>{});

    TOstrelDialogState answer;
    answer.Painted = true;
    answer.ClipboardChecked = true;
    answer.TerminateRequested = true;
    TOstrelDialogState back;
    // SendChecked is set before decoding and expected false afterwards, so decoding an answer must
    // replace the receiver's field with the answer's value.
    back.SendChecked = true;
    ASSERT_TRUE(DecodeExceptionDialogAnswer(EncodeExceptionDialogAnswer(answer), back));
    EXPECT_TRUE(back.Painted);
    EXPECT_FALSE(back.SendChecked);
    EXPECT_TRUE(back.ClipboardChecked);
    EXPECT_TRUE(back.TerminateRequested);
}

TEST(DialogHelperWire, TheOtherQuestionsAndAnswersReadBack) {
    std::string text, caption;
    std::uint32_t flags = 0;
    // The flags value spans three bytes and the text holds "\r\n", so both the byte order of
    // numbers and the line endings are checked.
    ASSERT_TRUE(DecodeMessageBoxRequest(EncodeMessageBoxRequest("Line 1\r\nLine 2", "Information.", 0x242040), text,
                                        caption, flags));
    EXPECT_EQ(text, "Line 1\r\nLine 2");
    EXPECT_EQ(caption, "Information.");
    EXPECT_EQ(flags, 0x242040u);
    bool shown = false;
    int result = 0;
    ASSERT_TRUE(DecodeMessageBoxAnswer(EncodeMessageBoxAnswer(true, 6), shown, result));
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, 6);
    // The same `shown` and `text` are reused, so this decode must overwrite what the message box
    // decode left in them.
    ASSERT_TRUE(DecodeRequestDialogAnswer(EncodeRequestDialogAnswer(true, "Pressed build"), shown, text));
    EXPECT_EQ(text, "Pressed build");
}

// A question or answer cut short, with bytes left over, or promising more
// rows than it holds is refused, never read past its end.
TEST(DialogHelperWire, ADamagedPayloadIsRefused) {
    TOwned<TOstrelModuleOptions> options(Create<TOstrelModuleOptions>("", false));
    TOstrelDialogState state;
    state.StackRows = std::vector<TDialogListRow>{{kImageVCL, {"1", "2", "3", "4", "5", "6"}}};
    state.ModuleListRows = std::vector<TDialogListRow>{};
    const std::string whole = EncodeExceptionDialogRequest(*options, state);
    TOstrelDialogState read;
    // The payload is cut to nothing, to 3 bytes, to half, and to one byte short, and every cut
    // must fail, so even a single missing last byte is noticed.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(DecodeExceptionDialogRequest(whole.substr(0, cut), *options, read));
    }
    // A single extra byte must also fail, so the payload has to end exactly where the decoder
    // ends.
    EXPECT_FALSE(DecodeExceptionDialogRequest(whole + "x", *options, read));
    // The module rows' count (the last 4 bytes, 0) made huge.
    std::string huge = whole;
    // Nothing follows this count, so no rows are there to read and the decode must refuse rather
    // than read past the end.
    huge.replace(huge.size() - 4, 4, "\xFF\xFF\xFF\x0F");
    EXPECT_FALSE(DecodeExceptionDialogRequest(huge, *options, read));
    bool shown = true;
    int result = 0;
    // A message box answer kept to its first 3 bytes must be refused.
    EXPECT_FALSE(DecodeMessageBoxAnswer(EncodeMessageBoxAnswer(true, 1).substr(0, 3), shown, result));
    EXPECT_FALSE(DecodeExceptionDialogAnswer("", read));
}

}  // namespace
}  // namespace menvaro
