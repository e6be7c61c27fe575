/*
 * Builds JPEG files on demand by running ImageMagick and cjpeg through the shell. A fixed table
 * holds one recipe per file; make() takes a recipe, has convert draw the picture into an
 * intermediate PPM, has cjpeg encode that, and deletes the PPM. Recipes that ask for fill bytes
 * then get one more pass, which rewrites the finished JPEG in place. A command that fails ends the
 * work with an exception that carries the command line.
 */
#include "corpus.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "test_files.h"

namespace corpus {
namespace {

// The fixed seed makes the random fractal repeatable from run to run. The string holds several
// words and goes into the command unquoted, so that the shell splits it into options and the image
// name.
const char kPlasma[] = "-seed 7 -size 100x75 plasma:fractal";

// Inserts 0xFF before each marker after the scan header: every RSTn and the EOI.
void addFillBytes(const std::string& path) {
    // The whole file is held in memory, because the result goes back to the same path.
    std::vector<uint8_t> bytes = test_files::read(path);
    // Starts past the two bytes of the SOI. A segment's big-endian length counts its own two bytes
    // but not the marker's two, hence the extra 2 in each step: length bytes 00 10 mean 16, so
    // `at` moves on by 18.
    size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at + 1] != 0xDA) at += 2 + (static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3]);
    // The search stopped at the scan header (0xDA), which has a length like the others; stepping
    // over it puts `at` on the first byte of entropy-coded data. The file must therefore have a
    // scan header.
    at += 2 + (static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3]);
    // Everything up to the scan data is copied unchanged, since bytes in tables or segment lengths
    // could look like markers.
    std::vector<uint8_t> filled(bytes.begin(), bytes.begin() + static_cast<long>(at));
    for (; at < bytes.size(); ++at) {
        // In entropy-coded data a 0xFF that belongs to the data is followed by a stuffed 0x00, so
        // 0xFF before D0..D7 or D9 can only be a marker. The bound on `at + 1` keeps a final 0xFF
        // from reading past the end.
        bool marker = bytes[at] == 0xFF && at + 1 < bytes.size() &&
                      ((bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7) || bytes[at + 1] == 0xD9);
        // FF D0 becomes FF FF D0; a stuffed FF 00 stays as it is, because a fill byte there would
        // change the data.
        if (marker) filled.push_back(0xFF);
        filled.push_back(bytes[at]);
    }
    test_files::write(path, filled);
}

// The command is read by a shell, so callers must quote whatever has to stay one word. Any status
// other than 0 throws, which keeps make() from going on with a file that was not written.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

