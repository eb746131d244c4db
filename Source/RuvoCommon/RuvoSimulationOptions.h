#pragma once

#include "RuvoEnums.h"

#include <cstdint>
#include <string>

// The run settings. Times: the time step and every interval in seconds, start
// and end of a run in minutes. A value-initialised record is all zeros and
// empty strings; RUVO_DEFAULT_OPTIONS (RuvoHeader.h) holds the defaults.
struct RuvoSimulationOptions
{
    RuvoSimulatorType simulator = RuvoSimulatorType::Legacy_Simulator;
    std::int32_t threads = 0;
    RuvoSaveFileType saveType = RuvoSaveFileType::GRD;
    bool varDt = false;
    float dt = 0.0f;
    float start = 0.0f;
    float end = 0.0f;
    float fileInterval = 0.0f;
    std::uint32_t gaugeInterval = 0;
    float frictOmitThreshold = 0.0f;
    RuvoFrictionType frictionType = RuvoFrictionType::File;
    float frictionConstant = 0.0f;
    std::string frictionFileName;
    bool outputFlux = false;
    bool outputVelocity = false;
    bool outputSquareFR = false; // project key "outputSqaureFR"
    float fluxInterval = 0.0f;
    float velocityInterval = 0.0f;
    float squareFRInterval = 0.0f;
    float wallDepthLimit = 0.0f;
    float velocityLimit = 0.0f;
    float flowDepthLimit = 0.0f;
    bool periodicInputOn = false;
    std::string timeEtaFileName;
    std::uint32_t periodicEtaFrom = 0;
    std::uint32_t periodicEtaTo = 0;
    RuvoPeriodAxis periodicInputAxis = RuvoPeriodAxis::X_Axis;
    bool periodicFileUseOnlyEta = false;
    bool sedimentAnalysisOn = false;
    std::string sedimentFile;
};
