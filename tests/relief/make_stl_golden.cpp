// Writes the worked example's STL text with VTK's own writer: the checked-in
// file the save is compared with, byte for byte. Run through the build's
// stl_golden target whenever the mesh or the file is meant to change.
#include "StlReference.h"
#include "WorkedPlate.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.stl>\n", argv[0]);
        return 2;
    }
    if (!WriteStlWithVtk(Mesh(WorkedExample()), argv[1])) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
