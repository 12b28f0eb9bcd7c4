/*
 * Runs the hello on its own thread and passes its answer back through a promise and future, so the
 * caller's wait stays bounded even if the hello hangs.
 */
#include "viewer/player/session_bus_choice.h"

#include <future>
#include <system_error>
#include <thread>

#include "viewer/player/session_bus_probe.h"

namespace cv {

std::optional<std::string> ChooseSessionBus(const std::optional<std::string>& address,
                                            const SessionBusHello& hello,
                                            std::chrono::milliseconds limit) {
  if (!address) return "no session bus";
  std::promise<std::optional<std::string>> answer;
  std::future<std::optional<std::string>> answered = answer.get_future();
  std::thread asking;
  try {
    // The thread owns copies of all it uses, and the promise: it may
    // outlive this call.
    asking = std::thread([hello, address = *address, limit, answer = std::move(answer)]() mutable {
      answer.set_value(hello(address, limit));
    });
  } catch (const std::system_error&) {
    return "no session bus (no thread to ask it on)";
  }
  // The extra half lets a hello that uses its whole limit still report its own reason: with 1000
  // ms the wait is 1500 ms, though the text names 1 s.
  if (answered.wait_for(limit + limit / 2) != std::future_status::ready) {
    // Destroying a thread that is still joinable would terminate the process.
    asking.detach();
    return "no session bus (" + *address + " did not answer within " + BoundText(limit) + ")";
  }
  asking.join();
  const std::optional<std::string> silence = answered.get();
  if (!silence) return std::nullopt;
  return "no session bus (" + *silence + ")";
}

}  // namespace cv
