/*
 * Reads a line-based script of UI commands and replays it against the running application.
 * ParseUiScript checks each line before anything runs (its verb, its argument count and the form
 * of each argument) and keeps the line number of every command. StartUiScript hangs a Runner on
 * the application's idle and job hooks; the Runner runs one command at each idle moment and stops
 * at the first failure, which it reports through onError as "file:line: message". Controls are
 * found by name through FindScriptComponent, and input is sent as synthetic clicks, typing and key
 * presses. StartUiScriptFromEnvironment takes the script path from MENVARO_UI_SCRIPT and exits
 * with status 3 on any failure.
 */
#include "ui/UiScript.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/NumberText.h"
#include "base/Strings.h"
#include "gfx/Png.h"
#include "ui/Backend.h"
#include "ui/Forms.h"

namespace menvaro {

namespace {

// Every script message has the form "file:line: what". RunLine passes these on unchanged.
[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
    throw EUiScriptError(file + ":" + std::to_string(line) + ": " + what);
}

// The smallest and largest number of arguments allowed after the verb.
struct Arity {
    int min;
    int max;
};

// The only verbs a script may use, keyed in lower case and built on the first call. `type` takes
// either the text alone or a control and then the text.
const std::map<std::string, Arity>& Verbs() {
    static const std::map<std::string, Arity> verbs{
        {"click", {1, 1}}, {"dblclick", {1, 1}}, {"type", {1, 2}},       {"press", {1, 1}},
        {"wait", {1, 1}},  {"expect", {3, 3}},   {"screenshot", {2, 2}}, {"close", {1, 1}},
    };
    return verbs;
}

}  // namespace

TUiScript ParseUiScript(const std::string& text, const std::string& fileName) {
    TUiScript script;
    script.fileName = fileName;
    if (!IsValidUtf8(text)) Fail(fileName, 1, "the script is not valid UTF-8");
    // Lines split on '\n' only. A trailing '\r' is stripped from each line, so CRLF files parse
    // the same.
    std::vector<std::string> lines = SplitString(text, '\n');
    for (std::size_t n = 0; n < lines.size(); ++n) {
        int lineNo = static_cast<int>(n) + 1;
        std::string line = lines[n];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TUiScriptCommand cmd;
        cmd.line = lineNo;
        std::size_t i = 0;
        std::vector<std::string> words;
        std::vector<bool> quoted;
        // Spaces and tabs separate words, and '#' outside a string ends the line. A quoted string
        // becomes one word with its escapes applied. `quoted` runs alongside `words`, so later
        // checks can demand a string.
        while (i < line.size()) {
            char ch = line[i];
            if (ch == ' ' || ch == '\t') {
                ++i;
                continue;
            }
            if (ch == '#') break;
            if (ch == '"') {
                std::string s;
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    char c = line[i++];
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    if (c == '\\' && i < line.size()) {
                        char e = line[i++];
                        if (e == 'n')
                            s.push_back('\n');
                        else if (e == 'r')
                            s.push_back('\r');
                        else if (e == 't')
                            s.push_back('\t');
                        else if (e == '"' || e == '\\')
                            s.push_back(e);
                        else
                            Fail(fileName, lineNo, std::string("unknown escape \\") + e);
                        continue;
                    }
                    s.push_back(c);
                }
                if (!closed) Fail(fileName, lineNo, "a string without its closing quote");
                words.push_back(s);
                quoted.push_back(true);
                continue;
            }
            // A bare word stops at whitespace or a quote, so a"b" gives two words: a, then the
            // quoted b.
            std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"') ++i;
            words.push_back(line.substr(start, i - start));
            quoted.push_back(false);
        }
        // Blank and comment-only lines make no command, but they still count toward line numbers.
        if (words.empty()) continue;
        if (quoted[0]) Fail(fileName, lineNo, "a command must begin with a word");
        // The verb is matched in any case; the arguments keep the case they were written in.
        cmd.verb = LowerCase(words[0]);
        auto it = Verbs().find(cmd.verb);
        if (it == Verbs().end()) Fail(fileName, lineNo, "unknown command '" + words[0] + "'");
        cmd.args.assign(words.begin() + 1, words.end());
        cmd.quoted.assign(quoted.begin() + 1, quoted.end());
        int n2 = static_cast<int>(cmd.args.size());
        // The message reads, for example, "'type' takes 1 or 2 arguments" or "'click' takes 1
        // argument".
        if (n2 < it->second.min || n2 > it->second.max)
            Fail(fileName, lineNo, "'" + cmd.verb + "' takes " + std::to_string(it->second.min) +
                                       (it->second.min == it->second.max ? "" : " or " + std::to_string(it->second.max)) +
                                       " argument" + (it->second.max == 1 ? "" : "s"));
        // `wait` accepts idle, job or a non-negative millisecond count such as 250. `wait -5`
        // fails here, before anything runs.
        if (cmd.verb == "wait" && cmd.args[0] != "idle" && cmd.args[0] != "job") {
            int ms = 0;
            if (!TryStrToInt(cmd.args[0], ms) || ms < 0)
                Fail(fileName, lineNo, "wait takes 'idle', 'job' or milliseconds");
        }
        // Only the property name is lower-cased. The expected value must be exactly true or false
        // in lower case.
        if (cmd.verb == "expect") {
            std::string what = LowerCase(cmd.args[1]);
            if (what != "text" && what != "enabled" && what != "visible")
                Fail(fileName, lineNo, "expect checks text, enabled or visible, not '" + cmd.args[1] + "'");
            if (what != "text" && cmd.args[2] != "true" && cmd.args[2] != "false")
                Fail(fileName, lineNo, "expect " + what + " takes true or false");
        }
        // The text for `type` and the file name for `screenshot` must be quoted; component names
        // may be either quoted or bare.
        if (cmd.verb == "type" && !cmd.quoted.back()) Fail(fileName, lineNo, "type takes the text as a \"string\"");
        if (cmd.verb == "screenshot" && !cmd.quoted[1])
            Fail(fileName, lineNo, "screenshot takes the file name as a \"string\"");
        script.commands.push_back(std::move(cmd));
    }
    return script;
}

