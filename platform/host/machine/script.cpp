/*
 * Turns script text into a flat list of commands and plays that list one frame start at a time.
 * parseScript feeds lines to parseLine, which appends commands or returns a fault, and hands the
 * list over once the whole text has parsed. The checks on shots work on that list without running
 * anything. During a run ScriptPlayer serves as the frame-start hook: it calls stepScript, which
 * keeps its place in ScriptState, then passes the input reached so far to the machine.
 */
#include "script.h"

#include <limits.h>

#include <sstream>

#include "file_io.h"
#include "png_write.h"

namespace sim {
namespace {

// Reads into a wider type, so a number beyond int is refused by the range test instead of
// wrapping; on failure `value` is untouched.
bool readInt(std::istringstream& words, int low, int high, int& value) {
    long long n;
    if (!(words >> n) || n < low || n > high) return false;
    value = static_cast<int>(n);
    return true;
}

bool atEnd(std::istringstream& words) {
    std::string rest;
    return !(words >> rest);
}

// Parses one line; returns an empty string or the fault.
std::string parseLine(const std::string& line, int number, std::vector<Command>& commands) {
    // Without a '#' find returns npos and the whole line is kept. A '#' cuts a shot's file name
    // too, and a carriage return at the line's end counts as white space.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string verb;
    if (!(words >> verb)) return "";
    Command c{};
    c.line = number;
    if (verb == "down" || verb == "move" || verb == "tap") {
        if (!readInt(words, 0, kScreenWidth - 1, c.x) || !readInt(words, 0, kScreenHeight - 1, c.y))
            return verb + " needs X (0-255) and Y (0-191)";
        c.kind = Command::Pen;
    } else if (verb == "up") {
        c.kind = Command::PenUp;
    } else if (verb == "press" || verb == "release") {
        std::string button;
        if (!(words >> button) || button != "A") return verb + " knows only button A";
        c.kind = Command::Button;
        c.pressed = verb == "press";
    } else if (verb == "wait") {
        if (!readInt(words, 0, 100000000, c.frames)) return "wait needs a frame count (0-100000000)";
        c.kind = Command::Wait;
    } else if (verb == "shot") {
        if (!(words >> c.file)) return "shot needs a file name";
        // A C file call would stop at the NUL and use a shorter name.
        if (c.file.find('\0') != std::string::npos) return "shot file name '" + excerpt(c.file) + "' holds a NUL byte";
        if (c.file.size() >= PATH_MAX) return "shot file name longer than " + std::to_string(PATH_MAX - 1) + " bytes";
        c.kind = Command::Shot;
        std::string view;
        if (words >> view) {
            if (view == "both") c.view = View::Both;
            else if (view == "top") c.view = View::Top;
            else if (view == "bottom") c.view = View::Bottom;
            else return "shot view must be both, top or bottom, not '" + excerpt(view) + "'";
        }
    } else {
        return "unknown command '" + excerpt(verb) + "'";
    }
    if (!atEnd(words)) return "unexpected words after " + verb;
    commands.push_back(c);
    // The pen command pushed above is followed by wait 2, up, wait 2, so a tap fills four frames
    // and the next command comes after the pen has been up for two of them.
    if (verb == "tap") {
        Command hold{};
        hold.kind = Command::Wait;
        hold.frames = 2;
        hold.line = number;
        Command lift{};
        lift.kind = Command::PenUp;
        lift.line = number;
        commands.insert(commands.end(), {hold, lift, hold});
    }
    return "";
}

}  // namespace

std::string excerpt(const std::string& word) {
    constexpr size_t kShown = 24;
    // The cut comes before the escaping, so no escape is split; 24 bytes that all need one print
    // as 96 characters.
    const std::string shown = fileio::printable(word.substr(0, kShown), /*escapeNonAscii=*/true);
    return word.size() > kShown ? shown + "..." : shown;
}

bool parseScript(const std::string& text, const std::string& name, std::vector<Command>& commands,
                 std::string& error) {
    static const std::string kByteOrderMark = "\xEF\xBB\xBF";
    std::vector<Command> parsed;
    std::istringstream lines(text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0
                                 ? text.substr(kByteOrderMark.size())
                                 : text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string fault = parseLine(line, number, parsed);
        if (!fault.empty()) {
            error = name + ":" + std::to_string(number) + ": " + fault;
            return false;
        }
    }
    commands = std::move(parsed);
    return true;
}

bool loadScript(const std::string& path, std::vector<Command>& commands, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!fileio::readWhole(path, kScriptLimit, bytes, error)) return false;
    return parseScript(std::string(bytes.begin(), bytes.end()), fileio::printable(path), commands, error);
}

