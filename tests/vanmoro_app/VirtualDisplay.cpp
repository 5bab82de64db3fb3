#include "VirtualDisplay.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {
pid_t serverPid = -1;

// Xvfb picks a free display number and writes it on the pipe once it
// accepts connections, so no number is assumed and no sleep is needed.
bool StartServer()
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    serverPid = fork();
    if (serverPid == 0) {
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char ch;
    while (read(ready[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(ready[0]);
    if (serverPid < 0 || number.empty())
        return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}
}  // namespace

bool VirtualDisplay::Ensure()
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        return true;
    return StartServer();
}

void VirtualDisplay::Stop()
{
    if (serverPid <= 0)
        return;
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
    serverPid = -1;
}
