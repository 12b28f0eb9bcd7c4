# CinevoViewer: top-level commands. `make demo` and `make test` do all set-up
# themselves on a fresh Debian 12 or 13 machine.

# The JDK whose javac is on PATH (the release's default JDK on Debian,
# java-<N>-openjdk-<arch>), on any architecture; empty until make deps has
# installed one.
JAVA_HOME ?= $(patsubst %/bin/javac,%,$(realpath $(shell command -v javac)))
export JAVA_HOME
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# ARCH: the Debian architecture that deps, build, test-main, package and
# test-package are for; by default this machine's. Another one (ARCH=arm64)
# is cross-built with the release's cross toolchain into build-$(ARCH)/, as
# the package is, and its programs run under qemu-user: ctest runs them
# through CMake's cross-compiling emulator, and the tests that start a
# program of the build or a JVM start them under it too.
# Only make's command line sets it: an ARCH in the environment is often the
# kernel's (x86_64).
NATIVE_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
ifneq ($(origin ARCH),command line)
override ARCH := $(NATIVE_ARCH)
endif
# (the scripts' name for it)
export CV_ARCH := $(ARCH)
ifeq ($(ARCH),$(NATIVE_ARCH))
BUILD_DIR = build
CROSS_FLAGS =
else
BUILD_DIR = build-$(ARCH)
CROSS_TYPE := $(shell dpkg-architecture -a$(ARCH) -qDEB_HOST_GNU_TYPE 2>/dev/null)
CROSS_CPU := $(shell dpkg-architecture -a$(ARCH) -qDEB_HOST_GNU_CPU 2>/dev/null)
# As debhelper configures a cross build, and the emulator; the tests' JVM is
# the release's JDK of that architecture.
CROSS_FLAGS = -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=$(CROSS_CPU) \
  -DCMAKE_C_COMPILER=$(CROSS_TYPE)-gcc -DCMAKE_CXX_COMPILER=$(CROSS_TYPE)-g++ \
  -DPKG_CONFIG_EXECUTABLE=/usr/bin/$(CROSS_TYPE)-pkg-config \
  -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-$(CROSS_CPU) \
  -DCV_TARGET_JAVA_HOME=$(patsubst %-$(NATIVE_ARCH),%-$(ARCH),$(JAVA_HOME))
endif
# ccache (when installed; the builds find it): paths under the tree count
# relative to it, so that another clone or build folder of the same sources
# hits the cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
CTEST = ctest --output-on-failure --no-tests=error -j$(JOBS)
# Each part of make test notes how long it took (scripts/timed.sh) in
# TIMINGS, and make test prints them at its end, passed or failed.
TIMED = $(CURDIR)/scripts/timed.sh
TIMINGS = $(CURDIR)/timings/make-test.txt

.PHONY: all deps build build-asan build-tsan build-fuzz test test-main test-asan test-tsan \
        test-stages print-test-stages test-fuzz test-desktops demo bench fuzz soak install package test-package test-debian13 test-arm64 \
        clean format-check format

all: build

deps:
	@$(TIMED) set-up scripts/deps.sh --arch $(ARCH)

# The plain build compiles with the flags of the package build: Debian's
# (dpkg-buildflags, with the DEB_BUILD_MAINT_OPTIONS of debian/rules, and
# CPPFLAGS added to the C and C++ flags as debhelper does for CMake) and no
# build type's own. So make package finds every object it compiles in the
# compiler cache, and the tests run the code as the package ships it. It
# compiles under LC_ALL=C.UTF-8 as debhelper's does: the cache tells the
# locales apart.
DEB_FLAGS = DEB_HOST_ARCH=$(ARCH) DEB_BUILD_MAINT_OPTIONS="$$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS *= *//p' debian/rules)" dpkg-buildflags --get
PLAIN_FLAGS = -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_FLAGS="$$($(DEB_FLAGS) CFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"

build: deps
	@$(TIMED) "plain build" cmake -S . -B $(BUILD_DIR) -G Ninja $(PLAIN_FLAGS) $(CROSS_FLAGS) -DCV_WITH_VIEWER=ON -DCV_WITH_JAVA=ON $(CMAKE_FLAGS) >/dev/null
	@LC_ALL=C.UTF-8 $(TIMED) "plain build" cmake --build $(BUILD_DIR) -j$(JOBS)

# The sanitizer builds compile with clang, as the fuzz build does: about
# twice as fast as gcc with sanitizers, and its own sanitizers; gcc builds
# the plain build and the package.
# Under AddressSanitizer + UndefinedBehaviorSanitizer: the unit tests (label
# unit) and the viewer's X-session tests that stop it at every stage of its
# start (label asan); only their programs and what they run (the target
# asan_tests). The JVM-hosted tests stay in the plain build: the JVM is not
# instrumented.
build-asan: deps
	@CC=clang CXX=clang++ $(TIMED) "ASan+UBSan build" cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCV_SANITIZE=address -DCV_WITH_JAVA=OFF -DCV_WITH_VIEWER=ON >/dev/null
	@$(TIMED) "ASan+UBSan build" cmake --build build-asan -j$(JOBS) --target asan_tests

# The threaded parts under ThreadSanitizer: only the programs of the tests
# labelled threaded (the target threaded_tests).
build-tsan: deps
	@CC=clang CXX=clang++ $(TIMED) "TSan build" cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCV_SANITIZE=thread -DCV_WITH_JAVA=OFF -DCV_WITH_VIEWER=OFF >/dev/null
	@$(TIMED) "TSan build" cmake --build build-tsan -j$(JOBS) --target threaded_tests

