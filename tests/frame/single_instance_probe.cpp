// Takes the instance lock in a process of its own: prints "running" or "locked", then with "hold"
// keeps the lock until its standard input closes.
#include "lib/single.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    const bool running = instance.already_running();
    std::puts(running ? "running" : "locked");
    std::fflush(stdout);
    if (!running && argc > 2 && std::strcmp(argv[2], "hold") == 0)
        while (std::getchar() != EOF) {
        }
    return 0;
}
