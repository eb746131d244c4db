#include "RuvoSaveTasks.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"

#include <cstdio>
#include <utility>

namespace
{
// Writes the grid and reports a failure on standard error. A buffer shorter
// than its header is never handed to the writer, which would read past it.
int WriteAndReport(const std::vector<float>& data, const RuvoUtility::RuvoGridProps& props,
                   const std::string& name, RuvoSaveFileType type)
{
    const std::size_t count = RuvoUtility::CellCount(props);
    const int code = data.size() < count ? static_cast<int>(Corrupted_Grid)
                                         : RuvoUtility::WriteGrid(data.data(), props, name, type);
    if (code != OK)
    {
        std::fprintf(stderr, "%s, ERROR %s\n", name.c_str(), RuvoUtility::GetErrorMessage(code));
    }
    return code;
}
} // namespace

namespace RuvoUtility
{
int SaveGridTask(RuvoGridProps props, std::vector<float> data, std::string name, RuvoSaveFileType type,
                 RuvoRealTimeDisplayI* display, RuvoOutputKinds::RuvoOutputTypes outputType, int domainIndex)
{
    const int code = WriteAndReport(data, props, name, type);
    if (display != nullptr)
    {
        display->Display(domainIndex, std::move(data), outputType);
    }
    return code;
}

int SaveSummaryGridTask(std::vector<float> data, RuvoGridProps props, std::string name, RuvoSaveFileType type)
{
    return WriteAndReport(data, props, name, type);
}

std::string GridWriteFailure(const std::string& name, RuvoSaveFileType type, int code)
{
    return "cannot write " + name + GridFileSuffix(type) + ": " + GetErrorMessage(code);
}
} // namespace RuvoUtility
