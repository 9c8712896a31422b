/*
 * Converts text between UTF-8, GBK and UTF-16, with one strict UTF-8 decoder underneath every
 * UTF-8 reader here. UTF-8 to GBK goes through a table of the GBK bytes of each BMP character,
 * which iconv fills once on first use. GBK to UTF-8 runs iconv through Convert, whose bad-input
 * callback here always raises. The UTF-16 conversions are done by hand with surrogate arithmetic.
 * Bad input raises EConvertError, and a failure of iconv itself raises EOSError through
 * RaiseLastOSError.
 */
#include "base/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Exceptions.h"

namespace menvaro {

namespace {

// Decodes one strictly well-formed UTF-8 sequence; returns its length or 0.
std::size_t DecodeStrict(std::string_view s, std::size_t i, char32_t& cp) {
    // A lead byte below 0x80 is ASCII and stands alone as one byte.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // The lead byte's top bits give the length, its payload bits seed cp, and min is the smallest
    // code point that length may carry, so overlong forms are refused: C0 80 would decode to 0,
    // below 0x80, and returns 0.
    std::size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // Continuation bytes (10xxxxxx) and leads of F8 and above cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of s is refused before any byte past the end is read.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Values past U+10FFFF and lone UTF-16 surrogate halves are no characters: F4 90 80 80 would
    // give 0x110000 and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Lets unique_ptr close an iconv descriptor, held as void*, when the handle leaves scope,
// including when a conversion raises.
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenIconv(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure as (iconv_t)-1 rather than null, with errno set.
    if (cd == reinterpret_cast<iconv_t>(-1))
        RaiseLastOSError(std::string("cannot convert from ") + from + " to " + to);
    return IconvHandle(cd);
}

// Runs iconv over `in`; `onBad` is called with the offset of an input
// sequence that cannot be converted and returns how many input bytes to skip
// (after appending its replacement to `out`), or raises.
template <class OnBad>
std::string Convert(const char* to, const char* from, std::string_view in, OnBad onBad) {
    IconvHandle cd = OpenIconv(to, from);
    std::string out;
    // Twice the input plus a little is only a first guess at the output size; out grows past it
    // when needed.
    out.reserve(in.size() * 2 + 8);
    std::size_t pos = 0;
    char buf[4096];
    while (pos < in.size()) {
        char* src = const_cast<char*>(in.data() + pos);
        std::size_t srcLeft = in.size() - pos;
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        // iconv advances src and dst and lowers both counts, and whatever it wrote into buf is
        // kept before the result is looked at, even on error.
        const std::size_t r = iconv(static_cast<iconv_t>(cd.get()), &src, &srcLeft, &dst, &dstLeft);
        // errno is copied at once, since the append that follows may change it.
        const int err = errno;
        out.append(buf, dst - buf);
        // pos is worked out from how much input is left, so it stands just past the last sequence
        // converted.
        pos = in.size() - srcLeft;
        if (r != static_cast<std::size_t>(-1)) continue;
        // E2BIG only means buf is full: the loop keeps what was written and calls iconv again from
        // pos.
        if (err == E2BIG) continue;
        // EINVAL is an incomplete sequence at the end of the input. For it and for EILSEQ, onBad
        // gets pos, the offset of the bad bytes, and its return value moves pos past them.
        if (err == EILSEQ || err == EINVAL) {
            // Reset the shift state, then let the caller decide.
            iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
            pos += onBad(pos, out);
            continue;
        }
        RaiseLastOSError("text conversion failed", err);
    }
    return out;
}

// GBK bytes of every BMP character, made once with iconv: one or two bytes,
// or none where GBK cannot hold the character. Converting through the table
// is many times faster than iconv's own loop, and gives the same bytes.
class GbkTable {
public:
    // The function-local static is built on first use, once per process, and C++ makes that
    // construction thread-safe.
    static const GbkTable& Get() {
        static const GbkTable table;
        return table;
    }
    // 0: not in GBK; otherwise the byte count in the high byte.
    std::uint32_t operator[](char32_t cp) const { return entries_[cp]; }
    // The 65536 entries, indexed by code point, for callers that look bytes up themselves through
    // GbkBytesOfBmp.
    const std::uint32_t* data() const { return entries_.data(); }

private:
    // Entries below 0x80 stay 0, since the callers here copy ASCII bytes without the table.
    GbkTable() : entries_(0x10000, 0) {
        IconvHandle cd = OpenIconv("CP936", "UTF-16LE");
        for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp) {
            // Surrogate halves alone are no characters, so their entries stay 0.
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            // Each code point is fed as one little-endian UTF-16 unit: U+4E2D becomes the bytes 2D
            // 4E.
            char in[2] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8)};
            char out[8];
            char* src = in;
            char* dst = out;
            std::size_t srcLeft = 2, dstLeft = sizeof out;
            if (iconv(static_cast<iconv_t>(cd.get()), &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
                // A character iconv cannot convert keeps entry 0, and the reset clears any
                // conversion state before the next character.
                iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
                continue;
            }
            const std::size_t n = static_cast<std::size_t>(dst - out);
            // The count goes in bits 24 to 31 and the bytes below it, with the first byte of a
            // pair in bits 8 to 15: the bytes 81 40 are stored as 0x02008140.
            if (n == 1) entries_[cp] = 0x01000000u | static_cast<unsigned char>(out[0]);
            if (n == 2)
                entries_[cp] = 0x02000000u | static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]);
        }
    }
    std::vector<std::uint32_t> entries_;
};

}  // namespace

