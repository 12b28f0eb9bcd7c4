// The X11 window system against a real X server with openbox and a tint2
// panel (run through tests/xsession/run_in_xsession.sh --panel). The test
// makes its windows with a connection of its own, shaped like the ones AWT
// leaves: an unmapped group leader, the frame, and "Content window" and
// "FocusProxy" children, all of the same WM_CLASS.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/display_connection.h"

namespace cv {
namespace {

// Polls `done` until it holds: the window manager answers requests
// asynchronously. The limit only ends a wait that would otherwise hang.
bool Eventually(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The test's own client: makes windows and reads what the server holds.
class Client {
 public:
  Client() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Client() { xcb_disconnect(c_); }

  xcb_atom_t Atom(const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  void SetText(xcb_window_t w, const char* property, const char* type, const std::string& text) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom(property), Atom(type), 8, text.size(),
                        text.data());
  }
  void SetAtoms(xcb_window_t w, const char* property, std::vector<xcb_atom_t> atoms) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom(property), XCB_ATOM_ATOM, 32,
                        atoms.size(), atoms.data());
  }

  // A window with AWT's WM_CLASS; `title` set as _NET_WM_NAME and WM_NAME
  // unless `latin1Only`, in which case only WM_NAME of type STRING is set.
  xcb_window_t Make(xcb_window_t parent, const std::string& title, bool map,
                    bool latin1Only = false, int width = 400, int height = 300) {
    xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent, 50, 60, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    static const char kClass[] = "org-pelk-Demo\0org-pelk-Demo";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof(kClass), kClass);
    if (latin1Only) {
      SetText(w, "WM_NAME", "STRING", title);
    } else {
      SetText(w, "_NET_WM_NAME", "UTF8_STRING", title);
      SetText(w, "WM_NAME", "STRING", title);
    }
    if (map) xcb_map_window(c_, w);
    xcb_flush(c_);
    return w;
  }

  std::vector<std::uint32_t> List(xcb_window_t w, const char* property) {
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
      auto* v = static_cast<std::uint32_t*>(xcb_get_property_value(reply));
      values.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
  }
  bool Has(xcb_window_t w, const char* property) {
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
    bool has = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return has;
  }
  bool Managed(xcb_window_t w) {
    auto list = List(root_, "_NET_CLIENT_LIST");
    return std::find(list.begin(), list.end(), w) != list.end();
  }
  // Managed and shown in its frame: openbox lists a window before it has
  // placed and decorated it, and shows the frame once it is done.
  bool Settled(xcb_window_t w) {
    auto* attrs = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
    bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attrs);
    return viewable && Managed(w);
  }
  WinPoint Pointer() {
    auto* reply = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
    WinPoint p{reply ? reply->root_x : -1, reply ? reply->root_y : -1};
    std::free(reply);
    return p;
  }
  void Destroy(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // sync
  }
  xcb_connection_t* Xcb() { return c_; }
  xcb_window_t Root() const { return root_; }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_;
};

class X11WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through run_in_xsession.sh --panel";
    leader = x.Make(x.Root(), "SageTV Client", false);
    frame = x.Make(x.Root(), "SageTV Client", false);
    x.SetAtoms(frame, "_NET_WM_WINDOW_TYPE", {x.Atom("_NET_WM_WINDOW_TYPE_NORMAL")});
    const std::uint32_t hints[9] = {1u << 6, 0, 0, 0, 0, 0, 0, 0, leader};  // WindowGroupHint
    xcb_change_property(x.Xcb(), XCB_PROP_MODE_REPLACE, frame, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                        32, 9, hints);
    xcb_window_t content = x.Make(frame, "Content window", true);
    x.Make(content, "FocusProxy", true);
    xcb_map_window(x.Xcb(), frame);
    latin1 = x.Make(x.Root(), "Vid\xe9o", true, true);
    xcb_flush(x.Xcb());
    ASSERT_TRUE(Eventually([&] { return x.Settled(frame) && x.Settled(latin1); }));
    display = ConnectX11Display();
    ASSERT_TRUE(display->Connected());
    ws = &display->Windows();
  }
  // The session's one panel (tint2).
  WindowHandle Panel() {
    const std::vector<WindowHandle> panels = ws->FindDesktopPanels();
    return panels.size() == 1 ? panels.front() : kNoWindow;
  }

  Client x;
  xcb_window_t leader = 0, frame = 0, latin1 = 0;
  std::unique_ptr<DisplayConnection> display;
  WindowSystem* ws = nullptr;
};

