// The `quorvex` executable itself: browser mode's printed address, and the native window under Xvfb.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.h"
#include "media_fixtures.h"

extern char** environ;

namespace quorvex::host::testing {
namespace {

// A child process with its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;

  Child(std::vector<std::string> args, std::vector<std::string> env) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The given variables replace the inherited ones of the same name.
    const auto given = [&env](const char* entry) {
      const std::string_view text(entry);
      const std::string_view name = text.substr(0, text.find('='));
      return std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.substr(0, e.find('=')) == name; });
    };
    for (char** e = environ; *e; ++e) {
      if (!given(*e)) envp.push_back(*e);
    }
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out = fds[0];
  }
  ~Child() {
    if (pid > 0 && !exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(out);
  }
  // Everything written until the pipe closes or `limit` passes (reads are bounded by poll).
  std::string readAll(std::chrono::seconds limit) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(out, &set);
      timeval tv{0, 100000};
      if (::select(out + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
  }
  std::string readLine(std::chrono::seconds limit) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(out, &set);
      timeval tv{0, 100000};
      if (::select(out + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
      char c;
      if (::read(out, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  // The exit code, or -1 when it did not end within `limit`.
  int wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  bool exited = false;
};

std::vector<std::string> isolatedEnv(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "run");
  return {"XDG_CONFIG_HOME=" + (dir / "config").string(), "XDG_RUNTIME_DIR=" + (dir / "run").string(),
          "XDG_CACHE_HOME=" + (dir / "cache").string(), "XDG_DATA_HOME=" + (dir / "data").string(),
          "NO_AT_BRIDGE=1", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
}

TEST(HostProcess, BrowserModePrintsOneAddressLineAndServesIt) {
  const auto dir = freshDir("process-browser");
  std::vector<std::string> env = isolatedEnv(dir);
  env.push_back("DISPLAY=");  // no display: browser mode without being asked
  Child child({QUORVEX_HOST_BINARY, "--no-open", "--port", "0", "--no-real", "--virtual", "magnetic-wired"}, env);
  ASSERT_GT(child.pid, 0);
  const std::string line = child.readLine(std::chrono::seconds(10));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(Quorvex UI: http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64}))"))) << line;
  const auto port = static_cast<std::uint16_t>(std::stoi(m[1]));
  EXPECT_NE(httpRequest(port, "/device").body().find("<title>QUORVEX</title>"), std::string::npos);
  BridgeClient client;
  ASSERT_TRUE(client.connect(port, "/__bridge?token=" + m[2].str(), "127.0.0.1:" + m[1].str(), "http://127.0.0.1:" + m[1].str()));
  EXPECT_EQ(client.call("app.info")["result"]["name"], "Quorvex");
  ::kill(child.pid, SIGTERM);
  EXPECT_EQ(child.wait(std::chrono::seconds(10)), 0);
  EXPECT_EQ(child.readAll(std::chrono::seconds(1)), "");  // nothing but the one line
  std::filesystem::remove_all(dir);
}

// CPU time the process has used so far, in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

TEST(HostProcess, OutOfDescriptorsTheAcceptLoopWaitsAndKeepsServing) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit is not installed";
  const auto dir = freshDir("process-descriptors");
  std::vector<std::string> env = isolatedEnv(dir);
  env.push_back("DISPLAY=");
  // Fewer descriptors than strangers' connections.
  Child child({"/usr/bin/prlimit", "--nofile=48:48", "--", QUORVEX_HOST_BINARY, "--no-open", "--port", "0", "--no-real",
               "--virtual", "magnetic-wired"},
              env);
  ASSERT_GT(child.pid, 0);
  const std::string line = child.readLine(std::chrono::seconds(10));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(Quorvex UI: http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64}))"))) << line;
  const auto port = static_cast<std::uint16_t>(std::stoi(m[1]));
  asio::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> idle;
  for (int i = 0; i < 150; ++i) {
    idle.push_back(std::make_unique<tcp::socket>(io));
    idle.back()->connect({asio::ip::make_address("127.0.0.1"), port});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long before = cpuTicks(child.pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long used = cpuTicks(child.pid) - before;
  EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 4) << "the host kept a core busy while out of descriptors";
  // The page is still served while the strangers hold on.
  EXPECT_EQ(httpRequest(port, "/").result_int(), 200);
  ::kill(child.pid, SIGTERM);
  EXPECT_EQ(child.wait(std::chrono::seconds(10)), 0);
  std::filesystem::remove_all(dir);
}

TEST(HostProcess, TheBrowserIsStartedWithAOneTimeCodeNotTheToken) {
  const auto dir = freshDir("process-open");
  // A stand-in for the desktop's opener that notes the address it was given.
  std::filesystem::create_directories(dir / "bin");
  const auto opened = dir / "opened";
  std::ofstream(dir / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" > " << opened.string() << ".part && mv "
                                           << opened.string() << ".part " << opened.string() << "\n";
  std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
  std::vector<std::string> env = isolatedEnv(dir);
  env.push_back("DISPLAY=");
  env.push_back("PATH=" + (dir / "bin").string() + ":/usr/bin:/bin");
  Child child({QUORVEX_HOST_BINARY, "--port", "0", "--no-real", "--virtual", "magnetic-wired"}, env);
  ASSERT_GT(child.pid, 0);
  const std::string line = child.readLine(std::chrono::seconds(10));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(Quorvex UI: http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64}))"))) << line;
  const std::string port = m[1].str(), token = m[2].str();
  for (int i = 0; i < 100 && !std::filesystem::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(opened);
  std::string address;
  std::getline(in, address);
  std::smatch a;
  ASSERT_TRUE(std::regex_match(address, a, std::regex("http://127\\.0\\.0\\.1:" + port + "/#code=([0-9a-f]{64})"))) << address;
  EXPECT_EQ(address.find(token), std::string::npos);
  // The page trades the code for the token.
  const auto res = httpRequest(static_cast<std::uint16_t>(std::stoi(port)), "/__token",
                               {{"Origin", "http://127.0.0.1:" + port}}, http::verb::post, a[1].str());
  EXPECT_EQ(res.result_int(), 200);
  EXPECT_EQ(res.body(), token);
  ::kill(child.pid, SIGTERM);
  EXPECT_EQ(child.wait(std::chrono::seconds(10)), 0);
  std::filesystem::remove_all(dir);
}

TEST(HostProcess, BadOptionsAreUsageErrors) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--port", "70000"},
                                               std::vector<std::string>{"--bogus"},
                                               std::vector<std::string>{"--browser", "--virtual", "no-such-model"}}) {
    std::vector<std::string> argv{QUORVEX_HOST_BINARY, "--no-open", "--no-real"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child(argv, {});
    EXPECT_EQ(child.wait(std::chrono::seconds(10)), 2) << args[0];
  }
}

