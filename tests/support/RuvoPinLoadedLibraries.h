#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstddef>

// Keeps every shared library loaded now in memory until the process ends;
// call it while a GL context is current, and again before the application
// object goes.
// Drivers that the GL and X libraries load at run time are unloaded again at
// exit, before the leak checker runs; their leaks would then show without a
// module name, and no suppression could tell them from ours.
inline void RuvoPinLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*)
        {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
