#pragma once
// Pieces of the report export shared by the file and the sections.
#include <string>

// The head block that starts every HTML section, naming the file's charset.
std::string ReportHtmlHead(const std::string& charset);
