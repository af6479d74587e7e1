#pragma once

// Runs the real korvath-tour in a scratch folder and collects what it printed and its exit status.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace korvath::testing {

struct ToolRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The run is cut off after kHangSeconds so that a hang fails the test instead of stalling it.
inline ToolRun RunTool(const std::vector<std::string>& args, const std::filesystem::path& captureFolder) {
  constexpr int kHangSeconds = 30;
  const std::string outPath = (captureFolder / "captured.out").string();
  const std::string errPath = (captureFolder / "captured.err").string();
  std::string command = "timeout " + std::to_string(kHangSeconds) + " " + ShellQuoted(KORVATH_TOUR_EXE);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " >" + ShellQuoted(outPath) + " 2>" + ShellQuoted(errPath);

  ToolRun run;
  const int status = std::system(command.c_str());
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadWhole(outPath);
  run.err = ReadWhole(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

}  // namespace korvath::testing
