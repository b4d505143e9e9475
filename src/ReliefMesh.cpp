#include "ReliefMesh.h"
