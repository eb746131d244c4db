#pragma once

#include "RuvoRendererI.h"

#if defined(_WIN32)
#define RUVO_RENDERER_EXPORT __declspec(dllexport)
#else
#define RUVO_RENDERER_EXPORT __attribute__((visibility("default")))
#endif

// The only entry point of the renderer library: a new renderer owned by the
// caller (delete it through the virtual destructor), or null.
extern "C"
{
    RUVO_RENDERER_EXPORT RuvoRendererI* CreateRenderer();
}