// Answers nullptr when there is no Screen or nothing matches. Forms match by Name or ClassName, in
// any case.
TComponent* FindScriptComponent(const std::string& name) {
    if (!Screen) return nullptr;
    auto formNamed = [](std::string_view n) -> TCustomForm* {
        for (int i = 0; i < Screen->FormCount(); ++i) {
            TCustomForm* f = Screen->Forms(i);
            if (SameText(f->Name(), n) || SameText(f->ClassName(), n)) return f;
        }
        return nullptr;
    };
    auto dot = name.find('.');
    if (dot != std::string::npos) {
        // Form.Component, and on through what each component owns (an
        // edit's drop-down).
        TComponent* c = formNamed(name.substr(0, dot));
        // Each part after the first dot is looked up among what the previous component owns. A
        // missing part leaves nullptr for the rest, so a.b.c fails as a whole.
        for (const std::string& part : SplitString(name.substr(dot + 1), '.'))
            if (c) c = c->FindComponent(part);
        return c;
    }
    // The active form first, then the shown windows from the top down (also
    // the dialogs that are not forms), then every form.
    std::vector<TComponent*> order;
    if (Screen->ActiveForm()) order.push_back(Screen->ActiveForm());
    // The list is walked backwards to take the windows from the top down. Only windows backed by a
    // visible TWinControl are searched.
    std::vector<HWND> tops = GetTopLevelWindows(true);
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (TWinControl* w = FindControl(*it); w && w->Visible()) order.push_back(w);
    for (int i = 0; i < Screen->FormCount(); ++i) order.push_back(Screen->Forms(i));
    // A form may appear in the order more than once; the first component found wins.
    for (TComponent* f : order)
        if (TComponent* c = f->FindComponent(name)) return c;
    // A name that matches no component may still name a form itself.
    return formNamed(name);
}

