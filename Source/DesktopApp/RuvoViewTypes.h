#pragma once

#include "RuvoMetaTypes.h"
#include "RuvoRenderError.h"
#include "RuvoRenderOptions.h"
#include "RuvoRendererI.h"

#include <QMetaType>

#include <string>

// The view's own types travel in signals; queued connections and signal spies
// need them known to Qt's meta-type system. std::string is declared with the
// project types.
Q_DECLARE_METATYPE(RuvoCamera)
Q_DECLARE_METATYPE(RuvoRenderOptions::RuvoOutputTypes)
Q_DECLARE_METATYPE(RuvoRenderMode)
Q_DECLARE_METATYPE(RuvoRenderError)

namespace RuvoUtility
{
// Registers the types above for queued connections; safe to call more than once.
void RegisterViewMetaTypes();
} // namespace RuvoUtility
