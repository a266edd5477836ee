# Two commands do all the set-up: `make play` builds and starts the game, `make test` builds and
# runs every test. Both install missing Debian packages first and are fast when nothing changed.
BUILD ?= build
JOBS  ?= $(shell nproc)
ARGS  ?=

.PHONY: play test deps configure build bench bench-peer sanitize tsan clang-release format check-format check-layers check clean \
        fuzz fuzz-corpus crash-test soak level-odds web serve-web test-web

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

play: build
	tools/run-game.sh $(BUILD)/app/ramrun $(ARGS)

test: build
	cd $(BUILD) && ../tools/with-display.sh ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

# Each level's chance of beating the opponent for a player who misjudges every charge by a normal
# spread of 15 %, 400 seeded runs a level (docs/levels.md holds the table). ARGS pass through
# (--runs N, --spread S, --jobs J, --markdown).
level-odds: build
	$(BUILD)/bench/ramrun-level-odds $(ARGS)

# The peer workload on this engine and, when godot3-server is installed, on Godot 3, interleaved;
# prints the per-frame costs, their ratio and whether the checks match (docs/performance.md).
# PEER=DIR names the peer-bench folder when it is not ../shared/peer-bench; ARGS pass through.
bench-peer: build
	tools/bench-peer.py --ramrun $(BUILD)/bench/bench_peer $(if $(PEER),--peer $(PEER)) $(ARGS)

sanitize: deps
	cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRAMRUN_SANITIZE=ON
	cmake --build build-san -j $(JOBS)
	cd build-san && ../tools/with-display.sh ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer build of the tests that start threads (tests/**/*_threads_test.cpp, ctest label
# "threads"); a finding fails the run with the sanitizer's report.
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAMRUN_TSAN=ON
	@if [ -z "$$(find tests -name '*_threads_test.cpp')" ]; then \
		echo "make tsan: no tests/**/*_threads_test.cpp yet: nothing to run"; \
	else \
		cmake --build build-tsan -j $(JOBS) --target ramrun_thread_tests && \
		cd build-tsan && ../tools/with-display.sh ctest --output-on-failure -j $(JOBS) -L threads; \
	fi

# One more build than `make test` makes, so that the other ways to build keep working: Clang,
# Release, CMake's default generator (Unix Makefiles), everything built, no tests run.
clang-release: deps
	cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-clang -j $(JOBS)

# House rules that run: the formatter (.clang-format) and the layering (tools/check-layers.sh).
format: deps
	tools/format.sh

check-format: deps
	tools/format.sh --check

check-layers:
	tools/check-layers.sh

check: check-format check-layers

# Reliability (docs/reliability.md): the parsers under libFuzzer for FUZZ_SECONDS each; the saved
# fuzz corpus once (as CI does); the save path under kill -9; 10,000 bot levels in one process.
FUZZ_SECONDS ?= 60
fuzz: deps
	JOBS=$(JOBS) tools/fuzz.sh $(FUZZ_SECONDS)

fuzz-corpus: build
	$(BUILD)/fuzz/fuzz_level fuzz/corpus/level
	$(BUILD)/fuzz/fuzz_input_script fuzz/corpus/input_script

CRASH_RUNS ?= 1000
crash-test: build
	$(BUILD)/stress/crash_test $(CRASH_RUNS)

SOAK_LEVELS ?= 10000
soak: build
	$(BUILD)/stress/soak $(SOAK_LEVELS)

# The web build (docs/web.md): Debian's Emscripten, the libraries built once from Debian's source
# packages into WEB_CACHE (outside the tree), the page and its files in build-web/.
WEB_BUILD ?= build-web
WEB_CACHE ?= $(HOME)/.cache/ramrun-web
WEB_PORT  ?= 8080
WEB_BIND  ?= 127.0.0.1
web serve-web: export NODE_PATH = /usr/share/nodejs
web: deps
	@tools/install-deps.sh tools/web-packages.txt
	@JOBS=$(JOBS) tools/web/build-deps.sh $(WEB_CACHE)
	@[ -f $(WEB_BUILD)/build.ninja ] || emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DRAMRUN_WEB_PREFIX=$(WEB_CACHE)/prefix
	cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves build-web/ as a web server would (application/wasm, gzip); WEB_BIND=0.0.0.0 for a phone.
serve-web:
	tools/web/serve.py --root $(WEB_BUILD) --port $(WEB_PORT) --bind $(WEB_BIND)

# The web build played in headless Chromium over the DevTools protocol (tests/web/play_test.py,
# docs/building.md): level 1 won by a script, the save found after a reload, real touches; the
# screenshots land in build-web/. Debian's python3, for its python3-websocket.
test-web: web
	@tools/install-deps.sh tools/web-test-packages.txt
	/usr/bin/python3 tests/web/play_test.py --build-web $(WEB_BUILD)

clean:
	rm -rf $(BUILD) build-san build-tsan build-clang build-fuzz $(WEB_BUILD)