namespace {

struct KeyName {
    const char* name;
    int vk;
};

// The key names `press` accepts. They are matched in lower case, so "Enter" works too.
const KeyName kKeys[] = {
    {"enter", VK_RETURN},   {"return", VK_RETURN}, {"esc", VK_ESCAPE},    {"escape", VK_ESCAPE},
    {"tab", VK_TAB},        {"space", VK_SPACE},   {"backspace", VK_BACK}, {"delete", VK_DELETE},
    {"insert", VK_INSERT},  {"home", VK_HOME},     {"end", VK_END},       {"pageup", VK_PRIOR},
    {"pagedown", VK_NEXT},  {"left", VK_LEFT},     {"right", VK_RIGHT},   {"up", VK_UP},
    {"down", VK_DOWN},
};

// A spec is modifiers joined by '+', with the key last. For example, "ctrl+shift+f5" gives ssCtrl
// and ssShift with VK_F1 + 4. An unknown modifier or key answers false.
bool ParseKey(const std::string& spec, int& vk, TShiftState& shift) {
    std::vector<std::string> parts = SplitString(spec, '+');
    shift = {};
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string m = LowerCase(parts[i]);
        if (m == "shift")
            shift += ssShift;
        else if (m == "ctrl" || m == "control")
            shift += ssCtrl;
        else if (m == "alt")
            shift += ssAlt;
        else
            return false;
    }
    std::string k = LowerCase(parts.back());
    for (const KeyName& kn : kKeys)
        if (k == kn.name) {
            vk = kn.vk;
            return true;
        }
    // A single letter or digit is its own upper-case ASCII code. A lone "f" is therefore the
    // letter F, since this test comes before the function-key test.
    if (k.size() == 1 && ((k[0] >= 'a' && k[0] <= 'z') || (k[0] >= '0' && k[0] <= '9'))) {
        vk = std::toupper(static_cast<unsigned char>(k[0]));
        return true;
    }
    // Only f1 to f12 are accepted; "f13" and "fx" answer false.
    if (k.size() >= 2 && k[0] == 'f') {
        int n = 0;
        if (TryStrToInt(k.substr(1), n) && n >= 1 && n <= 12) {
            vk = VK_F1 + n - 1;
            return true;
        }
    }
    return false;
}

// next_ indexes the command to run next. waitUntil_ is the tick deadline of a timed wait, 0 when
// there is none. finished_ stops all further work once the script ends or a line fails.
class Runner {
public:
    Runner(TApplication& app, TUiScript script, std::function<void(const std::string&)> onError,
           std::function<void()> onEnd)
        : app_(app), script_(std::move(script)), onError_(std::move(onError)), onEnd_(std::move(onEnd)) {}

    // Sets done to false whenever it runs a line, waits for the program, or ends. During a timed
    // wait it leaves done untouched and relies on the wake-up timer to be called again.
    void Idle(bool& done) {
        if (finished_) return;
        if (waitUntil_) {
            if (GetTickCount() < waitUntil_) {
                EnsureWakeUp();
                return;
            }
            waitUntil_ = 0;
        }
        // Each line runs once the program has handled everything before it.
        if (!IsThreadIdle()) {
            done = false;
            return;
        }
        // Reaching `wait job` while idle means nothing is running that could call JobStarts, so
        // this is reported as an error rather than waiting forever.
        if (AtWaitJob()) {
            // Idle, with nothing left that could start one.
            done = false;
            Error(script_.fileName + ":" + std::to_string(script_.commands[next_].line) +
                  ": wait job: no job started; the program is idle");
            return;
        }
        // onEnd runs first. If the application has not terminated by then, the script counts as
        // failed, so a script must end by closing the program.
        if (next_ >= script_.commands.size()) {
            finished_ = true;
            done = false;
            if (onEnd_) onEnd_();
            if (!app_.Terminated())
                Error(script_.fileName + ": the script ended while the program still runs");
            return;
        }
        // next_ advances before the line runs, so a failing line is never retried.
        const TUiScriptCommand& cmd = script_.commands[next_++];
        // The next line runs at the next idle moment, without waiting.
        done = false;
        RunLine(cmd);
    }

