# The front door over the CMake presets: `make` builds the plug-in and shows it working,
# `make test` builds everything and runs every test.
JOBS ?= $(shell nproc)

.PHONY: all deps plugin native demo native-demo test quick clean sanitize fuzz soak soak-dll dist bench bench-long-number rounding-check regen

all: plugin dist demo

deps:
	@tools/install-deps

plugin: deps
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows --parallel $(JOBS) -- --no-print-directory
	@mkdir -p dist && cp build/windows/src/Plumewake.asi dist/Plumewake.asi
	@echo "built dist/Plumewake.asi"

# The release package, built with the plug-in; the zip's name carries the CMake project version.
dist: plugin
	@rm -f dist/Plumewake-*.zip
	@cp build/windows/dist/Plumewake-*.zip dist/
	@echo "built $$(ls dist/Plumewake-*.zip)"

native: deps
	@cmake --preset native >/dev/null
	@cmake --build --preset native --parallel $(JOBS) -- --no-print-directory

# The native tests again under AddressSanitizer and UBSan, with the two fuzzers (clang).
sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize --parallel $(JOBS) -- --no-print-directory

# The settings fuzzer and the checker fuzzer for FUZZ_SECONDS each, with their executions and coverage.
FUZZ_SECONDS ?= 60
fuzz: sanitize
	@status=0; \
	fuzz/run build/sanitize/fuzz/settings_fuzzer $(FUZZ_SECONDS) || status=1; \
	fuzz/run build/sanitize/fuzz/check_fuzzer $(FUZZ_SECONDS) || status=1; \
	exit $$status

# The long soak of the smoke controller: SOAK_FRAMES frames of the seeded random player
# (SOAK_SEED picks the seed, to replay a breach).
SOAK_FRAMES ?= 1000000
soak: native
	@build/native/tools/native/plumewake-soak --frames $(SOAK_FRAMES) $(if $(SOAK_SEED),--seed $(SOAK_SEED))

# The shipped DLL under Wine over a long session, one line per part: SOAK_DLL_FRAMES frames of
# the seeded random player (SOAK_SEED to replay), then SOAK_DLL_RELOADS loads and unloads in one
# process, each with its figures, then SOAK_DLL_FILES generated settings files read by the Windows
# build's reader and compared with the native one's outcome. The wine server is stopped afterwards,
# whatever the outcome.
SOAK_DLL_FRAMES ?= 1000000
SOAK_DLL_RELOADS ?= 1000
SOAK_DLL_FILES ?= 100000
HOST_EXE = tools/wine-run build/windows/bundled-host/plumewake-host.exe --plugin dist/Plumewake.asi
soak-dll: plugin native
	@status=0; \
	$(HOST_EXE) --workdir build/soak-dll/play --soak $(SOAK_DLL_FRAMES) $(if $(SOAK_SEED),--seed $(SOAK_SEED)) || status=1; \
	$(HOST_EXE) --workdir build/soak-dll/reloads --reloads $(SOAK_DLL_RELOADS) $(if $(SOAK_SEED),--seed $(SOAK_SEED)) || status=1; \
	tools/reading-check/compare-reading tools/wine-run build/windows/tools/reading-check/reading_check.exe \
	    build/native/tools/reading-check/reading_check \
	    build/soak-dll/reading $(or $(SOAK_SEED),$$(date +%s)) $(SOAK_DLL_FILES) || status=1; \
	tools/wine-stop; \
	exit $$status

# The real DLL in the bundled host under Wine, playing the default scenario: what the host
# saw, then the log. The wine server is stopped afterwards, whatever the outcome.
demo: plugin
	@status=0; \
	tools/wine-run build/windows/bundled-host/plumewake-host.exe --plugin dist/Plumewake.asi \
	    --workdir build/demo bundled-host/scenarios/default.scenario || status=$$?; \
	tools/wine-stop; \
	if [ $$status -ne 0 ]; then \
	    echo "make: the bundled host failed on bundled-host/scenarios/default.scenario (status $$status)" >&2; \
	fi; \
	exit $$status

# The same press on and off in the native tests, without Wine.
native-demo: native
	@build/native/tools/native/plumewake-demo

# The per-frame cost against its floor, in a Release build on the null host: instructions, time,
# heap allocations and system calls of each measured call, as the table in docs/performance.md.
bench: deps
	@cmake --preset benchmarks >/dev/null
	@cmake --build --preset benchmarks --parallel $(JOBS) -- --no-print-directory
	@benchmarks/report build/benchmarks/benchmarks

# The shipped DLL's start-up read of one number of 1, 10 and 100 MB under Wine, as the table in
# docs/performance.md.
bench-long-number: plugin
	@benchmarks/long-number-read

# The settings' float extraction against glibc's strtof on ROUNDING_TEXTS (10,000,000) generated
# texts, in a Release build; ROUNDING_SEED picks them.
ROUNDING_TEXTS ?= 10000000
ROUNDING_SEED ?= 1
rounding-check: deps
	@cmake --preset benchmarks >/dev/null
	@cmake --build --preset benchmarks --parallel $(JOBS) --target rounding_check -- --no-print-directory
	@build/benchmarks/tools/rounding-check/rounding_check --count $(ROUNDING_TEXTS) --seed $(ROUNDING_SEED)

# The three suites, JOBS tests at a time, ending with one line: "N passed, M failed".
test: plugin native sanitize
	@tools/run-tests $(JOBS)

# The loop after a change: the Windows and native builds brought up to date (configured again,
# which is cheap, so that a new folder or file in the tree is seen), then their suites without the
# tests labelled slow. make test still runs everything.
quick: deps
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows --parallel $(JOBS) -- --no-print-directory
	@cmake --preset native >/dev/null
	@cmake --build --preset native --parallel $(JOBS) -- --no-print-directory
	@tools/run-tests --quick $(JOBS)

# After a deliberate change: every expected file rewritten from the programs as built (scenarios,
# the checker's cases with the Windows-only ones, the colour page's screenshot), what changed, and
# the tests that read them.
regen: plugin native
	@tools/regen $(JOBS)

clean:
	rm -rf build dist
