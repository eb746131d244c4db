#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <string>

// The bundled demo's files in a folder of their own, so that runs write there
// and nothing of the checkout changes. Needs only Qt Core: the test of the
// program's executable links no window.
namespace MarevaneTest
{
inline std::string CopyDemo(const QTemporaryDir& folder)
{
    std::filesystem::copy(RUVO_DEMO_DIR, folder.path().toStdString(),
                          std::filesystem::copy_options::recursive);
    return folder.filePath(QStringLiteral("demo.marev")).toStdString();
}
} // namespace MarevaneTest