    // A job starts in a job window, its windows drawn: after `wait job`,
    // the lines that only look run now, before the job goes on.
    void JobStarts() {
        // Acts only when the next line is `wait job`. It steps past that line and at once runs the
        // screenshot and expect lines that follow, stopping at the first other verb or the first
        // failure. Any lines left run at later idle moments.
        if (finished_ || !AtWaitJob()) return;
        ++next_;
        while (next_ < script_.commands.size() &&
               (script_.commands[next_].verb == "screenshot" || script_.commands[next_].verb == "expect")) {
            if (!RunLine(script_.commands[next_++])) return;
        }
    }

private:
    // Runs one line; a failure is told, with its place, and answers false.
    bool RunLine(const TUiScriptCommand& cmd) {
        try {
            Run(cmd);
            return true;
        } catch (const EUiScriptError& e) {
            Error(e.what());
        } catch (const std::exception& e) {
            Error(script_.fileName + ":" + std::to_string(cmd.line) + ": " + e.what());
        }
        return false;
    }

    bool AtWaitJob() const {
        return next_ < script_.commands.size() && script_.commands[next_].verb == "wait" &&
               script_.commands[next_].args[0] == "job";
    }

    // finished_ is set before onError runs, so nothing else runs even if onError returns.
    void Error(const std::string& what) {
        finished_ = true;
        onError_(what);
    }

    [[noreturn]] void Fail(const TUiScriptCommand& cmd, const std::string& what) {
        ::menvaro::Fail(script_.fileName, cmd.line, what);
    }

    // Fails, naming the component, when nothing matches or when the match is not a control.
    TControl* ControlNamed(const TUiScriptCommand& cmd, const std::string& name) {
        TComponent* c = FindScriptComponent(name);
        if (!c) Fail(cmd, "no component named " + name);
        auto* control = dynamic_cast<TControl*>(c);
        if (!control) Fail(cmd, name + " is a " + c->ClassName() + ", not a control");
        return control;
    }

    // The control must be visible with every parent visible, and a windowed control must also be
    // Showing. The centre is returned in screen coordinates; an 80×24 control gives client point
    // (40,12).
    TPoint Centre(const TUiScriptCommand& cmd, TControl* c) {
        bool shown = c->Visible();
        for (TControl* p = c->Parent(); p && shown; p = p->Parent()) shown = p->Visible();
        if (auto* w = dynamic_cast<TWinControl*>(c)) shown = shown && w->Showing();
        if (!shown) Fail(cmd, c->Name() + " is not on the screen");
        return c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    }

    // The hidden window is made once, with a message handler that does nothing. A 10 ms timer with
    // ID 1 keeps messages arriving, so Idle runs again to check the wait's deadline.
    void EnsureWakeUp() {
        if (!wakeWindow_) wakeWindow_ = AllocateHWnd([](TMessage&) {});
        SetTimer(wakeWindow_, 1, 10);
    }

    // The form, or the top-level window of a dialog that is not one.
    static TWinControl* FormOf(TControl* c) {
        while (c && c->Parent()) c = c->Parent();
        // Walks up to the outermost parent; answers null when that parent is not windowed.
        return dynamic_cast<TWinControl*>(c);
    }

