#pragma once
// Writing a mesh as an STL file.
