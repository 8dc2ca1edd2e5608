# The two commands of the README: `make run` and `make test`. Both install what is missing first.
.PHONY: run test deps build clean bench-ui

deps:
	bash scripts/deps.sh

build: deps
	bash scripts/build.sh build

run: build
	bash scripts/run.sh

test: build
	bash scripts/test.sh

# The front end's benchmarks (bench/ui); not part of `make test`.
bench-ui: deps
	npm --prefix ui run bench

clean:
	rm -rf build build-asan
