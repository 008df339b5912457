#pragma once
// Runs quorvexctl in process for the CLI tests, and the temporary files and directories they hand
// to it. Every name carries the process id so that tests running side by side never share a file.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_app.h"

namespace quorvex::testing {

struct CliResult {
  int code;
  std::string out;
  std::string err;
};

// quorvexctl with `args`, never looking for real keyboards; `terminal` draws progress as a bar.
inline CliResult runWith(std::vector<std::string> args, bool terminal = false) {
  args.insert(args.begin(), "--no-real");
  std::ostringstream out, err;
  const int code = cli::runCli(args, out, err, terminal);
  return {code, out.str(), err.str()};
}

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::filesystem::path processTempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("quorvex-" + std::to_string(::getpid()) + "-" + name);
}

// A file in the temporary directory, removed when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(const std::string& name) : path_(processTempPath(name)) {}
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  void write(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream f(path_, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> read() const {
    std::ifstream f(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  std::vector<std::string> lines() const { return readLines(path_); }

 private:
  std::filesystem::path path_;
};

// A test with its own temporary directory, made before each test and removed after it.
class TempDirTest : public ::testing::Test {
 protected:
  explicit TempDirTest(const std::string& name) : dir(processTempPath(name)) {}
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }

  const std::filesystem::path dir;
};

}  // namespace quorvex::testing