// Runs `binary --self-test` in a window under Xvfb; its output. The snapshot is checked to be an
// 800x600 PNG with the page in it (a blank view compresses to almost nothing).
std::string runWindowCheck(const char* binary, const std::string& name, std::vector<std::string> extra = {},
                           const std::string& model = "magnetic-wired") {
  const auto dir = freshDir(name);
  const std::string shot = (dir / "window.png").string();
  std::vector<std::string> args{"xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -nolisten tcp", binary, "--no-real",
                                "--virtual", model, "--self-test", shot};
  args.insert(args.end(), extra.begin(), extra.end());
  Child child(args, isolatedEnv(dir));
  EXPECT_GT(child.pid, 0);
  const std::string out = child.readAll(std::chrono::seconds(60));
  EXPECT_EQ(child.wait(std::chrono::seconds(10)), 0) << out;
  std::ifstream png(shot, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  EXPECT_GT(bytes.size(), 24u) << out;
  if (bytes.size() > 24) {
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
      return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
             (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    EXPECT_EQ(be32(16), 800);
    EXPECT_EQ(be32(20), 600);
    EXPECT_GT(bytes.size(), 8000u);
  }
  std::filesystem::remove_all(dir);
  return out;
}

TEST(HostProcess, NativeWindowShowsThePageAndRoundTripsTheBridge) {
  if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  // A sound file for the window's (scripted) file dialog: 8 kHz, 16 bits, mono, four samples.
  const auto files = freshDir("process-native-files");
  const auto wav = files / "tone.wav";
  {
    std::string f = "RIFF";
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) f.push_back(static_cast<char>(v >> (8 * i))); };
    u32(44);
    f += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    f += "data";
    u32(8);
    f += std::string("\x10\x00\x20\x00\xf0\xff\xe0\xff", 8);
    std::ofstream(wav, std::ios::binary) << f;
  }
  const std::string out = runWindowCheck(QUORVEX_HOST_BINARY, "process-native", {"--self-test-file", wav.string()});
  std::filesystem::remove_all(files);
  // The page loaded from the custom scheme, opened the virtual keyboard through the bridge and said so.
  EXPECT_NE(out.find("self-test: ready|QUORVEX|Connected: "), std::string::npos) << out;
  // A binary parameter (a small WAV file) reached the core as its bytes and came back converted;
  // the file the dialog chose came to the page as it is over the window's scheme (52 bytes) and
  // reached the core by the host's id.
  EXPECT_NE(out.find("|RIFF/WAVE+chosen:52:RIFF/WAVE\n"), std::string::npos) << out;
}

