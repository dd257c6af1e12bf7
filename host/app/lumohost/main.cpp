// LumoHost: runs the plug-in bundle named after the program (or the one the command line names)
// as a standalone instrument.
#include "host/app/lumohost/LumohostApp.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A file that outgrows the process's file size limit fails its write (EFBIG) and the recorder
    // reports it, rather than the signal ending the session.
    std::signal(SIGXFSZ, SIG_IGN);
    CLumohostApp app(std::vector<std::string>(argv, argv + argc));
    if (!initializeUi()) {
        std::fprintf(stderr, "lumohost: no display to open the window on\n");
        return 1;
    }
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    return app.Run();
}
