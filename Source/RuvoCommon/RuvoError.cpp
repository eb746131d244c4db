/*
 * Maps a result code to its fixed English text by direct indexing, with a fallback text for codes
 * outside the table.
 */
#include "RuvoError.h"

#include <array>

namespace RuvoUtility
{
// The position in the table is the code, so a new message must go at the index of its enum value,
// and RUVO_ERROR_SIZE must grow with it. Code 24, for example, yields "Grid file is truncated or
// malformed."
const char* GetErrorMessage(int code)
{
    // A function-local static is built once, safely under concurrent first calls.
    static const std::array<const char*, RUVO_ERROR_SIZE> messages = {
        "OK",
        "Unrecognized File. NetCDF, GRD or ASC Files are supported.",
        "A file does not exist or cannot be opened.",
        "GRD File has wrong FOURCC code.",
        "Project or run file is corrupted.",
        "No friction file provided given that file friction is selected.",
        "No time series file provided given that time series option is enabled.",
        "Time series interval is wrong (from > to).",
        "No tsunami source or time series input provided.",
        "No bati/gauge pair provided.",
        "Flux X/Y files does not match.",
        "Domains are not in descending order.",
        "Friction file size does not match biggest bati/gauge file.",
        "NCDF Internal NetCDF Error.",
        "NCDF Climate and Forecast Metadata Conventions are not complied.",
        "NCDF file variables count is not exactly three.",
        "NCDF file do not have any 32-bit float 2D variables.",
        "Program is out of memory.",
        "GPU is out of memory.",
        "Source files does not match in size.",
        "Delta x cannot be zero.",
        "Delta t cannot be zero.",
        "Some or all gauge Points are out of bounds.",
        "GPU Simulator does not support netcdf output.",
        "Grid file is truncated or malformed.",
        "Time step is above the stability limit of a domain.",
    };
    // Codes arrive as plain ints, so both ends are checked: 25 is the last valid one, 26 and -1
    // get the fallback. The negative test must precede the cast below, which would turn -1 into a
    // huge index.
    if (code < 0 || code >= RUVO_ERROR_SIZE)
    {
        return "Unknown error code.";
    }
    return messages[static_cast<std::size_t>(code)];
}
} // namespace RuvoUtility
