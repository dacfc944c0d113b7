// What the tests that run the whole game program share: the program's binary in the build folder,
// the result of a run, UTF-16 text files for the text table, and the reader of the frame dumps
// (8-bit RGB PNG with unfiltered rows, as the program writes them).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qimtest {

inline std::string Utf16File(const std::u16string& text) {
  std::string out;
  for (char16_t u : u"\uFEFF" + text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

inline std::string QimBinary() {
  for (const char* p : {"game/app/qim", "game/shell/qim"})
    if (access(p, X_OK) == 0) return p;
  return std::string();
}

struct ProgramRun {
  int exitCode = -1;   // the exit code, or 1000 + the signal that ended the program
  std::string output;  // stdout and stderr
};

// The environment every whole-program test run starts from: dummy audio, message boxes printed,
// the shell's trace, a window, no intro, the settings and the runtime folder in `home`, the
// documents folder, what xdg-open would be given logged to spawnLog, the leak checker's
// suppressions.
inline std::map<std::string, std::string> TestProgramEnvironment(const std::string& home, const std::string& documents,
                                                                 const std::string& spawnLog) {
  return {{"SDL_AUDIODRIVER", "dummy"},
          {"QIM_HEADLESS", "1"},
          {"QIM_SHELL_TRACE", "1"},
          {"QIM_WINDOWED", "1"},
          {"QIM_SKIP_INTRO", "1"},
          {"QIM_CONFIG_HOME", home},
          {"XDG_RUNTIME_DIR", home},
          {"QIM_DOCUMENTS_DIR", documents},
          {"QIM_SPAWN_LOG", spawnLog},
          {"LSAN_OPTIONS", std::string("suppressions=") + QIM_SOURCE_DIR + "/tests/lsan.supp"}};
}

// Runs the game program (QimBinary, from the working folder) with "--data dataDir", in this
// process's environment changed by `env` (a value "<unset>" removes the variable), its stdout and
// stderr into outPath. A program still running after timeoutSeconds is killed and fails the test.
inline ProgramRun RunQim(const std::map<std::string, std::string>& env, const std::string& dataDir,
                         const std::string& outPath, int timeoutSeconds) {
  ProgramRun run;
  std::string binary = QimBinary();
  if (binary.empty()) {
    ADD_FAILURE() << "the qim program is not built (target qim)";
    return run;
  }
  char here[4096];
  if (binary[0] != '/' && getcwd(here, sizeof here) != nullptr) binary = std::string(here) + "/" + binary;
  std::map<std::string, std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) all[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [k, v] : env) {
    if (v == "<unset>") {
      all.erase(k);
    } else {
      all[k] = v;
    }
  }
  std::vector<std::string> flat;
  for (const auto& [k, v] : all) flat.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& s : flat) envp.push_back(s.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    char* argv[] = {binary.data(), const_cast<char*>("--data"), const_cast<char*>(dataDir.c_str()), nullptr};
    execve(binary.c_str(), argv, envp.data());
    _exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end within " << timeoutSeconds << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  if (std::FILE* f = std::fopen(outPath.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) run.output.append(buf, n);
    std::fclose(f);
  }
  return run;
}

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int32_t x, int32_t y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
  }
};

inline uint32_t Be32(const std::string& s, size_t at) {
  return (uint32_t{static_cast<uint8_t>(s[at])} << 24) | (uint32_t{static_cast<uint8_t>(s[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(s[at + 2])} << 8) | static_cast<uint8_t>(s[at + 3]);
}

// Reads the frame dumps the program writes: 8-bit RGB PNG, unfiltered rows.
inline bool ReadDump(const std::string& path, Picture* p) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  if (s.size() < 8 || s.compare(1, 3, "PNG") != 0) return false;
  std::string idat;
  for (size_t at = 8; at + 12 <= s.size();) {
    const uint32_t len = Be32(s, at);
    const std::string type = s.substr(at + 4, 4);
    if (at + 12 + len > s.size()) return false;
    if (type == "IHDR") {
      p->width = static_cast<int32_t>(Be32(s, at + 8));
      p->height = static_cast<int32_t>(Be32(s, at + 12));
    } else if (type == "IDAT") {
      idat.append(s, at + 8, len);
    }
    at += 12 + len;
  }
  std::vector<uint8_t> rows(static_cast<size_t>(p->height) * (static_cast<size_t>(p->width) * 3 + 1));
  uLongf size = rows.size();
  if (uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK) return false;
  p->rgb.clear();
  for (int32_t y = 0; y < p->height; ++y) {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * (p->width * 3 + 1);
    if (row[0] != 0) return false;
    p->rgb.insert(p->rgb.end(), row + 1, row + 1 + p->width * 3);
  }
  return true;
}

}  // namespace qimtest
