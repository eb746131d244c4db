#pragma once

#include "RuvoRenderOptions.h"
#include "RuvoSimulationOptions.h"

#include <string>

// Texts and defaults shared by every deliverable; built during static
// initialisation, before main and before an engine library is first used.
extern const std::string RUVO_VERSION;
extern const std::string RUVO_BETA;
extern const std::string RUVO_CREDITS;
extern const std::string RUVO_TITLE;
extern const std::string RUVO_GRID_FILTER;
extern const std::string RUVO_DAT_FILTER;
extern const std::string RUVO_PROJECT_FILTER;
extern const RuvoSimulationOptions RUVO_DEFAULT_OPTIONS;
extern const RuvoRenderOptions RUVO_DEFAULT_RENDER_OPTIONS;
extern const RuvoCamera RUVO_DEFAULT_CAMERA;

namespace RuvoUtility
{
// The same values as the constants above, safe to use from other static
// initialisers (the constants themselves are initialised in an unspecified
// order relative to other translation units).
RuvoSimulationOptions MakeDefaultOptions();
RuvoRenderOptions MakeDefaultRenderOptions();
RuvoCamera MakeDefaultCamera();
} // namespace RuvoUtility