# Only the fuzz targets (fuzz_targets).
build-fuzz: deps
	@CC=clang CXX=clang++ $(TIMED) "fuzz build" cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCV_FUZZ=ON -DCV_WITH_JAVA=OFF -DCV_WITH_VIEWER=OFF >/dev/null
	@$(TIMED) "fuzz build" cmake --build build-fuzz -j$(JOBS) --target fuzz_targets

# The stages one after another; at the end, passed or failed, how long each
# part took.
test:
	@mkdir -p $(dir $(TIMINGS)) && rm -f $(TIMINGS)
	@status=0; CV_TIMINGS=$(TIMINGS) $(MAKE) --no-print-directory test-stages || status=$$?; \
	  echo "make test: time per part"; $(TIMED) --summary $(TIMINGS); exit $$status

TEST_STAGES = format-check test-main test-asan test-tsan test-fuzz
test-stages: $(TEST_STAGES)

# .ci/run runs the same stages itself, one by one, with Debian 13's work
# beside some of them; it checks its list against this one.
print-test-stages:
	@echo $(TEST_STAGES)

ifeq ($(BUILD_DIR),build)
test-main: build
	cd build && $(TIMED) "plain tests" $(CTEST) -LE 'fuzz|desktops'
else
# Under emulation: the unit, fault, load and JVM tests, and one playback in
# an X session, ended by STOP_KEY (README: "Other architectures").
test-main: build
	cd $(BUILD_DIR) && $(TIMED) "tests under qemu-user" $(CTEST) -L 'unit|faults|load|jvm'
	cd $(BUILD_DIR) && $(TIMED) "tests under qemu-user" $(CTEST) -R '^viewer_x11_test$$'
endif

# The viewer end to end on several stock desktops (openbox with one and with
# two tint2 panels, IceWM, 150 and 200 % scaling, two monitors): a few minutes.
# Screenshots in build/desktops/.
test-desktops: build
	cd build && $(CTEST) -L 'desktops'

test-asan: build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(TIMED) "ASan+UBSan tests" $(CTEST) -L 'unit|asan'

test-tsan: build-tsan
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 $(TIMED) "TSan tests" $(CTEST) -L 'threaded'

# Every fuzz target for about a minute each (FUZZ_SECONDS), side by side,
# one per core (JOBS): each runs single-threaded in a scratch folder of its
# own (tests/fuzz/run_fuzz.sh), so they share no corpus, crash file or log.
FUZZ_SECONDS ?= 60
test-fuzz: build-fuzz
	cd build-fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) $(TIMED) "fuzz runs" $(CTEST) --no-tests=ignore -L 'fuzz'

fuzz: build-fuzz
	cd build-fuzz && FUZZ_SECONDS=$${FUZZ_SECONDS:-600} $(CTEST) -L 'fuzz'

demo: build
	@scripts/demo.sh $(ARGS)

bench: build
	@bench/run_all.sh

# Long runs, outside make test (tests/soak/run_soak.sh): 100 playbacks from one
# host JVM, ending each way in turn, with downloads between (about 15 min,
# SOAK_PLAYBACKS), then 30 minutes of one playback under a stream of keys
# (SOAK_MINUTES); 0 leaves a part out.
soak: build
	@tests/soak/run_soak.sh

# The C++ and Java sources against .clang-format: reports each place that would
# change and fails; `make format` rewrites them in place.
FORMAT_FILES = git ls-files -z '*.cc' '*.h' '*.java'
format-check: deps
	@$(FORMAT_FILES) | $(TIMED) format xargs -0 clang-format --dry-run --Werror

format: deps
	@$(FORMAT_FILES) | xargs -0 clang-format -i

# Installs what `make build` built (no set-up, no build step of its own).
PREFIX ?= /usr/local
install:
	@test -f build/CMakeCache.txt || { echo "Nothing built yet: run make build first" >&2; exit 1; }
	cmake --install build --prefix $(PREFIX)

# The Debian package build/cinevo-viewer_<version>_<arch>.deb (debian/).
package: deps
	@JOBS=$(JOBS) scripts/package.sh

# Builds the package, checks its contents and lintian, installs it with apt,
# runs the program from PATH and a JVM that loads the library by name, and
# removes it again (needs root or sudo).
test-package: package
	@tests/package/test_package.sh

# The tree on Debian 13 from any Debian machine: a fresh Debian 13 system made
# with mmdebstrap, and in it make build, the plain tests, the desktops and
# test-package (tests/systems/test_in_system.sh; needs root or sudo).
test-debian13:
	@scripts/deps.sh systems
	@JOBS=$(JOBS) tests/systems/test_in_system.sh debian13

# The package and the tests cross-built for arm64 in a fresh system of
# Debian ARM64_RELEASE (12 or 13) with arm64 as a foreign architecture, as
# make deps, build, test-package and test-main ARCH=arm64 do there; the
# tests run under qemu-user (needs root or sudo).
ARM64_RELEASE ?= 12
test-arm64:
	@scripts/deps.sh systems
	@JOBS=$(JOBS) tests/systems/test_in_system.sh arm64-debian$(ARM64_RELEASE)

clean:
	rm -rf build build-asan build-tsan build-fuzz build-debian13 build-arm64 build-arm64-debian12 build-arm64-debian13
