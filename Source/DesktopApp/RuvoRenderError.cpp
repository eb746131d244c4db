/*
 * Turns a render error code into fixed text by table index, so the table must keep the enum's
 * order.
 */
#include "RuvoRenderError.h"

#include <array>

namespace RuvoUtility
{
const char* RenderErrorMessage(RuvoRenderError code)
{
    static constexpr std::array<const char*, 5> kMessages = {
        "Ok",
        "Required file not found on one of the arrays.",
        "There is no domain defined to fetch data.",
        "Unable to write to the PNG file.",
        "Internal libPNG error.",
    };
    // A negative code becomes a huge index, so the bound check below catches it too.
    const auto index = static_cast<std::size_t>(code);
    if (index >= kMessages.size())
        return "Unknown render error.";
    return kMessages[index];
}
} // namespace RuvoUtility
