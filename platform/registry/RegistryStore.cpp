/*
 * Keeps settings in a text file in registry-export form: a header line, "[HKEY_LOCAL_MACHINE\…]"
 * key lines, and name=value lines in quoted, dword:, hex: or hex(n): form. TRegistryData holds the
 * keys in file order with their values, finds names through SameText, parses strictly and writes
 * back with CRLF line ends; any bad line throws ERegistryException naming the file and line.
 * TRegistryStore ties the data to one path. Load reads under a shared lock on "<path>.lock".
 * Update holds an exclusive lock while it loads, lets the caller change the data and, when the
 * callback returns true, replaces the whole file, keeping an existing file's owner and mode.
 */
#include "registry/RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <unordered_map>

#include "base/CodePage.h"
#include "base/FileLock.h"
#include "base/Files.h"
#include "base/Strings.h"

namespace menvaro {

namespace {

// Parse accepts this header or "REGEDIT4"; Serialize always writes this one.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Only keys under this root are kept. A TRegKey path is relative to it, and "" is the root key
// itself.
constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";

// Line numbers count physical lines from 1, continuation lines included; `source` is the file name
// shown in the message.
[[noreturn]] void Damaged(const std::string& source, int line, const std::string& what) {
    throw ERegistryException("设置文件\"" + source + "\"第" + std::to_string(line) + "行已损坏：" + what);
}

// Returns -1 for anything that is not a hex digit; callers test for a negative result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at s[i] == '"'; i ends after the closing quote.
bool ReadQuoted(std::string_view s, std::size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        const char c = s[i++];
        if (c == '"') return true;
        if (c == '\\') {
            if (i >= s.size()) return false;
            const char e = s[i++];
            if (e != '\\' && e != '"') return false;
            out += e;
        } else {
            out += c;
        }
    }
    return false;
}

// The inverse of ReadQuoted: only backslash and quote are escaped. Other characters, CR and LF
// included, go in unchanged, which is why NeedsHexForm moves texts with line breaks to hex.
std::string Quote(std::string_view s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') r += '\\';
        r += c;
    }
    return r + "\"";
}

// Writes lowercase hex pairs joined by commas, all on one line with no continuation lines; for
// example, bytes 01 and ab give "01,ab".
std::string HexBytes(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string r;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) r += ',';
        const auto b = static_cast<unsigned char>(bytes[i]);
        r += digits[b >> 4];
        r += digits[b & 15];
    }
    return r;
}

// UTF-16LE bytes of a REG_SZ kept in hex form, NUL-terminated, <-> text.
std::string TextToUtf16Bytes(std::string_view text) {
    // Writes each UTF-16 unit as two bytes, low byte first, then two zero bytes: "A" gives
    // 41,00,00,00.
    const std::u16string w = Utf8ToUtf16(text);
    std::string r;
    for (char16_t c : w) r += static_cast<char>(c & 0xFF), r += static_cast<char>(c >> 8);
    r += std::string(2, '\0');
    return r;
}

bool Utf16BytesToText(std::string_view bytes, std::string& text) {
    // An odd number of bytes cannot be UTF-16, so it is refused.
    if (bytes.size() % 2) return false;
    std::u16string w;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        w += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    while (!w.empty() && w.back() == 0) w.pop_back();
    // A NUL left inside the text is refused.
    if (w.find(char16_t(0)) != std::u16string::npos) return false;
    try {
        text = Utf16ToUtf8(w);
    } catch (const EConvertError&) {
        return false;
    }
    return true;
}