// The list is built on the first call and lives until the program ends, so references to its
// recipes stay valid. Rows that stop after cjpeg's options take the defaults: no fill bytes and no
// departure. Names become file names, so two recipes made in one folder need different ones.
const std::vector<Recipe>& readable() {
    // Debian's cjpeg writes 16-bit tables (an extended frame) at low quality
    // unless -baseline forces 8-bit ones, so every file here has it.
    static const std::vector<Recipe> recipes = {
        // Every sampling on one picture, 70x46: not whole MCUs for any of them.
        {"rose_444_q75", "rose:", "", "4:4:4", "-baseline -quality 75 -sample 1x1,1x1,1x1"},
        {"rose_422_q75", "rose:", "", "4:2:2", "-baseline -quality 75 -sample 2x1,1x1,1x1"},
        {"rose_420_q75", "rose:", "", "4:2:0", "-baseline -quality 75 -sample 2x2,1x1,1x1"},
        {"rose_411_q75", "rose:", "", "4:1:1", "-baseline -quality 75 -sample 4x1,1x1,1x1"},
        {"rose_1x2_q75", "rose:", "", "1x2", "-baseline -quality 75 -sample 1x2,1x1,1x1"},
        {"rose_grey_q75", "rose:", "", "grey", "-baseline -quality 75 -grayscale"},
        {"rose_grey2x2_q75", "rose:", "", "grey 2x2", "-baseline -quality 75 -grayscale -sample 2x2"},
        // Pictures of one pixel and of one block, and sides that are not whole MCUs.
        {"tiny1x1_420", "rose:", "1x1!", "4:2:0", "-baseline -quality 90 -sample 2x2,1x1,1x1"},
        {"tiny1x1_411", "rose:", "1x1!", "4:1:1", "-baseline -quality 90 -sample 4x1,1x1,1x1"},
        {"tiny1x1_grey2x2", "rose:", "1x1!", "grey 2x2", "-baseline -quality 90 -grayscale -sample 2x2"},
        {"block8x8_444", "logo:", "8x8!", "4:4:4", "-baseline -quality 85 -sample 1x1,1x1,1x1"},
        {"block8x8_420", "logo:", "8x8!", "4:2:0", "-baseline -quality 85 -sample 2x2,1x1,1x1"},
        {"odd17x9_411", "wizard:", "17x9!", "4:1:1", "-baseline -quality 60 -sample 4x1,1x1,1x1"},
        {"odd33x31_1x2_optimize", kPlasma, "33x31!", "1x2", "-baseline -quality 70 -optimize -sample 1x2,1x1,1x1"},
        {"odd250x40_422_restart1row", "logo:", "250x40!", "4:2:2",
         "-baseline -quality 80 -restart 1 -sample 2x1,1x1,1x1"},
        // Qualities 5 to 100 on one picture.
        {"logo_420_q5", "logo:", "160x120!", "4:2:0", "-baseline -quality 5 -sample 2x2,1x1,1x1"},
        {"logo_420_q10", "logo:", "160x120!", "4:2:0", "-baseline -quality 10 -sample 2x2,1x1,1x1"},
        {"logo_420_q25", "logo:", "160x120!", "4:2:0", "-baseline -quality 25 -sample 2x2,1x1,1x1"},
        {"logo_420_q50", "logo:", "160x120!", "4:2:0", "-baseline -quality 50 -sample 2x2,1x1,1x1"},
        {"logo_420_q75_optimize", "logo:", "160x120!", "4:2:0", "-baseline -quality 75 -optimize -sample 2x2,1x1,1x1"},
        {"logo_420_q90_restart2", "logo:", "160x120!", "4:2:0", "-baseline -quality 90 -restart 2B -sample 2x2,1x1,1x1"},
        {"logo_420_q100", "logo:", "160x120!", "4:2:0", "-baseline -quality 100 -sample 2x2,1x1,1x1"},
        // Whole built-in pictures, with and without restart intervals.
        {"logo_444_q100_optimize", "logo:", "", "4:4:4", "-baseline -quality 100 -optimize -sample 1x1,1x1,1x1"},
        {"logo_411_q5", "logo:", "", "4:1:1", "-baseline -quality 5 -sample 4x1,1x1,1x1", false,
         {true, true,
          "quality 5 rings far past the edges of the saturated logo: samples beyond 0..255 and a few "
          "past what the 8-bit store holds"}},
        {"wizard_422_q50_restart1row", "wizard:", "240x320!", "4:2:2",
         "-baseline -quality 50 -restart 1 -sample 2x1,1x1,1x1"},
        {"wizard_1x2_q30_restart7", "wizard:", "240x320!", "1x2", "-baseline -quality 30 -restart 7B -sample 1x2,1x1,1x1"},
        {"wizard_420_q95_optimize_restart1row", "wizard:", "", "4:2:0",
         "-baseline -quality 95 -optimize -restart 1 -sample 2x2,1x1,1x1"},
        {"granite_grey_q60_restart3", "granite:", "", "grey", "-baseline -quality 60 -grayscale -restart 3B"},
        {"granite_grey2x2_q95_optimize_restart5", "granite:", "", "grey 2x2",
         "-baseline -quality 95 -optimize -grayscale -sample 2x2 -restart 5B"},
        {"granite_1x2_q10_optimize", "granite:", "", "1x2", "-baseline -quality 10 -optimize -sample 1x2,1x1,1x1"},
        {"plasma_420_q20_restart1", kPlasma, "", "4:2:0", "-baseline -quality 20 -restart 1B -sample 2x2,1x1,1x1"},
        {"plasma_444_q100_optimize", kPlasma, "", "4:4:4", "-baseline -quality 100 -optimize -sample 1x1,1x1,1x1"},
        {"plasma_411_q40_restart1row", kPlasma, "", "4:1:1", "-baseline -quality 40 -restart 1 -sample 4x1,1x1,1x1"},
        {"plasma_422_q100_optimize_restart1", kPlasma, "", "4:2:2",
         "-baseline -quality 100 -optimize -restart 1B -sample 2x1,1x1,1x1"},
        {"plasma_grey_q5", kPlasma, "", "grey", "-baseline -quality 5 -grayscale"},
        {"plasma_grey2x2_q40_restart1", kPlasma, "", "grey 2x2", "-baseline -quality 40 -grayscale -sample 2x2 -restart 1B"},
        // Fill bytes before the restart markers and the EOI.
        {"wizard_422_q50_restart1row_fill", "wizard:", "240x320!", "4:2:2",
         "-baseline -quality 50 -restart 1 -sample 2x1,1x1,1x1", true},
        {"plasma_420_q20_restart1_fill", kPlasma, "", "4:2:0", "-baseline -quality 20 -restart 1B -sample 2x2,1x1,1x1",
         true},
    };
    return recipes;
}

// Both paths derive from the recipe's name, so making the same recipe again in one folder
// overwrites the earlier file. The paths stand in single quotes in the commands, so neither folder
// nor name may contain one.
std::string make(const Recipe& recipe, const std::string& folder) {
    const std::string ppm = folder + "/" + recipe.name + ".ppm";
    const std::string jpeg = folder + "/" + recipe.name + ".jpg";
    // /usr/bin/convert by name: another convert may come first on the PATH.
    std::string resize = *recipe.resize ? std::string(" -resize '") + recipe.resize + "'" : "";
    // The image goes in unquoted because it may be several words, while the size is quoted as a
    // single word. With "rose:" and "17x9!" the options read rose: -resize '17x9!' -depth 8; the
    // "!" forces exactly 17x9 instead of keeping the picture's proportions. Depth 8 gives the PPM
    // one byte per sample.
    run(std::string("/usr/bin/convert ") + recipe.image + resize + " -depth 8 'ppm:" + ppm + "'");
    run(std::string("cjpeg ") + recipe.cjpeg + " -outfile '" + jpeg + "' '" + ppm + "'");
    // Leaves the JPEG as the recipe's only file, which matters to tests that compare the folder's
    // whole listing.
    std::filesystem::remove(ppm);
    if (recipe.fillBytes) addFillBytes(jpeg);
    return jpeg;
}

}  // namespace corpus
