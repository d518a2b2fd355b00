/* Stands in for Tevano.exe when the installer is checked: with a folder argument it marks that it
   runs, stays a few seconds like a client that is still ending, and marks that it ended. */
#include <windows.h>
#include <stdio.h>

static void mark(const char* dir, const char* name)
{
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s\\%s", dir, name);
    FILE* f = fopen(path, "w");
    if (f)
        fclose(f);
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 0;
    mark(argv[1], "client.started");
    Sleep(4000);
    mark(argv[1], "client.ended");
    return 0;
}
