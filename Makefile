# Quorlen's commands. Each one installs the Debian packages it needs first
# (tools/deps.sh), so that it works on a fresh Debian 12 machine.
#   make run     the simulator in a window
#   make test    every test
#   make bench   benchmarks;  make bench-instructions counts instructions under callgrind
#   make art     PNG pictures of the keyboard layers, the font and the ROM's icon, in docs/
#   make rom     build/host/rom/quorlen.nds;  make run-rom opens it in DeSmuME
#   make fuzz    the fuzz targets, FUZZ_SECONDS each (default 600)

JOBS ?= $(shell nproc)
# The builds below run make again (cmake --build): no "Entering directory" lines.
MAKEFLAGS += --no-print-directory
HOST := build/host
ASAN := build/asan
RELEASE := build/release
CLANG := build/clang
# The host build makes the ROM in a sub-build of its own.
ROM := $(HOST)/rom
# make test builds with warnings as errors; the other commands keep the
# setting a tree already has (off in a new one).
WERROR ?=
# Configures the tree $(1) with the options $(2), then builds it (or the targets $(3)).
CMAKE_TREE = cmake -S . -B $(1) $(2) $(WERROR) >/dev/null && cmake --build $(1) -j $(JOBS) $(3)

.PHONY: run test bench bench-instructions bench-build art rom rom-build run-rom rom-bench fuzz fuzz-build
.PHONY: host asan release clang

host:
	$(call CMAKE_TREE,$(HOST),-DCMAKE_BUILD_TYPE=RelWithDebInfo)

asan:
	$(call CMAKE_TREE,$(ASAN),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEN_SANITIZE=ON -DQUORLEN_ROM=OFF)

# Compiled only, so that a warning that shows at -O3 alone is caught.
release:
	$(call CMAKE_TREE,$(RELEASE),-DCMAKE_BUILD_TYPE=Release -DQUORLEN_ROM=OFF)

# Compiled only, with clang, so that a warning that clang alone gives is caught.
clang:
	CC=clang-14 CXX=clang++-14 $(call CMAKE_TREE,$(CLANG),-DCMAKE_BUILD_TYPE=Debug -DQUORLEN_ROM=OFF)

# The libFuzzer targets: clang, AddressSanitizer and UBSan, coverage in every
# library they link; only the targets are built (tests/fuzz).
FUZZ := build/fuzz
FUZZ_SECONDS ?= 600
FUZZ_FLAGS := -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
fuzz-build:
	CC=clang-14 CXX=clang++-14 $(call CMAKE_TREE,$(FUZZ),-DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DQUORLEN_SANITIZE=ON -DQUORLEN_FUZZ=ON -DQUORLEN_ROM=OFF $(FUZZ_FLAGS),--target fuzz_all)

fuzz:
	tools/deps.sh fuzz
	$(MAKE) fuzz-build
	tests/fuzz/fuzz_all.sh $(FUZZ) $(FUZZ_SECONDS) $(JOBS)

run:
	tools/deps.sh run
	$(MAKE) host
	$(HOST)/quorlen

# The pictures come from the simulated DS's video memory, not from the generators.
art:
	tools/deps.sh test
	$(MAKE) host
	$(HOST)/tests/art/quorlen_art docs
	$(HOST)/tools/ndspack/ndspack --icon $(ROM)/quorlen.nds docs/icon.png

test:
	tools/deps.sh test
	tests/rom/fetch-desmume-core.sh >/dev/null
	$(MAKE) host asan release clang fuzz-build WERROR=-DQUORLEN_WERROR=ON
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -L sanitized
	ctest --test-dir $(HOST) --output-on-failure -j $(JOBS)
	ctest --test-dir $(FUZZ)/tests/fuzz --output-on-failure -j $(JOBS) -L fuzz

# The DS ROM: the cross build (platform/ds) that the host build runs in
# $(ROM); the ROM tests run it in DeSmuME's libretro core (tests/rom).
rom-build:
	$(call CMAKE_TREE,$(HOST),-DCMAKE_BUILD_TYPE=RelWithDebInfo,--target ds_rom)

rom:
	tools/deps.sh rom
	$(MAKE) rom-build
	$(HOST)/tools/ndspack/ndspack --info $(ROM)/quorlen.nds

run-rom:
	tools/deps.sh run-rom
	$(MAKE) rom-build
	/usr/games/desmume $(ROM)/quorlen.nds

# The title decode timed by the ROM itself in the emulator (caches off); the
# decoder alone in ARM and Thumb, the title, and a 4000x3000 photograph read
# through a reader, in the emulator's interpreter. Only this target builds
# the large-photo ROM, whose photograph is made at build time.
rom-bench:
	tools/deps.sh rom-bench
	tests/rom/fetch-desmume-core.sh >/dev/null
	$(call CMAKE_TREE,$(HOST),-DCMAKE_BUILD_TYPE=RelWithDebInfo,--target ds_rom quorlen-rom quorlen-jpeg)
	cmake --build $(ROM) -j $(JOBS) --target rom_quorlen-large-photo-bench
	tests/rom/rom-bench.sh $(HOST)/tests/rom/quorlen-rom $(ROM)/quorlen-bench.nds
	tests/bench/rom_figures.py $(HOST)/tests/rom/quorlen-rom $(ROM) $(HOST)/tools/jpeg/quorlen-jpeg

# Benchmarks build in a tree of their own, at the host build's optimisation.
BENCH := build/bench
bench-build:
	tools/deps.sh bench
	$(call CMAKE_TREE,$(BENCH),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEN_ROM=OFF,\
	    --target decoder_bench decode_once simulator_bench)

bench: bench-build
	tests/bench/run.sh $(BENCH)

bench-instructions: bench-build
	tests/bench/instructions.sh $(BENCH)
