# The two commands of the README: `make run` and `make test`. Both install what is missing first.
.PHONY: run test deps build clean bench-ui bench-app cloud fuzz

deps:
	bash scripts/deps.sh

build: deps
	bash scripts/build.sh build

run: build
	bash scripts/run.sh

test: build
	bash scripts/test.sh

# The front end's benchmarks (bench/ui): the day rules, then the main window in Chromium and in
# WebKitGTK (on an X server of its own) over a build of its own, the cloud synchronisation of two
# computers against the local cloud service, and the mail viewer's search against quorvel-host. Not
# part of `make test`.
bench-ui: build
	npm --prefix ui run bench
	npm --prefix ui run build -- --outDir ../build/bench-ui-dist --emptyOutDir
	bash tests/support/xvfb_run.sh --screen 1600x1000x24 dbus-run-session -- node bench/ui/mainWindow.mjs build/bench-ui-dist
	node bench/ui/cloudSync.mjs build/bench-ui-dist
	node bench/ui/mailSearch.mjs build/bench-ui-dist build/quorvel-host

# The desktop program's memory and its time to the tray item under Xvfb (bench/app). Not part of
# `make test`.
bench-app: build
	bash bench/app/app_bench.sh build

# The fuzz targets of the readers of outside input (tests/fuzz), built with clang into build-fuzz/ and
# run for FUZZ_SECONDS (60) each; what breaks a target is kept in build-fuzz/crashes/. `make test`
# runs each of them for a few seconds only, from its seeds.
fuzz: deps
	bash scripts/fuzz.sh

# The local cloud service on http://127.0.0.1:8787, for signing in to the app on this computer.
cloud: deps
	node tests/cloud/main.mjs

clean:
	rm -rf build build-asan build-fuzz
