#pragma once
// The folder under the per-user data folder where installer downloads are kept ("upateFile").
// The about screens download into it; the update check removes it when the service offers no
// newer build. Any thread.
#include <filesystem>

// The folder, created with its parents when missing; empty when there is no per-user data folder.
std::filesystem::path getUpdateFileDir();
