#pragma once

// Runs a built program with arguments and collects its output and exit status; a run that hangs
// is cut off so that the test fails instead of stalling.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korvath::testing {

struct ProgramRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& folder) {
  constexpr int kHangSeconds = 60;
  const std::filesystem::path outPath = folder / "run.out", errPath = folder / "run.err";
  std::string command = "timeout " + std::to_string(kHangSeconds) + " " + Quoted(program);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " >" + Quoted(outPath.string()) + " 2>" + Quoted(errPath.string());
  ProgramRun run;
  const int status = std::system(command.c_str());
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = FileText(outPath);
  run.err = FileText(errPath);
  return run;
}

}  // namespace korvath::testing