bool checkShotsSpareInputs(const std::string& scriptPath, const std::vector<std::string>& inputs,
                           const std::vector<Command>& commands, std::string& error) {
    for (const Command& c : commands) {
        if (c.kind == Command::Shot && !fileio::checkDistinct(inputs, {c.file}, error)) {
            error = fileio::printable(scriptPath) + ":" + std::to_string(c.line) + ": " + error;
            return false;
        }
    }
    return true;
}

const Command* firstUnreachedShot(const std::vector<Command>& commands, uint64_t frames) {
    if (frames == 0) return nullptr;
    uint64_t frameStart = 0;  // where the next command takes effect
    for (const Command& c : commands) {
        if (c.kind == Command::Wait) frameStart += static_cast<uint64_t>(c.frames);
        // A shot due at frame start 10 needs an 11th frame: with a limit of 10, ScriptPlayer ends
        // the run at frame 10 before it steps the script.
        if (c.kind == Command::Shot && frameStart >= frames) return &c;
    }
    return nullptr;
}

const uint16_t* viewPixels(const Picture& picture, View view) {
    return picture.data() + (view == View::Bottom ? kScreenWidth * kScreenHeight : 0);
}

int viewHeight(View view) { return view == View::Both ? 2 * kScreenHeight : kScreenHeight; }

bool stepScript(ScriptState& state, const ShotTaker& takeShot) {
    Input& input = state.input;
    // A wait of 0 leaves the loop running, so the command after it takes effect at the same frame
    // start.
    while (state.framesToWait == 0 && state.next < state.commands.size()) {
        const Command& c = state.commands[state.next];
        switch (c.kind) {
            case Command::Pen:
                input.penDown = true;
                input.penX = static_cast<int16_t>(c.x);
                input.penY = static_cast<int16_t>(c.y);
                break;
            case Command::PenUp: input.penDown = false; break;
            case Command::Button: input.buttonA = c.pressed; break;
            case Command::Wait: state.framesToWait = c.frames; break;
            case Command::Shot:
                // `next` stays on this shot, so the following call tries it again.
                if (!takeShot(c)) return true;  // held: the wait is 0, the input as it was
                break;
        }
        ++state.next;
    }
    if (state.framesToWait == 0) return false;  // every command applied
    // The coming frame counts as the first of the wait: wait 3 makes three calls return true, and
    // the fourth applies the next command.
    --state.framesToWait;
    return true;
}

ScriptPlayer::ScriptPlayer(std::vector<Command> commands, uint64_t frameLimit) : frameLimit_(frameLimit) {
    state_.commands = std::move(commands);
}

void ScriptPlayer::operator()(Machine& m) {
    if (frameLimit_ != 0 && m.frame >= frameLimit_) throw RunEnded{};
    // A shot is taken before this frame runs, so it shows the frame before; at frame 0 that is the
    // all-zero picture of a fresh machine. This taker returns true or throws, so it never holds
    // the script.
    bool playing = stepScript(state_, [&m](const Command& shot) {
        std::string error;
        if (!png::writePng(shot.file, viewPixels(m.lastFrame, shot.view), kScreenWidth, viewHeight(shot.view),
                           error))
            throw ShotFailed(error);
        return true;
    });
    // With a limit set, a finished script keeps its last input until the limit is reached.
    if (!playing && frameLimit_ == 0) throw RunEnded{};
    m.setInput(state_.input);
}

}  // namespace sim
