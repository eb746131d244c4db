#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The software OpenGL driver that Mesa loads on a virtual X server; empty
// where it is elsewhere.
inline std::string RuvoSoftwareGLDriverPath()
{
    const char* const folders[] = {std::getenv("LIBGL_DRIVERS_PATH"), "/usr/lib/x86_64-linux-gnu/dri",
                                   "/usr/lib/aarch64-linux-gnu/dri", "/usr/lib64/dri", "/usr/lib/dri"};
    for (const char* folder : folders)
    {
        if (folder == nullptr)
            continue;
        const std::string path = std::string(folder) + "/swrast_dri.so";
        if (access(path.c_str(), R_OK) == 0)
            return path;
    }
    return std::string();
}

// Mesa unloads its driver when the X display closes, before LeakSanitizer
// looks at what is left; the driver's own leaks then show no module and no
// suppression can name them. Loading the software driver once more, never to
// be unloaded, keeps it resident so that they can. Call it before the first
// OpenGL context; it does nothing where the driver is elsewhere.
inline void RuvoKeepGLDriverResident()
{
    const std::string path = RuvoSoftwareGLDriverPath();
    if (!path.empty())
        dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}