TEST_F(X11WindowSystemTest, FindsWindowsByClassAndExactTitle) {
  const WindowHandle panel = Panel();
  ASSERT_NE(panel, kNoWindow);

  struct Case {
    const char* className;
    const char* title;
    WindowHandle expected;
  } cases[] = {
      {"SunAwtFrame", "SageTV Client", frame},    // the frame, not its group leader
      {"org-pelk-Demo", "SageTV Client", frame},  // by WM_CLASS: managed windows first
      {"SunAwtFrame", "SageTV", kNoWindow},       // titles compare exactly
      {"SunAwtFrame", "SageTV Client ", kNoWindow},
      {"SunAwtFrame", "FocusProxy", kNoWindow},  // children are not top-level
      {"org-pelk-Demo", "Content window", kNoWindow},
      {"SunAwtFrame", "Vid\xc3\xa9o", latin1},  // WM_NAME in Latin-1, asked in UTF-8
      {"tint2", "tint2", panel},
      {"Button", "Start", kNoWindow},
      {"", "", kNoWindow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ws->FindWindow(c.className, c.title), c.expected) << c.className << "/" << c.title;
  }
  EXPECT_TRUE(ws->IsWindow(frame));
  EXPECT_TRUE(ws->IsWindowVisible(frame));
  EXPECT_TRUE(ws->IsWindow(leader));
  EXPECT_FALSE(ws->IsWindowVisible(leader));
}

// The viewer hides the panel and the library (another process, so another
// connection) may be the one that shows it again.
TEST_F(X11WindowSystemTest, HiddenPanelIsFoundAndComesBackWithItsState) {
  const WindowHandle panel = Panel();
  ASSERT_NE(panel, kNoWindow);
  ASSERT_TRUE(ws->IsWindowVisible(panel));
  std::vector<std::uint32_t> before = x.List(panel, "_NET_WM_STATE");
  std::vector<std::uint32_t> workArea = x.List(x.Root(), "_NET_WORKAREA");
  ASSERT_TRUE(std::count(before.begin(), before.end(), x.Atom("_NET_WM_STATE_ABOVE")));

  ws->ShowWindow(panel, SW_HIDE);
  ASSERT_TRUE(Eventually([&] { return !x.Managed(panel); }));
  ws->ShowWindow(panel, SW_HIDE);  // hidden twice: the kept state survives
  EXPECT_FALSE(ws->IsWindowVisible(panel));
  EXPECT_TRUE(ws->IsWindow(panel));
  EXPECT_EQ(ws->FindDesktopPanels(), std::vector<WindowHandle>{panel});

  const std::unique_ptr<DisplayConnection> otherDisplay = ConnectX11Display();
  WindowSystem* const other = &otherDisplay->Windows();
  EXPECT_EQ(other->FindDesktopPanels(), std::vector<WindowHandle>{panel});
  other->ShowWindow(panel, SW_SHOW);
  // Openbox lists a window before it has mapped it and set its state.
  ASSERT_TRUE(Eventually([&] { return x.Settled(panel); }));
  EXPECT_TRUE(ws->IsWindowVisible(panel));
  std::vector<std::uint32_t> after;
  EXPECT_TRUE(Eventually([&] {
    after = x.List(panel, "_NET_WM_STATE");
    return std::set<std::uint32_t>(after.begin(), after.end()) ==
           std::set<std::uint32_t>(before.begin(), before.end());
  })) << "the panel's state: "
      << after.size() << " atoms, " << before.size() << " before";
  EXPECT_FALSE(x.Has(panel, "_CINEVO_SAVED_NET_WM_STATE"));
  // The panel's strut is back: the work area is as before (later tests
  // place windows, and openbox moves windows when the work area changes).
  EXPECT_TRUE(Eventually([&] { return x.List(x.Root(), "_NET_WORKAREA") == workArea; }));
}

