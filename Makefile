# The two commands of the README: `make run` and `make test`. Each installs what is
# missing, builds what changed and then runs.
.PHONY: run test deps build frontend native backend native-asan native-tsan fuzz fuzz-native format clean bench-dashboard

JOBS ?= $(shell nproc)
export JOBS

run: build
	scripts/run.sh

test: build native-asan native-tsan
	scripts/test.sh

deps:
	scripts/install-deps.sh

build: deps
	scripts/build.sh

native-asan: deps
	scripts/build.sh asan

native-tsan: deps
	scripts/build.sh tsan

# The libFuzzer targets of the backend and of the host, each for FUZZ_SECONDS (not part
# of `make test`); `make fuzz-native` runs only the host's.
FUZZ_SECONDS ?= 600
fuzz:
	scripts/install-deps.sh fuzz
	scripts/fuzz.sh $(FUZZ_SECONDS)
	native/fuzz/run.sh $(FUZZ_SECONDS)

fuzz-native:
	scripts/install-deps.sh fuzz
	native/fuzz/run.sh $(FUZZ_SECONDS)

# Not part of test: times the dashboard with large fleets (scripts/bench-dashboard.sh).
bench-dashboard: build
	scripts/bench-dashboard.sh $(FLEETS)

format:
	find native backend -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
