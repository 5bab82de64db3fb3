#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

// Runs the afmclean binary as a child process: arguments, text on its
// standard input, and what it wrote and returned.
struct ProgramResult {
    int status = -1;  // exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// What the child does before it becomes the program: a umask, a resource
// limit, another user. It runs between fork and exec.
using ChildSetup = std::function<void()>;

class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& arguments, const std::string& input,
                   const ChildSetup& setup = nullptr);
    ~RunningProgram();
    void signal(int number) { kill(pid, number); }
    ProgramResult wait();

private:
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
};

ProgramResult runProgram(const std::vector<std::string>& arguments, const std::string& input = "",
                         const ChildSetup& setup = nullptr);