// The panels as a set, the mark another process goes by, and the monitor.
TEST_F(X11WindowSystemTest, PanelsMarksAndMonitor) {
  const WindowHandle panel = Panel();
  ASSERT_NE(panel, kNoWindow) << "the dock, not the frames";
  EXPECT_EQ(x.List(panel, "_NET_WM_WINDOW_TYPE"),
            std::vector<std::uint32_t>{x.Atom("_NET_WM_WINDOW_TYPE_DOCK")});
  EXPECT_TRUE(ws->FindMarkedWindows().empty());

  ws->ShowWindow(panel, SW_HIDE);
  ASSERT_TRUE(Eventually([&] { return !x.Managed(panel); }));
  EXPECT_EQ(ws->FindDesktopPanels(), std::vector<WindowHandle>{panel}) << "found while withdrawn";
  const std::unique_ptr<DisplayConnection> otherDisplay = ConnectX11Display();
  WindowSystem* const other = &otherDisplay->Windows();
  EXPECT_EQ(other->FindMarkedWindows(), std::vector<WindowHandle>{panel});
  other->ShowWindow(panel, SW_SHOW);
  ASSERT_TRUE(Eventually([&] { return x.Managed(panel); }));
  EXPECT_TRUE(ws->FindMarkedWindows().empty());

  // A mark left on a window that its own program mapped again goes on show.
  ws->ShowWindow(panel, SW_HIDE);
  ASSERT_TRUE(Eventually([&] { return !x.Managed(panel); }));
  xcb_map_window(x.Xcb(), panel);
  xcb_flush(x.Xcb());
  ASSERT_TRUE(Eventually([&] { return x.Managed(panel); }));
  EXPECT_EQ(ws->FindMarkedWindows(), std::vector<WindowHandle>{panel});
  ws->ShowWindow(panel, SW_SHOW);
  EXPECT_TRUE(Eventually([&] { return ws->FindMarkedWindows().empty(); }));

  // Xvfb's one output: the whole screen.
  EXPECT_EQ(ws->PrimaryMonitor({5, 5}), (WinRect{0, 0, 1920, 1080}));
}

TEST_F(X11WindowSystemTest, PlacementRoundTripThroughParkedAndMaximized) {
  WINDOWPLACEMENT saved;
  ASSERT_TRUE(ws->GetWindowPlacement(frame, &saved));
  EXPECT_EQ(saved.length, kWindowPlacementLength);
  EXPECT_EQ(saved.showCmd, static_cast<std::uint32_t>(SW_SHOWNORMAL));
  EXPECT_EQ(saved.rcNormalPosition.right - saved.rcNormalPosition.left, 400);
  EXPECT_EQ(saved.rcNormalPosition.bottom - saved.rcNormalPosition.top, 300);
  auto* origin = xcb_translate_coordinates_reply(
      x.Xcb(), xcb_translate_coordinates(x.Xcb(), frame, x.Root(), 0, 0), nullptr);
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ((WinPoint{saved.rcNormalPosition.left, saved.rcNormalPosition.top}),
            (WinPoint{origin->dst_x, origin->dst_y}));  // the client, not the frame
  std::free(origin);

  ScreenSize screen = ws->PrimaryScreenSize();
  EXPECT_EQ(screen, (ScreenSize{1920, 1080}));
  WINDOWPLACEMENT parked = saved;
  parked.rcNormalPosition = {screen.width - 1, screen.height - 100, screen.width - 1 + 400,
                             screen.height - 100 + 300};
  ASSERT_TRUE(ws->SetWindowPlacement(frame, parked));
  // Openbox keeps a few pixels of a window on the screen (the client lands
  // at x 1881 of 1919 on a 1920 wide screen); the height and size are exact.
  WINDOWPLACEMENT now;
  auto isParked = [&] {
    const WinRect& r = now.rcNormalPosition;
    return ws->GetWindowPlacement(frame, &now) && r.left >= screen.width - 100 &&
           r.left <= screen.width - 1 && r.top == screen.height - 100 && r.right - r.left == 400 &&
           r.bottom - r.top == 300 && now.showCmd == SW_SHOWNORMAL;
  };
  EXPECT_TRUE(Eventually(isParked))
      << "at " << now.rcNormalPosition.left << "," << now.rcNormalPosition.top;

  WINDOWPLACEMENT maximized = saved;
  maximized.showCmd = SW_SHOWMAXIMIZED;
  ASSERT_TRUE(ws->SetWindowPlacement(frame, maximized));
  EXPECT_TRUE(Eventually(
      [&] { return ws->GetWindowPlacement(frame, &now) && now.showCmd == SW_SHOWMAXIMIZED; }));

  // Back from maximised the frame is redecorated while it moves; openbox may
  // then leave the client a pixel off, so the corner is compared within 1.
  ASSERT_TRUE(ws->SetWindowPlacement(frame, saved));
  auto nearSaved = [&] {
    const WinRect& r = now.rcNormalPosition;
    const WinRect& s = saved.rcNormalPosition;
    return ws->GetWindowPlacement(frame, &now) && now.showCmd == saved.showCmd &&
           std::abs(r.left - s.left) <= 1 && std::abs(r.top - s.top) <= 1 &&
           r.right - r.left == s.right - s.left && r.bottom - r.top == s.bottom - s.top;
  };
  EXPECT_TRUE(Eventually(nearSaved))
      << "at " << now.rcNormalPosition.left << "," << now.rcNormalPosition.top << " want "
      << saved.rcNormalPosition.left << "," << saved.rcNormalPosition.top << " show "
      << now.showCmd;
}

