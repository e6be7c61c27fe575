# Quorlen's commands. Each one installs the Debian packages it needs first
# (tools/deps.sh), so that it works on a fresh Debian 12 machine.
#   make run     the simulator in a window
#   make test    every test
#   make bench   benchmarks
#   make art     PNG pictures of the keyboard layers and the font, in docs/
#   make rom     build/rom/quorlen.nds;  make run-rom opens it in DeSmuME
#   make fuzz    the fuzz targets, FUZZ_SECONDS each (default 600)

JOBS ?= $(shell nproc)
HOST := build/host
ASAN := build/asan
CMAKE_HOST = cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(2) >/dev/null && cmake --build $(1) -j $(JOBS)

.PHONY: run test bench art rom run-rom fuzz host asan

host:
	$(call CMAKE_HOST,$(HOST))

asan:
	$(call CMAKE_HOST,$(ASAN),-DQUORLEN_SANITIZE=ON)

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
	$(MAKE) --no-print-directory host asan
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -L sanitized
	ctest --test-dir $(HOST) --output-on-failure -j $(JOBS)