// s[i] is read without a bounds check, so i must be below s.size().
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) { return DecodeStrict(s, i, cp); }

const std::uint32_t* GbkBytesOfBmp() { return GbkTable::Get().data(); }

// Empty text is valid; the first sequence the strict decoder refuses makes the whole text invalid.
bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t n = DecodeStrict(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Because the decoder is strict, overlong and surrogate forms also count as one byte, so each of
// their bytes is walked on its own.
std::size_t CharLength(std::string_view s, std::size_t i) {
    char32_t cp;
    const std::size_t n = DecodeStrict(s, i, cp);
    return n == 0 ? 1 : n;
}

char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    char32_t cp;
    const std::size_t n = DecodeStrict(s, i, cp);
    if (n == 0) {
        ++i;
        return 0xFFFD;
    }
    i += n;
    return cp;
}

// The form is chosen by range, up to 0x7F, 0x7FF, 0xFFFF and beyond: U+20AC falls in the
// three-byte range and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf8ToGbk(std::string_view utf8) {
    std::string out;
    AppendUtf8AsGbk(out, utf8);
    return out;
}

void AppendUtf8AsGbk(std::string& out, std::string_view utf8) {
    const GbkTable& table = GbkTable::Get();
    // The input size serves as a floor: ASCII keeps its length, and a GBK pair is shorter than the
    // three UTF-8 bytes of most BMP characters.
    out.reserve(out.size() + utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Runs of ASCII stand as they are.
        std::size_t run = i;
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
        // The whole run is appended at once, with no table lookup per ASCII byte.
        out.append(utf8.data() + i, run - i);
        i = run;
        if (i >= utf8.size()) break;
        char32_t cp;
        const std::size_t n = DecodeStrict(utf8, i, cp);
        // The offset counts from the start of utf8, and out already holds what was converted
        // before the bad byte.
        if (n == 0) throw EConvertError("text is not valid UTF-8 (byte offset " + std::to_string(i) + ")");
        i += n;
        // Code points above the BMP have no table entry and are treated as not in GBK.
        const std::uint32_t e = cp < 0x10000 ? table[cp] : 0;
        if (e == 0) {
            // One "?" for each UTF-16 unit of a character GBK cannot hold.
            out += cp >= 0x10000 ? "??" : "?";
        } else if (e >> 24 == 1) {
            out += static_cast<char>(e & 0xFF);
        } else {
            // For a pair, the first byte is taken from bits 8 to 15.
            out += static_cast<char>((e >> 8) & 0xFF);
            out += static_cast<char>(e & 0xFF);
        }
    }
}

bool FitsGbk(std::string_view utf8) {
    // The table is fetched only at the first non-ASCII byte, so text that is ASCII throughout
    // never builds it.
    const std::uint32_t* table = nullptr;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t n = DecodeStrict(utf8, i, cp);
        if (n == 0 || cp >= 0x10000) return false;
        if (!table) table = GbkTable::Get().data();
        if (table[cp] == 0) return false;
        i += n;
    }
    return true;
}

std::string GbkToUtf8(std::string_view gbk) {
    // This callback never returns, so the first bad GBK sequence ends the conversion and reports
    // its offset.
    return Convert("UTF-8", "CP936", gbk, [](std::size_t at, std::string&) -> std::size_t {
        throw EConvertError("text is not valid GBK (byte offset " + std::to_string(at) + ")");
    });
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Each UTF-16 unit comes from at least one UTF-8 byte, so the byte count bounds the unit
    // count.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const std::size_t n = DecodeStrict(utf8, i, cp);
        if (n == 0)
            throw EConvertError("text is not valid UTF-8 (byte offset " + std::to_string(i) + ")");
        i += n;
        if (cp >= 0x10000) {
            // Above the BMP, 0x10000 is subtracted and the 20 bits are split: U+1F600 gives
            // 0xF600, so D83D DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // Three bytes per unit covers the worst case: a BMP unit needs at most three, and a surrogate
    // pair needs four bytes for two units.
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate must be followed at once by a low one.
            if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF)
                throw EConvertError("unpaired UTF-16 surrogate at unit " + std::to_string(i));
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            throw EConvertError("unpaired UTF-16 surrogate at unit " + std::to_string(i));
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace menvaro
