/*
 * Starts the program with its input in an already unlinked temporary file and its two outputs in
 * pipes. The constructor forks and keeps the pid and the two reading ends; wait() collects both
 * texts to their end, reaps the child and sets the pid back to -1. A start that failed early also
 * leaves -1, so wait() then returns the default result with status -1.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

RunningProgram::RunningProgram(const std::vector<std::string>& arguments, const std::string& input,
                               const ChildSetup& setup)
{
    // Standard input from a temporary file, so that a large text cannot block.
    char inputName[] = "/tmp/afmclean-stdin-XXXXXX";
    const int inFd = mkstemp(inputName);
    unlink(inputName);
    if (write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return;
    // The child shares this file offset; without the rewind it would start at the end and read
    // nothing.
    lseek(inFd, 0, SEEK_SET);
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        dup2(inFd, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (setup)
            setup();
        std::vector<char*> argv;
        std::string binary = AFMCLEAN_BINARY;
        argv.push_back(&binary[0]);
        std::vector<std::string> copies(arguments);
        for (std::string& a : copies)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stream flushes copied
        // from the parent.
        _exit(127);
    }
    close(inFd);
    // While the parent held a writing end, read() could never report end of file and wait() would
    // hang.
    close(outPipe[1]);
    close(errPipe[1]);
    outFd = outPipe[0];
    errFd = errPipe[0];
}

RunningProgram::~RunningProgram()
{
    if (pid > 0)
        wait();
}

ProgramResult RunningProgram::wait()
{
    ProgramResult result;
    if (pid <= 0)
        return result;
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are drained together, so a child that fills one is not stuck while the other is
    // read.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll() skips negative descriptors, so the finished pipe drops out while the
                // other goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProgramResult runProgram(const std::vector<std::string>& arguments, const std::string& input,
                         const ChildSetup& setup)
{
    RunningProgram program(arguments, input, setup);
    return program.wait();
}