// A quoted text cannot hold a line feed; a carriage return goes into the hex
// form too, so that a tool changing line ends cannot change the value. The
// hex form ends at a NUL, so a text holding one stays quoted (a file can
// hold such a text only quoted, without a line feed).
bool NeedsHexForm(std::string_view text) {
    // "a\r\nb" goes to hex form, and "a\0b" stays quoted. "a\0\nb" fits neither form, so it
    // throws.
    if (text.find('\0') != std::string_view::npos) {
        if (text.find('\n') != std::string_view::npos)
            throw ERegistryException("注册表文本值不能同时含有NUL字符和换行符");
        return false;
    }
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

// Strips leading and trailing backslashes and keeps letter case; "" means the root. For example,
// "\Software\Menvaro\" gives "Software\Menvaro", while "Software\\X" throws for its empty part.
std::string NormaliseKeyPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        throw ERegistryException("注册表键名不能含有NUL字符");
    // A key line of the file ends at a line feed.
    if (path.find('\n') != std::string_view::npos)
        throw ERegistryException("注册表键名不能含有换行符");
    std::string_view p = path;
    while (!p.empty() && p.front() == '\\') p.remove_prefix(1);
    while (!p.empty() && p.back() == '\\') p.remove_suffix(1);
    if (p.empty()) return std::string();
    for (const std::string& part : SplitString(p, '\\')) {
        if (part.empty()) throw ERegistryException("注册表键名\"" + std::string(path) + "\"有空的部分");
        // The message shows at most the first 64 characters of the path.
        if (part.size() > kMaxKeyComponent)
            throw ERegistryException("注册表键名\"" + std::string(path).substr(0, 64) +
                                     "...\"有一部分超过255个字符");
        if (!IsValidUtf8(part)) throw ERegistryException("注册表键名不是有效的文本");
    }
    return std::string(p);
}

// Applies the key-name checks to a value name, with its own length limit. An empty name is
// allowed: Parse reads "@" as an empty name, and Serialize writes one as "@".
void CheckValueName(std::string_view name) {
    if (name.find('\0') != std::string_view::npos)
        throw ERegistryException("注册表值名不能含有NUL字符");
    if (name.find('\n') != std::string_view::npos)
        throw ERegistryException("注册表值名不能含有换行符");
    if (name.size() > kMaxValueName) throw ERegistryException("注册表值名超过16383个字符");
    if (!IsValidUtf8(name)) throw ERegistryException("注册表值名不是有效的文本");
}

// ---- TRegistryData ----