#ifdef QUORVEX_APP_BINARY
TEST(HostProcess, NativeWindowShowsTheInterface) {
  if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string out = runWindowCheck(QUORVEX_APP_BINARY, "process-native-app");
  // The interface mounted, its bridge answered through the window's message handler, and the
  // connect page shows in the first language (Turkish) with nothing stored yet.
  EXPECT_NE(out.find("self-test: ready|QUORVEX||native|"), std::string::npos) << out;
  EXPECT_NE(out.find("Şimdi Bağlan"), std::string::npos) << out;
}

TEST(HostProcess, NativeWindowConnectsTheKeyboardAndShowsTheDevicePage) {
  if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  // Connect pressed, the chooser (its events and reply through the window's bridge) confirmed,
  // the data load ended: the device page with the menu of this keyboard.
  const std::string out = runWindowCheck(QUORVEX_APP_BINARY, "process-native-connect", {"--self-test-connect"});
  EXPECT_NE(out.find("self-test: device|performance,lighting,customKey,highLevelKey,macro,config,update\n"), std::string::npos)
      << out;
}

TEST(HostProcess, NativeWindowOpensAChosenGifOnTheScreenPage) {
  if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  // Three 300 x 200 frames for the virtual keyboard with a 240 x 135 screen.
  const auto files = freshDir("process-native-gif");
  const auto gif = files / "three.gif";
  {
    std::vector<quorvex::testing::Rgb> palette;
    for (int i = 0; i < 256; ++i) palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 90});
    std::vector<quorvex::testing::GifFrameSpec> frames;
    for (int f = 0; f < 3; ++f) frames.push_back(quorvex::testing::solidFrame(300, 200, static_cast<std::uint8_t>(60 * f + 10)));
    const std::vector<std::uint8_t> bytes = quorvex::testing::writeGif(300, 200, palette, frames);
    std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The interface in the window: connect, the screen page, "choose a GIF" answered by the scripted
  // dialog; the file reaches the page over the window's scheme and the core by the host's id.
  const std::string out = runWindowCheck(QUORVEX_APP_BINARY, "process-native-screen",
                                         {"--self-test-connect", "--self-test-file", gif.string()}, "screen");
  std::filesystem::remove_all(files);
  EXPECT_NE(out.find("self-test: screen|3|"), std::string::npos) << out;
}

TEST(HostProcess, NativeWindowOfASecondCopyClosesItself) {
  if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const auto dir = freshDir("process-native-second");
  // A first copy keeps beating (the heartbeat lives in the runtime directory), replacing the file
  // whole as page storage does, for as long as the second copy runs.
  const auto storage = dir / "run" / "Quorvex" / "page-storage.json";
  std::filesystem::create_directories(storage.parent_path());
  const auto beat = [&storage] {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    const auto temp = storage.string() + ".beat";
    std::ofstream(temp) << R"({"kwlo-web-running":")" << now.count() << R"("})";
    std::error_code ec;
    std::filesystem::rename(temp, storage, ec);
  };
  beat();
  std::atomic<bool> running{true};
  std::thread firstCopy([&] {
    while (running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      beat();
    }
  });
  struct Stop {  // also when an assertion below returns early
    std::atomic<bool>& running;
    std::thread& thread;
    void operator()() {
      running = false;
      if (thread.joinable()) thread.join();
    }
    ~Stop() { (*this)(); }
  } stopFirstCopy{running, firstCopy};
  const auto start = std::chrono::steady_clock::now();
  Child child({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -nolisten tcp", QUORVEX_APP_BINARY, "--no-real",
               "--virtual", "magnetic-wired", "--self-test", (dir / "window.png").string()},
              isolatedEnv(dir));
  ASSERT_GT(child.pid, 0);
  const std::string out = child.readAll(std::chrono::seconds(40));
  // The page never mounts, warns, and closes its window after 3 s, which ends the application
  // before the window check gives up.
  EXPECT_EQ(child.wait(std::chrono::seconds(10)), 0) << out;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(out.find("self-test:"), std::string::npos) << out;
  stopFirstCopy();
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace quorvex::host::testing
