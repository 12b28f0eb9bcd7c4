/*
 * Finds the CRTC that shows a given monitor rectangle, switches its mode through RandR, and keeps
 * a list of CRTC and mode pairs in a root window property. The mode calls first pass Ready, which
 * settles once whether RandR is usable, then take a fresh Resources reply whose configuration
 * timestamp goes with the requests that follow. The mark calls need only a working connection:
 * they read the whole property, and a change is made in memory and written back. The public calls
 * take the shared lock, and the private helpers that use the connection rely on it being held.
 */
#include "platform/x11_display_modes.h"

#include <xcb/randr.h>

#include <algorithm>
#include <string_view>

namespace cv {
namespace {

class X11DisplayModes final : public DisplayModes {
 public:
  X11DisplayModes(X11Connection& x, Mutex& lock) : x_(x), lock_(lock) {}

  // A CRTC matches only when all four edges agree; it reports position and size, so x 1920 with
  // width 2560 needs a right edge of 4480.
  std::optional<CrtcModes> CrtcAt(const WinRect& monitor) override {
    MutexLock lock(lock_);
    if (!Ready()) return std::nullopt;
    xcb_connection_t* c = x_.Xcb();
    auto resources = Resources();
    if (!resources) return std::nullopt;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    for (int i = 0; i < count; ++i) {
      XcbPtr<xcb_randr_get_crtc_info_reply_t> info(xcb_randr_get_crtc_info_reply(
          c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr));
      // A CRTC that is switched off has no mode, and one without outputs has no entry 0 to read
      // below.
      if (!info || info->mode == XCB_NONE || info->num_outputs == 0) continue;
      if (info->x != monitor.left || info->y != monitor.top ||
          info->x + info->width != monitor.right || info->y + info->height != monitor.bottom)
        continue;
      CrtcModes result{crtcs[i], info->mode, {}};
      const xcb_randr_output_t output = xcb_randr_get_crtc_info_outputs(info.get())[0];
      XcbPtr<xcb_randr_get_output_info_reply_t> out(xcb_randr_get_output_info_reply(
          c, xcb_randr_get_output_info(c, output, resources->config_timestamp), nullptr));
      // The CRTC and its current mode are already known, so a failed output query still gives a
      // result, with an empty mode list.
      if (!out) return result;
      // An older XWayland, known by its outputs' names: its RandR only
      // pretends, its modes scale one client's picture, and the display
      // keeps the compositor's mode.
      const std::string_view name(
          reinterpret_cast<const char*>(xcb_randr_get_output_info_name(out.get())),
          xcb_randr_get_output_info_name_length(out.get()));
      // substr stops at the end of a shorter name, so "DP-1" just compares unequal, while
      // "XWAYLAND0" matches.
      if (name.substr(0, 8) == "XWAYLAND") return std::nullopt;
      const xcb_randr_mode_t* offered = xcb_randr_get_output_info_modes(out.get());
      const int offeredCount = xcb_randr_get_output_info_modes_length(out.get());
      const xcb_randr_mode_info_t* all =
          xcb_randr_get_screen_resources_current_modes(resources.get());
      const int allCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
      for (int m = 0; m < allCount; ++m) {
        // An output lists only mode ids; sizes and timings stand in the screen-wide table, so that
        // table is filtered by the ids. The result follows the table's order, not the output's.
        if (std::find(offered, offered + offeredCount, all[m].id) == offered + offeredCount)
          continue;
        // The raw timings go along because the refresh rate follows from them: a dot clock of
        // 148500000 with totals of 2200 by 1125 is 60 Hz.
        result.modes.push_back(DisplayMode{all[m].id, all[m].width, all[m].height, all[m].dot_clock,
                                           all[m].htotal, all[m].vtotal, all[m].mode_flags});
      }
      return result;
    }
    return std::nullopt;
  }

  bool SetMode(CrtcId crtc, ModeId mode) override {
    MutexLock lock(lock_);
    if (!Ready()) return false;
    xcb_connection_t* c = x_.Xcb();
    auto resources = Resources();
    if (!resources) return false;
    // The set request replaces the CRTC's whole configuration, so position, rotation and outputs
    // are read first and sent back unchanged with the new mode.
    XcbPtr<xcb_randr_get_crtc_info_reply_t> info(xcb_randr_get_crtc_info_reply(
        c, xcb_randr_get_crtc_info(c, crtc, resources->config_timestamp), nullptr));
    if (!info || info->num_outputs == 0) return false;
    if (info->mode == mode) return true;
    XcbPtr<xcb_randr_set_crtc_config_reply_t> reply(xcb_randr_set_crtc_config_reply(
        c,
        xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, resources->config_timestamp, info->x,
                                  info->y, mode, info->rotation, info->num_outputs,
                                  xcb_randr_get_crtc_info_outputs(info.get())),
        nullptr));
    // A reply alone is no success: the server also answers when it refuses, and then says so in
    // the status.
    return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
  }

