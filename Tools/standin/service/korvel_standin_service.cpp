// korvel-standin-service: the stand-in of the sharing service for manual trials.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

#include "../StandinService.h"

namespace
{
int usage()
{
    std::fprintf (stderr, "usage: korvel-standin-service --store DIR [--port N] [--version-port N] [--tone FILE]\n"
                          "                              [--epochs N] [--no-training]\n"
                          "Serves the sharing service's routes on 127.0.0.1 until interrupted. Started cloud\n"
                          "trace jobs train on the CPU against the tracing tone (the installed TracerTone.wav\n"
                          "unless --tone names another), each for N epochs when --epochs is given.\n");
    return 2;
}

// Takes the whole text or nothing: no digits, trailing characters as in "80x", and numbers above
// 65535 all give false and leave port as it was.
bool parsePort (const char* text, int& port)
{
    char* end = nullptr;
    const long value = std::strtol (text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int> (value);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    KorvelStandin::StandinOptions options;
    options.versionPort = 0;
    options.tracerTone = KORVEL_DEFAULT_TONE;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // The comma drops the 2 that usage returns, so asking for help exits with 0 and a wrong
        // call with 2.
        if (arg == "--help" || arg == "-h")
            return usage(), 0;
        if (arg == "--no-training")
        {
            options.tracerTone.clear();
            continue;
        }
        // The options from here on need a value, so a last argument without one ends here, known
        // or not.
        if (i + 1 >= argc)
            return usage();
        if (arg == "--store")
            options.store = argv[++i];
        else if (arg == "--port")
        {
            if (! parsePort (argv[++i], options.port))
                return usage();
        }
        else if (arg == "--tone")
            options.tracerTone = argv[++i];
        else if (arg == "--epochs")
        {
            // The port parser serves as a plain number parser here, which limits the epochs to 1
            // to 65535.
            if (! parsePort (argv[++i], options.trainingEpochs) || options.trainingEpochs < 1)
                return usage();
        }
        else if (arg == "--version-port")
        {
            if (! parsePort (argv[++i], options.versionPort))
                return usage();
        }
        else
            return usage();
    }
    if (options.store.empty())
        return usage();

    // The server's threads inherit a mask without these, so the signals wait for sigwait below
    // instead of landing on a worker.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    // A signal that arrives while the service is starting stays pending until sigwait takes it, so
    // it is not lost.
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    KorvelStandin::StandinService service (options);
    std::string error;
    if (! service.start (error))
    {
        std::fprintf (stderr, "korvel-standin-service: %s\n", error.c_str());
        return 1;
    }
    std::printf ("Listening on http://127.0.0.1:%d\nVersion route on http://127.0.0.1:%d\n", service.port(),
                 service.versionPort());
    // On a pipe or file stdout is fully buffered, and main blocks next; without the flush a script
    // reading the ports would not see them.
    std::fflush (stdout);
    int received = 0;
    sigwait (&signals, &received);
    // A job still in training is put back to "registered" by trainJob, so the next start can train
    // it again.
    service.stop();
    return 0;
}
