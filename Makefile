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

# The front end's benchmarks (bench/ui): the day rules, then the main window in Chromium over a build
# of its own. Not part of `make test`.
bench-ui: deps
	npm --prefix ui run bench
	npm --prefix ui run build -- --outDir ../build/bench-ui-dist --emptyOutDir
	node bench/ui/mainWindow.mjs build/bench-ui-dist

clean:
	rm -rf build build-asan
