#pragma once

#include <string>

// Result of the device probe.
enum RuvoCudaError : int
{
    Cuda_Device_Found = 0,        // a compatible device was found and selected
    Cuda_No_Device = 1,           // no CUDA device
    Cuda_Device_Incompatible = 2, // the device cannot run this library's device code
};

// The CUDA device probe: tells the program whether the GPU engine can run here.
class RuvoCudaI
{
public:
    // Returns a RuvoCudaError; fills deviceName whenever device 0 could be read.
    virtual int InitDevice(std::string& deviceName) = 0;
    // Prints the properties of device 0 to standard output.
    virtual void PrintDeviceInfo() = 0;
    virtual ~RuvoCudaI() = default;
};
