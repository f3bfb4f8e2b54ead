// A module of the client library as a stranger would leave it in a folder:
// loading it is running its code. It leaves a trace in the file named by
// GASTWERK_MODUL_SPUR.
#include <fcntl.h>
#include <cstdlib>
#include <unistd.h>

__attribute__((constructor)) static void geladen(void)
{
    const char *spur = getenv("GASTWERK_MODUL_SPUR");
    if (spur) {
        int fd = open(spur, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            (void)write(fd, "geladen\n", 8);
            close(fd);
        }
    }
}
