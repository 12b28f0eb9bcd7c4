// Starts tests/http/http_test_server.py on 127.0.0.1 and ends it again.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace cv::testing {

class TestServer {
 public:
  // Runs `python script args...`; false when it gives no port within 10 s.
  bool Start(const std::string& python, const std::string& script,
             const std::vector<std::string>& args) {
    // Pipe for the child's standard output: the child writes to out[1] and this process reads the
    // port from out[0].
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // -u turns off Python's output buffering; a port printed into a pipe would otherwise sit in
    // the buffer while this side waits.
    std::vector<std::string> words = {python, "-u", script};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, so words must stay unchanged until the spawn
    // call returns.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a child that dies early gives end of file, and read
    // returns 0 instead of the wait running out.
    close(out[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(out[0]);
      return false;
    }
    std::string line;
    pollfd wait{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0) {
      char buffer[64];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    // atoi gives 0 for an empty or non-numeric line, so a timeout or an early exit ends as false.
    // The child may still be running then; pid_ stays set so that Stop() can end it.
    port_ = std::atoi(line.c_str());
    return port_ > 0;
  }

  ~TestServer() { Stop(); }

  void Stop() {
    // Makes a second call harmless, and keeps kill from getting -1, which would signal every
    // process it may reach.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits for the exit and reaps the child, so no zombie is left.
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

  // Lets the rest of a transfer of /gate/N/name through; false when the
  // server did not answer.
  bool OpenGate(const std::string& name) const {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // An HTTP/1.0 request without keep-alive: the server closes after its answer, which ends the
    // recv loop below.
    const std::string request = "GET /open/" + name + " HTTP/1.0\r\n\r\n";
    std::string answer;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send(s, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
      char buffer[256];
      ssize_t n;
      while ((n = recv(s, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(s);
    return answer.rfind("HTTP/1.0 200", 0) == 0 || answer.rfind("HTTP/1.1 200", 0) == 0;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Byte i of the server's test pattern.
inline std::string Pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    // The second term shifts each block of 65536 bytes by one, so equal offsets in neighbouring
    // blocks differ: i = 0 gives 0, i = 65536 gives 1, i = 65537 gives 8.
    bytes[i] = static_cast<char>((7 * (i % 65536) + i / 65536) % 256);
  }
  return bytes;
}

}  // namespace cv::testing
