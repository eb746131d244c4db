/*
 * Registers the view's types with Qt at run time, under the spelling that signal and slot
 * signatures use.
 */
#include "RuvoViewTypes.h"

namespace RuvoUtility
{
void RegisterViewMetaTypes()
{
    qRegisterMetaType<RuvoCamera>("RuvoCamera");
    qRegisterMetaType<RuvoRenderOptions::RuvoOutputTypes>("RuvoRenderOptions::RuvoOutputTypes");
    qRegisterMetaType<RuvoRenderMode>("RuvoRenderMode");
    qRegisterMetaType<RuvoRenderError>("RuvoRenderError");
    qRegisterMetaType<std::string>("std::string");
}
} // namespace RuvoUtility
