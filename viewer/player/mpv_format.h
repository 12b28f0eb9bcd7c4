// Display texts and figures of the mpv back end.
#pragma once

#include <string>

namespace cv {

// Seconds as the player shows them: "01:02" under an hour, "1:02:03" from an
// hour on. Fractions are cut off; negative or not-a-number reads as 0.
std::string FormatPlayerTime(double seconds);

// Per cent of the media in the cache: 100 for a local file or once the cache
// holds the end of the stream, else how far the cache reaches into the
// duration; 0 while the duration is unknown.
int CachedPercent(bool viaNetwork, bool cacheHoldsEnd, double cacheEnd, double duration);

}  // namespace cv
