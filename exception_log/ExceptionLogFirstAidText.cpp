// The first aid's text: the fixed buffer, the exception of a signal and the
// CPU section. Part of the signal-safe unit (menvaro_exception_log_first_aid).
#include <signal.h>

#include "ExceptionLogFirstAid.h"

namespace menvaro {

// ---- the fixed buffer

void TFixedText::Add(std::string_view s) {
    // Each character goes through the single-character Add, so a string is cut at capacity
    // wherever that falls.
    for (char c : s) Add(c);
}

void TFixedText::Add(char c, std::size_t count) {
    // Stops at capacity and drops the rest of `count`, so size_ never exceeds capacity_.
    for (; count > 0 && size_ < capacity_; --count) buffer_[size_++] = c;
}

void TFixedText::AddBlanked(std::string_view s) {
    // Only bytes below 32 become blanks (CR, LF, tab); the cast keeps bytes of 128 and up as they
    // are.
    for (char c : s) Add(static_cast<unsigned char>(c) < 32 ? ' ' : c);
}

void TFixedText::Hex(std::uint64_t v, int digits) {
    // Digits are collected from the lowest up, so they are kept reversed; 16 cover 64 bits.
    // Hex(0xAB, 4) collects "BA", pads "00", then writes "AB": "00AB". Zero still yields "0"
    // through the do-while.
    char d[16];
    int n = 0;
    do {
        d[n++] = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    } while (v != 0 && n < 16);
    for (int i = n; i < digits; ++i) Add('0');
    while (n > 0) Add(d[--n]);
}

void TFixedText::Decimal(std::int64_t v) {
    // The negation is done unsigned, so INT64_MIN gives 2^63 without overflow and prints as
    // "-9223372036854775808"; 20 digits fit the largest value.
    std::uint64_t magnitude = v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    if (v < 0) Add('-');
    char d[20];
    int n = 0;
    do {
        d[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n > 0) Add(d[--n]);
}

// ---- the exception of a signal

void WriteSignalException(const TThreadState& s, std::string_view module, TFixedText& type, TFixedText& message) {
    // The instruction address that an access violation names.
    const std::uint64_t at = s.Registers.Rip;
    auto signal = [&] {
        message.Decimal(s.Signal);
        message.Add(" (");
        message.Add(SignalName(s.Signal));
        message.Add(')');
    };
    // Checked first: a SIGSEGV sent by another process reads as EExternalException with its
    // sender, not as an access violation.
    if (s.Sent) {
        type.Add("EExternalException");
        message.Add("Signal ");
        signal();
        message.Add(" was sent to the program by process ");
        message.Decimal(s.SenderPid);
        message.Add(" (user ");
        message.Decimal(s.SenderUid);
        message.Add(')');
        return;
    }
    // A code of zero or below marks a signal raised from user space (kill, raise, sigqueue);
    // SIGABRT is taken this way whatever its code.
    if (s.Code <= 0 || s.Signal == SIGABRT) {
        // Raised by the program itself (abort, raise).
        type.Add("EExternalException");
        message.Add("The program was ended by signal ");
        signal();
        return;
    }
    switch (s.Signal) {
        case SIGSEGV:
        case SIGBUS:
            type.Add("EAccessViolation");
            message.Add("Access violation at address ");
            message.Hex(at, 16);
            message.Add(" in module '");
            message.Add(module);
            message.Add("'. ");
            // Bit 1 of the page-fault error code: a write.
            message.Add((s.ErrorCode & 2) != 0 ? "Write" : "Read");
            message.Add(" of address ");
            message.Hex(s.FaultAddress, 16);
            return;
        case SIGFPE:
            // Only FPE_INTDIV gives EDivByZero; every other SIGFPE code becomes EInvalidOp.
            if (s.Code == FPE_INTDIV) {
                type.Add("EDivByZero");
                message.Add("Division by zero");
            } else {
                type.Add("EInvalidOp");
                message.Add("Invalid floating point operation");
            }
            return;
        // Any other signal with a positive code, SIGILL among them, is reported as EPrivilege.
        default:
            type.Add("EPrivilege");
            message.Add("Illegal instruction");
            return;
    }
}

// ---- the CPU section

void WriteCpuText(TFixedText& text, const TOstrelRegisters* r, std::uintptr_t stackPointer, std::uintptr_t address,
                  const IOstrelMemoryReader& memory, std::string_view registersCaption, std::string_view stackCaption,
                  std::string_view memoryCaption) {
    // A name beside a member pointer, so one table drives both columns.
    struct TRegister {
        const char* name;
        std::uint64_t TOstrelRegisters::*value;
    };
    using R = TOstrelRegisters;
    // Nine rows of two registers; its initializers are all constants, so it is
    // constant-initialized and needs no run-time guard.
    static const TRegister kPairs[][2] = {
        {{"RAX", &R::Rax}, {"RDI", &R::Rdi}},       {{"RBX", &R::Rbx}, {"RSI", &R::Rsi}},
        {{"RCX", &R::Rcx}, {"RSP", &R::Rsp}},       {{"RDX", &R::Rdx}, {"RIP", &R::Rip}},
        {{"RBP", &R::Rbp}, {"EFLAGS", &R::EFlags}}, {{"R8", &R::R8}, {"R9", &R::R9}},
        {{"R10", &R::R10}, {"R11", &R::R11}},       {{"R12", &R::R12}, {"R13", &R::R13}},
        {{"R14", &R::R14}, {"R15", &R::R15}},
    };
    auto cell = [&](const TRegister& reg) {
        const std::string_view name = reg.name;
        text.Add(name);
        // Pads each name to 6 so the colons line up: "RAX" gets 3 blanks, "EFLAGS" none; no name
        // is longer than 6.
        text.Add(' ', 6 - name.size());
        text.Add(": ");
        if (r)
            text.Hex(r->*reg.value, 16);
        else
            text.Add("????");
    };
    text.AddBlanked(registersCaption);
    text.Add(":\r\n");
    text.Add('-', 51);
    text.Add("\r\n");
    for (const auto& pair : kPairs) {
        cell(pair[0]);
        text.Add("   ");
        cell(pair[1]);
        text.Add("\r\n");
    }
    text.Add("\r\n");
    text.AddBlanked(stackCaption);
    text.Add(':');
    // Pads the caption and its colon to 37 columns (a 34-column stack line plus the 3-blank gap),
    // so the memory caption sits over its column; "Stack" gets 31 blanks. A longer caption gets
    // none.
    if (stackCaption.size() + 1 < 37) text.Add(' ', 37 - stackCaption.size() - 1);
    text.AddBlanked(memoryCaption);
    text.Add(":\r\n");
    text.Add('-', 34);
    text.Add("   ");
    // 83 columns: 16 address digits, ": ", 16 bytes of three characters each, one blank and 16
    // characters.
    text.Add('-', 83);
    text.Add("\r\n");
    std::uint64_t slots[16];
    std::uint8_t bytes[256];
    // If either range cannot be read, the section ends after its headings with no dump lines.
    if (!memory.Read(stackPointer, slots, sizeof slots) || !memory.Read(address, bytes, sizeof bytes)) return;
    for (int i = 0; i < 16; ++i) {
        // Row i shows the slot at stackPointer + 8i beside the bytes at address + 16i; row 2 shows
        // stackPointer + 0x10 and address + 0x20.
        text.Hex(stackPointer + 8 * static_cast<std::uintptr_t>(i), 16);
        text.Add(": ");
        text.Hex(slots[i], 16);
        text.Add("   ");
        text.Hex(address + 16 * static_cast<std::uintptr_t>(i), 16);
        text.Add(": ");
        for (int k = 0; k < 16; ++k) {
            text.Hex(bytes[16 * i + k], 2);
            text.Add(' ');
        }
        text.Add(' ');
        for (int k = 0; k < 16; ++k) {
            const std::uint8_t b = bytes[16 * i + k];
            // Only printable ASCII (32 to 126) is shown as itself; every other byte shows as '.'.
            text.Add(b >= 32 && b <= 126 ? static_cast<char>(b) : '.');
        }
        text.Add("\r\n");
    }
}

}  // namespace menvaro
