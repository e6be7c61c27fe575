// The touch keyboard, driven through the simulated DS by input scripts.
#include <gtest/gtest.h>

#include <string>

#include "library.h"
#include "program_run.h"

using support::consoleRow;
using support::kLeaveTitle;
using support::runScript;
using support::tapKey;

namespace {

// Turns text and pen movements into input scripts, runs the whole program on them and reads the
// result from the console rows and the cursor. Each runScript call starts the program afresh, so
// the scripts begin with kLeaveTitle to get past the title to the keyboard. The banner leaves the
// cursor on row 4, which is why the first typed line is expected there. Taps are built from
// characters, while the drift and dead-area tests give pixel positions.
std::string typing(const std::string& text) {
    std::string script;
    for (char c : text) script += tapKey(c);
    return script;
}

// Gives one script line, so pen("down", 36, 60) is "down 36 60" with its line end. It adds no
// wait; the caller decides how many frames the pen stays there.
std::string pen(const char* verb, int x, int y) {
    return std::string(verb) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

TEST(Keyboard, TapsTypeIntoTheLineAndTheConsole) {
    runScript(kLeaveTitle + typing("hello"));
    EXPECT_EQ(consoleRow(4), "hello");
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 5);
}

// A character names a key, not the result: after a switch to layer 1, tapping '1' types '!'. Shift
// and tapKey(2) toggle the same layer, so using either twice, or one after the other, returns to
// layer 0.
TEST(Keyboard, ShiftAndCapsSwapLegendsAndCharactersTogether) {
    struct Case {
        std::string script;
        std::string typed;
        int layer;
    } cases[] = {
        {support::tapShift() + tapKey('q'), "Q", 1},
        {tapKey(2) + tapKey('a') + tapKey('1'), "A!", 1},  // the layer stays after typing
        {support::tapShift() + support::tapShift() + tapKey('q'), "q", 0},
        {tapKey(2) + support::tapShift() + tapKey('/'), "/", 0},
    };
    for (const Case& c : cases) {
        runScript(kLeaveTitle + c.script);
        EXPECT_EQ(consoleRow(4), c.typed);
        EXPECT_TRUE(support::keyboardMapShowsLayer(c.layer)) << c.typed;
    }
}

// Of 33 characters, 32 fill row 4 and the last sits at 5,0. The first Backspace removes that one,
// and the second has to go back over the wrap to blank 4,31.
TEST(Keyboard, BackspaceAcrossAWrappedLineBlanksColumn31AndTypesIntoIt) {
    std::string line(33, 'w');
    runScript(kLeaveTitle + typing(line) + support::tapBackspace() + support::tapBackspace());
    EXPECT_EQ(consoleRow(4), std::string(31, 'w'));
    EXPECT_EQ(consoleRow(5), "");
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 31);
    runScript(kLeaveTitle + typing(line) + support::tapBackspace() + support::tapBackspace() + typing("e"));
    EXPECT_EQ(consoleRow(4), std::string(31, 'w') + "e");
}

TEST(Keyboard, BackspaceOnAnEmptyLineDoesNothing) {
    runScript(kLeaveTitle + typing("ab") + support::tapEnter() + support::tapBackspace());
    EXPECT_EQ(consoleRow(4), "ab");
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 0);
}

// The 32nd character leaves the cursor at 4,32 with the wrap pending. Enter's line feed first
// wraps to row 5 and then moves to row 6.
TEST(Keyboard, EnterAfterColumn31MovesDownTwoRows) {
    runScript(kLeaveTitle + typing(std::string(32, 'x')) + support::tapEnter() + typing("y"));
    EXPECT_EQ(consoleRow(5), "");
    EXPECT_EQ(consoleRow(6), "y");
}

TEST(Keyboard, EnterOnAnEmptyLineStillMovesDown) {
    runScript(kLeaveTitle + support::tapEnter() + support::tapEnter() + typing("z"));
    EXPECT_EQ(consoleRow(6), "z");
}

