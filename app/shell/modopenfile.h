// Opens a document or web address with the desktop's default handler.
#pragma once

#include <string>

namespace ModOpenFile {

// The working directory and show mode are accepted for the callers' sake; the
// desktop decides how the opened window appears. The result is not reported.
void OpenDocument(const std::string& path, const std::string& workingDirectory, int showMode);

constexpr int kShowNoActivate = 4;

}  // namespace ModOpenFile
