#pragma once

// Every load, save and engine start-up result of the system. Codes cross
// library boundaries as plain ints: 0 is success, 22 a warning after which a
// run goes on, everything else an error.
enum RuvoError : int
{
    OK = 0,
    Unrecognized_File = 1,
    File_Not_Open = 2,
    GRD_Wrong_FourCC = 3,
    Corrupted_Project = 4,
    No_Friction_File = 5,
    No_Series_File = 6,
    Bad_Series_Interval = 7,
    No_Source_Input = 8,
    No_Bathy_Gauge_Pair = 9,
    Flux_Mismatch = 10,
    Domains_Not_Descending = 11,
    Friction_Size_Mismatch = 12,
    NCDF_Internal_Error = 13,
    NCDF_Not_CF_Compliant = 14,
    NCDF_Variable_Count = 15,
    NCDF_No_Float_2D = 16,
    Out_Of_Memory = 17,
    GPU_Out_Of_Memory = 18,
    Source_Size_Mismatch = 19,
    Zero_Delta_X = 20,
    Zero_Delta_T = 21,
    Gauges_Out_Of_Bounds = 22,
    GPU_No_NetCDF_Output = 23,
    Corrupted_Grid = 24,
    Unstable_Time_Step = 25,
};

constexpr int RUVO_ERROR_SIZE = 26;

namespace RuvoUtility
{
// The message of a code; the texts live until the program ends.
const char* GetErrorMessage(int code);

// Codes after which a run goes on.
constexpr bool IsRunnable(int code)
{
    return code == OK || code == Gauges_Out_Of_Bounds;
}
} // namespace RuvoUtility
