// An X server for the keep-alive tests: its windows are a FakeWindowSystem
// the test keeps, and it can end and start again. Each connection made by
// Factory() forwards to the windows while the server it reached runs; once
// that server has ended the connection stays broken, as an XCB connection
// does, even when a new server comes up.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bridge/keep_alive.h"
#include "platform/testing/fake_window_system.h"

namespace cv {

class FakeDisplay {
 public:
  explicit FakeDisplay(bool up = true) : up_(up) {}

  FakeWindowSystem& windows() { return windows_; }
  void End() { up_ = false; }
  void StartAgain() {
    ++server_;
    up_ = true;
  }
  int connects() const { return connects_; }  // attempts so far, failed ones too

  WindowSystemFactory Factory() {
    return [this] {
      ++connects_;
      return std::make_unique<Connection>(*this, up_ ? server_.load() : -1);
    };
  }

 private:
  class Connection final : public WindowSystem {
   public:
    Connection(FakeDisplay& display, int server) : display_(display), server_(server) {}
    bool Connected() override { return display_.up_ && server_ == display_.server_; }

    WindowHandle FindWindow(const std::string& c, const std::string& t) override {
      return Connected() ? fake().FindWindow(c, t) : kNoWindow;
    }
    bool IsWindow(WindowHandle w) override { return Connected() && fake().IsWindow(w); }
    bool IsWindowVisible(WindowHandle w) override {
      return Connected() && fake().IsWindowVisible(w);
    }
    void ShowWindow(WindowHandle w, int cmd) override {
      if (Connected()) fake().ShowWindow(w, cmd);
    }
    bool GetWindowPlacement(WindowHandle w, WINDOWPLACEMENT* p) override {
      return Connected() && fake().GetWindowPlacement(w, p);
    }
    bool SetWindowPlacement(WindowHandle w, const WINDOWPLACEMENT& p) override {
      return Connected() && fake().SetWindowPlacement(w, p);
    }
    void RaiseAndActivate(WindowHandle w) override {
      if (Connected()) fake().RaiseAndActivate(w);
    }
    void DropTopmost(WindowHandle w) override {
      if (Connected()) fake().DropTopmost(w);
    }
    void MovePointer(int x, int y) override {
      if (Connected()) fake().MovePointer(x, y);
    }
    ScreenSize PrimaryScreenSize() override {
      return Connected() ? fake().PrimaryScreenSize() : ScreenSize{};
    }
    WinRect PrimaryMonitor(WinPoint near) override {
      return Connected() ? fake().PrimaryMonitor(near) : WinRect{};
    }
    std::vector<WindowHandle> FindDesktopPanels() override {
      return Connected() ? fake().FindDesktopPanels() : std::vector<WindowHandle>{};
    }
    std::vector<WindowHandle> FindMarkedWindows() override {
      return Connected() ? fake().FindMarkedWindows() : std::vector<WindowHandle>{};
    }
    void KeepAboveDesktop(WindowHandle w) override {
      if (Connected()) fake().KeepAboveDesktop(w);
    }

   private:
    FakeWindowSystem& fake() { return display_.windows_; }
    FakeDisplay& display_;
    const int server_;  // -1: none answered
  };

  FakeWindowSystem windows_;
  std::atomic<bool> up_;
  std::atomic<int> server_{0};
  std::atomic<int> connects_{0};
};

}  // namespace cv
