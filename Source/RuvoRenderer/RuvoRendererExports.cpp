/*
 * Creates the renderer on the heap and returns it through its abstract interface.
 */
#include "RuvoRendererExports.h"

#include "RuvoRenderer.h"

RuvoRendererI* CreateRenderer()
{
    return new RuvoRenderer();
}
