# Two commands do all the set-up: `make play` builds and starts the game, `make test` builds and
# runs every test. Both install missing Debian packages first and are fast when nothing changed.
BUILD ?= build
JOBS  ?= $(shell nproc)
ARGS  ?=

.PHONY: play test deps configure build bench sanitize clean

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

sanitize: deps
	cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRAMRUN_SANITIZE=ON
	cmake --build build-san -j $(JOBS)
	cd build-san && ../tools/with-display.sh ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-san