TRegistryData TRegistryData::Parse(std::string_view text, const std::string& source) {
    TRegistryData data;
    // A UTF-8 byte order mark is skipped before anything else is checked.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The whole text is checked once here, so the lines and substrings taken below need no further
    // UTF-8 checks.
    if (!IsValidUtf8(text)) throw ERegistryException("设置文件\"" + source + "\"不是UTF-8文本");

    // Physical lines, each with its number; values in hex form continue on
    // the next line after a trailing backslash.
    std::vector<std::pair<int, std::string>> lines;
    {
        int n = 0;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string line(text.substr(start, end - start));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.emplace_back(++n, std::move(line));
            if (end == text.size()) break;
            start = end + 1;
        }
    }

    // Keys and values by their names without regard to letter case, so that
    // reading stays linear in the size of the file.
    std::unordered_map<std::string, std::size_t> keyIndex;
    // valueIndex[i] finds the values of keys_[i] by lower-cased name; both grow together when a
    // key is added.
    std::vector<std::unordered_map<std::string, std::size_t>> valueIndex;
    bool headerSeen = false;
    // Points into data.keys_ and is taken afresh after every key line, because push_back may move
    // the vector's elements. Values are pushed into current->Values, which leaves the pointer
    // valid.
    TRegKey* current = nullptr;
    std::size_t currentIndex = 0;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const int lineNo = lines[li].first;
        std::string line = Trim(lines[li].second);
        // Blank lines and lines starting with ";" are skipped everywhere, including before the
        // header.
        if (line.empty() || line[0] == ';') continue;
        if (!headerSeen) {
            // The first line that is neither blank nor a comment must be a header.
            if (line != kHeader && line != "REGEDIT4")
                Damaged(source, lineNo, "第一行必须是\"" + std::string(kHeader) + "\"");
            headerSeen = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']') Damaged(source, lineNo, "键行必须以\"]\"结尾");
            std::string name = line.substr(1, line.size() - 2);
            // Key deletions ("[-…]") are refused, since a stored file only adds keys.
            if (!name.empty() && name[0] == '-') Damaged(source, lineNo, "设置文件中不能删除键");
            const std::size_t sep = name.find('\\');
            const std::string root = name.substr(0, sep);
            // The root is compared case-insensitively. "[HKEY_LOCAL_MACHINE]" alone gives path "",
            // the root key.
            if (!SameText(root, kRoot)) Damaged(source, lineNo, "这里只保存HKEY_LOCAL_MACHINE下的键");
            std::string path;
            try {
                path = NormaliseKeyPath(sep == std::string::npos ? std::string() : name.substr(sep + 1));
            } catch (const ERegistryException& e) {
                Damaged(source, lineNo, e.Message());
            }
            // A repeated key section, even in other letter case, merges into the first one and
            // keeps that first spelling.
            const auto [at, added] = keyIndex.emplace(LowerCase(path), data.keys_.size());
            if (added) {
                data.keys_.push_back(TRegKey{path, {}});
                valueIndex.emplace_back();
            }
            currentIndex = at->second;
            current = &data.keys_[currentIndex];
            continue;
        }
        // A value line before any key line is damage.
        if (!current) Damaged(source, lineNo, "值必须写在键行之后");

        TRegValue v;
        std::size_t i = 0;
        // "@" is the default value, stored with an empty name.
        if (line[0] == '@') {
            i = 1;
        } else if (!ReadQuoted(line, i, v.Name)) {
            Damaged(source, lineNo, "值名必须写在双引号中");
        }
        if (i >= line.size() || line[i] != '=') Damaged(source, lineNo, "值名之后应有\"=\"");
        ++i;
        std::string rest = line.substr(i);
        if (!rest.empty() && rest[0] == '"') {
            std::size_t k = 0;
            // The quoted text must fill the rest of the line: anything other than whitespace after
            // the closing quote is damage.
            if (!ReadQuoted(rest, k, v.Text) || Trim(rest.substr(k)) != "")
                Damaged(source, lineNo, "文本值必须是一个带引号的文本");
            v.Type = REG_SZ;
        } else if (StartsText("dword:", rest)) {
            const std::string digits = Trim(rest.substr(6));
            // Needs exactly eight hex digits, read most significant first: "dword:0000002a" gives
            // 42.
            if (digits.size() != 8) Damaged(source, lineNo, "dword值必须有8位十六进制数字");
            std::uint32_t d = 0;
            for (char c : digits) {
                const int h = HexDigit(c);
                if (h < 0) Damaged(source, lineNo, "dword值必须有8位十六进制数字");
                d = d << 4 | static_cast<std::uint32_t>(h);
            }
            v.Type = REG_DWORD;
            v.Dword = d;
        } else if (StartsText("hex", rest)) {
            // Plain "hex:" is REG_BINARY. "hex(n):" reads n as hex, and the test before each shift
            // refuses a ninth digit instead of losing the top one.
            std::size_t k = 3;
            std::uint32_t type = REG_BINARY;
            if (k < rest.size() && rest[k] == '(') {
                const std::size_t close = rest.find(')', k);
                if (close == std::string::npos) Damaged(source, lineNo, "hex类型中应有\")\"");
                type = 0;
                for (std::size_t t = k + 1; t < close; ++t) {
                    const int h = HexDigit(rest[t]);
                    if (h < 0 || type > 0x0FFFFFFF) Damaged(source, lineNo, "hex类型的编号无效");
                    type = type << 4 | static_cast<std::uint32_t>(h);
                }
                k = close + 1;
            }
            if (k >= rest.size() || rest[k] != ':') Damaged(source, lineNo, "hex之后应有\":\"");
            std::string body = TrimRight(rest.substr(k + 1));
            // Continuation lines: a trailing backslash, then more bytes on the next line.
            while (!body.empty() && body.back() == '\\') {
                body.pop_back();
                if (++li >= lines.size()) Damaged(source, lineNo, "文件在hex值中间结束");
                const std::string more = Trim(lines[li].second);
                if (more.empty()) Damaged(source, lineNo, "hex值接续的一行是空行");
                body += more;
            }
            std::string bytes;
            for (const std::string& part : SplitString(body, ',')) {
                const std::string b = Trim(part);
                // An all-blank body gives zero bytes, so "hex:" alone is an empty value. Otherwise
                // each part must be exactly two hex digits, and an empty part is damage.
                if (b.empty() && body.find_first_not_of(" \t") == std::string::npos) break;
                if (b.size() != 2 || HexDigit(b[0]) < 0 || HexDigit(b[1]) < 0)
                    Damaged(source, lineNo, "hex数据必须是用逗号分隔的两位十六进制字节");
                bytes += static_cast<char>(HexDigit(b[0]) << 4 | HexDigit(b[1]));
            }
            v.Type = type;
            // Text types in hex form are decoded to Text. A REG_DWORD given as exactly four bytes
            // is read low byte first, so 2a,00,00,00 gives 42; any other length is kept as Bytes.
            if (type == REG_SZ || type == REG_EXPAND_SZ) {
                if (!Utf16BytesToText(bytes, v.Text)) Damaged(source, lineNo, "hex形式的文本值不是UTF-16文本");
            } else if (type == REG_DWORD && bytes.size() == 4) {
                v.Dword = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0]) |
                                                     static_cast<unsigned char>(bytes[1]) << 8 |
                                                     static_cast<unsigned char>(bytes[2]) << 16 |
                                                     static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24);
            } else {
                v.Bytes = std::move(bytes);
            }
        } else if (rest == "-") {
            // Value deletions ("=-") are refused, just as key deletions are.
            Damaged(source, lineNo, "设置文件中不能删除值");
        } else {
            Damaged(source, lineNo, "无法识别的值\"" + rest.substr(0, 20) + "\"");
        }
        // Names that differ only in case count as the same value.
        const auto [at, added] = valueIndex[currentIndex].emplace(LowerCase(v.Name), current->Values.size());
        if (added)
            current->Values.push_back(std::move(v));
        else
            current->Values[at->second] = std::move(v);  // the later one wins, in the earlier one's place
    }
    if (!headerSeen && !Trim(text).empty()) Damaged(source, 1, "缺少第一行\"" + std::string(kHeader) + "\"");
    return data;
}

