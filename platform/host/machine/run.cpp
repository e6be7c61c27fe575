// Running the program's main on the machine, as start-up code would: the
// program's statics as its image defines them, main entered once.
//
// The build renames the program's .data and .bss sections (see
// platform/host/isolate-statics), so the linker bounds them with __start_ and __stop_
// symbols. Their first contents are kept, and put back before every run, so
// that a test or a fuzzer can run main many times in one process.
#include <memory>
#include <new>
#include <vector>

#include "machine.h"

extern "C" {
__attribute__((weak)) extern char __start_quorlen_data[], __stop_quorlen_data[];
__attribute__((weak)) extern char __start_quorlen_bss[], __stop_quorlen_bss[];
int quorlen_program_main();
}

namespace sim {
namespace {

Machine theMachine;

struct Region {
    char* begin;
    char* end;
    std::vector<char> image;
};

// The copies run byte by byte through volatile pointers: the regions hold the
// redzones that AddressSanitizer puts between globals, which a checked copy
// would report.
__attribute__((no_sanitize("address"))) void copyBytes(volatile char* to, const volatile char* from, size_t n) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

Region keep(char* begin, char* end) {
    Region region{begin, end, std::vector<char>(begin ? static_cast<size_t>(end - begin) : 0)};
    copyBytes(region.image.data(), begin, region.image.size());
    return region;
}

void restore(const Region& region) { copyBytes(region.begin, region.image.data(), region.image.size()); }

}  // namespace

Machine& machine() { return theMachine; }

void runProgram(std::function<void(Machine&)> onFrameStart) {
    // Taken before the program first runs, when its statics still hold the image's values.
    static const Region data = keep(__start_quorlen_data, __stop_quorlen_data);
    static const Region bss = keep(__start_quorlen_bss, __stop_quorlen_bss);
    restore(data);
    restore(bss);
    std::destroy_at(&theMachine);
    new (&theMachine) Machine();
    theMachine.onFrameStart = std::move(onFrameStart);
    try {
        if (theMachine.onFrameStart) theMachine.onFrameStart(theMachine);
        quorlen_program_main();
        throw MachineFault("main returned");
    } catch (const RunEnded&) {
    }
}

}  // namespace sim
