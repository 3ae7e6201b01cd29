#include <csignal>
#include <cstdlib>

#include <dlfcn.h>

// Loaded into the solver by the tests of ending signals: fsync() first raises the signal numbered by
// TRASA_RAISE_AT_FSYNC, so that it comes while an output's temporary file is written whole and not yet in
// its place, at the same point in every run.
extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    if (const char* number = std::getenv("TRASA_RAISE_AT_FSYNC"))
        std::raise(std::atoi(number));
    return real(fd);
}