std::string TRegistryData::Serialize() const {
    // Writes keys and values in stored order, so parsing and serializing again keeps their order.
    std::string out(kHeader);
    out += "\r\n\r\n";
    for (const TRegKey& k : keys_) {
        out += "[" + std::string(kRoot) + (k.Path.empty() ? "" : "\\" + k.Path) + "]\r\n";
        for (const TRegValue& v : k.Values) {
            out += v.Name.empty() ? std::string("@") : Quote(v.Name);
            out += '=';
            // Plain REG_SZ is quoted unless NeedsHexForm says otherwise; that call throws for a
            // text with both NUL and LF. REG_EXPAND_SZ always goes to hex(2).
            if ((v.Type == REG_SZ) && !NeedsHexForm(v.Text)) {
                out += Quote(v.Text);
            } else if (v.Type == REG_SZ || v.Type == REG_EXPAND_SZ) {
                out += "hex(" + std::string(v.Type == REG_SZ ? "1" : "2") + "):" + HexBytes(TextToUtf16Bytes(v.Text));
            } else if (v.Type == REG_DWORD && v.Bytes.empty()) {
                char buf[16];
                // "dword:" plus eight digits is 14 characters, within the 16-byte buffer.
                std::snprintf(buf, sizeof buf, "dword:%08x", v.Dword);
                out += buf;
            } else if (v.Type == REG_BINARY) {
                out += "hex:" + HexBytes(v.Bytes);
            } else {
                char buf[24];
                // The type goes out in lowercase hex, matching Parse; the longest form,
                // "hex(ffffffff):", fits the buffer.
                std::snprintf(buf, sizeof buf, "hex(%x):", v.Type);
                out += buf + HexBytes(v.Bytes);
            }
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

TRegKey* TRegistryData::FindKey(std::string_view path) {
    // A linear scan comparing whole paths with SameText. The pointer returned lives in keys_, so
    // CreateKey or DeleteKey can invalidate it.
    for (TRegKey& k : keys_)
        if (SameText(k.Path, path)) return &k;
    return nullptr;
}

const TRegKey* TRegistryData::FindKey(std::string_view path) const {
    // Forwards to the non-const overload, which only reads.
    return const_cast<TRegistryData*>(this)->FindKey(path);
}

// Keys stored only as deeper paths count too: with only "A\B" stored, "A" exists. The backslash
// test keeps "AB" from counting as under "A", and "" always exists.
bool TRegistryData::KeyExists(std::string_view path) const {
    if (path.empty()) return true;
    for (const TRegKey& k : keys_)
        if (SameText(k.Path, path) || (k.Path.size() > path.size() && k.Path[path.size()] == '\\' &&
                                       SameText(std::string_view(k.Path).substr(0, path.size()), path)))
            return true;
    return false;
}

// An existing key is returned with its stored spelling. A new one is appended with `path` as
// given; this call does not normalise it. The reference returned is invalidated by the next
// append.
TRegKey& TRegistryData::CreateKey(std::string_view path) {
    if (TRegKey* k = FindKey(path)) return *k;
    keys_.push_back(TRegKey{std::string(path), {}});
    return keys_.back();
}

bool TRegistryData::DeleteKey(std::string_view path) {
    const std::size_t before = keys_.size();
    // Removes the key and every stored key below it: "A" removes "A" and "a\B", but not "AB".
    std::erase_if(keys_, [&](const TRegKey& k) {
        return SameText(k.Path, path) || (k.Path.size() > path.size() && k.Path[path.size()] == '\\' &&
                                          SameText(std::string_view(k.Path).substr(0, path.size()), path));
    });
    return keys_.size() != before;
}

// Returns direct children only, without case-insensitive duplicates, in order of first appearance.
// A child can come from a deeper stored key: "A\B\C" makes "B" a child of "A".
std::vector<std::string> TRegistryData::SubKeyNames(std::string_view path) const {
    std::vector<std::string> names;
    const std::size_t skip = path.empty() ? 0 : path.size() + 1;
    for (const TRegKey& k : keys_) {
        // The length test also keeps k.Path[path.size()] within range for the check below.
        if (k.Path.size() <= skip) continue;
        if (!path.empty() && (k.Path[path.size()] != '\\' || !SameText(std::string_view(k.Path).substr(0, path.size()), path)))
            continue;
        const std::string child = k.Path.substr(skip, k.Path.find('\\', skip) - skip);
        bool seen = false;
        for (const auto& n : names) seen = seen || SameText(n, child);
        if (!seen) names.push_back(child);
    }
    return names;
}

// The first value whose name matches under SameText; an empty name finds the default value.
const TRegValue* TRegistryData::FindValue(const TRegKey& key, std::string_view name) {
    for (const TRegValue& v : key.Values)
        if (SameText(v.Name, name)) return &v;
    return nullptr;
}

// A match is replaced in place, keeping its position but taking the new name's spelling. Otherwise
// the value is appended.
void TRegistryData::SetValue(TRegKey& key, TRegValue value) {
    for (TRegValue& v : key.Values)
        if (SameText(v.Name, value.Name)) {
            v = std::move(value);
            return;
        }
    key.Values.push_back(std::move(value));
}

// Removes every value whose name matches under SameText and reports whether any was removed.
bool TRegistryData::DeleteValue(TRegKey& key, std::string_view name) {
    const std::size_t before = key.Values.size();
    std::erase_if(key.Values, [&](const TRegValue& v) { return SameText(v.Name, name); });
    return key.Values.size() != before;
}

// ---- TRegistryStore ----

std::string TRegistryStore::DefaultPath() {
    // MENVARO_REGISTRY overrides. Otherwise the file is "menvaro/registry.reg" under
    // XDG_CONFIG_HOME, or under HOME's ".config"; when HOME is empty the password entry's home is
    // used, then /tmp. For example, HOME=/home/u with no XDG_CONFIG_HOME gives
    // "/home/u/.config/menvaro/registry.reg".
    if (const char* p = std::getenv("MENVARO_REGISTRY"); p && *p) return p;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    return IncludeTrailingPathDelimiter(base) + "menvaro/registry.reg";
}

// lockWait bounds every wait for the lock in Load and Update.
TRegistryStore::TRegistryStore(std::string path, std::chrono::milliseconds lockWait)
    : path_(std::move(path)), lockWait_(lockWait) {}

namespace {

// A lock file made now gets the settings file's owner and mode, so that a
// run as root leaves the file's owner able to lock it; one that is there
// already is used as it is.
void MakeLockFileLike(const std::string& lockPath, const std::string& storePath) {
    struct stat st;
    // Acts only when the settings file exists as a regular file.
    if (::stat(storePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // O_EXCL means ownership and mode are set only on a lock file that this call itself created.
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;  // there already, or not to be made: opening it tells which
    // When the owner cannot be set, as for a caller that is not root, it tries the group alone.
    // Failures are ignored, since the lock works without them.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    (void)!::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
}

// Holds the lock on "<file>.lock" for its lifetime. A program that keeps the
// lock (hung, or stopped in a debugger) makes the others fail after a
// bounded wait, with the file named, as a damaged file does.
class StoreLock {
public:
    StoreLock(const std::string& storePath, bool exclusive, std::chrono::milliseconds wait) {
        MakeLockFileLike(storePath + ".lock", storePath);
        if (!lock_.Open(storePath + ".lock", exclusive)) {
            // A reader of a store it may not write still reads a consistent
            // file: writers replace it by rename.
            if (!exclusive && (errno == EACCES || errno == EROFS || errno == ENOENT)) return;
            throw ERegistryException("无法锁定设置文件\"" + storePath + "\"：" + SysErrorMessage(errno));
        }
        bool locked = false;
        try {
            // Returns false when the wait runs out; an I/O error is rethrown with the settings
            // file named.
            locked = lock_.Lock(wait);
        } catch (const EInOutError& e) {
            throw ERegistryException("无法锁定设置文件\"" + storePath + "\"：" + FileErrorReason(e));
        }
        if (!locked)
            throw ERegistryException("设置文件\"" + storePath + "\"被另一个程序占用,无法读取");
    }

private:
    TFileLock lock_;
};

TRegistryData LoadUnlocked(const std::string& path) {
    // No file means empty settings, but a folder under the name is an error.
    if (!FileExists(path)) {
        if (DirectoryExists(path)) throw ERegistryException("设置文件\"" + path + "\"是一个文件夹");
        return TRegistryData();
    }
    std::string text;
    try {
        // A named pipe under the name would keep the program waiting for ever.
        text = ReadRegularFileBytes(path);
    } catch (const ENotRegularFile&) {
        throw ERegistryException("设置文件\"" + path + "\"不是普通文件（是命名管道、设备或文件夹）");
    } catch (const Exception& e) {
        throw ERegistryException("无法读取设置文件\"" + path + "\"：" + FileErrorReason(e));
    }
    return TRegistryData::Parse(text, path);
}

}  // namespace

TRegistryData TRegistryStore::Load() const {
    // With no file, no lock is taken and no lock file is made. The result is empty data, or an
    // error for a folder.
    if (!FileExists(path_)) return LoadUnlocked(path_);
    StoreLock lock(path_, false, lockWait_);
    return LoadUnlocked(path_);
}

void TRegistryStore::Update(const std::function<bool(TRegistryData&)>& change) const {
    // Parent folders are made before locking, because the lock file sits beside the settings file.
    const std::string dir = ExtractFileDir(path_);
    if (!dir.empty() && !DirectoryExists(dir) && !ForceDirectories(dir))
        throw ERegistryException("无法建立设置文件\"" + path_ + "\"所在的文件夹：" + SysErrorMessage(errno));
    // Held across load, change and write, so no other Update can interleave. A callback that
    // returns false leaves the file as it was.
    StoreLock lock(path_, true, lockWait_);
    TRegistryData data = LoadUnlocked(path_);
    if (!change(data)) return;
    try {
        const std::string text = data.Serialize();
        // The new file keeps the owner and mode of the one it replaces: it
        // may hold a password, and a run as root must not take it from its user.
        struct stat st;
        // An existing file is replaced through TFileReplacement with its old owner and mode. A new
        // file is written with WriteFileAtomic.
        if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            TFileReplacement file(path_, text, 0600);
            file.SetOwnerAndMode(st.st_uid, st.st_gid, st.st_mode);
            file.Commit();
        } else {
            WriteFileAtomic(path_, text);
        }
    } catch (const Exception& e) {
        throw ERegistryException("无法写入设置文件\"" + path_ + "\"：" + FileErrorReason(e));
    }
}

}  // namespace menvaro
