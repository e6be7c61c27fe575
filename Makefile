# Quorlen's commands. Each one installs the Debian packages it needs first
# (tools/deps.sh), so that it works on a fresh Debian 12 machine.
#   make run     the simulator in a window
#   make test    every test
#   make bench   benchmarks;  make bench-instructions counts instructions under callgrind
#   make art     PNG pictures of the keyboard layers and the font, in docs/
#   make rom     build/rom/quorlen.nds;  make run-rom opens it in DeSmuME
#   make fuzz    the fuzz targets, FUZZ_SECONDS each (default 600)

JOBS ?= $(shell nproc)
HOST := build/host
ASAN := build/asan
CMAKE_HOST = cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(2) >/dev/null && cmake --build $(1) -j $(JOBS)

.PHONY: run test bench bench-instructions bench-build art rom rom-build run-rom rom-bench fuzz fuzz-build host asan

host:
	$(call CMAKE_HOST,$(HOST))

asan:
	$(call CMAKE_HOST,$(ASAN),-DQUORLEN_SANITIZE=ON)

# The libFuzzer targets: clang, AddressSanitizer and UBSan, coverage in every
# library they link; only the targets are built (tests/fuzz).
FUZZ := build/fuzz
FUZZ_SECONDS ?= 600
FUZZ_FLAGS := -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
fuzz-build:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DQUORLEN_SANITIZE=ON -DQUORLEN_FUZZ=ON $(FUZZ_FLAGS) >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_all

fuzz:
	tools/deps.sh fuzz
	$(MAKE) --no-print-directory fuzz-build
	tests/fuzz/fuzz_all.sh $(FUZZ) $(FUZZ_SECONDS) $(JOBS)

run:
	tools/deps.sh run
	$(MAKE) --no-print-directory host
	$(HOST)/quorlen

# The pictures come from the simulated DS's video memory, not from the generators.
art:
	tools/deps.sh test
	$(MAKE) --no-print-directory host
	$(HOST)/tests/art/quorlen_art docs

test:
	tools/deps.sh test
	tests/rom/fetch-desmume-core.sh >/dev/null
	$(MAKE) --no-print-directory host asan rom-build
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -L sanitized
	ctest --test-dir $(HOST) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-build
	ctest --test-dir $(FUZZ)/tests/fuzz --output-on-failure -j $(JOBS) -L fuzz

# The DS ROM: a cross build of its own (platform/ds); the ROM tests in the
# host build run it in DeSmuME's libretro core (tests/rom).
ROM := build/rom
rom-build:
	cmake -S . -B $(ROM) -DCMAKE_TOOLCHAIN_FILE=platform/ds/toolchain.cmake >/dev/null
	cmake --build $(ROM) -j $(JOBS)

rom:
	tools/deps.sh rom
	$(MAKE) --no-print-directory rom-build
	$(ROM)/ndspack/ndspack --info $(ROM)/quorlen.nds

run-rom:
	tools/deps.sh run-rom
	$(MAKE) --no-print-directory rom-build
	/usr/games/desmume $(ROM)/quorlen.nds

# The title decode timed by the ROM itself in the emulator (caches off).
rom-bench:
	tools/deps.sh test
	tests/rom/fetch-desmume-core.sh >/dev/null
	$(MAKE) --no-print-directory host rom-build
	tests/rom/rom-bench.sh $(HOST)/tests/rom/quorlen-rom $(ROM)/quorlen-bench.nds

# Benchmarks build in a tree of their own, at the host build's optimisation.
BENCH := build/bench
bench-build:
	tools/deps.sh bench
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BENCH) -j $(JOBS) --target decoder_bench decode_once simulator_bench

bench: bench-build
	tests/bench/run.sh $(BENCH)

bench-instructions: bench-build
	tests/bench/instructions.sh $(BENCH)
