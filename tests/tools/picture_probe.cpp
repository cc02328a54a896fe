// Reads a picture through the picture library the way a test asks, so that the test can
// measure what reading it costs the process: picture_probe FILE depths | reduced W H
// Exit status 0 when it was read, 1 when it was refused (the reason on standard error).

#include "Formats.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[2] : "";
    if (argc < 3 || (mode == "reduced" && argc != 5)) {
        std::fprintf(stderr, "usage: picture_probe FILE depths | reduced W H\n");
        return 2;
    }
    voxarel::Result<voxarel::PictureReaderPtr> reader = voxarel::openPicture(argv[1]);
    if (!reader) {
        std::fprintf(stderr, "%s\n", reader.error().c_str());
        return 1;
    }
    std::string problem;
    if (mode == "depths") {
        if (auto depths = (*reader)->readDepths(); !depths)
            problem = depths.error();
    } else if (auto reduced = (*reader)->readReduced(std::atoi(argv[3]), std::atoi(argv[4]));
               !reduced)
        problem = reduced.error();
    if (!problem.empty())
        std::fprintf(stderr, "%s\n", problem.c_str());
    return problem.empty() ? 0 : 1;
}
