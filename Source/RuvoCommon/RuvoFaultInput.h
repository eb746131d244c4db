#pragma once

#include <string>

// One source input. The project file stores fluxX under the key "fluxY" and
// fluxY under "fluxX"; existing project files rely on that.
struct RuvoFaultInput
{
    std::string eta;
    std::string fluxX;
    std::string fluxY;
    float time = 0.0f; // activation time, seconds
};
