#pragma once

#include <csignal>
#include <string>
#include <vector>

// Runs the afmclean binary as a child process: arguments, text on its
// standard input, and what it wrote and returned.
struct ProgramResult {
    int status = -1;  // exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& arguments, const std::string& input);
    ~RunningProgram();
    void signal(int number) { kill(pid, number); }
    ProgramResult wait();

private:
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
};

ProgramResult runProgram(const std::vector<std::string>& arguments, const std::string& input = "");