TEST_F(X11WindowSystemTest, ActivationTopmostAndPointer) {
  xcb_window_t other = x.Make(x.Root(), "Other", true);
  ASSERT_TRUE(Eventually([&] { return x.Settled(other); }));
  ws->RaiseAndActivate(other);
  ASSERT_TRUE(Eventually(
      [&] { return x.List(x.Root(), "_NET_ACTIVE_WINDOW") == std::vector<std::uint32_t>{other}; }));
  ws->RaiseAndActivate(frame);
  EXPECT_TRUE(Eventually(
      [&] { return x.List(x.Root(), "_NET_ACTIVE_WINDOW") == std::vector<std::uint32_t>{frame}; }));

  // Put the frame on top the way a program would, then drop it.
  xcb_client_message_event_t above{};
  above.response_type = XCB_CLIENT_MESSAGE;
  above.format = 32;
  above.window = frame;
  above.type = x.Atom("_NET_WM_STATE");
  above.data.data32[0] = 1;  // add
  above.data.data32[1] = x.Atom("_NET_WM_STATE_ABOVE");
  xcb_send_event(x.Xcb(), 0, x.Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&above));
  xcb_flush(x.Xcb());
  auto isAbove = [&] {
    auto s = x.List(frame, "_NET_WM_STATE");
    return std::count(s.begin(), s.end(), x.Atom("_NET_WM_STATE_ABOVE")) > 0;
  };
  ASSERT_TRUE(Eventually(isAbove));
  ws->DropTopmost(frame);
  EXPECT_TRUE(Eventually([&] { return !isAbove(); }));

  ws->MovePointer(1920, 0);
  EXPECT_EQ(x.Pointer(), (WinPoint{1919, 0}));
  ws->MovePointer(-5, 5000);
  EXPECT_EQ(x.Pointer(), (WinPoint{0, 1079}));
  ws->MovePointer(700, 500);
  EXPECT_EQ(x.Pointer(), (WinPoint{700, 500}));
}

// A window that goes away between look-up and use costs nothing but the
// failed requests; the connection keeps working.
TEST_F(X11WindowSystemTest, VanishedWindowIsHarmless) {
  xcb_window_t doomed = x.Make(x.Root(), "Doomed", true);
  ASSERT_TRUE(Eventually([&] { return x.Settled(doomed); }));
  ASSERT_EQ(ws->FindWindow("SunAwtFrame", "Doomed"), doomed);
  x.Destroy(doomed);
  for (WindowHandle w : {static_cast<WindowHandle>(doomed), WindowHandle{0x7ffffff0}, kNoWindow}) {
    EXPECT_FALSE(ws->IsWindow(w));
    EXPECT_FALSE(ws->IsWindowVisible(w));
    ws->ShowWindow(w, SW_HIDE);
    ws->ShowWindow(w, SW_SHOW);
    WINDOWPLACEMENT p;
    EXPECT_FALSE(ws->GetWindowPlacement(w, &p));
    EXPECT_FALSE(ws->SetWindowPlacement(w, p));
    ws->RaiseAndActivate(w);
    ws->DropTopmost(w);
  }
  EXPECT_EQ(ws->FindWindow("SunAwtFrame", "Doomed"), kNoWindow);
  EXPECT_EQ(ws->FindWindow("SunAwtFrame", "SageTV Client"), frame);
}

TEST(X11WithoutDisplay, FindsNothingAndDoesNothing) {
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  for (const char* value : {static_cast<const char*>(nullptr), "", ":4242"}) {
    if (value) {
      setenv("DISPLAY", value, 1);
    } else {
      unsetenv("DISPLAY");
    }
    const std::unique_ptr<DisplayConnection> none = ConnectX11Display();
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->Connected());
    EXPECT_FALSE(none->Modes().CrtcAt({0, 0, 1920, 1080}).has_value());
    EXPECT_TRUE(none->Modes().Marks().empty());
    WindowSystem* const ws = &none->Windows();
    EXPECT_TRUE(ws->FindDesktopPanels().empty());
    EXPECT_EQ(ws->FindWindow("SunAwtFrame", "SageTV Client"), kNoWindow);
    EXPECT_FALSE(ws->IsWindow(1));
    EXPECT_FALSE(ws->IsWindowVisible(1));
    ws->ShowWindow(1, SW_SHOW);
    WINDOWPLACEMENT p;
    EXPECT_FALSE(ws->GetWindowPlacement(1, &p));
    EXPECT_FALSE(ws->SetWindowPlacement(1, p));
    ws->RaiseAndActivate(1);
    ws->DropTopmost(1);
    ws->MovePointer(10, 10);
    EXPECT_EQ(ws->PrimaryScreenSize(), ScreenSize{});
  }
  setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace cv