  // Any earlier pair of this CRTC goes before the new one is appended, so a CRTC keeps one mark.
  // With 63, 80, 64, 81 stored, marking 63 with 90 writes 64, 81, 63, 90.
  bool SetMark(const ModeMark& mark) override {
    MutexLock lock(lock_);
    if (!x_.Ok()) return false;
    std::vector<std::uint32_t> pairs = ReadPairs();
    Drop(pairs, mark.crtc);
    pairs.push_back(mark.crtc);
    pairs.push_back(mark.mode);
    return WritePairs(pairs);
  }

  std::vector<ModeMark> Marks() override {
    MutexLock lock(lock_);
    std::vector<ModeMark> marks;
    if (!x_.Ok()) return marks;
    const std::vector<std::uint32_t> pairs = ReadPairs();
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) marks.push_back({pairs[i], pairs[i + 1]});
    return marks;
  }

  void RemoveMark(CrtcId crtc) override {
    MutexLock lock(lock_);
    if (!x_.Ok()) return;
    std::vector<std::uint32_t> pairs = ReadPairs();
    Drop(pairs, crtc);
    if (pairs.empty()) {
      x_.Check(xcb_delete_property_checked(x_.Xcb(), x_.Root(), x_.savedDisplayModes));
    } else {
      WritePairs(pairs);
    }
  }

 private:
  bool Ready() REQUIRES(lock_) {
    if (!x_.Ok() || xcb_connection_has_error(x_.Xcb()) != 0) return false;
    // The first answer is kept, a negative one too; only the connection itself is tested again on
    // each call.
    if (versionChecked_) return hasRandr_;
    versionChecked_ = true;
    xcb_connection_t* c = x_.Xcb();
    // XWayland (its own extension tells it, 21.1 on) only emulates RandR.
    constexpr char kXwayland[] = "XWAYLAND";
    XcbPtr<xcb_query_extension_reply_t> xwayland(xcb_query_extension_reply(
        c, xcb_query_extension(c, sizeof kXwayland - 1, kXwayland), nullptr));
    if (xwayland && xwayland->present) return hasRandr_ = false;
    XcbPtr<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 2), nullptr));
    hasRandr_ = version && (version->major_version > 1 ||
                            (version->major_version == 1 && version->minor_version >= 2));
    return hasRandr_;
  }

  // Null when the request fails. The CRTC and mode arrays obtained from the reply point into it,
  // so it must outlive them.
  XcbPtr<xcb_randr_get_screen_resources_current_reply_t> Resources() REQUIRES(lock_) {
    xcb_connection_t* c = x_.Xcb();
    return XcbPtr<xcb_randr_get_screen_resources_current_reply_t>(
        xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, x_.Root()), nullptr));
  }

  std::vector<std::uint32_t> ReadPairs() REQUIRES(lock_) {
    return x_.List32(x_.RequestProperty(x_.Root(), x_.savedDisplayModes, XCB_ATOM_CARDINAL));
  }

  bool WritePairs(const std::vector<std::uint32_t>& pairs) REQUIRES(lock_) {
    return x_.Check(xcb_change_property_checked(
        x_.Xcb(), XCB_PROP_MODE_REPLACE, x_.Root(), x_.savedDisplayModes, XCB_ATOM_CARDINAL, 32,
        static_cast<std::uint32_t>(pairs.size()), pairs.data()));
  }

  // Keeps the other pairs in order. A lone value at the end is dropped as well, so what is written
  // back consists of whole pairs.
  static void Drop(std::vector<std::uint32_t>& pairs, CrtcId crtc) {
    std::vector<std::uint32_t> kept;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      if (pairs[i] == crtc) continue;
      kept.push_back(pairs[i]);
      kept.push_back(pairs[i + 1]);
    }
    pairs = std::move(kept);
  }

  X11Connection& x_ GUARDED_BY(lock_);
  Mutex& lock_;
  bool versionChecked_ GUARDED_BY(lock_) = false;
  bool hasRandr_ GUARDED_BY(lock_) = false;
};

}  // namespace

// The object keeps references to both arguments, so the connection and the lock must outlive it.
std::unique_ptr<DisplayModes> CreateX11DisplayModes(X11Connection& x, Mutex& lock) {
  return std::make_unique<X11DisplayModes>(x, lock);
}

}  // namespace cv
