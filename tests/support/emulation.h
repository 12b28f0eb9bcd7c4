// Whether a test program runs under an emulator: the tests of a cross build
// (make build ARCH=arm64) run under qemu-user, and cv_unit_test defines
// CV_TESTS_UNDER_EMULATOR there.
#pragma once

namespace cv::testing {

#ifdef CV_TESTS_UNDER_EMULATOR
inline constexpr bool kUnderEmulator = true;
#else
inline constexpr bool kUnderEmulator = false;
#endif

}  // namespace cv::testing
