// The mpv properties the player observes, each with the format mpv reports
// it in and the play fact it goes into. The player folds every
// MPV_EVENT_PROPERTY_CHANGE into its facts through this table and answers
// its getters from the facts, without asking mpv.
#pragma once

#include <mpv/client.h>

#include <span>

#include "viewer/player/mpv_play_state.h"

namespace cv {

struct ObservedProperty {
  const char* name;
  mpv_format format;
  // Puts the value into the facts; `data` points to a value of `format`,
  // or is null when mpv has none (nothing loaded: the fact's empty value).
  void (*fold)(PlayFacts& facts, const void* data);
};

std::span<const ObservedProperty> ObservedProperties();

// One property change, as mpv's event hands it over. A property that is
// not in the table changes nothing; a value in another format counts as
// none.
void FoldPropertyChange(PlayFacts& facts, const mpv_event_property& change);

// One entry of an mpv map (a NODE_MAP); null when there is none.
const mpv_node* FindInMap(const mpv_node& map, const char* key);

}  // namespace cv