    void Run(const TUiScriptCommand& cmd) {
        const std::string& v = cmd.verb;
        if (v == "click" || v == "dblclick") {
            TPoint p = Centre(cmd, ControlNamed(cmd, cmd.args[0]));
            synthetic::Click(p);
            // A double click is sent as two clicks at the same point.
            if (v == "dblclick") synthetic::Click(p);
        } else if (v == "type") {
            // With two arguments the named control gets the focus first. With one, the text goes
            // to whatever has the focus.
            if (cmd.args.size() == 2) {
                TControl* c = ControlNamed(cmd, cmd.args[0]);
                auto* w = dynamic_cast<TWinControl*>(c);
                if (!w || !w->CanFocus()) Fail(cmd, cmd.args[0] + " cannot take the focus");
                w->SetFocus();
            }
            synthetic::TypeText(cmd.args.back());
        } else if (v == "press") {
            int vk = 0;
            TShiftState shift;
            if (!ParseKey(cmd.args[0], vk, shift)) Fail(cmd, "unknown key '" + cmd.args[0] + "'");
            synthetic::PressKey(vk, shift);
        } else if (v == "wait") {
            // Does nothing here: Idle runs the next line only once the program is idle.
            if (cmd.args[0] == "idle") return;
            int ms = StrToInt(cmd.args[0]);
            // Under virtual time the clock jumps ahead at once. Otherwise a deadline is set from
            // the tick count, and Idle holds the script until it passes.
            if (Backend().VirtualTime()) {
                synthetic::AdvanceTime(static_cast<unsigned>(ms));
            } else {
                waitUntil_ = GetTickCount() + static_cast<std::uint32_t>(ms);
                EnsureWakeUp();
            }
        } else if (v == "expect") {
            TControl* c = ControlNamed(cmd, cmd.args[0]);
            std::string what = LowerCase(cmd.args[1]);
            std::string want = cmd.args[2];
            std::string got;
            if (what == "text")
                got = c->Text();
            else if (what == "enabled")
                got = c->Enabled() ? "true" : "false";
            else
                got = (dynamic_cast<TCustomForm*>(c) ? c->Visible() : c->Visible() && FormOf(c) && FormOf(c)->Visible())
                          ? "true"
                          : "false";
            // The comparison is exact and case-sensitive.
            if (got != want)
                Fail(cmd, "expected " + cmd.args[0] + " " + what + " \"" + want + "\", found \"" + got + "\"");
        } else if (v == "screenshot") {
            TControl* c = ControlNamed(cmd, cmd.args[0]);
            // A drop-down is a window of its own; anything else shows in its form.
            auto* w = dynamic_cast<TWinControl*>(c);
            // A windowed control that has a handle and no parent window, such as a drop-down, is
            // captured itself. Anything else is captured through its form.
            if (!w || !w->HandleAllocated() || GetParent(w->WindowHandle()) != 0) w = FormOf(c);
            if (!w || !w->HandleAllocated() || !w->Showing()) Fail(cmd, cmd.args[0] + " has no window on the screen");
            // Pending painting is flushed first, so the copy holds what is currently drawn.
            UpdateWindow(w->WindowHandle());
            TBitmap surface;
            if (!CopyWindowSurface(w->WindowHandle(), surface)) Fail(cmd, cmd.args[0] + " has no window on the screen");
            SavePNGFile(surface, cmd.args[1]);
        } else if (v == "close") {
            TWinControl* f = FormOf(ControlNamed(cmd, cmd.args[0]));
            if (!f || !f->HandleAllocated()) Fail(cmd, cmd.args[0] + " has no window");
            // Closes the top-level window that holds the named control, not the control itself.
            synthetic::CloseWindow(f->WindowHandle());
        }
    }

    TApplication& app_;
    TUiScript script_;
    std::function<void(const std::string&)> onError_;
    std::function<void()> onEnd_;
    std::size_t next_ = 0;
    std::uint32_t waitUntil_ = 0;
    bool finished_ = false;
    HWND wakeWindow_ = 0;
};

}  // namespace

// Both hooks share one Runner, which lives as long as they hold it. Assigning the hooks replaces
// whatever was there before.
void StartUiScript(TApplication& app, TUiScript script, std::function<void(const std::string&)> onError,
                   std::function<void()> onEnd) {
    auto runner = std::make_shared<Runner>(app, std::move(script), std::move(onError), std::move(onEnd));
    app.IdleHook = [runner](bool& done) { runner->Idle(done); };
    app.JobHook = [runner] { runner->JobStarts(); };
}

// An unset or empty variable starts nothing. Parse errors and run failures both print "ui script:
// ..." to stderr and leave through _Exit(3), which skips destructors and atexit handlers.
void StartUiScriptFromEnvironment(TApplication& app) {
    const char* path = std::getenv("MENVARO_UI_SCRIPT");
    if (!path || !*path) return;
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "ui script: %s\n", what.c_str());
        std::fflush(stderr);
        std::_Exit(3);
    };
    try {
        TUiScript script = ParseUiScript(ReadFileBytes(path), path);
        StartUiScript(app, std::move(script), fail);
    } catch (const Exception& e) {
        fail(e.what());
    }
}

}  // namespace menvaro
