/*
 * Catches SIGINT and SIGTERM and keeps the signal's number for stopRequested() to return.
 */
#include "afmclean/StopSignal.h"

#include <csignal>

namespace afmclean {

namespace {

// The handler does nothing but set this, a type that signal handlers may write.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void askToStop(int number)
{
    stopSignal = number;
}

}  // namespace

void installStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stopRequested()
{
    return stopSignal;
}

}  // namespace afmclean
