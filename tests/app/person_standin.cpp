// Stands in for the seating program in the tests: appends its arguments, one
// line per start, to the file named by GASTWERK_STANDIN_RECORD.

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const char *record = std::getenv("GASTWERK_STANDIN_RECORD");
    if (!record)
        return 1;
    std::FILE *file = std::fopen(record, "a");
    if (!file)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s%s", i > 1 ? " " : "", argv[i]);
    std::fprintf(file, "\n");
    std::fclose(file);
    return 0;
}
