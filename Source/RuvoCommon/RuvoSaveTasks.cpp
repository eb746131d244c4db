#include "RuvoSaveTasks.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"

#include <cstdio>
#include <utility>

namespace
{
// Writes the grid and reports a failure on standard error. A buffer shorter
// than its header is never handed to the writer, which would read past it.
void WriteAndReport(const std::vector<float>& data, const RuvoUtility::RuvoGridProps& props,
                    const std::string& name, RuvoSaveFileType type)
{
    const std::size_t count = static_cast<std::size_t>(props.nx) * props.ny;
    const int code = data.size() < count ? static_cast<int>(Corrupted_Grid)
                                         : RuvoUtility::WriteGrid(data.data(), props, name, type);
    if (code != OK)
    {
        std::fprintf(stderr, "%s, ERROR %s\n", name.c_str(), RuvoUtility::GetErrorMessage(code));
    }
}
} // namespace

namespace RuvoUtility
{
void SaveGridTask(RuvoGridProps props, std::vector<float> data, std::string name, RuvoSaveFileType type,
                  RuvoRealTimeDisplayI* display, RuvoOutputKinds::RuvoOutputTypes outputType, int domainIndex)
{
    WriteAndReport(data, props, name, type);
    if (display != nullptr)
    {
        display->Display(domainIndex, std::move(data), outputType);
    }
}

void SaveSummaryGridTask(std::vector<float> data, RuvoGridProps props, std::string name,
                         RuvoSaveFileType type)
{
    WriteAndReport(data, props, name, type);
}
} // namespace RuvoUtility