TEST(Keyboard, TheLineHoldsAtMost255Characters) {
    // 255 characters fill rows 4-11; the 256th is dropped, Backspace and Enter still work.
    std::string script = kLeaveTitle + typing(std::string(256, 'k'));
    runScript(script);
    // 255 is 7 * 32 + 31, so rows 4 to 10 are full and row 11 holds 31 characters.
    EXPECT_EQ(consoleRow(11), std::string(31, 'k'));
    EXPECT_EQ(row, 11);
    EXPECT_EQ(col, 31);
    runScript(script + support::tapBackspace() + typing("m") + support::tapEnter() + typing("n"));
    EXPECT_EQ(consoleRow(11), std::string(30, 'k') + "m");
    EXPECT_EQ(consoleRow(12), "n");
}

TEST(Keyboard, APenDriftingAtMost15PixelsAFrameFollowsAndTypesWhereItIsLifted) {
    // From the middle of 'a' to the middle of 'd' (two keys right) in 15-pixel steps, one per frame.
    runScript(kLeaveTitle + pen("down", 36, 60) + "wait 1\n" + pen("move", 51, 60) + "wait 1\n" +
              pen("move", 66, 60) + "wait 1\nup\nwait 2\n");
    EXPECT_EQ(consoleRow(4), "d");
}

// From 36 to 52 is 16 pixels, one more than a drag may cover in a frame. The two scripts differ
// only in the wait after the jump: one frame is too short for a new tap to begin, two are enough.
TEST(Keyboard, AMoveOfMoreThan15PixelsCancelsTheTap) {
    // Lifted right after the jump: nothing typed.
    runScript(kLeaveTitle + pen("down", 36, 60) + "wait 1\n" + pen("move", 52, 60) + "wait 1\nup\nwait 2\n");
    EXPECT_EQ(consoleRow(4), "");
    // Kept down after the jump: a new tap begins there and types its key.
    runScript(kLeaveTitle + pen("down", 36, 60) + "wait 1\n" + pen("move", 52, 60) + "wait 2\nup\nwait 2\n");
    EXPECT_EQ(consoleRow(4), "s");
}

TEST(Keyboard, ATouchOfOneFrameTypes) {
    runScript(kLeaveTitle + pen("down", 36, 60) + "wait 1\nup\nwait 2\n");
    EXPECT_EQ(consoleRow(4), "a");
}

TEST(Keyboard, TapsOutsideTheKeysOrOnKeysWithoutFunctionTypeNothing) {
    const struct {
        const char* what;
        // Map cells are 8 pixels wide and high, so x 12 is column 1, x 244 is column 30 and y 106
        // is row 13.
        int x, y;
    } taps[] = {
        {"column 1 (x below 16)", 12, 28},
        {"column 30 (x above 239)", 244, 28},
        {"row 13 (y 104 and below)", 120, 106},
        {"Esc", 20, 12},
        {"F5", 100, 12},
        {"Tab", 20, 44},
        {"arrow up", 232, 76},
        {"Ctrl", 20, 92},
        {"DS", 36, 92},
        {"Alt", 52, 92},
        {"menu", 196, 92},
        {"arrow down", 232, 92},
        {"between 0 and Backspace", 212, 28},
    };
    for (const auto& tap : taps) {
        runScript(kLeaveTitle + pen("tap", tap.x, tap.y));
        EXPECT_EQ(consoleRow(4), "") << tap.what;
        // A blank typed at the end of a row does not show in consoleRow, but it would move the
        // cursor off column 0.
        EXPECT_EQ(col, 0) << tap.what;
        EXPECT_TRUE(support::keyboardMapShowsLayer(0)) << tap.what;
    }
}

// The 'b' after the space makes it visible, because consoleRow leaves out trailing blanks.
TEST(Keyboard, TheSpaceBarTypesASpace) {
    runScript(kLeaveTitle + typing("a") + tapKey(' ') + typing("b"));
    EXPECT_EQ(consoleRow(4), "a b");
}

}  // namespace
