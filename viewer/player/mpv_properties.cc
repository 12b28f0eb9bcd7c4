/*
 * Turns mpv's property changes into play facts through one table that pairs a property name with
 * its format and a fold function. A change is looked up by name, checked against the table's
 * format and passed on as an untyped pointer, null standing for no value. The fold functions cast
 * that pointer without checking it, so they rely on the format check made before the call.
 */
#include "viewer/player/mpv_properties.h"

#include <cstdint>
#include <cstring>

namespace cv {
namespace {

// mpv hands a flag over as a C int, so it is read as one and not as a bool.
bool Flag(const void* data) { return data != nullptr && *static_cast<const int*>(data) != 0; }
double Double(const void* data) { return data != nullptr ? *static_cast<const double*>(data) : 0; }
std::int64_t Int(const void* data) {
  return data != nullptr ? *static_cast<const std::int64_t*>(data) : 0;
}

// "demuxer-cache-state": whether the cache holds the end of the stream, and
// how far into the media it reaches.
void FoldCacheState(PlayFacts& facts, const void* data) {
  // Cleared first, so that an entry missing from the new map, or of another format, does not leave
  // the previous map's value standing.
  facts.cacheHoldsEnd = false;
  facts.cacheEnd = 0;
  if (data == nullptr) return;
  const auto& map = *static_cast<const mpv_node*>(data);
  if (const mpv_node* eof = FindInMap(map, "eof");
      eof != nullptr && eof->format == MPV_FORMAT_FLAG) {
    facts.cacheHoldsEnd = eof->u.flag != 0;
  }
  if (const mpv_node* end = FindInMap(map, "cache-end")) {
    if (end->format == MPV_FORMAT_DOUBLE) facts.cacheEnd = end->u.double_;
    if (end->format == MPV_FORMAT_INT64) facts.cacheEnd = static_cast<double>(end->u.int64);
  }
}

constexpr ObservedProperty kObserved[] = {
    {"pause", MPV_FORMAT_FLAG, [](PlayFacts& f, const void* d) { f.paused = Flag(d); }},
    {"paused-for-cache", MPV_FORMAT_FLAG,
     [](PlayFacts& f, const void* d) { f.pausedForCache = Flag(d); }},
    {"eof-reached", MPV_FORMAT_FLAG, [](PlayFacts& f, const void* d) { f.eofReached = Flag(d); }},
    {"time-pos", MPV_FORMAT_DOUBLE, [](PlayFacts& f, const void* d) { f.position = Double(d); }},
    {"duration", MPV_FORMAT_DOUBLE, [](PlayFacts& f, const void* d) { f.duration = Double(d); }},
    {"volume", MPV_FORMAT_DOUBLE, [](PlayFacts& f, const void* d) { f.volume = Double(d); }},
    {"cache-buffering-state", MPV_FORMAT_INT64,
     [](PlayFacts& f, const void* d) { f.bufferingPercent = static_cast<int>(Int(d)); }},
    {"demuxer-via-network", MPV_FORMAT_FLAG,
     [](PlayFacts& f, const void* d) { f.viaNetwork = Flag(d); }},
    {"demuxer-cache-state", MPV_FORMAT_NODE, FoldCacheState},
};

}  // namespace

std::span<const ObservedProperty> ObservedProperties() { return kObserved; }

void FoldPropertyChange(PlayFacts& facts, const mpv_event_property& change) {
  if (change.name == nullptr) return;
  for (const ObservedProperty& property : kObserved) {
    if (std::strcmp(property.name, change.name) != 0) continue;
    // A known property in another format, such as MPV_FORMAT_NONE, folds as null: the fact goes
    // back to 0 or false instead of keeping its old value.
    property.fold(facts, change.format == property.format ? change.data : nullptr);
    return;
  }
}

const mpv_node* FindInMap(const mpv_node& map, const char* key) {
  if (map.format != MPV_FORMAT_NODE_MAP || map.u.list == nullptr) return nullptr;
  const mpv_node_list& list = *map.u.list;
  for (int i = 0; i < list.num; ++i) {
    // Points into the map's own storage, so the result lasts only as long as the node does.
    if (std::strcmp(list.keys[i], key) == 0) return &list.values[i];
  }
  return nullptr;
}

}  // namespace cv
