#pragma once

// Failures of rendering to files, shown by the render options dock.
enum class RuvoRenderError : int
{
    OK = 0,
    File_Not_Found = 1,
    No_Domain = 2,
    PNG_Write_Error = 3,
    PNG_Internal_Error = 4,
};

namespace RuvoUtility
{
// The message shown for a code; a value outside the table has a message of its own.
const char* RenderErrorMessage(RuvoRenderError code);
} // namespace RuvoUtility
