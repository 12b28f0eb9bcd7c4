// An X server for the keep-alive tests: its windows are a FakeWindowSystem
// and its modes a FakeDisplayModes, both kept by the test, and it can end
// and start again. Each connection (Connect, Factory) reaches the windows
// and the modes while the server it reached runs; once that server has
// ended the connection stays broken, as an XCB connection does, even when a
// new server comes up.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/keep_alive.h"
#include "platform/testing/fake_display_modes.h"
#include "platform/testing/fake_window_system.h"

namespace cv {

// The windows and modes belong to the display, not to a server or a connection: End and StartAgain
// leave them as they are, marks included. Connections and factories refer back to this object, so
// it must outlive them.
class FakeDisplay {
 public:
  explicit FakeDisplay(bool up = true) : up_(up) {}

  FakeWindowSystem& windows() { return windows_; }
  FakeDisplayModes& modes() { return modes_; }
  void End() { up_ = false; }
  // The number goes up before the server counts as running. In the other order a thread asking an
  // old connection in between would find the server up under its old number. A connection made at
  // server 0 stays broken after End and StartAgain, since the number is then 1.
  void StartAgain() {
    ++server_;
    up_ = true;
  }
  int connects() const { return connects_; }  // attempts so far, failed ones too

  // Never returns null: with the server down the caller gets a connection that is broken from the
  // start. Its number -1 matches no server, as the numbers begin at 0 and only grow, so a later
  // StartAgain does not revive it.
  std::unique_ptr<DisplayConnection> Connect() {
    ++connects_;
    return std::make_unique<Connection>(*this, up_ ? server_.load() : -1);
  }
  DisplayFactory Factory() {
    return [this] { return Connect(); };
  }

 private:
  class Connection final : public DisplayConnection {
   public:
    // The two gates receive a connection still under construction; they only keep the reference
    // and ask nothing of it until a call comes in.
    Connection(FakeDisplay& display, int server)
        : display_(display), server_(server), windows_(*this), modes_(*this) {}
    bool Connected() override { return display_.up_ && server_ == display_.server_; }
    WindowSystem& Windows() override { return windows_; }
    DisplayModes& Modes() override { return modes_; }

   private:
    // Asks for the connection's state at every call, so a server that ends between two calls
    // already stops the second. On a broken connection the fake sees no call at all: queries
    // answer with no window, false or an empty value, and commands do nothing.
    class GatedWindows final : public WindowSystem {
     public:
      explicit GatedWindows(Connection& c) : c_(c) {}
      WindowHandle FindWindow(const std::string& c, const std::string& t) override {
        return Up() ? fake().FindWindow(c, t) : kNoWindow;
      }
      bool IsWindow(WindowHandle w) override { return Up() && fake().IsWindow(w); }
      bool IsWindowVisible(WindowHandle w) override { return Up() && fake().IsWindowVisible(w); }
      void ShowWindow(WindowHandle w, int cmd) override {
        if (Up()) fake().ShowWindow(w, cmd);
      }
      bool GetWindowPlacement(WindowHandle w, WINDOWPLACEMENT* p) override {
        return Up() && fake().GetWindowPlacement(w, p);
      }
      bool SetWindowPlacement(WindowHandle w, const WINDOWPLACEMENT& p) override {
        return Up() && fake().SetWindowPlacement(w, p);
      }
      void RaiseAndActivate(WindowHandle w) override {
        if (Up()) fake().RaiseAndActivate(w);
      }
      void DropTopmost(WindowHandle w) override {
        if (Up()) fake().DropTopmost(w);
      }
      void MovePointer(int x, int y) override {
        if (Up()) fake().MovePointer(x, y);
      }
      ScreenSize PrimaryScreenSize() override {
        return Up() ? fake().PrimaryScreenSize() : ScreenSize{};
      }
      WinRect PrimaryMonitor(WinPoint near) override {
        return Up() ? fake().PrimaryMonitor(near) : WinRect{};
      }
      std::vector<WindowHandle> FindDesktopPanels() override {
        return Up() ? fake().FindDesktopPanels() : std::vector<WindowHandle>{};
      }
      std::vector<WindowHandle> FindMarkedWindows() override {
        return Up() ? fake().FindMarkedWindows() : std::vector<WindowHandle>{};
      }
      void KeepAboveDesktop(WindowHandle w) override {
        if (Up()) fake().KeepAboveDesktop(w);
      }

     private:
      bool Up() { return c_.Connected(); }
      FakeWindowSystem& fake() { return c_.display_.windows_; }
      Connection& c_;
    };

    // The same gate for the modes. On a broken connection SetMode and SetMark report false, and
    // Marks is empty although the fake still holds its marks; a connection to the next server
    // finds them again.
    class GatedModes final : public DisplayModes {
     public:
      explicit GatedModes(Connection& c) : c_(c) {}
      std::optional<CrtcModes> CrtcAt(const WinRect& monitor) override {
        return Up() ? fake().CrtcAt(monitor) : std::nullopt;
      }
      bool SetMode(CrtcId crtc, ModeId mode) override { return Up() && fake().SetMode(crtc, mode); }
      bool SetMark(const ModeMark& mark) override { return Up() && fake().SetMark(mark); }
      std::vector<ModeMark> Marks() override {
        return Up() ? fake().Marks() : std::vector<ModeMark>{};
      }
      void RemoveMark(CrtcId crtc) override {
        if (Up()) fake().RemoveMark(crtc);
      }

     private:
      bool Up() { return c_.Connected(); }
      FakeDisplayModes& fake() { return c_.display_.modes_; }
      Connection& c_;
    };

    FakeDisplay& display_;
    const int server_;  // -1: none answered
    GatedWindows windows_;
    GatedModes modes_;
  };

  FakeWindowSystem windows_;
  FakeDisplayModes modes_;
  // Atomic, like the two counters below, so that a test can end or restart the server while
  // another thread is using a connection.
  std::atomic<bool> up_;
  std::atomic<int> server_{0};
  std::atomic<int> connects_{0};
};

}  // namespace cv
