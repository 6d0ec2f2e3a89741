# The two commands of the README: `make run` and `make test`. Each installs what is
# missing, builds what changed and then runs.
.PHONY: run test deps build frontend native backend native-asan fuzz format clean

JOBS ?= $(shell nproc)
export JOBS

run: build
	scripts/run.sh

test: build native-asan
	scripts/test.sh

deps:
	scripts/install-deps.sh

build: deps
	scripts/build.sh

native-asan: deps
	scripts/build.sh asan

# The backend's libFuzzer targets, each for FUZZ_SECONDS (not part of `make test`).
FUZZ_SECONDS ?= 600
fuzz:
	scripts/install-deps.sh fuzz
	scripts/fuzz.sh $(FUZZ_SECONDS)

format:
	find native backend -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
