# The two commands of the README: `make run` and `make test`. Each installs what is
# missing, builds what changed and then runs.
.PHONY: run test deps build frontend native backend native-asan format clean bench-dashboard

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

# Not part of test: times the dashboard with large fleets (scripts/bench-dashboard.sh).
bench-dashboard: build
	scripts/bench-dashboard.sh $(FLEETS)

format:
	find native backend -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
